#pragma once
// BirdParticleManager: the birds. Placeholder until the terrain is built: set-up logs once that it
// is missing.

class BirdParticleManager {
 public:
  static void Create();
  static void Destroy();
};
