#pragma once
// Weapon: one weapon carried by a controllable, built from its definition (WeaponClass) with a
// WeaponDesc. It runs as a turn task at priority -30 and drives a small state machine: idle,
// three fire states, charge, reload, overheated and empty; the kinds override the Enter, Update
// and Exit steps and the six tests that decide the transitions.
//
// Ammunition is counted in clip fractions: the loaded clip fill (0..1) and the reserve clips;
// a definition's rounds per clip of 0x7FFFFFFF, or a reserve of the largest float, mean
// unlimited. Instances live in the "Weapon" pool. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/SKEffectClass.h"
#include "entity/GameObject.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponDesc.h"

class Aimer;
class SKEffectObject;
class Controllable;
class GameObject;
class NetFieldIo;
class NetPktGroup;
class VuvModel;
class WeaponClass;

class Weapon : public Thread {
 public:
  static constexpr uint32_t rttiHashWeapon = VekHash("Weapon").Get();
  static constexpr int kPriority = -30;
  static constexpr float kUnlimitedReserve = 3.4028235e+38f;
  static constexpr int kUnlimitedRounds = 0x7FFFFFFF;
  // State changes one update may make; a kind that bounces between states is stopped there.
  static constexpr int kMaxStateChanges = 16;
  static constexpr uint32_t kPoolBlockSize = 704;  // the largest kind, the shield, fits

  enum WeaponState : int {
    kIdle = 0, kFire1 = 1, kFire2 = 2, kFire3 = 3, kCharge = 4, kReload = 5, kNoState = 6,
    kOverheated = 7, kEmpty = 8,
    kStateIdle = kIdle, kStateCharge = kCharge,
  };
  enum SoundSlot { kSlotMain = 0, kSlotShot = 1, kSlotFoley = 2, kSlotCount = 3 };

  // The "Weapon" pool every weapon instance comes from.
  static MemoryPool sMemoryPool;
  // True when every block of a built pool is in use.
  static bool PoolFull();

