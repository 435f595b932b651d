#pragma once
// WaterEffect: the effect manager "Water". It brackets the level's water per game state (Init,
// Cleanup), hands the water its configuration (the "Effect" scope naming "Water"), and keeps the
// effects that ride on the water surface: splashes and wakes that callers add at a point of the
// water, each an instance of a particle emitter class held at the water's height every frame. In
// ocean mode its configuration also places the level's sink plane 20 units above the water.
//
// At most 200 effects ride at once; a further add makes nothing. Each record lives apart (the
// effect follows its position vector by address) and the record table only reorders pointers.
// An effect that has ended frees its record at the next update. Main thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "core/VekVector3.h"
#include "effects/EffectManagers.h"
#include "effects/SKEffectClass.h"
#include "render/VuvRegion.h"

class WaterEffect final : public SKEffectManager<WaterEffect> {
 public:
  static constexpr uint32_t kMaxEffects = 200;
  static constexpr float kSurfaceLift = 0.02f;
  static constexpr float kSinkAboveWater = 20.0f;
  static constexpr uint32_t kSinkRegionName = 0x6ebde457;  // "water_sink_region"

  WaterEffect() : SKEffectManager(kManagerRows[kManagerWater]) {}
  ~WaterEffect() override;

  // VuvWater::Init and the empty record table.
  void Init() override;
  // Stops the effects still riding, frees the records, removes the sink plane and shuts the
  // water down.
  void Cleanup() override;
  // The water's settings; in ocean mode the sink plane.
  void ReadConfig(VekConfig& config) override;
  // Frees the records of ended effects and lifts the rest onto the water surface.
  void Update(float dt) override;
  void Render(uint32_t) const override {}

  // An effect of the class with that name hash at the world position, facing +z. Nothing without
  // the manager.
  static void AddWaterEffect(uint32_t classId, const VekVector3& position);
  // The same, facing along the direction.
  static void AddDirectionalWaterEffect(uint32_t classId, const VekVector3& position, const VekVector3& direction);

  struct Record {
    VekVector3 position;   // the effect follows this vector
    SKEffectHandle effect;  // empty once the instance has gone
  };
  uint32_t GetLiveCount() const { return mLiveCount; }
  // The live record at i (i below the live count), or null.
  const Record* GetRecord(uint32_t i) const { return i < mLiveCount ? mRecords[i].get() : nullptr; }
  const VuvRegion* GetSinkRegion() const { return mSinkRegion.get(); }

  // Sees every request, made or not (class id, position, direction). Tests install one.
  using AddObserver = void (*)(uint32_t classId, const VekVector3& position, const VekVector3& direction);
  static inline AddObserver sAddObserver = nullptr;

 private:
  void _AddWaterEffect(uint32_t classId, const VekVector3& position, const VekVector3& direction);
  void FreeRecords();

  std::array<std::unique_ptr<Record>, kMaxEffects> mRecords;
  uint32_t mLiveCount = 0;
  std::unique_ptr<VuvRegion> mSinkRegion;
};
