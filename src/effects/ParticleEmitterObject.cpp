/*
 * Runs one particle effect from creation to the end of its last emitter. Each update advances the
 * clock, records the owner's movement as linked path records, lets the emitters retire what is
 * over, and fits the scene sphere to the path; drawing then has the emitters replay that path at
 * the clock's time. The emitters hold the references on the records, while the instance keeps only
 * a bare pointer to the newest, which must be cleared whenever the chain goes. Pooled instances
 * also form a live list, used for handle checks and for the final clean-up.
 */
#include "effects/ParticleEmitterObject.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/PerformanceTimer.h"
#include "effects/EffectHooks.h"
#include "effects/EffectLodData.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/ParticleSystem.h"
#include "render/VuvParticleRenderer.h"

MemoryPool ParticleEmitterObject::sMemoryPool("ParticleEmitterObject");

namespace {

PerformanceTimer gParticleTimer("Particles");

VekVector3 Abs(const VekVector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

}  // namespace

PerformanceTimer& ParticleEmitterObject::Timer() { return gParticleTimer; }

const VuvLodData* ParticleEmitterObject::LodRecordOf(const ParticleEmitterClass* definition) {
  if (definition == nullptr) return &smallEffectLodData;
  switch (definition->lodSize) {
    case ParticleEmitterClass::kLodLarge: return &largeEffectLodData;
    case ParticleEmitterClass::kLodMedium: return &mediumEffectLodData;
    default: return &smallEffectLodData;
  }
}

void* ParticleEmitterObject::operator new(size_t size) {
  if (!sMemoryPool.IsBuilt() && sMemoryPool.GetBlockSize() == 0) sMemoryPool.SetBlockType<ParticleEmitterObject>();
  return sMemoryPool.Allocate(size);
}

void ParticleEmitterObject::operator delete(void* block) { sMemoryPool.Free(block); }

ParticleEmitterObject* ParticleEmitterObject::Create(const ParticleEmitterClass* definition) {
  if (definition == nullptr) return nullptr;
  // The heap fall-back of the pool is never used: a full pool means no effect.
  if (!PoolHasRoom(sMemoryPool)) return nullptr;
  // Instances exist only where a player sees them, never in a host's authoritative world.
  if (!EffectHooks::MakesInstances()) return nullptr;
  return new ParticleEmitterObject(definition);
}

ParticleEmitterObject& ParticleEmitterObject::Shared() {
  // Lives for the whole run, outside the pool; never destroyed.
  alignas(ParticleEmitterObject) static unsigned char storage[sizeof(ParticleEmitterObject)];
  // Global placement new bypasses the class's own operator new, so this instance takes no pool
  // block; its mPooled stays false and it never joins the live list.
  if (sShared == nullptr) sShared = ::new (storage) ParticleEmitterObject(SharedTag{});
  return *sShared;
}

// Compares addresses along the live list and reads the serial only on a match, so a stale pointer
// is never dereferenced. The serial tells a new instance from an earlier one whose pool block it
// reuses.
bool ParticleEmitterObject::IsLive(const SKEffectObject* object, uint32_t serial) {
  for (const ParticleEmitterObject* o = sFirstLive; o != nullptr; o = o->mLiveNext) {
    if (static_cast<const SKEffectObject*>(o) == object) return o->mSerial == serial;
  }
  return false;
}

// Each destructor unlinks its instance and moves sFirstLive on, which is what ends the loop.
void ParticleEmitterObject::DeleteAll() {
  while (sFirstLive != nullptr) delete sFirstLive;
  if (sShared != nullptr) sShared->DeleteEmitter();
}

ParticleEmitterObject::ParticleEmitterObject(SharedTag) : VuvSceneObject(nullptr) {}

ParticleEmitterObject::ParticleEmitterObject(const ParticleEmitterClass* definition)
    : VuvSceneObject(LodRecordOf(definition)), mPooled(true) {
  mLivePrev = sLastLive;
  (sLastLive != nullptr ? sLastLive->mLiveNext : sFirstLive) = this;
  sLastLive = this;
  ++sLiveCount;
  mSerial = sNextSerial++;
  // Zero is the serial of an unpooled instance, so the count wraps from 4294967295 to 1.
  if (sNextSerial == 0) sNextSerial = 1;
  mEmitter = ParticleEmitter::Build(*definition);
  ActivateThread(0, kThreadFrame);
  if (mEmitter != nullptr) TakeDefinition(*definition);
  // While set, an instance that is only placed stays in the frame list.
  mFlags |= kDerivedBusy;
}

ParticleEmitterObject::~ParticleEmitterObject() {
  DeleteEmitter();
  // The shared instance has null links without being in the list; unlinking it would set both list
  // ends to null and lose every live instance.
  if (!mPooled) return;
  (mLivePrev != nullptr ? mLivePrev->mLiveNext : sFirstLive) = mLiveNext;
  (mLiveNext != nullptr ? mLiveNext->mLivePrev : sLastLive) = mLivePrev;
  --sLiveCount;
}

void ParticleEmitterObject::TakeDefinition(const ParticleEmitterClass& definition) {
  mRadiusPad = definition.boundingRadius;
  SetLodData(LodRecordOf(&definition));
}

void ParticleEmitterObject::Reset(const ParticleEmitterClass* definition, uint32_t seed) {
  mTime = 0.0f;
  if (definition != nullptr) {
    if (mEmitter != nullptr) {
      mEmitter->Reset(*definition);
    } else {
      mEmitter = ParticleEmitter::Build(*definition);
    }
  } else {
    DeleteEmitter();
  }
  // Cleared rather than released, as it holds no reference. Null makes the next step lay a first
  // record starting at 0, in line with the clock set back above.
  mNewestRecord = nullptr;
  mRecordCountdown = 0.0f;
  mFinishing = mIsChild = false;
  if (mEmitter != nullptr) {
    mEmitter->SetSpawnerSeed(seed);
    TakeDefinition(*definition);
  }
  mFlags |= kDerivedBusy;
  // Never cleared again: it keeps RegisterStep from putting a reset instance into the scene.
  mWasReset = true;
}

void ParticleEmitterObject::DeleteEmitter() {
  while (mEmitter != nullptr) mEmitter = mEmitter->DeleteAndReturnNext();
  mNewestRecord = nullptr;
}

void ParticleEmitterObject::StopNow() { DeleteEmitter(); }

void ParticleEmitterObject::ActivateEffect() {
  if (mEmitter != nullptr) SKEffectObject::ActivateEffect();
}

// With emitters left this only begins the finish; the task stays in the frame list until Update
// finds the chain empty.
void ParticleEmitterObject::DeactivateEffect() {
  if (mEmitter != nullptr) {
    StopAndFinish();
    return;
  }
  mFlags &= ~kDerivedBusy;
  SKEffectObject::DeactivateEffect();
}

void ParticleEmitterObject::StopAndFinish() {
  // No more records: what it followed may go now (an ordnance deletes itself right after).
  StopFollowing();
  // Stops Update from laying further records, while the clock runs on so that live bursts can age
  // out.
  mFinishing = true;
  if (mEmitter != nullptr) mEmitter->StopAndFinish(mTime);
}

void ParticleEmitterObject::ScaleSet(float scale) {
  SKEffectObject::ScaleSet(scale);
  if (mEmitter != nullptr) mEmitter->ScaleSet(scale);
}

void ParticleEmitterObject::ScaleMultiply(float factor) {
  SKEffectObject::ScaleMultiply(factor);
  if (mEmitter != nullptr) mEmitter->ScaleMultiply(factor);
}

void ParticleEmitterObject::SetInheritVelocity(float factor) {
  if (mEmitter != nullptr) mEmitter->SetInheritVelocityFactor(factor);
}

void ParticleEmitterObject::SetEmitterColor(float r, float g, float b, float a) {
  SKEffectObject::SetEmitterColor(r, g, b, a);
  if (mEmitter != nullptr) mEmitter->SetColor(VuvColorValue{r, g, b, a});
}

bool ParticleEmitterObject::Update(float dt) {
  if (mEmitter == nullptr) {
    mFlags &= ~kDerivedBusy;
    SKEffectObject::DeactivateEffect();
    return false;
  }
  mTime += dt;
  // On this path the clock has already moved, but no record is laid and no emitter retires; true
  // keeps the instance alive.
  if (!SKEffectObject::Update(dt)) return true;
  if (!mFinishing) RegisterStep(dt);
  if (!mEmitter->Update(mTime)) {
    // The next emitter in the chain takes over as head; only an empty chain ends the instance.
    mEmitter = mEmitter->DeleteAndReturnNext();
    if (mEmitter == nullptr) {
      mNewestRecord = nullptr;
      return false;
    }
  }
  UpdateBounds();
  return true;
}

// Boxes the start positions of all records, walking from newest to oldest. Records at x = 0, 4 and
// 10 with equal y and z give centre 5 and half extent 5; a pad of 5 makes the scene radius 10.
void ParticleEmitterObject::UpdateBounds() {
  if (mNewestRecord == nullptr) return;
  VekVector3 low = mNewestRecord->mMatrix.GetTranslation();
  VekVector3 high = low;
  for (const ParticleEmitterInfoData* r = mNewestRecord->mOlder; r != nullptr; r = r->mOlder) {
    const VekVector3& p = r->mMatrix.GetTranslation();
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  mBoundsCenter = (low + high) * 0.5f;
  mBoundsHalfExtent = Abs(mBoundsCenter - low);
  SetRenderPos(mBoundsCenter);
  SetRenderRadius(mRadiusPad + std::max({mBoundsHalfExtent.x, mBoundsHalfExtent.y, mBoundsHalfExtent.z}));
}

// Either commits a new record or stretches the last segment up to the present, so steady motion
// costs few records while a change of motion gets its own.
void ParticleEmitterObject::RegisterStep(float dt) {
  const VekMatrix& world = GetWorldMatrix();
  if (mNewestRecord == nullptr) {
    if (!PoolHasRoom(ParticleEmitterInfoData::sMemoryPool)) return;  // tried again next step
    ParticleEmitterInfoData* first = new ParticleEmitterInfoData();
    first->mMatrix = world;
    first->mStartTime = 0.0f;  // the instance's birth
    mNewestRecord = first;
    mEmitter->Register(first);
    SetRenderPos(world.GetTranslation());
    SetRenderRadius(mRadiusPad);
    // Entering the scene waits for the first record, since there is no position or radius to draw
    // with before it.
    if (!mWasReset && mAddToScene && !IsOwnerDrawn()) VuvSceneObject::Activate();
    // Gives up the creation reference; from here the emitters' references keep the record alive.
    first->Release();
    return;
  }

  ParticleEmitterInfoData* newest = mNewestRecord;
  const float elapsed = mTime - newest->mStartTime;
  ParticleEmitterInfoData* older = newest->mOlder;
  const VekVector3 delta = VekVector3(world.GetTranslation()) - VekVector3(newest->mMatrix.GetTranslation());
  const VekVector3 v = elapsed > 0.0f ? delta / elapsed : VekVector3{0.0f, 0.0f, 0.0f};

  // Extending moves the newest record's start to the present: an emitter of the chain that
  // times its bursts from it would see them slip away every step. A chained emitter can reach
  // the newest record while another still holds an older one, so that case lays a new record,
  // as a lone emitter does once its oldest record is gone.
  const bool startsAtNewest = mEmitter->ChainStartsAt(newest);
  mRecordCountdown -= dt;
  ParticleEmitterInfoData* candidate = nullptr;
  // A candidate is only considered here, not yet committed. With steps of 0.03 s the countdown
  // runs 0.07, 0.04, 0.01, -0.02, so a path with an older record gets one on the fourth step.
  if (older == nullptr || startsAtNewest || mRecordCountdown < 0.0f) {
    mRecordCountdown = kRecordInterval;
    // With a full pool the path is extended if there is an older record; otherwise nothing changes
    // and elapsed grows until a block is free.
    if (PoolHasRoom(ParticleEmitterInfoData::sMemoryPool)) {
      candidate = new ParticleEmitterInfoData();
      candidate->mStartTime = mTime;
      candidate->mMatrix = VekMatrix();
    }
  }
  // A move in zero time leaves v at zero, so the velocity test alone could miss it.
  const bool jumped = elapsed == 0.0f && (delta.x != 0.0f || delta.y != 0.0f || delta.z != 0.0f);
  // Compares with the velocity measured when the older record was closed, not its stretched
  // average, so a slow drift still adds up to a new record. Along one axis, 10 against 10.5 gives
  // 0.25 and extends; 10 against 11 gives 1 and commits.
  if (candidate != nullptr &&
      (sForceRegisterStep || older == nullptr || startsAtNewest || SquaredLength(v - older->mMeasuredVelocity) > 0.5f || jumped)) {
    candidate->mDuration = 0.0f;
    candidate->mMatrix = world;
    candidate->mNewer = newest->mNewer;
    if (candidate->mNewer != nullptr) candidate->mNewer->mOlder = candidate;
    candidate->mOlder = newest;
    newest->mNewer = candidate;
    newest->mMeasuredVelocity = v;
    newest->mVelocity = v;
    newest->mDuration = elapsed;
    mNewestRecord = candidate;
    mEmitter->Register(candidate);
  } else if (older != nullptr) {
    // Extend: the newest record moves to the present; the segment before it stretches.
    older->mDuration += elapsed;
    // For example, an older record from 1.0 s lasting 0.1 s and a newest at 1.1 s become, at 1.15
    // s, a duration of 0.15 s and a start of 1.15 s, still end to end.
    newest->mMatrix = world;
    newest->mStartTime = mTime;
    // The average over the whole stretched segment, so that replaying it ends close to the newest
    // position; the small addend avoids dividing by zero.
    older->mVelocity = (VekVector3(newest->mMatrix.GetTranslation()) - VekVector3(older->mMatrix.GetTranslation())) /
                       (older->mDuration + 0.0001f);
  }
  // A committed candidate lives on through the emitters; an unused one is destroyed here and its
  // block returns to the pool.
  if (candidate != nullptr) candidate->Release();
}

void ParticleEmitterObject::Render(uint8_t lod, float fade, uint32_t flags) {
  if (mEmitter == nullptr || VuvParticleRenderer::IsFull()) return;
  // A child is drawn from within its parent's Render, which has already prepared the particle
  // system and submits the batches afterwards.
  if (!mIsChild) {
    const VekVector3 margin{kBoxMargin, kBoxMargin, kBoxMargin};
    const VekVector3 boxMin = mBoundsCenter - mBoundsHalfExtent - margin;
    const VekVector3 boxMax = mBoundsCenter + mBoundsHalfExtent + margin;
    const VuvLodData* record = GetLodData();
    const float maxDistance = record != nullptr ? record->distance : smallEffectLodData.distance;
    if (!ParticleSystem::PrepareForRender(mEmitter, GetRenderPos(), lod, fade, flags, GetRenderRadius(), boxMin,
                                          boxMax, maxDistance)) {
      return;
    }
  }
  {
    PerformanceTimer::Scope timing(gParticleTimer);
    for (ParticleEmitter* e = mEmitter; e != nullptr; e = e->GetNext()) e->Render(mTime);
  }
  // The cache is flushed first, so the observer sees the complete batches before they are
  // submitted.
  if (!mIsChild) {
    ParticleSystem::FlushParticleCache();
    if (sRenderObserver != nullptr) sRenderObserver(*this);
    VuvParticleRenderer::RenderAll();
  }
}

void ParticleEmitterObject::Render(float scale) {
  // The owner draws it: out of the scene's own drawing.
  if (IsSceneActive()) VuvSceneObject::Deactivate();
  Render(1, scale, 0);
}
