#pragma once
// LightFlash: a short point light that lights its surroundings and fades from its colour to
// black, then deletes itself (an explosion's flash). It owns an omni light of the light system,
// active from construction to destruction, and runs on the frame list. Instances live in the
// "LightFlash" pool.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvOmniLight.h"

class LightFlash : public Thread {
 public:
  static MemoryPool sMemoryPool;
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // centre and radius in metres, colour RGBA, duration in seconds. The light is lit at once.
  LightFlash(const VekVector3& centre, float radius, const uint8_t (&color)[4], float duration);
  // The light leaves the light system.
  ~LightFlash() override;

  // Fades; false once the duration is over (the light is then black).
  bool Update(float dt) override;

  const VuvColor& GetLightColor() const { return mLightColor; }
  const VuvOmniLight& GetLight() const { return mLight; }

 private:
  VuvColor mColor;       // the starting colour
  VuvColor mLightColor;  // the colour the light has now
  float mDuration;
  float mElapsed = 0.0f;
  VuvOmniLight mLight;
};
