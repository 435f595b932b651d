#pragma once
// Ratios between benchmarks of one run: the engine's allocator against the C library's on the
// same work, measured in the same process so that the machine's load and clock speed cancel.
// A bench file names its pairs by a part of the benchmark name and the part that replaces it
// in the reference's name; the program's main (BenchMain.cpp) prints, after the usual table,
// subject / reference for every pair whose both halves ran (medians when repetitions are asked
// for, real time per iteration).
//
//   static bench::Ratio sHeap("BM_Heap", "BM_Malloc");  // BM_HeapChurn / BM_MallocChurn, ...

namespace bench {

struct Ratio {
  Ratio(const char* subjectPart, const char* referencePart);
};

}  // namespace bench
