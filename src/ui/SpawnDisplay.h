#pragma once
// SpawnDisplay: the spawn display. Placeholder until the interface is built: nothing to set up or
// clear yet.

class SpawnDisplay {
 public:
  static void Destroy();
};
