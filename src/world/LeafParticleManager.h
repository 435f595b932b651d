#pragma once
// LeafParticleManager: the falling leaves. Placeholder until the terrain is built: set-up logs
// once that it is missing.

class LeafParticleManager {
 public:
  static void Create();
  static void Destroy();
};
