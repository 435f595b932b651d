#pragma once
// PassengerSlotClass: the definition of a vehicle's passenger seats. A vehicle definition holds
// one and forwards the keys of its seat section to it (with the vehicle's model); the vehicle
// builds its seats from it. Seat definitions are neither derived nor built through the class
// registry. The seat's chase camera starts with tensions of 50.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "entity/ControllableClass.h"
#include "entity/EntityClass.h"
#include "view/CameraTrackSetting.h"

class VuvModel;

class PassengerSlotClass : public EntityClass {
 public:
  static constexpr uint32_t rttiHashPassengerSlotClass = VekHash("PassengerSlotClass").Get();
  static constexpr uint32_t kPassengerAttachNode = 0xbfbbab62;
  static constexpr float kSeatTension = 50.0f;

  // ownerTypeId: the vehicle definition's type hash.
  explicit PassengerSlotClass(uint32_t ownerTypeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPassengerSlotClass || EntityClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashPassengerSlotClass; }
  const char* GetDerivedRttiName() const override { return "PassengerSlotClass"; }
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc&) override { return nullptr; }
  // One key of the vehicle's seat section; model: the vehicle's model, may be null. The attach
  // node is always taken; other keys go to the camera settings, then to the controllable
  // settings, whose answer is returned.
  bool SetProperty(uint32_t hash, const char* value, const VuvModel* model);
  using EntityClass::SetProperty;

  ControllableClass controllable;
  CameraTrackSetting camera;
  float supplyInterval = 1.0f;  // seconds
  float supplyHealth = 15.0f;   // health points per interval
  float supplyAmmo = 1.0f;      // clips per interval
  VekMatrix attachMatrix;       // the seat on the vehicle's matrix; identity by default
};
