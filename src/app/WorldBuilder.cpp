/*
 * Forwards each placement call to the entity, region, hint, path-finding or map subsystem and
 * keeps no state of its own. A hint passes through several calls: it is created, given its
 * properties, and only then asked for its shape, since the answer is meant to reflect those
 * properties. Hints travel as raw pointers, so the caller decides when one is filed, linked or
 * destroyed.
 */
#include "app/WorldBuilder.h"

#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/path/PathFinder.h"
#include "entity/Entity.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "render/VuvRegionFactory.h"
#include "ui/MapDisplay.h"

WorldBuilder::~WorldBuilder() = default;

WorldBuilder& WorldBuilder::Default() {
  static WorldBuilder sDefault;
  return sDefault;
}

Entity* WorldBuilder::BuildEntity(uint32_t classHash, const EntityDesc& desc) {
  EntityClass* entityClass = EntityClass::Find(classHash);
  // The other entity calls dereference their argument, so a caller must test for null before
  // setting properties or initialising.
  return entityClass ? entityClass->Build(desc) : nullptr;
}

void WorldBuilder::SetEntityProperty(Entity* entity, uint32_t nameHash, const char* value) {
  entity->SetProperty(nameHash, value);
}

bool WorldBuilder::InitEntity(Entity* entity) {
  entity->Init();
  return true;
}

int WorldBuilder::CreateRegion(const VuvRegionDesc& desc, const char* type) {
  // A factory found for the type has its number returned unchanged, while the fallback's is
  // folded: 7 becomes 1 and 0 stays 0.
  if (VuvRegionFactory* factory = VuvRegionFactory::Find(type)) return factory->Create(desc, type);
  return VuvRegionFactory::Default().Create(desc, type) != 0 ? 1 : 0;
}

int WorldBuilder::HintBlocksFree() { return BaseHint::FreeBlocks(); }

BaseHint* WorldBuilder::CreateHint(int kind, const VekMatrix& matrix, uint32_t nameHash) {
  // The cast does not check its input, so kind must already be a valid enumerator.
  return BaseHint::Create(static_cast<BaseHint::Kind>(kind), matrix, nameHash);
}

void WorldBuilder::SetHintProperty(BaseHint* hint, uint32_t nameHash, const char* value) {
  hint->SetProperty(nameHash, value);
}

WorldBuilder::HintShape WorldBuilder::GetHintShape(BaseHint* hint) {
  HintShape shape;
  shape.meta = hint->IsMeta();
  shape.metaType = hint->GetMetaType();
  shape.metaRadius = hint->GetMetaRadius();
  shape.position = hint->GetPosition();
  return shape;
}

BaseHint* WorldBuilder::CloneHint(BaseHint* meta, const VekVector3& position,
                                  const VekVector3& facing) {
  return meta->Clone(position, facing);
}

void WorldBuilder::AddHint(BaseHint* hint) { HintManager::AddHint(hint); }

void WorldBuilder::LinkHints(BaseHint* hint, BaseHint* next) { hint->SetNextHint(next); }

void WorldBuilder::DeleteHint(BaseHint* hint) { BaseHint::Destroy(hint); }

void WorldBuilder::AddObstacle(const VekMatrix& matrix, const VekVector4& size, uint32_t flags) {
  PathFinder::AddObstacle(matrix, size, flags);
}

void WorldBuilder::SetTerrainName(const char* name) { MapDisplay::SetTerrainName(name); }
