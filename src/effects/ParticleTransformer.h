#pragma once
// ParticleTransformer: how a particle changes over its life, as key lists. Each list is a
// chain of keys with a duration and an action on one quantity (position and velocity, size,
// rotation velocity, colour). Since particles are rebuilt every frame, the state at an age is
// computed in closed form by walking each chain from its first key; nothing is stepped and
// nothing is allocated. Each key owns the key that follows it.

#include <memory>

#include "core/VekVector3.h"
#include "core/VuvColor.h"

struct Particle;

class ParticleTransformer {
 public:
  struct TransformState {
    virtual ~TransformState() = default;
    // The key fraction for a time from the key's start; a lifetime of 0 or below keeps it 0.
    float GetScale(float time) const { return time * inverseLifetime; }
    void SetLifetime(float seconds) {
      lifetime = seconds;
      inverseLifetime = seconds > 0.0f ? 1.0f / seconds : 0.0f;
    }
    float lifetime = 1.0f;
    float inverseLifetime = 1.0f;
  };
  // Size keys act on the size, rotation keys on the rotation velocity.
  enum ScalarMode : int { kScalarNone, kScalarMove, kScalarReach, kScalarScale };
  enum ColorMode : int { kColorNone, kColorMove, kColorReach };
  enum PositionMode : int { kPositionNone, kPositionAccelerate, kPositionReach, kPositionScale };

  struct SizeTransformer : TransformState {
    void Update(float& size, float time) const;
    float value = 0.0f;
    int mode = kScalarNone;
    std::unique_ptr<SizeTransformer> next;
  };
  struct RotationTransformer : TransformState {
    void Update(float& rotation, float& rotationVelocity, float time) const;
    float value = 0.0f;
    int mode = kScalarNone;
    std::unique_ptr<RotationTransformer> next;
  };
  struct ColorTransformer : TransformState {
    void Update(VuvColorValue& color, float time) const;
    float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int mode = kColorNone;
    std::unique_ptr<ColorTransformer> next;
  };
  struct PositionTransformer : TransformState {
    // scale: the emitter's scale, which multiplies the Accelerate and Reach targets.
    void Update(VekVector3& position, VekVector3& velocity, float time, float scale) const;
    VekVector3 vector{0.0f, 0.0f, 0.0f};  // target, or x the factor of Scale
    int mode = kPositionNone;
    std::unique_ptr<PositionTransformer> next;
  };

  // Advances the particle to its age; false, with the particle unchanged, once the age has
  // reached the particle lifetime. scale: the emitter's current scale.
  bool Update(Particle& particle, float scale) const;

  std::unique_ptr<PositionTransformer> position;
  std::unique_ptr<SizeTransformer> sizeLists[1];
  int sizeCount = 0;
  std::unique_ptr<RotationTransformer> rotationLists[1];
  int rotationCount = 0;
  std::unique_ptr<ColorTransformer> colorLists[1];
  int colorCount = 0;
  float lifetime = 0.0f;  // seconds
};
