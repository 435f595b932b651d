#pragma once
// RepairHelper: lets a unit that carries aid weapons (a repair tool, or a dispenser that drops
// health or ammunition pick-ups) judge whether a friendly object needs its help, pick the right
// weapon, get close and apply it until the need is met or no progress is made. Not a state
// machine: its agent (the repair agent, the repair droid's agent) calls it directly.
//
// Aid masks are 32-bit words with bit c set for target category c (0..6; category 7 never
// needs aid: the aid tables hold categories 0 to 6 only). Times are mission seconds.

#include <cstdint>

#include "core/VekVector3.h"

class Controllable;
class GameObject;
class UnitAgent;

class RepairHelper {
 public:
  // What is being given now: the target's category and the kind of aid.
  struct AidType {
    int32_t category = 0;
    int32_t kind = 0;  // 0 health, 1 ammunition
  };
  static constexpr int32_t kHealth = 0;
  static constexpr int32_t kAmmo = 1;
  static constexpr float kPickupRadius = 15.0f;  // pick-ups this near serve the target already
  static constexpr int kPickupCount = 10;
  static constexpr float kCloseEnough = 5.0f;    // XZ metres to apply aid
  static constexpr float kProgressWindow = 8.0f; // seconds of lined-up aid without health rising
  static constexpr float kGiveUpTime = 20.0f;    // seconds without coming close
  static constexpr float kSlideInterval = 8.0f;
  static constexpr float kSlideDistance = 1.6f;

  explicit RepairHelper(UnitAgent* agent);

  // A new aid cycle: no first aid yet, the last application now, the slide state reset; stops
  // the agent's goto helper.
  void Init();
  void SetAidType(const AidType& aid) { mAidType = aid; }
  const AidType& GetAidType() const { return mAidType; }
  // What the unit can give: the categories its aid weapons with ammunition left serve with
  // health and with ammunition.
  void CalcMyAidTypes(uint32_t* healthMask, uint32_t* ammoMask) const;
  // Whether the target needs aid this unit gives (a need a pick-up within 15 m already serves
  // does not count when pick-ups are considered); the aid type chosen is written.
  bool FindAidNeed(const GameObject* target, uint32_t healthMask, uint32_t ammoMask,
                   AidType* aid, bool considerPickups) const;
  // Both needs of the target for the masks (a need served by a pick-up within 15 m does not
  // count when pick-ups are considered).
  void FindAllAidNeeds(const GameObject* target, uint32_t healthMask, uint32_t ammoMask,
                       bool considerPickups, bool* health, bool* ammo) const;
  // Asks for the first weapon that gives the current aid; true while a weapon change to it is
  // under way. (The flag is passed through by the agents and changes nothing here.)
  bool SetAidWpn(bool flag);
  // One update of the aid: true while it goes on, false when it is done or abandoned.
  bool DoRepair(float dt, const GameObject* target);

  float GetFirstAidTime() const { return mFirstAidTime; }
  float GetLastApplicationTime() const { return mLastApplicationTime; }

 private:
  // Fires the current weapon when lined up on the target; whether it was lined up.
  bool FireRepairWeapon(const GameObject* target);
  Controllable* Me() const;

  UnitAgent* mAgent;
  AidType mAidType;
  float mFirstAidTime;
  bool mSlideActive = false;
  float mSlideTime = -100.0f;
  float mHealthAtFirstAid = 0.0f;
  float mLastApplicationTime = 0.0f;
};
