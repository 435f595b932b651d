/*
 * Holds a list of dust effect types with a copy count each and draws a cluster of them around a
 * centre. The properties fill the list in order, a class name opening a slot and a count applying
 * to the slot opened last. RenderDustEffects stores no positions for a cluster: it derives them
 * anew from the seed on each call.
 */
#include "world/entities/CloudClusterClass.h"

#include <algorithm>
#include <new>

#include "core/VekError.h"
#include "core/VekHeap.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/PropertyValue.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "world/entities/CloudClusterObject.h"
#include "world/entities/DustEffectClass.h"

EntityClass* CloudClusterClass::Derive(uint32_t typeId) {
  return new (std::nothrow) CloudClusterClass(typeId);
}

Entity* CloudClusterClass::Build(const EntityDesc& desc) {
  const uint32_t seed = VekRandom::_Global.GetUInt32();
  return new (std::nothrow) CloudClusterObject(this, desc.matrix.GetTranslation(), seed);
}

void CloudClusterClass::SetProperty(uint32_t hash, const char* value) {
  using entity_detail::SetFloat;
  switch (hash) {
    case kClassName: {
      if (mNumTypes >= kMaxTypes) {
        VEK_WARN("cloud cluster type 0x%08x: more than %d dust types; \"%s\" ignored", GetTypeId(),
                 kMaxTypes, value);
        break;
      }
      EntityClass* found = EntityClass::Find(VekHash(value).Get());
      if (found != nullptr && !found->IsRtti(DustEffectClass::rttiHashDustEffectClass)) {
        VEK_WARN("cloud cluster type 0x%08x: \"%s\" is no dust effect type; skipped", GetTypeId(),
                 value);
        break;
      }
      // A name that finds no type still takes a slot, as null, so its count lands there and not on
      // the type before it; RenderDustEffects skips the slot.
      mTypes[mNumTypes] = static_cast<DustEffectClass*>(found);
      mCounts[mNumTypes] = 0;
      ++mNumTypes;
      break;
    }
    case kDustEffectCount: {
      if (mNumTypes == 0) break;  // no type to count copies of yet
      const char* text = value;
      int n = 0;
      if (!entity_detail::ReadDecimal(text, n)) break;
      if (n > kMaxCopies) {
        VEK_WARN("cloud cluster type 0x%08x: %d copies cut to %d", GetTypeId(), n, kMaxCopies);
        // sPositions and the heap are sized for kMaxCopies, so this cut keeps a type's copies
        // inside them.
        n = kMaxCopies;
      }
      mCounts[mNumTypes - 1] = std::max(n, 0);
      break;
    }
    case kSpreadXZ: SetFloat(value, mSpreadXZ); break;
    case kSpreadY: SetFloat(value, mSpreadY); break;
    default: EntityClass::SetProperty(hash, value); break;
  }
}

void CloudClusterClass::RenderDustEffects(const VekVector3& centre, uint32_t seed,
                                          uint32_t renderFlags) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const VekMatrix& view = camera->GetMatrix();
  VekRandom random(seed ^ kSeedMix);
  VekMatrix matrix = gMatrixIdentity;
  // Scratch shared by every call: one cluster's copies of one type at a time.
  static VekHeap<int32_t, float> sHeap(kMaxCopies, 100000.0f);
  static VekVector3 sPositions[kMaxCopies];
  for (int32_t t = 0; t < mNumTypes; ++t) {
    DustEffectClass* type = mTypes[t];
    if (type == nullptr) continue;
    matrix.SetYAxis(VekVector3(0.0f, type->mVerticalScale, 0.0f));
    if (!type->Init()) continue;
    for (int32_t j = 0; j < mCounts[t]; ++j) {
      // Drawn in separate statements, as the evaluation order of one call's arguments is
      // unspecified, and before the range test, so a copy out of range doesn't shift the ones
      // after it.
      const float r1 = random.GetFloat();
      const float r2 = random.GetFloat();
      const float r3 = random.GetFloat();
      const VekVector3 at = centre + VekVector3(mSpreadXZ * (2.0f * r3 - 1.0f),
                                                mSpreadY * (2.0f * r2 - 1.0f),
                                                mSpreadXZ * (2.0f * r1 - 1.0f));
      // Depth along the camera's z axis, not straight-line distance; it serves as heap key, range
      // test and fade.
      const float d = DotProduct(view.GetZAxis(), view.GetTranslation() - at);
      if (d < type->mMaxDistance && (type->mMinDistance <= 0.0f || d > type->mMinDistance)) {
        sPositions[j] = at;
        sHeap.Push(j, d);
      }
    }
    // Must run empty before the next type, whose copies reuse the same sPositions indices.
    while (!sHeap.IsEmpty()) {
      const int32_t j = sHeap.Get(0);
      const float d = sHeap.GetKey(0);
      sHeap.Pop();
      matrix.SetTranslation(sPositions[j]);
      // Fades over the last 500 units before the far limit: with a limit of 2000, depth 1900 gives
      // 0.2. A near limit fades likewise over 200 units, 50 past it giving 0.25.
      float alpha = std::min(1.0f, (type->mMaxDistance - d) * 0.002f);
      if (type->mMinDistance > 0.0f && d < type->mMinDistance + 200.0f) {
        alpha *= (d - type->mMinDistance) * 0.005f;
      }
      type->Render(matrix, alpha * 0.9f, renderFlags);
    }
  }
}
