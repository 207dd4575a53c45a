// Baking every material of a run, on one thread or on several.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "color/tint.h"

// Bakes the materials in the order given (the search order), each through
// the run's colours, and hands each one's file, in that order, to the run's
// writer (group_writer.h), which writes it, prints its line and decides when
// it becomes durable. With one worker this thread bakes each material
// itself, with more, workers load, re-colour and encode ahead into memory,
// and stage the files they bake ahead of the writer (write them, unnamed
// on Linux, without a flush), so that the run's thread is left to flush
// them by the group and put them in place.
// The code is the same at any worker count, and so are the transcript, the
// order in which files appear and the failure rule: when a material fails,
// those before it are in place, nothing after it is written (work done
// ahead is dropped, staged files with it), and its failure is raised here,
// with the reason a serial run gives.
//
// The bakery is made before the desks are sampled: its workers, all but one
// (the desks take the other cores), decode the first materials meanwhile and
// wait with them for the colours, within what the budget leaves beside the
// desks' sampling (`deskBytes`: both desks' files, held from before the
// bakery is made, and the larger decoding). Destroyed without Bake (a desk
// failed), it drops that work.
//
// Work ahead is bounded two ways: in the bytes of encoded files held in
// memory for the writer (8 MiB, passed by at most one file); and in memory:
// the materials being baked or decoded ahead, each counted at its peak (its
// file, its decoded pixels and as many bytes of filtered rows), and the
// files held stay within a budget of a quarter of the address space (less
// the workers' stacks) and of physical memory, at most 2 GiB. Once the
// colours are known, the material written next always goes ahead, alone by
// then, so a run that fits in memory with one worker fits with several. The
// writer's group is bounded by the open files (MostStagedFiles), its bytes
// and its age; the files staged ahead of it by the open files too, as many
// as a group where descriptors are plentiful. A staged file's bytes stay in
// memory until it is written: before the writer writes a file alone (its
// own staging failed: a full disk), the files staged ahead give their room
// on the disk back, and no more are staged, so the disk holds what it holds
// in a serial run.
//
// Each material is a job with a stage, and each stage holds what it needs
// (material_pipeline.cpp): memory is booked by the job while it is in hand,
// decoded or baked, and given back as the job leaves those stages.
//
//   Queued --a baker starts it--> Opening --its memory booked--> InHand
//   InHand --decoded before the colours are known, set aside--> Decoded
//   Decoded --a baker resumes it once they are--> InHand
//   InHand --re-coloured and encoded (its file staged where a slot is free): ended--> Baked
//   Baked --its file not staged, a slot free: a worker takes it--> StagingAhead --staged--> Baked
//   Baked --the writer takes it--> Writing
//   Writing --its file put in the group (staged by the writer if need be) or written alone--> Written
//   Opening, InHand --a failure: ended--> Failed (raised by the writer in its turn)
class MaterialBakery {
public:
    MaterialBakery(std::vector<std::string> names, unsigned workers, uint64_t deskBytes);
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
