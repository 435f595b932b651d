#pragma once
// EntityLight: a dynamic light the game places and moves: an omni light lighting the scene
// around it, a managed light beam (a beam with a length and a fade, or with length 0 a halo)
// with its lens flare, and a colour animation (blink, random blink, flash and fade, pulse,
// flicker) run every rendered frame by its own task.
//
// On and intensity decide what shows: while off, or at intensity 0, or in the dark phase of a
// blink, the omni light and the beam are deactivated, so a dark light costs nothing. Blinking
// lights toggle that dark phase once per period and keep "on" as it is, so TurnOn and Eliminate
// keep their meaning.
//
// Lights built from a class start on and animated; default lights (items, bullets, attached
// lights set up in code) start off and unanimated. Blocks come from the pool "EntityLight"
// (EntityLight::New; delete returns them). Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "effects/LightBeam.h"
#include "entity/Entity.h"
#include "entity/EntityDesc.h"
#include "render/VuvOmniLight.h"

class EntityLightClass;

class EntityLight : public Entity {
 public:
  static constexpr uint32_t rttiHashEntityLight = VekHash("EntityLight").Get();
  static constexpr float kDistanceLimit = 20000.0f;  // beam and flare
  static constexpr float kFlickerMinimum = 0.5f;
  static constexpr float kFlickerRate = 0.4f;

  // A light of the class at the placement: on, animated.
  EntityLight(const EntityLightClass* definition, const EntityDesc& desc);
  // A default light: white, omni radius 10, no beam, no animation, off, no task.
  EntityLight();
  ~EntityLight() override;

  // A default light in a block of the pool "EntityLight"; null when no block could be had.
  static EntityLight* New();
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityLight || Entity::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityLight; }
  const char* GetDerivedRttiName() const override { return "EntityLight"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  // Back to the default state, off, with the animation task running.
  void Init() override;

  // Always true. Runs the colour animation while on.
  virtual bool Update(float dt);
  virtual void SetStoredMatrix(const VekMatrix& matrix);
  // Off, and the animation task stopped.
  virtual void Eliminate();

  void TurnOn();
  void SetColor(const VuvColor& color);
  void SetOmniLightRadius(float radius);
  // A halo of that size: beam length 0, both final widths r.
  void SetHaloRadius(float radius);
  void SetFlareIntensity(float intensity);
  void SetPosition(const VekVector3& position);
  // Shows or hides the parts by on, intensity and blink phase, and gives them the colour.
  void UpdateColor();

  bool IsOn() const { return mOn; }
  // In the dark half of a blink.
  bool IsBlinkDark() const { return mBlinkDark; }
  float GetIntensity() const { return mIntensity; }
  float GetTimer() const { return mTimer; }
  int32_t GetAnimation() const { return mAnimation; }
  float GetAnimationPeriod() const { return mAnimationPeriod; }
  const VuvColor& GetColor() const { return mColor; }
  float GetBeamLength() const { return mBeamLength; }
  float GetFadeFraction() const { return mFadeFraction; }
  const VekMatrix& GetStoredMatrix() const { return mMatrix; }
  const VuvOmniLight& GetOmniLight() const { return mOmniLight; }
  const ManagedLightBeam& GetBeam() const { return mBeam; }
  const Thread& GetTask() const { return mTask; }

 private:
  class MyThread : public Thread {
   public:
    bool Update(float dt) override { return mLight->Update(dt); }
    EntityLight* mLight = nullptr;
  };

  // Beam final width, length and fade length from the light's own values.
  void RefreshBeam();
  void ResetToDefault();
  void ActivateTask();

  VekMatrix mMatrix;
  VuvOmniLight mOmniLight;
  ManagedLightBeam mBeam;
  bool mOn = false;
  bool mBlinkDark = false;
  VuvColor mColor{255, 255, 255, 255};
  int32_t mAnimation = 0;
  float mAnimationPeriod = 0.0f;  // seconds
  float mBeamLength = 0.0f;
  float mBeamFinalWidth[2] = {0.0f, 0.0f};
  float mFadeFraction = 0.0f;
  float mTimer = 0.0f;      // seconds
  float mIntensity = 1.0f;  // 1 full colour, 0 dark
  MyThread mTask;
};
