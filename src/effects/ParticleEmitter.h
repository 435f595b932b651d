#pragma once
// ParticleEmitter: the particle emitters. Placeholder until effects are built: nothing to set up
// or clear yet.

class ParticleEmitter {
 public:
  static void Cleanup();
};
