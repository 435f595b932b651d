#pragma once
// GrassPatchClass: the grass patch definition. Placeholder until the terrain is built: nothing to
// set up or clear yet.

class GrassPatchClass {
 public:
  static void Reset();
};
