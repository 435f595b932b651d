#pragma once
// SkyObjectManager: the sky's objects. Placeholder until the terrain is built: nothing to set up
// or clear yet.

class SkyObjectManager {
 public:
  static void Clear();
};
