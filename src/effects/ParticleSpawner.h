#pragma once
// ParticleSpawner: how a particle starts. Particles are not kept between frames: the drawing
// rebuilds each one from the emitter's spawner seed, the particle's spawn index and its age.
// The spawner makes every random choice from a generator seeded by the seed and the index,
// so the same particle comes out bit for bit the same in every frame. It allocates nothing
// and keeps no state between calls.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/RandomRange.h"

struct ParticleEmitterInfoData;

// One particle, rebuilt for every draw.
struct Particle {
  VekVector3 position;     // world
  VekVector3 velocity;     // world units per second
  float size;
  float rotation;
  float rotationVelocity;  // per second
  VuvColorValue color;     // RGBA, or hue, saturation, value, alpha with hsv set
  float age;               // seconds since spawn
  bool hsv;
  uint8_t lodGroup;        // spawn index & 3
  uint8_t frame = 0xff;    // 0xff: none
  const ParticleEmitterInfoData* record = nullptr;
};

class ParticleSpawner {
 public:
  enum Shape : int { kNone, kSpread, kVortex, kCircle, kRotator };
  struct SpreadData {
    RandomRange x, y, z;
  };
  // The rotation shape's ranges, in the data's order: start x, index step x, move x, start y,
  // move y, index step y, start z, move z, index step z. A spread uses the first three as x,
  // y and z.
  struct RotationData {
    RandomRange entry[9];
  };

  ParticleSpawner();

  // Fills the particle in world space from the emitter's matrix, the spawner seed, the spawn
  // index and the age. sizeScale: the emitter's scale; inheritFactor: the emitter's own share
  // of its velocity.
  void SetupParticle(Particle& particle, const VekMatrix& emitter, uint32_t seed, int index, float age,
                     float sizeScale, const VekVector3& emitterVelocity, float inheritFactor) const;
  // Position, velocity, size, colour, rotation and rotation velocity in the emitter's space.
  void SetupLocalParticle(Particle& particle, VekRandom& generator, int index) const;

  // The state a particle's generator starts from.
  static uint32_t ParticleSeed(uint32_t seed, int index) {
    return (seed * 10u + static_cast<uint32_t>(index)) ^ 0xC71C2830u;
  }

  RotationData shapeBlock;
  int shape = kNone;
  SpreadData offset;
  RandomRange positionScale;
  RandomRange velocityScale;
  RandomRange inheritVelocityFactor;
  RandomRange size;
  int colorCount = 1;
  RandomRange color[4];
  bool hsv = false;
  float fadeInTime = 0.0f;
  RandomRange startRotation;
  RandomRange rotationVelocity;
};

// The direction of a rotation shape for a spawn index at a time: per axis x, y, z the start,
// move and index-step ranges are taken in that order and the component is the table sine of
// index x step + (time x move + start).
void SetupRotationResult(VekVector3& result, const ParticleSpawner::RotationData& data, int index, float time,
                         VekRandom& generator);
