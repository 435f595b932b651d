#include "rules/VoiceOverManager.h"

namespace {
VoiceOverManager gInstance;
bool gCreated = false;
}  // namespace

void VoiceOverManager::Create() { gCreated = true; }
void VoiceOverManager::Destroy() { gCreated = false; }
VoiceOverManager* VoiceOverManager::Get() { return gCreated ? &gInstance : nullptr; }
