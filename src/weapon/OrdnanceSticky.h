#pragma once
// OrdnanceSticky: a charge that flies like a shell and, on contact, sticks to what it hit (an
// object of a target category its definition allows, or the terrain) and rides along with that
// object's body, or bounces and comes to rest. Its fuse normally starts at the first contact;
// the base explodes it when its life runs out. Once it has touched something it keeps warning
// the AI units nearby. A charge whose object is deleted falls freely until its fuse ends.
// OrdnanceStickyClass is its definition, made for the base name "sticky"; it is also the base
// of beacons and haywire charges.

#include <cstdint>

#include "core/VekHash.h"
#include "sound/GameSound.h"
#include "weapon/OrdnanceShell.h"

struct StickInfo;

class OrdnanceStickyClass : public OrdnanceShellClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceStickyClass = VekHash("OrdnanceStickyClass").Get();
  static constexpr uint32_t kStickTerrain = 0x80000000u;

  explicit OrdnanceStickyClass(uint32_t typeId) : OrdnanceShellClass(typeId) {}
  OrdnanceStickyClass(OrdnanceStickyClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceStickyClass || OrdnanceShellClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceStickyClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceStickyClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  GameSound waterSound;
  GameSound foliageSound;
  GameSound contactSound;
  bool fuseOnContact = true;
  bool uprightInFlight = true;
  // Bit i: may stick to target category i (0 person .. 6 unbuilt building); bit 31: terrain.
  uint32_t stickMask = 0xFFFFFFFFu;
};

class OrdnanceSticky : public OrdnanceShell {
 public:
  static constexpr uint32_t rttiHashOrdnanceSticky = VekHash("OrdnanceSticky").Get();
  static constexpr int kRestBounces = 4;
  static constexpr float kNoContact = 3.4028235e+38f;

  OrdnanceSticky(OrdnanceStickyClass* definition, const OrdnanceDesc& desc);
  ~OrdnanceSticky() override;

  // Warns the AI; rides on the body while stuck, else flies as a shell. False when spent.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceSticky || OrdnanceShell::IsRtti(hash); }
  // A ray from 0.1 behind the old position, 0.2 longer than the step.
  bool CheckCollision() override;
  // Sticks, bounces, sinks or passes through leaves; never used up by a hit (false).
  bool Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
               int body) override;
  // Warns the AI units around the charge.
  virtual void SoundEvent();
  // The model on its body while stuck (the body's matrix now, as the update places it), else
  // upright at its position in flight, or without that setting the bullet's drawing along the
  // flight.
  void Render(uint8_t phase, float fade, uint32_t flags) override;

  const StickInfo* GetStickInfo() const { return mStickInfo; }
  int GetBounceCount() const { return mBounceCount; }
  bool IsFuseRunning() const { return mUseLifeSpan; }

 protected:
  const OrdnanceStickyClass* Sticky() const { return static_cast<const OrdnanceStickyClass*>(mClass); }
  // The game object the charge is stuck to while it exists; a stale record is given back.
  GameObject* StuckObject();
  // Leaves the collision manager's ordnance list.
  void Unlist();

  StickInfo* mStickInfo = nullptr;
  uint8_t mBounceCount = 0;
  float mLastAlertTime = -1.0f;        // mission time of the last AI warning
  float mContactTime = kNoContact;     // mission time of the first contact

 private:
  void Bounce(const VekVector3& point, const VekVector3& normal);
  void Stick(CollisionObject* object, const VekVector3& point, const VekVector3& normal, int body);
};
