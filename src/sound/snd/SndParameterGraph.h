#pragma once
// Parameter graphs: named piecewise-linear curves from sound configuration. A graph maps a game
// value (engine speed, health, height) to the factor a parameterized sound scales a layer's
// parameter by. Constant below the first and above the last point, linear in between; at a
// point's own x the later of several points with that x wins. A graph without points gives 1.0,
// leaving its parameter unchanged. Graphs live in load order until DestroyAll. Main thread.

#include <cstdint>

#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"

class VekFileChunk;

namespace Snd {

class ParameterGraph {
 public:
  ParameterGraph();
  ~ParameterGraph();
  ParameterGraph(const ParameterGraph&) = delete;
  ParameterGraph& operator=(const ParameterGraph&) = delete;

  static void Load(VekFileChunk& chunk, bool single);
  void Read(VekFileChunk& graph);
  // Inserts a point before the first point of greater x (after equal ones); false when no
  // point could be had.
  bool AddPoint(float x, float y);
  static ParameterGraph* FindByHashID(uint32_t name);
  float CalculateOutputValue(float input) const;
  static void DestroyAll();
  static uint32_t GetCount() { return smParameterGraphs.GetCount(); }

  uint32_t GetName() const { return mName; }

 private:
  struct ControlPoint {
    float x = 0.0f;
    ControlPoint* next = nullptr;
    float y = 0.0f;
  };
  ControlPoint* mPoints = nullptr;  // ascending x
  uint32_t mName = 0;
  ObjectLink<ParameterGraph> mLink;
  static ListSingle smParameterGraphs;
  static FreeList smFreeList;
  static FreeList smPointFreeList;
};

}  // namespace Snd
