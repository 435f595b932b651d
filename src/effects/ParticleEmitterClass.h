#pragma once
// ParticleEmitterClass: one particle emitter definition, read from a scope of the effect chunk
// by PE_ChunkLoader: the emitter's timing and colour, how particles start (ParticleSpawner),
// how they change over their life (ParticleTransformer), how they are drawn
// (ParticleGeometry), an optional sound, an optional next definition that runs beside it, and
// for the Emitter geometry a definition every particle carries.
//
// Definitions are read-only after loading, except for the seed that the drawing of
// per-particle emitters writes. A definition owns its next definition, its key lists and its
// per-particle emitter; all go with it.

#include <cstdint>
#include <memory>

#include "effects/ParticleSpawner.h"
#include "effects/ParticleTransformer.h"
#include "effects/RandomRange.h"
#include "effects/SKEffectClass.h"
#include "sound/GameSound.h"

class ParticleEmitterClass;
class VuvModel;

// How a definition's particles are drawn.
struct ParticleGeometry {
  enum Type : int { kParticle, kStreak, kEmitter, kAnimated, kGeometry, kBillboard, kSpark };
  enum Blend : int { kNormal, kAdditive, kBlur };

  ParticleGeometry();
  ~ParticleGeometry();
  ParticleGeometry(const ParticleGeometry&) = delete;
  ParticleGeometry& operator=(const ParticleGeometry&) = delete;

  // For the Geometry type: the model of the name hash, or none when no model has the name.
  void Setup();

  // Drawing one emitter's particles this frame: Begin, one Render per rebuilt particle (last
  // set on the final one), End. The first particle after Begin selects the texture.
  void Begin() const { setupPending = true; }
  void Render(const Particle& particle, bool last) const;
  void End() const {}

  mutable bool setupPending = true;
  uint32_t nameHash = 0;  // texture, or model for the Geometry type; 0 none
  int blendMode = kNormal;
  int type = kParticle;
  const VuvModel* model = nullptr;
  std::unique_ptr<ParticleEmitterClass> perParticleEmitter;  // the Emitter type's
  float timePerFrame = 2.0f;
  float totalFrames = 4.0f;
  float blurLength = 0.0f;
  int blurStepCount = 0;
  float sparkLength = 0.0f;
};

class ParticleEmitterClass : public SKEffectClass {
 public:
  // Shared level-of-detail record chosen by the bounding radius.
  enum LodSize : int { kLodSmall, kLodMedium, kLodLarge };

  ParticleEmitterClass();
  ~ParticleEmitterClass() override;

  // A new, active instance (ParticleEmitterObject), or none: a full pool, or a world that
  // shows no effects (a network host's).
  SKEffectObject* BuildEffect() const override;
  const GameSound* GetSound() const override { return &sound; }

  // Sets the seed of this definition and of every definition down its next chain.
  void SetNextSeed(uint32_t seed);

  RandomRange startDelay;
  RandomRange burstDelay;
  RandomRange burstCount;
  RandomRange maxParticles;  // -1: no limit
  RandomRange color[4];      // 0..1, multiplies every particle's colour
  RandomRange size;          // emitter scale at start
  uint32_t seed = 0;         // 0: a fresh seed per emitter
  ParticleSpawner spawner;
  ParticleTransformer transformer;
  ParticleGeometry geometry;
  int lodSize = kLodSmall;
  float minLodDistance = 10.0f;
  float maxLodDistance = 50.0f;
  float boundingRadius = 5.0f;
  bool useLatestPosition = false;
  bool worldAligned = false;
  std::unique_ptr<ParticleEmitterClass> next;
  GameSound sound;
  // Run-time note: an emitter of this definition was already ended for making no progress.
  mutable bool progressWarned = false;
  // Instances built from this definition in the current game state (statistics and tests).
  mutable uint32_t instancesMade = 0;
};
