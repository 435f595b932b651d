#include "effects/LightningBoltEffectObject.h"

#include "core/VekNotBuilt.h"

namespace {

LightningBoltEffectObject gBolts[LightningBoltEffectObject::kKept];
int gMade = 0;

}  // namespace

LightningBoltEffectObject* LightningBoltEffectObject::Build(SKEffectClass* effectClass) {
  if (effectClass == nullptr) return nullptr;
  VEK_NOT_BUILT("LightningBoltEffectObject drawing");
  LightningBoltEffectObject& bolt = gBolts[gMade % kKept];
  ++gMade;
  bolt = LightningBoltEffectObject();
  return &bolt;
}

int LightningBoltEffectObject::RecentCount() { return gMade < kKept ? gMade : kKept; }

const LightningBoltEffectObject& LightningBoltEffectObject::Recent(int i) {
  const int first = gMade < kKept ? 0 : gMade - kKept;
  return gBolts[(first + i) % kKept];
}

void LightningBoltEffectObject::Clear() { gMade = 0; }

bool LightningBoltEffectObject::SetOrdnanceOwner(const GameObject* owner) {
  mOwner = owner;
  return owner != nullptr;
}

void LightningBoltEffectObject::AttachEffectToVector(const VekVector3& start) { mStart = start; }
