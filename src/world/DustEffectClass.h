#pragma once
// DustEffectClass: the dust effect definition. Placeholder until the terrain is built: nothing to
// set up or clear yet.

class DustEffectClass {
 public:
  static void Reset();
};
