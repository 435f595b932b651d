#pragma once
// WorldBuilder: what a level's "wrld" chunk places, handed to the subsystems that own it:
// object instances to their classes, regions to the region factories, AI hints to the hint
// pool and manager, barriers to the path finder, the terrain's name to the map displays.
// LoadUtil::ProcessWorld reads the records and decides (which instance to skip, how a meta
// hint becomes a ring, how a barrier's translation is taken); a builder only carries out.
//
// The default builder calls the subsystems; tests install one that records the calls
// (LoadUtil::SetWorldBuilder). Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

class BaseHint;
class Entity;
struct EntityDesc;
struct VuvRegionDesc;

class WorldBuilder {
 public:
  // What the hint reader needs to know of a hint once its properties are set.
  struct HintShape {
    bool meta = false;        // stands for a ring of hints
    int metaType = 0;         // 16: a meta hint that is filed as it is
    float metaRadius = 0.0f;  // the ring's radius
    VekVector3 position{0.0f, 0.0f, 0.0f};
  };

  virtual ~WorldBuilder();

  // The default builder.
  static WorldBuilder& Default();

  // Instances: a new instance of the class filed under classHash, or null when no class is
  // filed there or it cannot build one.
  virtual Entity* BuildEntity(uint32_t classHash, const EntityDesc& desc);
  virtual void SetEntityProperty(Entity* entity, uint32_t nameHash, const char* value);
  virtual bool InitEntity(Entity* entity);

  // Regions: the factory's result; the default factory's result cut to 0 or 1.
  virtual int CreateRegion(const VuvRegionDesc& desc, const char* type);

  // Hints. kind is a BaseHint::Kind.
  virtual int HintBlocksFree();
  virtual BaseHint* CreateHint(int kind, const VekMatrix& matrix, uint32_t nameHash);
  virtual void SetHintProperty(BaseHint* hint, uint32_t nameHash, const char* value);
  virtual HintShape GetHintShape(BaseHint* hint);
  virtual BaseHint* CloneHint(BaseHint* meta, const VekVector3& position, const VekVector3& facing);
  virtual void AddHint(BaseHint* hint);
  virtual void LinkHints(BaseHint* hint, BaseHint* next);
  virtual void DeleteHint(BaseHint* hint);

  // Barriers: an oriented box obstacle for path finding.
  virtual void AddObstacle(const VekMatrix& matrix, const VekVector4& size, uint32_t flags);

  virtual void SetTerrainName(const char* name);
};
