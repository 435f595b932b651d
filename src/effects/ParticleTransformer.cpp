/*
 * Computes a particle's state at its age from its birth state. Update runs the position, size,
 * rotation and colour chains in turn; each key applies its change up to its own end, then passes
 * the result and the remaining time to the next key. The input must be a freshly spawned particle,
 * because the whole age is applied on every call and a second call would apply it twice.
 */
#include "effects/ParticleTransformer.h"

#include <algorithm>

#include "effects/ParticleSpawner.h"

namespace {

// The scalar rule of size and rotation keys on a quantity q at key fraction s.
float ApplyScalar(float q, int mode, float value, float s) {
  // A finished key yields its exact end value instead of running past it. For q = 2, value = 3 and
  // s = 0.5, Move gives 3.5, Reach 2.5 and Scale 4.
  const bool done = s >= 1.0f;
  switch (mode) {
    case ParticleTransformer::kScalarMove: return done ? q + value : q + value * s;
    case ParticleTransformer::kScalarReach: return done ? value : q * (1.0f - s) + value * s;
    case ParticleTransformer::kScalarScale: return done ? q * value : q * (1.0f - s) + s * (q * value);
    default: return q;
  }
}

}  // namespace

void ParticleTransformer::SizeTransformer::Update(float& size, float time) const {
  const float s = GetScale(time);
  size = ApplyScalar(size, mode, value, s);
  // With keys of 1 and 2 seconds, a time of 2 finishes the first and enters the second at 1
  // second, halfway. At exactly s = 1 the next key would start at time 0, so it is not needed.
  if (s > 1.0f && next) next->Update(size, time - lifetime);
}

void ParticleTransformer::RotationTransformer::Update(float& rotation, float& rotationVelocity, float time) const {
  const float s = GetScale(time);
  rotationVelocity = ApplyScalar(rotationVelocity, mode, value, s);
  // Turns by the velocity this key has produced, over the time spent in this key only; the next
  // key adds its own part.
  if (s <= 1.0f || !next) {
    rotation += rotationVelocity * time;
  } else {
    rotation += rotationVelocity * lifetime;
    next->Update(rotation, rotationVelocity, time - lifetime);
  }
}

void ParticleTransformer::ColorTransformer::Update(VuvColorValue& color, float time) const {
  const float s = GetScale(time);
  float* channel[4] = {&color.r, &color.g, &color.b, &color.a};
  const bool done = s >= 1.0f;
  for (int c = 0; c < 4; ++c) {
    float& v = *channel[c];
    if (mode == kColorMove) {
      // Only Move can leave the 0 to 1 range by adding, so only its result is clamped.
      v = std::clamp(done ? v + value[c] : v + value[c] * s, 0.0f, 1.0f);
    } else if (mode == kColorReach) {
      v = done ? value[c] : v * (1.0f - s) + value[c] * s;
    }
  }
  if (s > 1.0f && next) next->Update(color, time - lifetime);
}

void ParticleTransformer::PositionTransformer::Update(VekVector3& position, VekVector3& velocity, float time,
                                                      float scale) const {
  const float s = GetScale(time);
  // Half the time spent in this key. Moving half with the old velocity and half with the new one
  // gives the exact path for a velocity that changes linearly: from rest, with Accelerate 4 over 2
  // seconds and scale 1, after 1 second h is 0.5, the velocity 2 and the distance 1.
  const float h = lifetime * std::min(s, 1.0f) * 0.5f;
  position += velocity * h;
  const bool done = s >= 1.0f;
  switch (mode) {
    case kPositionAccelerate: velocity += done ? vector * scale : vector * s * scale; break;
    case kPositionReach:
      velocity = done ? vector * scale : velocity * (1.0f - s) + vector * scale * s;
      break;
    case kPositionScale:
      velocity = done ? velocity * vector.x : velocity * (1.0f - s) + (velocity * vector.x) * s;
      break;
    default: break;
  }
  position += velocity * h;
  if (s > 1.0f) {
    if (next) {
      next->Update(position, velocity, time - lifetime, scale);
    } else {
      // After the last key the particle coasts at its final velocity: s = 1.5 with a lifetime of 2
      // leaves 1 second.
      position += velocity * ((s - 1.0f) * lifetime);
    }
  }
}

bool ParticleTransformer::Update(Particle& p, float scale) const {
  const float t = p.age;
  // Tested before any chain runs, so an expired particle is not touched.
  if (t >= lifetime) return false;
  if (position) {
    position->Update(p.position, p.velocity, t, scale);
  } else {
    p.position += p.velocity * t;
  }
  for (int i = 0; i < sizeCount; ++i) {
    if (sizeLists[i]) sizeLists[i]->Update(p.size, t);
  }
  for (int i = 0; i < rotationCount; ++i) {
    if (rotationLists[i]) rotationLists[i]->Update(p.rotation, p.rotationVelocity, t);
  }
  // Rotation keys already add the turn themselves, so this applies only when there are none.
  if (rotationCount == 0) p.rotation += p.rotationVelocity * t;
  for (int i = 0; i < colorCount; ++i) {
    if (colorLists[i]) colorLists[i]->Update(p.color, t);
  }
  return true;
}
