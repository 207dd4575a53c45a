// Baking every material of a run, on one thread or on several.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "color/tint.h"

// Bakes the materials in the order given (the search order), each through
// the run's colours. This thread prints each material's line and writes its
// file in order; with one worker it bakes each material itself just before,
// with more, workers load, re-colour and encode ahead into memory and, when
// they may bake nothing more, stage baked files (write and flush them ahead,
// where the system allows, file_system.h), so that this thread only names a
// staged file while the flushes of several files overlap. The code is the
// same either way, and so are the transcript, the order in which files
// appear and the failure rule: when a material fails, those before it are
// written, nothing after it is (work done ahead is dropped, staged files with
// it), and its failure is raised here, with the reason a serial run gives.
//
// The bakery is made before the desks are sampled: its workers, all but one
// (the desks take the other cores), decode the first materials meanwhile and
// wait with them for the colours. Destroyed without Bake (a desk failed), it
// drops that work.
//
// Work ahead is bounded three ways: in the bytes of encoded files held in
// memory for the writer (8 MiB, passed by at most one file); in memory: the
// materials being baked or decoded ahead, each counted at its peak (its file,
// its decoded pixels and as many bytes of filtered rows), and the files held
// stay within a budget of a quarter of the address space and of physical
// memory, at most 2 GiB; and in staged files, each an open file and no
// memory: 32 at once, fewer under a low open-file limit, beyond which files
// wait in memory. The material written next always goes ahead, alone by
// then, so a run that fits in memory with one worker fits with several.
class MaterialBakery {
public:
    MaterialBakery(std::vector<std::string> names, unsigned workers);
    ~MaterialBakery();
    MaterialBakery(const MaterialBakery&) = delete;
    MaterialBakery& operator=(const MaterialBakery&) = delete;

    // Hands the workers the run's colours (`tint`, null for the stock desk)
    // and bakes and writes every material; the workers end with it.
    void Bake(const TintTable* tint);

private:
    struct State;
    std::unique_ptr<State> state;
};
