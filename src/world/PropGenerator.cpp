#include "world/PropGenerator.h"

#include "core/VekNotBuilt.h"

void PropGenerator::Read(VekFileChunk&) { VEK_NOT_BUILT("PropGenerator::Read"); }
void PropGenerator::Init() { VEK_NOT_BUILT("PropGenerator::Init"); }
void PropGenerator::Cleanup() {}

const PropObject* PropGenerator::FindPropObject(const VekVector3&, float) { return nullptr; }

void PropGenerator::PlayCollisionSound(const PropObject*, const VekVector3&) {}
