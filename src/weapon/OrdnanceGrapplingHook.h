#pragma once
// OrdnanceGrapplingHook: the hook a soldier's grappling-hook launcher fires, trailing a thin
// cable from his hand. A hook that strikes a building, prop or vehicle latches on (and rides
// on the body it struck); after a short delay it pulls the soldier along the cable, out of
// collision and posed with the definition's animation, until he is close to it or lets go of
// the trigger. A hook that strikes anything else, or reaches the end of its range, reels back
// to the hand. The cable is drawn as a light grey camera-facing ribbon (CableRibbon) that
// wobbles while the hook flies. A hook from a weapon that is not a hook launcher (or one
// without a trigger) has no launcher: it reels back and ends. OrdnanceGrapplingHookClass is
// the definition, root of "grapplinghook". Main thread only.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponCannon.h"

class GameObject;
class WeaponGrapplingHook;
class pcVuvShader;

class OrdnanceGrapplingHookClass : public OrdnanceBulletClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceGrapplingHookClass = VekHash("OrdnanceGrapplingHookClass").Get();

  explicit OrdnanceGrapplingHookClass(uint32_t typeId);
  OrdnanceGrapplingHookClass(OrdnanceGrapplingHookClass* base, uint32_t typeId);

  // A derived type names its own animation (none until its key sets one).
  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceGrapplingHookClass || OrdnanceBulletClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceGrapplingHookClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceGrapplingHookClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  uint32_t pilotAnimation = 0;  // VekTEMPHash of the soldier's animation while pulled; 0 none
};

class OrdnanceGrapplingHook : public OrdnanceBullet {
 public:
  static constexpr uint32_t rttiHashOrdnanceGrapplingHook = VekHash("OrdnanceGrapplingHook").Get();
  enum State : int { kFlying = 0, kLatched = 1, kPulling = 2, kReeling = 4 };
  static constexpr float sCableThickness = 0.02f;  // half the ribbon width
  static constexpr float kLatchDelay = 0.4f;       // seconds from latching to pulling
  static constexpr float kHeldLife = 20.0f;        // life set aside once latched or missed

  static pcVuvShader* sShader;
  static uint32_t sTextureHash;  // never named: 0

  // What the hook asks of the soldier it belongs to; the soldier installs these. Null: not
  // asked. The hook registered with the soldier is handed his movement step (MoveSoldier).
  struct SoldierCalls {
    void (*setGrapplingHook)(GameObject* soldier, OrdnanceGrapplingHook* hook) = nullptr;
    void (*setStateTime)(GameObject* soldier, float seconds) = nullptr;
    void (*setPosition)(GameObject* soldier, const VekVector3& position) = nullptr;
  };
  static SoldierCalls sSoldier;

  OrdnanceGrapplingHook(OrdnanceGrapplingHookClass* definition, const OrdnanceDesc& desc);
  ~OrdnanceGrapplingHook() override;

  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceGrapplingHook || OrdnanceBullet::IsRtti(hash);
  }
  // Latches on buildings, props (8) and vehicles (4); reels back from anything else. The hook
  // is never spent by a hit.
  bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal, int body) override;
  // The soldier's movement step while he has the hook: pulled along the cable while pulling,
  // his own movement suppressed in every state.
  void MoveSoldier(GameObject* soldier, float dt);
  // Draws the cable from the hook to the hand.
  void Render(unsigned char phase, float fade, unsigned int flags) override;

  static void PlatformInit();
  static void PlatformCleanup();

  int GetState() const { return mState; }
  WeaponGrapplingHook* GetWeapon() const { return mWeapon; }
  GameObject* GetTarget() const;
  int GetTargetBody() const { return mTargetBody; }

 private:
  const OrdnanceGrapplingHookClass* Hook() const {
    return static_cast<const OrdnanceGrapplingHookClass*>(mRequested);
  }
  GameObject* Soldier() const;
  // The launcher's fire point (its aimer's, else the owner's position).
  VekVector3 FirePoint() const;
  int TriggerValue() const;
  // Back to the hand: out of the collision list, velocity reversed, life held.
  void ReelBack();
  // Lets the soldier go: back in collision, still and standing.
  void Release();

  int mState = kFlying;
  WeaponGrapplingHook* mWeapon = nullptr;
  VekHandle<GameObject> mTarget;
  int mTargetBody = -1;
  VekVector3 mLocalHitPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mLocalFirePoint{0.0f, 0.0f, 0.0f};
  float mInitialLife = -1.0f;
  float mLatchDelay = kLatchDelay;
  float mLastTime = 0.0f;
};

class WeaponGrapplingHookClass : public WeaponCannonClass {
 public:
  static constexpr uint32_t rttiHashWeaponGrapplingHookClass = VekHash("WeaponGrapplingHookClass").Get();

  explicit WeaponGrapplingHookClass(uint32_t typeId) : WeaponCannonClass(typeId) {}
  WeaponGrapplingHookClass(WeaponGrapplingHookClass* base, uint32_t typeId) : WeaponCannonClass(base, typeId) {}

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponGrapplingHookClass || WeaponCannonClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponGrapplingHookClass; }
  const char* GetDerivedRttiName() const override { return "WeaponGrapplingHookClass"; }
};

// The launcher: a cannon that fires again only once its hook is gone.
class WeaponGrapplingHook : public WeaponCannon {
 public:
  static constexpr uint32_t rttiHashWeaponGrapplingHook = VekHash("WeaponGrapplingHook").Get();

  using WeaponCannon::WeaponCannon;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponGrapplingHook || WeaponCannon::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponGrapplingHook; }
  const char* GetDerivedRttiName() const override { return "WeaponGrapplingHook"; }
  // Only a hook holds the launcher back: anything else a definition has it fire flies on its
  // own and never tells the launcher it is gone.
  void SetOrdnance(Ordnance* ordnance) override {
    mHookOut = ordnance != nullptr && ordnance->IsRtti(OrdnanceGrapplingHook::rttiHashOrdnanceGrapplingHook);
  }
  bool IsHookOut() const { return mHookOut; }

 protected:
  bool CheckFire() override { return !mHookOut && WeaponCannon::CheckFire(); }

 private:
  bool mHookOut = false;
};
