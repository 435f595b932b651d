#pragma once
// OrdnanceBeacon: a sticky charge that, as its fuse is about to run out, calls in a salvo of
// shots from a point high above itself, one every interval (each interval lengthens its life),
// and then explodes. OrdnanceHaywire: a sticky charge that, going off while stuck to an object,
// disables that object for a set time. OrdnanceBeaconClass and OrdnanceHaywireClass are their
// definitions, made for the base names "beacon" and "haywire".

#include <cstdint>

#include "core/VekHash.h"
#include "weapon/OrdnanceSticky.h"

class OrdnanceBeaconClass : public OrdnanceStickyClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceBeaconClass = VekHash("OrdnanceBeaconClass").Get();

  explicit OrdnanceBeaconClass(uint32_t typeId) : OrdnanceStickyClass(typeId) {}
  OrdnanceBeaconClass(OrdnanceBeaconClass* base, uint32_t typeId);

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceBeaconClass || OrdnanceStickyClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceBeaconClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceBeaconClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float dropYaw = 0.0f;             // radians about the vertical
  float dropPitch = 1.5707964f;     // radians above the horizontal: straight up
  float dropHeight = 100.0f;        // metres from the beacon along the drop frame's Z
  int dropCount = 1;
  float dropInterval = 0.0f;        // seconds between shots
  float dropSpread = 0.0f;          // metres of sideways scatter at most
  OrdnanceClass* dropOrdnance = nullptr;  // null: nothing is called in
};

class OrdnanceBeacon : public OrdnanceSticky {
 public:
  static constexpr uint32_t rttiHashOrdnanceBeacon = VekHash("OrdnanceBeacon").Get();

  OrdnanceBeacon(OrdnanceBeaconClass* definition, const OrdnanceDesc& desc);

  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceBeacon || OrdnanceSticky::IsRtti(hash); }
  int GetRemaining() const { return mRemaining; }

 private:
  const OrdnanceBeaconClass* Beacon() const { return static_cast<const OrdnanceBeaconClass*>(mClass); }
  void CallIn();

  int mRemaining;  // shots still to come
};

class OrdnanceHaywireClass : public OrdnanceStickyClass {
 public:
  static constexpr uint32_t rttiHashOrdnanceHaywireClass = VekHash("OrdnanceHaywireClass").Get();

  explicit OrdnanceHaywireClass(uint32_t typeId) : OrdnanceStickyClass(typeId) {}
  OrdnanceHaywireClass(OrdnanceHaywireClass* base, uint32_t typeId)
      : OrdnanceStickyClass(base, typeId), disableTime(base->disableTime) {}

  OrdnanceClass* Derive(uint32_t typeId) override;
  Ordnance* Build(const OrdnanceDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashOrdnanceHaywireClass || OrdnanceStickyClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashOrdnanceHaywireClass; }
  const char* GetDerivedRttiName() const override { return "OrdnanceHaywireClass"; }
  void SetProperty(uint32_t hash, const char* value) override;

  float disableTime = 10.0f;  // seconds
};

class OrdnanceHaywire : public OrdnanceSticky {
 public:
  static constexpr uint32_t rttiHashOrdnanceHaywire = VekHash("OrdnanceHaywire").Get();

  OrdnanceHaywire(OrdnanceHaywireClass* definition, const OrdnanceDesc& desc) : OrdnanceSticky(definition, desc) {}

  // The sticky update; going off, it disables the object it is stuck to.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override { return hash == rttiHashOrdnanceHaywire || OrdnanceSticky::IsRtti(hash); }
};
