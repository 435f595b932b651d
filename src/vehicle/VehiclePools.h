#pragma once
// VehiclePools: the memory pools of the vehicle kinds, registered at start-up under their
// names: "EntityWalker", "EntityGorvak", "EntityDroid", "EntityFlyer", "EntityCarrier",
// "EntityHover", "WalkerLegPair", "WalkerBlend" and "WalkerBlendUnit". Mission scripts size them
// by name before the level's pools are built; a kind whose pool is full builds nothing (there is
// no heap fallback for vehicles). Main thread only.

#include "core/MemoryPool.h"

class Entity;
class EntityCarrierClass;
class EntityDroidClass;
class EntityFlyerClass;
class EntityGorvakClass;
class EntityHoverClass;
class EntityWalkerClass;
struct EntityDesc;

class VehiclePools {
 public:
  static MemoryPool& Hover();
  static MemoryPool& Walker();
  static MemoryPool& LegPair();
  static MemoryPool& Blend();
  static MemoryPool& BlendUnit();
  static MemoryPool& Flyer();
  static MemoryPool& Carrier();
  static MemoryPool& Gorvak();
  static MemoryPool& Droid();

  // A hover of the definition at the placement, from the "EntityHover" pool; null when every
  // block the pool counts is in use.
  static Entity* BuildHover(EntityHoverClass* definition, const EntityDesc& desc);
  // A walker of the definition at the placement, from the "EntityWalker" pool; null when every
  // block the pool counts is in use.
  static Entity* BuildWalker(EntityWalkerClass* definition, const EntityDesc& desc);
  // A flyer (a soft body) or a carrier (a rigid body), the same way from their pools.
  static Entity* BuildFlyer(EntityFlyerClass* definition, const EntityDesc& desc);
  static Entity* BuildCarrier(EntityCarrierClass* definition, const EntityDesc& desc);
  // A Gorvak or a droid (soft bodies) the same way, given its controller at once.
  static Entity* BuildGorvak(EntityGorvakClass* definition, const EntityDesc& desc);
  static Entity* BuildDroid(EntityDroidClass* definition, const EntityDesc& desc);
};
