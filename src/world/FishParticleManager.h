#pragma once
// FishParticleManager: the fish. Placeholder until the terrain is built: set-up logs once that it
// is missing.

class FishParticleManager {
 public:
  static void Create();
  static void Destroy();
};