  Weapon(WeaponClass* definition, const WeaponDesc& desc);
  // A weapon without a definition that never runs: for stand-ins that answer the reads
  // themselves.
  Weapon();
  ~Weapon() override;
  // Weapons of every kind live in the weapon pool (a pool that runs dry takes the block from
  // the current heap and counts it).
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // The state machine; always true.
  bool Update(float dt) override;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashWeapon; }
  virtual uint32_t GetDerivedRtti() const { return rttiHashWeapon; }
  virtual const char* GetDerivedRttiName() const { return "Weapon"; }
  virtual void Init() {}
  virtual float GetOrdnanceVelocity() const;
  virtual float GetOrdnanceGravity() const;
  // Every shot of the weapon: the muzzle flash, and in a client world the shot's sounds.
  virtual void SignalFire();
  virtual void Select();
  virtual void Deselect();
  // The weapon's changing state in its owner's object record: Write sends it, Read applies it to
  // a client's copy. Both sides decide every field's presence from their own copy (definition,
  // owner's zoom flag, aimer ring), so the copies must come from the same definitions.
  void Write(NetPktGroup& group);
  void Read(NetPktGroup& group);
  // The holder's posture (0 stand, 1 crouch, 2 prone), movement (0..1) and zoom, for weapons
  // whose spread depends on them.
  virtual void UpdateStance(int, float, bool) {}
  // Whether the weapon turns a shot or blow aside (direction, position); only a blade does.
  virtual bool Deflect(const VekVector3&, const VekVector3&) { return false; }
  // Whether the weapon holds a lock, so that a shot carries the lock target and body: here,
  // while the lock target still exists (the launcher and the repair tool have their own test).
  virtual bool IsLocked() const { return mLockTarget.Get() != nullptr; }
  // Draws the weapon at the matrix in every view: its model (the detailed one in first person)
  // and, while a shot's flash lasts, the flash model at the muzzle along the aim. A colour of
  // alpha 0 draws the model's shadow only, and no flash.
  virtual void Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags, bool firstPerson);
  void SetHidden(bool hidden) { mHidden = hidden; }
  const VekMatrix& GetMuzzleMatrix() const { return mMuzzleMatrix; }

  // --- Ammunition ----------------------------------------------------------------------------
  int GetNumBullets() const;
  int GetNumReserveBullets() const;
  virtual int GetTotalNumBullets() const;
  float GetReserveClips() const { return mReserveClips; }
  void SetReserveClips(float clips) { mReserveClips = clips; }
  float GetClipCapacity() const { return mClipsGiven; }
  float GetClipFill() const { return mClipFill; }
  void SetClipFill(float fill) { mClipFill = fill; }
  virtual float GetHeat() const { return mHeat; }
  // The charge fraction of a charging weapon (state timer over its limit), else 0.
  virtual float GetCharge() const;
  void SetHeat(float heat) { mHeat = heat; }
  bool IsOverheated() const { return mOverheated; }

  // --- State -----------------------------------------------------------------------------------
  virtual int GetState() const { return mState; }
  float GetStateTimer() const { return mStateTimer; }
  // How long the current state lasts (seconds).
  float GetStateDuration() const { return mStateTimeLimit; }
  virtual bool IsSelected() const { return mSelected; }
  // The counter of the owner's trigger button of this weapon, or null.
  virtual const int8_t* GetTrigger() const { return mTrigger; }
  bool GetFired() const { return mFired; }
  void ClearFired() { mFired = false; }
  // The definition in force (the charge level), and the one the weapon was built from.
  virtual const WeaponClass* GetClass() const { return mCurClass; }
  WeaponClass* GetFirstClass() const { return mFirstClass; }
  // The model the weapon is drawn with: the high-resolution one in first person when it has
  // one. With the animation bank its holder takes, the definition's look until a kind changes
  // it (a disguise kit shows the other side's).
  const VuvModel* GetDrawnModel(bool firstPerson) const {
    return firstPerson && mHighResModel != nullptr ? mHighResModel : mModel;
  }
  int GetAnimationBank() const { return mAnimationBank; }
  Controllable* GetOwner() const { return mOwner; }
  Aimer* GetAimer() const { return mAimer; }
  const GameSoundControllable& GetSoundSlot(int slot) const { return mSlots[slot]; }

  // The AI's throttle: a skipped update keeps its time for the next one.
  virtual void SetSkip(bool skip) { mSkip = skip; }
  virtual void ResetSkip() {
    mSkip = false;
    mSkippedTime = 0.0f;
  }
  void ActivatePhysics();
  void DeactivatePhysics() { mOutOfSimulation = true; }

  // The object the weapon is locked on, and the body aimed at (-1: none).
  void SetLockTarget(GameObject* target, int body);
  // The lock target while it exists; null (and the handle cleared) once it is gone.
  GameObject* GetLockTarget();
  int GetLockBody() const { return mLockBody; }

  // --- Sounds, zoom and rumble ---------------------------------------------------------------
  // The shot sound in the shot slot and, unless shotOnly, the fire loop in the main slot.
  void PlayFireSound(bool shotOnly);
  // Foley sound n (0..9) of the definition in the foley slot.
  void PlayFoleyFX(unsigned n);
  // The recoil rumble of one shot on a player's controller; true.
  bool RecoilRumble();
  // How far the AI hears the weapon: its running sound while firing, charging or reloading, its
  // shot sound while the trigger asks to fire from idle or empty; else 0.
  float GetSoundRadius();
  // Whether zooming switches to the first-person view.
  bool ZoomFirstPerson() const;
  // The zoom key: unzoomed, first level, second level (when there is one), unzoomed; returns the
  // new zoomed flag.
  bool CycleZoom(bool zoomed);
  // Continuous zoom by input (-1..1) over dt seconds.
  void UpdateZoom(float dt, float input);
  float GetZoom() const { return mZoom; }
  float GetZoomTurnFactor() const { return mZoomTurnFactor; }
  float GetFlashEndTime() const { return mFlashEndTime; }
  const SKEffectObject* GetChargeEffect() const { return mChargeEffect.Get(); }
  // Heavy and light strengths of the charge rumble.
  float GetChargeRumble(int i) const { return mChargeRumble[i]; }

 protected:
  // The record's fields: the base layout, then each kind's own after its base's. On reading,
  // the values are applied as they arrive.
  virtual void NetFields(NetFieldIo& io);
  // The slot of the owner that carries this weapon, or -1.
  int OwnerSlot() const;

  // State handlers.
  virtual void EnterIdle();
  virtual bool UpdateIdle(float dt);
  virtual void ExitIdle() {}
  virtual void EnterFire();
  virtual bool UpdateFire(float) { return true; }
  virtual void ExitFire() { mSlots[kSlotMain].Stop(); }
  virtual void EnterCharge();
  virtual bool UpdateCharge(float dt);
  virtual void ExitCharge() { mSlots[kSlotMain].Stop(); }
  virtual void EnterReload();
  virtual bool UpdateReload(float dt);
  virtual void ExitReload();
  virtual void EnterEmpty() {}
  virtual bool UpdateEmpty(float) { return true; }
  virtual void ExitEmpty() {}
  // Transition tests.
  virtual bool CheckCharge() { return false; }
  virtual bool CheckFire() { return false; }
  virtual bool FireDone() { return true; }
  virtual bool CheckEmpty();
  virtual bool ForceReload();
  virtual bool CheckReload();
  virtual bool ReloadDone();

  // The shot's owner fields: owner object, character, team, owner class, this weapon's
  // definition in force; and the lock target (a stale one is cleared) with its body.
  void FillShotOwner(OrdnanceDesc& desc);
  // Where a shot starts and where it goes (unit): the current aimer's fire point and direction;
  // without an aimer, the definition's fire point on the owner's frame along its Z axis.
  void GetFireFrame(VekVector3& position, VekVector3& direction) const;
  // Whether the charge state plays the definition's charge sound.
  virtual bool PlaysChargeSound() const { return true; }
  // The trigger's counter; 0 when the weapon has no trigger.
  int Trigger() const { return mTrigger ? *mTrigger : 0; }
  // The trigger asks for fire: on its press for a single-shot definition, else while held.
  bool TriggerAsksFire() const;
  // A fire state that has run its time may end: a single shot, the fire no longer asked for,
  // the clip spent or the weapon empty.
  bool FireMayEnd();
  bool IsPlayerOwned() const;
  // Plays a sound in a slot at the owner's position and velocity.
  void PlayInSlot(int slot, const GameSound& sound);
  // The fire-empty click of a player's selected weapon on the turn its trigger goes down.
  void Click();
  // Drawing at the muzzle: the muzzle flash, and while charging the charge-up effect, made on
  // its first drawing and brightening with the charge.
  void RenderFlash(uint32_t flags);
  void RenderChargeEffect();
  // A charge-up effect is told to finish and is let go (outside the charge state, and on
  // deselection).
  void StopChargeEffect();
  // The reserve is unlimited, or a player plays with "unlimitedammo".
  bool RefillsFree() const;
  void ChangeState(WeaponState next);
  // The charge rumble's step for a player's weapon, and the charge sound's pitch.
  void UpdateChargeRumble(float dt);

  VekMatrix mMuzzleMatrix;
  WeaponClass* mFirstClass = nullptr;
  WeaponClass* mCurClass = nullptr;
  Controllable* mOwner = nullptr;
  Aimer* mAimer = nullptr;
  const int8_t* mTrigger = nullptr;
  const int8_t* mReload = nullptr;
  float mReserveClips = 0.0f;
  float mClipsGiven = 0.0f;
  float mClipFill = 1.0f;
  float mHeat = 0.0f;
  float mChargeRumble[7] = {};
  VuvModel* mModel = nullptr;
  VuvModel* mHighResModel = nullptr;
  int mAnimationBank = 0;
  bool mHidden = false;
  bool mFired = false;
  bool mSelected = false;
  bool mOverheated = false;
  WeaponState mState = kIdle;
  float mStateTimer = 0.0f;
  float mStateTimeLimit = 1.0f;
  float mZoom = 1.0f;
  float mZoomTurnFactor = 1.0f;
  float mFlashEndTime = 0.0f;
  // The charge-up effect while charging; the weapon draws it at the muzzle.
  SKEffectHandle mChargeEffect;
  GameSoundControllable mSlots[kSlotCount];
  GameSound mSounds[kSlotCount];
  bool mSkip = false;
  float mSkippedTime = 0.0f;
  bool mOutOfSimulation = false;
  float mDt = 0.0f;  // the time of the update in progress
  VekHandle<GameObject> mLockTarget;
  int mLockBody = -1;
};
