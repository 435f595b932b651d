#pragma once
// Lightning bolts: LightningBoltEffect ("LightningBolt") builds LightningBoltEffectClass
// definitions from the effect chunk. A class is also a frame task that updates its live bolts
// and deletes each when its life is over; bolts are LightningBoltEffectObject.
//
// Ownership: the effect-class registry owns the classes; the manager only lists them. A class
// owns its live bolts: its destructor deletes those still alive, so no bolt outlives the class
// it reads. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekList.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "effects/LightningBoltEffectObject.h"
#include "effects/SKEffectClass.h"
#include "render/VuvParticleRenderer.h"

class VekConfig;

class LightningBoltEffectClass final : public SKEffectClass, public Thread {
 public:
  // Fork limits above this read as it.
  static constexpr int32_t kForkLimitMax = 10;
  // Strand counts above this read as it, with a warning: a strand takes four of the particle
  // renderer's records at least, so more would find its records of the bolt full and only
  // cost each frame.
  static constexpr int32_t kStrandCountMax = VuvParticleRenderer::kMaxRecords / 4;

  // Reads the scope, clamps the fork limit and starts its task (priority 0, frame list).
  explicit LightningBoltEffectClass(VekConfig& config);
  // Deletes its live bolts, leaves the manager's list and the task list.
  ~LightningBoltEffectClass() override;

  SKEffectObject* BuildEffect() const override;
  // Updates every live bolt; a bolt whose life is over is deleted. Stays active.
  bool Update(float dt) override;

  const VekList<LightningBoltEffectObject>& GetBolts() const { return mBolts; }

  VuvColor color{255, 255, 255, 255};
  VuvColor strandColor{255, 255, 255, 255};
  uint32_t texture = 0xe812f405;  // VekHash of "Lightning"
  float width = 2.0f;
  float lifeSpan = 1.0f;        // seconds
  float jitter = 1.0f;
  float regenerateRate = 10.0f;  // shape changes per second
  float forkChance = 0.3f;
  float forkBend = 0.8f;
  float forkLength = 4.0f;
  int32_t forkLimit = 5;
  float segmentLength = 2.0f;
  float textureLength = 5.0f;
  float strandSegmentLength = 1.5f;
  float strandTextureLength = 3.0f;
  float strandWidth = 0.3f;
  float strandJitter = 1.0f;
  int32_t strandCount = 3;

 private:
  friend class LightningBoltEffect;
  friend class LightningBoltEffectObject;
  void ReadConfig(VekConfig& config);

  VekList<LightningBoltEffectClass>::Node mLink;
  mutable VekList<LightningBoltEffectObject> mBolts;
};

class LightningBoltEffect final : public SKEffectManager<LightningBoltEffect> {
 public:
  LightningBoltEffect() : SKEffectManager(kManagerRows[kManagerLightningBolt]) {}
  // Forgets its classes (the registry deletes them).
  ~LightningBoltEffect() override;

  void Render(uint32_t) const override {}
  SKEffectClass* BuildClass(VekConfig& config) const override;
  // Moves every class's task into the client world's frame list (once, as the network game
  // builds that world). Nothing without a manager.
  static void CreateClient();

  const VekList<LightningBoltEffectClass>& GetClasses() const { return mClasses; }

 private:
  friend class LightningBoltEffectClass;
  mutable VekList<LightningBoltEffectClass> mClasses;
};
