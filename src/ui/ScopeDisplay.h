#pragma once
// ScopeDisplay: the view through a zoomed weapon, one display per viewport. While the
// viewport's player looks through a zoom in first person (chase camera, live controllable, its
// zoom flag set, a first-person zoom and a camera zoom above 1) the scope is up: the weapon's
// scope picture covers the view (one quarter texture drawn four times, mirrored), the view's
// scope blur is on, an ambient loop plays, and a short sound marks each start of a zoom change
// (in or out) and the scope going down. The camera manager reads the scoped flag to keep the
// listener at the unit. Main thread only.

#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "ui/HudDisplay.h"
#include "ui/elements/VuvBitmapElement.h"

class Controllable;

class ScopeDisplay : public PerViewportDisplay<ScopeDisplay, HudTask::kScope> {
 public:
  // The three binocular sounds: ambient loop, zoom in, zoom out.
  struct BinocularSound {
    enum Slot { kAmbient, kZoomIn, kZoomOut, kSlots };
    void SetAmbientID(const char* name) { sounds[kAmbient].SetID(name, true); }
    void SetZoomInID(const char* name) { sounds[kZoomIn].SetID(name, true); }
    void SetZoomOutID(const char* name) { sounds[kZoomOut].SetID(name, true); }
    GameSoundControllable voices[kSlots];
    GameSound sounds[kSlots];
  };

  ScopeDisplay();
  ~ScopeDisplay() override;

  void Init();
  static void Bind(int viewport);
  bool Update(float dt) override;

  // The scope condition: a chase camera, a live object, the zoom flag, a first-person zoom (the
  // weapon's, or the player's first-person view) and a camera zoom above 1.
  static bool ScopeCondition(bool chaseMode, bool alive, bool zoomed, bool firstPerson, float zoom);
  // The same for a controllable in a viewport, from its camera, weapon and tracker record.
  static bool ScopeCondition(int viewport, Controllable* controllable);
  // One frame of the scope for the condition, the camera's zoom and the scope texture of the
  // weapon on channel 0 (hasWeapon false: none): up or down, zoom sounds, picture.
  void Step(bool condition, float zoom, bool hasWeapon, uint32_t scopeTexture);
  // A viewport's scope is up (false for a viewport without a display).
  static bool IsScoped(int viewport);

  bool IsScopedNow() const { return mScoped; }
  bool IsZooming() const { return mZooming; }
  // A soldier's changing zoom factor restarts the zoom sound's count.
  void ClearZooming() { mZooming = false; }
  uint32_t GetScopeTexture() const { return mScopeTexture; }

  VuvBitmapElement mQuarters[4];
  BinocularSound mSounds;

 private:
  void PutUp();
  void TakeDown();
  // Plays a slot's sound with no position (a view sound).
  void PlaySlot(int slot);

  uint32_t mScopeTexture = 0;
  float mLastZoom = 0.0f;
  bool mScoped = false;
  bool mZooming = false;
};
