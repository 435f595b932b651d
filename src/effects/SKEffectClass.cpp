#include "effects/SKEffectClass.h"

VekHashTable<SKEffectClass::kTableSlots> SKEffectClass::_HashTable;

void SKEffectObject::AttachEffectToMatrix(const VekMatrix& matrix, bool) {
  mMatrix = matrix;
  ++mAttachCount;
}

SKEffectObject* SKEffectClass::BuildEffect() {
  mBuilt.push_back(std::make_unique<SKEffectObject>());
  return mBuilt.back().get();
}
