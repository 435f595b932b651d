#pragma once
// VuvParticleRenderer: the particle renderer. Placeholder until the renderer is built: set-up logs
// once that it is missing.

class VuvParticleRenderer {
 public:
  static void Init();
  static void Cleanup();
};
