/*
 * Holds emitter instances at the water's height through a dense table: the records below
 * mLiveCount are in use and the next one takes an add. Init allocates the records, so an add
 * before it does nothing. Update first drops ended instances, then resets the height of the
 * positions that the others follow by address.
 */
#include "effects/WaterEffect.h"

#include <utility>

#include "effects/EffectHooks.h"
#include "effects/ParticleEmitterObject.h"
#include "render/VuvRegion.h"
#include "render/VuvRegionFactory.h"
#include "world/VuvWater.h"

WaterEffect::~WaterEffect() { FreeRecords(); }

void WaterEffect::Init() {
  VuvWater::Init();
  FreeRecords();
  for (auto& record : mRecords) record = std::make_unique<Record>();
}

void WaterEffect::FreeRecords() {
  // Instances still riding follow a record's position: they stop before it goes.
  for (uint32_t i = 0; i < mLiveCount; ++i) {
    if (SKEffectObject* effect = mRecords[i]->effect.Get()) {
      effect->DeactivateEffect();
      if (ParticleEmitterObject::IsLive(effect, effect->GetSerial())) {
        static_cast<ParticleEmitterObject*>(effect)->StopNow();
      }
    }
  }
  for (auto& record : mRecords) record.reset();
  mLiveCount = 0;
}

void WaterEffect::Cleanup() {
  VuvWater::Cleanup();
  FreeRecords();
  mSinkRegion.reset();
}

void WaterEffect::ReadConfig(VekConfig& config) {
  VuvWater::ReadConfig(config);
  if (VuvWater::m_waterMode != 1) return;
  float h = 0.0f;
  if (!VuvWater::GetWaterHeight(VekVector3(0.0f, 0.0f, 0.0f), h)) h = 0.0f;
  VuvRegionDesc desc;
  // The axes are turned so that the region's z axis, the plane's normal, points up. Water at
  // height 5 puts the plane at 25.
  desc.matrix.SetXAxis(VekVector3(0.0f, 0.0f, 1.0f));
  desc.matrix.SetYAxis(VekVector3(1.0f, 0.0f, 0.0f));
  desc.matrix.SetZAxis(VekVector3(0.0f, 1.0f, 0.0f));
  desc.matrix.SetTranslation(VekVector3(0.0f, h + kSinkAboveWater, 0.0f));
  desc.nameHash = kSinkRegionName;
  desc.typeHash = VuvRegion::kPlaneHash;
  // A later configuration replaces the plane.
  mSinkRegion.reset();
  // The old plane is gone before this one is built, so the manager never has two regions of one
  // name.
  mSinkRegion = std::make_unique<VuvRegion>(desc);
  if (EffectHooks::addSinkRegion != nullptr) EffectHooks::addSinkRegion("water_sink_region");
}

void WaterEffect::AddWaterEffect(uint32_t classId, const VekVector3& position) {
  AddDirectionalWaterEffect(classId, position, VekVector3(0.0f, 0.0f, 1.0f));
}

void WaterEffect::AddDirectionalWaterEffect(uint32_t classId, const VekVector3& position,
                                            const VekVector3& direction) {
  if (sAddObserver) sAddObserver(classId, position, direction);
  if (s_pInstance != nullptr) s_pInstance->_AddWaterEffect(classId, position, direction);
}

void WaterEffect::_AddWaterEffect(uint32_t classId, const VekVector3& position, const VekVector3& direction) {
  // A null slot means that Init has not run since the records were last freed.
  if (mLiveCount >= kMaxEffects || !mRecords[mLiveCount]) return;
  const SKEffectClass* effectClass = SKEffect::FindEffectClass(classId);
  // Only particle emitters ride the water: the manager sets their reflection flag.
  if (effectClass == nullptr || effectClass->GetKind() != SKEffectClass::kKindParticleEmitter) return;
  SKEffectObject* effect = effectClass->BuildEffect();
  if (effect == nullptr) return;
  Record& record = *mRecords[mLiveCount];
  record.effect = effect;
  // Written before the effect is attached to its address. The count rises last, so the early
  // returns above leave the slot free.
  record.position = VekVector3(position.x, position.y + kSurfaceLift, position.z);
  effect->AttachEffectToVector(&record.position, true);
  effect->SetOrientation(direction);
  static_cast<ParticleEmitterObject*>(effect)->SetReflected(false);
  ++mLiveCount;
}

void WaterEffect::Update(float) {
  uint32_t i = 0;
  while (i < mLiveCount) {
    if (mRecords[i]->effect.Get() == nullptr) {
      // Only pointers move, so followed addresses hold. i stays, since the record swapped in is
      // untested: with three live and record 0 ended, record 2 lands in slot 0 and is checked
      // next.
      std::swap(mRecords[i], mRecords[mLiveCount - 1]);
      --mLiveCount;
      continue;
    }
    ++i;
  }
  for (i = 0; i < mLiveCount; ++i) {
    VekVector3& p = mRecords[i]->position;
    float h = 0.0f;
    // A point off the water keeps its height.
    if (VuvWater::GetWaterHeight(p, h)) p.y = h + kSurfaceLift;
  }
}
