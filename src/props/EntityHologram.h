#pragma once
// EntityHologram: a projected model hovering above its placement, with a beam rising from the
// base (and a lens flare there) and one omni light, two in "aligned" mode (one per local view,
// each in the colour the team shows to that view's player). The model spins, wobbles, tilts
// and flickers; the hologram fades in when turned on and out when turned off, and stops its
// parts and its frame task once dark.
//
// States: fading in, shown, fading out (on/off with the parts active), dark (off, inactive),
// zero intensity (intensity request 0, inactive). The console command "debugmenu.ToggleHolos"
// flips gRenderHolos: while 0 every hologram's intensity is 0 and nothing is drawn, though the
// holograms keep updating.
//
// The cameras of the "build" mode and the view-to-camera map of "aligned" drawing come from the
// view layer through the two hooks below (not installed: no cameras). Random draws (glitch,
// dropout) come from the global generator in a fixed order. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VuvMemory.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "entity/Entity.h"
#include "entity/EntityDesc.h"
#include "render/VuvSceneObject.h"

class EntityHologramClass;
class LightBeam;
class VuvModel;
class VuvOmniLight;

// Holograms are drawn (1) or not (0); "debugmenu.ToggleHolos" flips it.
extern uint8_t gRenderHolos;

class EntityHologram : public EntityEx, public VuvSceneObject {
 public:
  static constexpr uint32_t rttiHashEntityHologram = VekHash("EntityHologram").Get();

  // A camera of the camera manager: the renderer view it draws (0..3 count) and its flags.
  struct ViewCamera {
    int renderView = -1;
    uint32_t flags = 0;
  };
  // Camera i (0 or 1) of the camera manager; false when it has none.
  static inline bool (*sCameraQuery)(int camera, ViewCamera& out) = nullptr;
  // The camera slot drawing renderer view v; -1 when none.
  static inline int (*sCameraIdForView)(uint32_t view) = nullptr;

  // On, fading in at intensity 1.
  EntityHologram(EntityHologramClass* definition, const EntityDesc& desc);
  ~EntityHologram() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityHologram || EntityEx::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityHologram; }
  const char* GetDerivedRttiName() const override { return "EntityHologram"; }
  Entity* GetEntity() override { return this; }
  const Entity* GetEntity() const override { return this; }
  // Dark, white, no model, timers cleared, intensity 0.
  void Init() override;

  // Always true.
  virtual bool Update(float dt);
  // Draws beam and model in the current view (level of detail and fade are not used).
  void Render(uint8_t level, float fade, uint32_t flags) override;
  virtual void SetStoredMatrix(const VekMatrix& matrix);
  // Intensity 0.
  virtual void Eliminate();

  void SetIntensity(float intensity);
  void TurnOn();
  void TurnOff();
  // Off, with the fade over at the next update.
  void TurnOffNow();
  void SetModel(const VuvModel* model) { mModel = model; }
  void SetTeam(int32_t team) { mTeam = team; }

  bool IsOn() const { return mOn; }
  bool IsActive() const { return mActive; }
  float GetFadeTimer() const { return mFadeTimer; }
  float GetFadeFactor() const { return mFadeFactor; }
  float GetIntensity() const { return mIntensity; }
  float GetIntensityRequest() const { return mIntensityRequest; }
  float GetWobble() const { return mWobble; }
  float GetSkew() const { return mSkew; }
  float GetSpinTime() const { return mSpinTime; }
  uint8_t GetHiddenViews() const { return mHiddenViews; }
  int32_t GetTeam() const { return mTeam; }
  const VuvColor& GetColor() const { return mColor; }
  const VuvModel* GetModel() const { return mModel; }
  const VekMatrix& GetStoredMatrix() const { return mMatrix; }
  const LightBeam* GetBeam() const { return mBeam; }
  const VuvOmniLight* GetOmniLight(int i) const { return i == 0 ? mOmni1 : mOmni2; }
  const Thread& GetTask() const { return mTask; }
  const EntityHologramClass* GetClass() const { return mClass; }

 private:
  class MyThread : public Thread {
   public:
    bool Update(float dt) override { return mHologram->Update(dt); }
    EntityHologram* mHologram = nullptr;
  };

  void ActivateAll();
  void DeactivateAll();
  void UpdateRenderBounds();
  // The fade timer turned around, so the fade goes on from the same brightness.
  void MirrorFadeTimer();
  // The colour a viewer's team shows this hologram's team in; team 1's view without one.
  VuvColor TeamColorFor(int localView) const;
  // The colour blended from black by intensity x light alpha.
  VuvColor LightColor(const VuvColor& c) const;

  EntityHologramClass* mClass;
  VekMatrix mMatrix;
  VuvColor mColor{255, 255, 255, 255};
  // The parts live in the hologram's heap: a state's holograms die with it, undestroyed.
  uint32_t mPartsHeap = VuvGetCurrentHeap();
  LightBeam* mBeam = nullptr;       // owned
  VuvOmniLight* mOmni1 = nullptr;   // owned
  VuvOmniLight* mOmni2 = nullptr;   // owned; "aligned" only
  const VuvModel* mModel = nullptr;
  float mSpinTime = 0.0f;
  float mGlitchTimer = 0.0f;
  float mWobble = 1.0f;
  float mDropoutTimer = 0.0f;
  float mFadeTimer = 0.0f;
  float mIntensityRequest = 0.0f;
  float mSkew = 0.0f;
  float mIntensity = 0.0f;
  float mFadeFactor = 0.0f;
  uint8_t mHiddenViews = 0;
  bool mOn = false;
  bool mActive = false;
  int32_t mTeam = 0;
  MyThread mTask;
};
