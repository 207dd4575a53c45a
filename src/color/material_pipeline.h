// Baking every material of a run, on one thread or on several.
#pragma once

#include <string>
#include <vector>

// Bakes the materials in the order given (the search order), as BakeMaterial
// does one after another. With more than one worker, workers load, re-colour
// and encode ahead into memory while this thread prints each material's line
// and writes its file in order: the transcript, the order in which files
// appear and the failure rule are those of the serial run. When a material
// fails, those before it are written, nothing after it is (work done ahead is
// dropped), and its failure is raised here. Work ahead is bounded in
// materials, in the bytes of encoded files held, and by a memory budget over
// the images being baked and the files held; the material written next
// always goes ahead, so a run that fits in memory on one thread fits on
// several.
void BakeMaterials(const std::vector<std::string>& names, unsigned workers);

// The number of workers for a run: DESKBAKE_THREADS when it holds a whole
// number from 1 to 64, else one for each core; never more than the codec
// allows. Any other value of DESKBAKE_THREADS gets one warning line on
// standard error, and the run goes on with the default.
unsigned MaterialWorkerCount();
