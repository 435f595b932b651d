/*
 * Owns the vehicle pools and builds each kind of vehicle out of its own. The Build functions share
 * one template, which checks for a free block, constructs the vehicle, enters its body in the
 * collision manager and then activates its physics. Walkers are checked afterwards for a full set
 * of legs, and gorvaks and droids get their controller last. A null result means nothing was
 * built, and callers have to expect it.
 */
#include "vehicle/VehiclePools.h"

#include <algorithm>

#include "core/VekError.h"
#include "vehicle/EntityCarrier.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityWalker.h"

namespace {

// Pools take their block size from the first object allocated.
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
MemoryPool& VehiclePools::Gorvak() { return sGorvakPool; }
MemoryPool& VehiclePools::Droid() { return sDroidPool; }

namespace {

enum class Body { kRigid, kSoft };

// A vehicle of the kind from its pool, a collision body of the given sort with its tasks running.
template <class Vehicle, class Definition>
Entity* BuildVehicle(MemoryPool& pool, Definition* definition, const EntityDesc& desc,
                     Body body = Body::kRigid) {
  // An unbuilt pool learns its block type from the vehicle about to be made, so this has to come
  // before New takes a block.
  if (!pool.IsBuilt()) pool.SetBlockType<Vehicle>();
  // Tested ahead of New so that a full pool ends in null and not in an allocation elsewhere: with
  // 4 blocks counted and 4 in use, the fifth vehicle is refused.
  if (pool.GetInUse() >= pool.GetCount()) return nullptr;
  Vehicle* vehicle = pool.New<Vehicle>(definition, desc);
  if (!vehicle) return nullptr;
  // Rigid is the default, which hovers, walkers and carriers rely on; flyers, gorvaks and droids
  // ask for soft.
  if (body == Body::kSoft) {
    vehicle->AddSoftToCollisionManager();
  } else {
    vehicle->AddRigidToCollisionManager();
  }
  vehicle->ActivatePhysics();
  return vehicle;
}

}  // namespace

Entity* VehiclePools::BuildHover(EntityHoverClass* definition, const EntityDesc& desc) {
  return BuildVehicle<EntityHover>(sHoverPool, definition, desc);
}

Entity* VehiclePools::BuildWalker(EntityWalkerClass* definition, const EntityDesc& desc) {
  // BuildVehicle returns exactly the type it was given, so casting back from Entity is valid, and
  // null stays null.
  auto* walker = static_cast<EntityWalker*>(BuildVehicle<EntityWalker>(sWalkerPool, definition, desc));
  // Each leg pair takes a block of its own: a walker that could not have all its legs (the
  // pool dry and the heap full) is refused.
  const int legs = definition->mLegPairInfos ? std::clamp(definition->mLegPairCount, 0,
                                                           EntityWalkerClass::kMaxLegPairs)
                                             : 0;
  // The wanted number is clamped like an array bound, so a definition asking for more than
  // kMaxLegPairs is not refused for the excess. With 2 pairs wanted and 1 obtained the walker is
  // given up; without mLegPairInfos 0 are wanted and the test cannot fail.
  if (walker && walker->GetMotion().GetLegPairCount() < legs) {
    VEK_WARN("walker: no room for its %d leg pairs in the pool \"WalkerLegPair\"; no walker built",
             legs);
    delete walker;
    return nullptr;
  }
  return walker;
}

Entity* VehiclePools::BuildFlyer(EntityFlyerClass* definition, const EntityDesc& desc) {
  return BuildVehicle<EntityFlyer>(sFlyerPool, definition, desc, Body::kSoft);
}

Entity* VehiclePools::BuildCarrier(EntityCarrierClass* definition, const EntityDesc& desc) {
  return BuildVehicle<EntityCarrier>(sCarrierPool, definition, desc);
}

Entity* VehiclePools::BuildGorvak(EntityGorvakClass* definition, const EntityDesc& desc) {
  auto* gorvak = static_cast<EntityGorvak*>(BuildVehicle<EntityGorvak>(sGorvakPool, definition, desc, Body::kSoft));
  // Runs on a finished vehicle whose body and physics are already in place; a refused build skips
  // it.
  if (gorvak) gorvak->SetupController();
  return gorvak;
}

Entity* VehiclePools::BuildDroid(EntityDroidClass* definition, const EntityDesc& desc) {
  auto* droid = static_cast<EntityDroid*>(BuildVehicle<EntityDroid>(sDroidPool, definition, desc, Body::kSoft));
  if (droid) droid->SetupController();
  return droid;
}
