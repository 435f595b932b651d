/*
 * Fills a placed marker with its matrix, name hash and visual effect class hash when built.
 */
#include "view/rumble/RumbleEffect.h"

#include "view/rumble/RumbleEffectClass.h"

RumbleEffect::RumbleEffect(RumbleEffectClass* definition, const VekMatrix& matrix,
                           uint32_t nameHash, uint32_t effectClass)
    : EntityEx(definition), mMatrix(matrix), mNameHash(nameHash), mEffectClass(effectClass) {}
