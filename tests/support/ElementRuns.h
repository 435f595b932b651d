#pragma once
// Draws once with the interface's element runs on or off and counts what reached GL (the draw
// calls) and what the runs gathered (runs drawn, elements in them). The runs are on again after.

#include <cstdint>

#include "port/d3d/BXGLCallCount.h"
#include "ui/elements/VuvElementBatch.h"

struct ElementRunCounts {
  int draws = 0;
  uint64_t runs = 0, elements = 0;
};

template <class Draw>
ElementRunCounts CountElementRuns(bool runs, Draw&& draw) {
  VuvElementBatch::sEnabled = runs;
  const uint64_t runsBefore = VuvElementBatch::sRunsDrawn, elementsBefore = VuvElementBatch::sElementsDrawn;
  ElementRunCounts counts;
  {
    BXGLCallCount calls;
    draw();
    counts.draws = calls.Of<&BXGLFunctions::DrawArrays>() + calls.Of<&BXGLFunctions::DrawRangeElements>();
  }
  VuvElementBatch::sEnabled = true;
  counts.runs = VuvElementBatch::sRunsDrawn - runsBefore;
  counts.elements = VuvElementBatch::sElementsDrawn - elementsBefore;
  return counts;
}
