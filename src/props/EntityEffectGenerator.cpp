#include "props/EntityEffectGenerator.h"

#include "core/VekNotBuilt.h"

void EntityEffectGenerator::InitLights(const EntityEffectOwner& record) {
  if (record.count > 0) VEK_NOT_BUILT("EntityEffectGenerator::InitLights");
}
