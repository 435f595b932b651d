/*
 * Fills the table of calls in VehicleSpawn, so that spawn points can query flyer definitions and
 * direct flyers and carriers through base-class pointers. Calls that receive an object or a
 * definition check its run-time type first; one of the wrong kind is left alone or gets a default
 * answer. Install has to run before a spawn point delivers through the table.
 */
#include "vehicle/VehicleDelivery.h"

#include "entity/GameObject.h"
#include "rules/VehicleSpawn.h"
#include "vehicle/EntityCarrier.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/VehiclePools.h"

namespace {

EntityFlyer* AsFlyer(GameObject* object) { return dynamic_cast<EntityFlyer*>(object); }

}  // namespace

void VehicleDelivery::Install() {
  VehicleSpawn::Delivery& d = VehicleSpawn::sDelivery;
  d.isFlyerClass = [](const EntityClass* definition) {
    return definition != nullptr && definition->IsRtti(EntityFlyerClass::rttiHashEntityFlyerClass);
  };
  d.landing = [](const EntityClass* definition, float* time, float* vertical, float* height,
                 float* forward) {
    // Another kind of definition leaves the four outputs untouched, so the caller must set them
    // beforehand. The check is also what makes the static_cast below valid.
    if (definition == nullptr || !definition->IsRtti(EntityFlyerClass::rttiHashEntityFlyerClass)) {
      return;
    }
    const auto& flyer = static_cast<const EntityFlyerClass&>(*definition);
    *time = flyer.mLandingTime;
    *vertical = flyer.mLandingSpeed;
    *height = flyer.mLandedHeight;
    *forward = flyer.mMinSpeed;  // a flyer put into flight cruises at its slowest
  };
  d.initAsFlying = [](GameObject* object) {
    if (EntityFlyer* flyer = AsFlyer(object)) flyer->InitAsFlying();
  };
  d.land = [](GameObject* object) {
    if (EntityFlyer* flyer = AsFlyer(object)) flyer->Land();
  };
  d.takeOff = [](GameObject* object) {
    if (EntityFlyer* flyer = AsFlyer(object)) flyer->TakeOff();
  };
  d.flightState = [](const GameObject* object) {
    const auto* flyer = dynamic_cast<const EntityFlyer*>(object);
    // Null or an object that is no flyer reports kFlying.
    return flyer != nullptr ? flyer->GetFlightState() : int(EntityFlyer::kFlying);
  };
  d.attachCargo = [](GameObject* carrier, GameObject* cargo) {
    if (auto* c = dynamic_cast<EntityCarrier*>(carrier)) c->AttachCargo(0, cargo);
  };
  d.detachCargo = [](GameObject* carrier) {
    if (auto* c = dynamic_cast<EntityCarrier*>(carrier)) c->DetachCargo(0);
  };
  d.carrierPoolFull = [] {
    // The same test BuildVehicle makes before it refuses a carrier.
    const MemoryPool& pool = VehiclePools::Carrier();
    return pool.GetInUse() >= pool.GetCount();
  };
}
