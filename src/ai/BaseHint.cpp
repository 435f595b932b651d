#include "ai/BaseHint.h"

#include "core/VekNotBuilt.h"

BaseHint::~BaseHint() = default;

BaseHint* BaseHint::Create(Kind, const VekMatrix&, uint32_t) {
  VEK_NOT_BUILT("BaseHint::Create");
  return nullptr;
}

int BaseHint::FreeBlocks() { return 0; }

void BaseHint::SetProperty(uint32_t, const char*) { VEK_NOT_BUILT("BaseHint::SetProperty"); }

BaseHint* BaseHint::Clone(const VekVector3&, const VekVector3&) {
  VEK_NOT_BUILT("BaseHint::Clone");
  return nullptr;
}
