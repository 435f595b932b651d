#include "vehicle/VehiclePools.h"

#include "vehicle/EntityCarrier.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityHover.h"

namespace {

// Pools of the kinds not built yet take their block size from the first object allocated.
MemoryPool sWalkerPool("EntityWalker");
MemoryPool sGorvakPool("EntityGorvak");
MemoryPool sDroidPool("EntityDroid");
MemoryPool sFlyerPool("EntityFlyer");
MemoryPool sCarrierPool("EntityCarrier");
MemoryPool sHoverPool("EntityHover");
MemoryPool sLegPairPool("WalkerLegPair");
MemoryPool sBlendPool("WalkerBlend");
MemoryPool sBlendUnitPool("WalkerBlendUnit");

}  // namespace

MemoryPool& VehiclePools::Hover() { return sHoverPool; }
MemoryPool& VehiclePools::Walker() { return sWalkerPool; }
MemoryPool& VehiclePools::LegPair() { return sLegPairPool; }
MemoryPool& VehiclePools::Blend() { return sBlendPool; }
MemoryPool& VehiclePools::BlendUnit() { return sBlendUnitPool; }
MemoryPool& VehiclePools::Flyer() { return sFlyerPool; }
MemoryPool& VehiclePools::Carrier() { return sCarrierPool; }

Entity* VehiclePools::BuildHover(EntityHoverClass* definition, const EntityDesc& desc) {
  MemoryPool& pool = sHoverPool;
  if (!pool.IsBuilt()) pool.SetBlockType<EntityHover>();
  if (pool.GetInUse() >= pool.GetCount()) return nullptr;
  EntityHover* hover = pool.New<EntityHover>(definition, desc);
  if (!hover) return nullptr;
  hover->AddRigidToCollisionManager();
  hover->ActivatePhysics();
  return hover;
}

namespace {

// A vehicle of the kind from its pool, sized from the real type; null when the pool is full.
template <class Vehicle, class Definition>
Vehicle* TakeVehicle(MemoryPool& pool, Definition* definition, const EntityDesc& desc) {
  if (!pool.IsBuilt()) pool.SetBlockType<Vehicle>();
  if (pool.GetInUse() >= pool.GetCount()) return nullptr;
  return pool.New<Vehicle>(definition, desc);
}

}  // namespace

Entity* VehiclePools::BuildFlyer(EntityFlyerClass* definition, const EntityDesc& desc) {
  EntityFlyer* flyer = TakeVehicle<EntityFlyer>(sFlyerPool, definition, desc);
  if (!flyer) return nullptr;
  flyer->AddSoftToCollisionManager();
  flyer->ActivatePhysics();
  return flyer;
}

Entity* VehiclePools::BuildCarrier(EntityCarrierClass* definition, const EntityDesc& desc) {
  EntityCarrier* carrier = TakeVehicle<EntityCarrier>(sCarrierPool, definition, desc);
  if (!carrier) return nullptr;
  carrier->AddRigidToCollisionManager();
  carrier->ActivatePhysics();
  return carrier;
}
