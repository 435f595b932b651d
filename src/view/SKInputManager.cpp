/*
 * Holds one static configuration per viewport and hands out pointers into it, so a caller's
 * changes stay until something overwrites them; device polling is passed on to VuvInputManager.
 */
#include "view/SKInputManager.h"

#include "core/VekNotBuilt.h"
#include "view/VuvInputManager.h"

namespace {
SKInputConfig sConfigs[SKInputManager::kViewportCount];
const uint16_t kNoBindings[SKInputConfig::kBindingWords] = {};
}  // namespace

bool SKInputManager::AnyMissing() { return false; }

void SKInputManager::EnableRumble(int, bool) { VEK_NOT_BUILT("SKInputManager::EnableRumble"); }

SKInputConfig* SKInputManager::GetInputConfig(int viewport) {
  if (viewport < 0 || viewport >= kViewportCount) return nullptr;
  return &sConfigs[viewport];
}

const uint16_t* SKInputManager::GetDefaultBindingSet(int k) {
  if (k < 0 || k >= SKInputConfig::kSetCount) return nullptr;
  // All three sets share this one zero array, so the index only decides between it and null.
  return kNoBindings;
}

void SKInputManager::Update(float seconds) { VuvInputManager::Update(seconds); }
uint32_t SKInputManager::GetProcessedFlags(int) { return 0; }
void SKInputManager::ResetInputMode(int) {}
void SKInputManager::Create(int) { VEK_NOT_BUILT("SKInputManager::Create"); }
void SKInputManager::Destroy() {}
