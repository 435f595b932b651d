#pragma once
// HealthGroup: the top-right part of a status display. For the unit the local player controls
// it shows the person bar (his own soldier's health), the vehicle bar (the health of what he
// drives or rides, his jet-pack fuel or shield, or while his repair tool holds a lock the health
// of what it repairs), five seat markers, the target panel (the health of the enemy under his
// aim, fading out after it leaves the aim) and, in a network game, the seconds of spawn
// invincibility left. The whole group brightens when anything it shows changes, holds, and
// dims to 40 percent; bars blink when low and flash white when they change.
//
// Owned by its status display, which calls Update only while it shows the group. Main thread.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VuvColor.h"
#include "ui/detail/HudGroupFade.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"

class Controllable;
class EntitySoldier;
class GameObject;
class StatusDisplay;
class Weapon;

class HealthGroup : public VuvScreenGroupElement {
 public:
  // An element's layout: texture, position and size in the group's pixels, texture rectangle.
  struct Record {
    const char* texture;
    float x, y, width, height;
    float leftU, topV, rightU, bottomV;
  };
  enum IconMode : int32_t { kVehicle = 0, kRepair = 1, kJetpack = 2, kShield = 3 };
  static constexpr int kSeats = 5;

  static const Record sPersonBarBG, sPersonBar, sPersonIcon;
  static const Record sVehicleBarBG, sVehicleBar, sVehicleIcon[4];
  static const Record sTargetBarBG, sTargetBar, sTargetIcon;
  static constexpr float sPosX = 0.0f, sPosY = 25.0f, sHealthScale = 40.0f;
  static constexpr float s_fHealthAngle = 30.0f;  // degrees about (0, -1, 0)
  static const VuvColor sBarColorNormal, sBarColorLow, sBarColorFlash;
  static const VuvColor sOwnColor, sPlayerColor, sAIColor;

  explicit HealthGroup(StatusDisplay* owner);
  ~HealthGroup() override;

  void Init();
  // Hands the group to the view's screen (top-right corner of its safe zone).
  void Bind(int view);
  void Update(float dt);

  // The player's selected repair tool, written by the tool's selection (null: none).
  const Weapon* mRepairWeapon = nullptr;

  hud_detail::GroupFade mFade;
  StatusDisplay* mOwner;
  VuvBitmapElement mPersonIcon, mPersonBar, mPersonBarBG;
  VuvBitmapElement mVehicleIcon, mVehicleBar, mVehicleBarBG;
  VuvBitmapElement mSeatMarkers[kSeats];
  VuvBitmapElement mSeatFrames[kSeats];
  VuvGroupElement mTargetPanel;
  VuvBitmapElement mTargetIcon, mTargetBar, mTargetBarBG;
  VuvTextElement mCountdown;
  float mPersonShown = 0.0f, mVehicleShown = 0.0f;
  float mPersonFlash = 0.0f, mPersonBlink = 0.0f, mVehicleFlash = 0.0f, mVehicleBlink = 0.0f;
  VekHandle<GameObject> mTarget;
  float mTargetFade = 0.0f;
  int32_t mShownCountdown = -1;
  int32_t mIconMode = kVehicle;
  int32_t mSeatStates[kSeats] = {};

 private:
  struct Bar {
    VuvBitmapElement& bar;
    VuvBitmapElement& background;
    VuvBitmapElement& icon;
    const Record& record;
    float& shown;
    float& flash;
    float& blink;
  };
  Bar PersonBar() { return {mPersonBar, mPersonBarBG, mPersonIcon, sPersonBar, mPersonShown, mPersonFlash, mPersonBlink}; }
  Bar VehicleBar() {
    return {mVehicleBar, mVehicleBarBG, mVehicleIcon, sVehicleBar, mVehicleShown, mVehicleFlash, mVehicleBlink};
  }
  void UpdateBar(const Bar& bar, float value, float maximum, float regeneration, float dt);
  void SizeBar(const Bar& bar, float fraction);
  void SetIconMode(int32_t mode);
  void UpdatePerson(GameObject* object, float dt);
  void UpdateVehicle(GameObject* object, float dt);
  void UpdateJetpack(EntitySoldier& soldier, float dt);
  void UpdateShield(GameObject& object, float dt);
  void HideVehicleBar();
  void UpdateSlots(GameObject* vehicle);
  void UpdateTarget(Controllable* aimer, float dt);
  void FadeTarget(float dt);
  void UpdateInvincible(Controllable* pilot);
};
