#pragma once
// VuvShadingState: per-instance shader parameters by name hash. Placeholder until poses and
// shading states are built: a reference-counted object render items can hold.

#include "core/VekRef.h"

class VuvShadingState : public VekRef {
 public:
  VuvShadingState() { mRefState = kNewState; }
  ~VuvShadingState() override = default;
};
