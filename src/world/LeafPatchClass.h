#pragma once
// LeafPatchClass: the leaf patch definition. Placeholder until the terrain is built: nothing to
// set up or clear yet.

class LeafPatchClass {
 public:
  static void Reset();
};
