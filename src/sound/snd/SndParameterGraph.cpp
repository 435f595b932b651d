/*
 * Loads named curves from chunks, keeps them in one list and evaluates them. Load builds each
 * graph in pool memory and links it before Read fills in its name and points. AddPoint keeps the
 * points sorted by x, which CalculateOutputValue relies on to stop at the first point beyond its
 * input.
 */
#include "sound/snd/SndParameterGraph.h"

#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"

namespace Snd {

ListSingle ParameterGraph::smParameterGraphs;
FreeList ParameterGraph::smFreeList(sizeof(ParameterGraph), alignof(ParameterGraph), 8, FreeList::kReleaseEmpty);
FreeList ParameterGraph::smPointFreeList(sizeof(ControlPoint), alignof(ControlPoint), 16,
                                         FreeList::kReleaseEmpty);

ParameterGraph::ParameterGraph() { mLink.object = this; }

ParameterGraph::~ParameterGraph() {
  while (ControlPoint* p = mPoints) {
    mPoints = p->next;
    smPointFreeList.Free(p);
  }
  // Unlinking here is what lets the loop in DestroyAll reach its end.
  mLink.Remove();
}

void ParameterGraph::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& graph) {
    void* memory = smFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another parameter graph: the record is skipped");
      return;
    }
    auto* g = new (memory) ParameterGraph;
    smParameterGraphs.AddTail(g->mLink);
    g->Read(graph);
  });
}

void ParameterGraph::Read(VekFileChunk& graph) {
  ReadProperties(graph, {}, [this](const PropertyRecord& r) {
    if (r.key == Key::kName) {
      if (r.Has(1)) mName = r.Word(0);
    } else if (r.key == Key::kControlPoint) {
      if (r.Has(2) && !AddPoint(r.Float(0), r.Float(1))) {
        VEK_WARN("no room for another control point: the point is dropped");
      }
    }
  });
}

bool ParameterGraph::AddPoint(float x, float y) {
  void* memory = smPointFreeList.Alloc();
  if (!memory) return false;
  auto* point = new (memory) ControlPoint{x, nullptr, y};
  ControlPoint** at = &mPoints;
  while (*at && (*at)->x <= x) at = &(*at)->next;
  // With points at x = 1 and 3, a new x = 1 goes between them, behind its equal.
  point->next = *at;
  *at = point;
  return true;
}

ParameterGraph* ParameterGraph::FindByHashID(uint32_t name) {
  ParameterGraph* found = nullptr;
  ForEachObject<ParameterGraph>(smParameterGraphs, [&](ParameterGraph* g) {
    // The walk goes on after a match, so the test on found makes the first graph of that name win.
    if (!found && g->mName == name) found = g;
  });
  return found;
}

float ParameterGraph::CalculateOutputValue(float v) const {
  if (!mPoints) return 1.0f;  // no curve: the parameter stays as it is
  const ControlPoint* previous = nullptr;
  for (const ControlPoint* p = mPoints; p; p = p->next) {
    if (p->x <= v) {
      previous = p;
      continue;
    }
    if (!previous) return p->y;
    // The weight of the left point; the divisor is above zero because previous->x <= v < p->x.
    // Between (0, 1) and (10, 3), v = 2.5 gives t = 0.75 and the result 1.5.
    const float t = (p->x - v) / (p->x - previous->x);
    return t * previous->y + (1.0f - t) * p->y;
  }
  return previous->y;
}

void ParameterGraph::DestroyAll() {
  while (ParameterGraph* g = FirstObject<ParameterGraph>(smParameterGraphs)) {
    g->~ParameterGraph();
    smFreeList.Free(g);
  }
}

}  // namespace Snd
