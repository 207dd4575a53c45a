// The limits of a run, read once at its start: how many workers bake, how
// many files they may stage, and how much memory the work ahead may hold.
#pragma once

#include <cstddef>
#include <cstdint>

// Raises the open-file limit, where it is low, to what a run can use: each
// worker's source, the run's thread's files and the most staged files (a
// group and as many ahead of it), twice over (MostStagedFiles). Asked before
// the other limits are read.
void AskForRunFiles();

// The number of workers for a run: DESKBAKE_THREADS when it holds a whole
// number from 1 to 64, else one for each core the process may run on
// (CoresToRunOn: a container or taskset that allows two gets two); fewer
// when their stacks would take more than an eighth of the address space, or
// when few descriptors are free (each worker reads one file at a time), down
// to the run's thread alone. Any other value of DESKBAKE_THREADS gets one
// warning line on standard error, and the run goes on with the default.
unsigned MaterialWorkerCount();

// How many baked files the run may hold staged (open) at once beside
// `workers` workers.
struct StagedFileLimits {
    size_t group = 0;  // the most files in a group flushed together; 0: none is staged
    size_t ahead = 0;  // the most the workers may stage ahead of the writer's group; 0: none
};
StagedFileLimits MostStagedFiles(size_t workers);

// The memory that the materials being baked and the files held ahead may
// take together, beside `workerThreads` worker threads' stacks.
uint64_t MemoryBudget(size_t workerThreads);
