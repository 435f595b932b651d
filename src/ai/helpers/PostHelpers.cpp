/*
 * Forwards the snipe and mine helpers' searches to one shared table of function pointers, which
 * SetHooks replaces as a whole. A null hook gives the negative answer: no hint, not a mine layer
 * or no minefield.
 */
#include "ai/helpers/PostHelpers.h"

namespace {

PostHelper::Hooks gHooks;

}  // namespace

void PostHelper::SetHooks(const Hooks& hooks) { gHooks = hooks; }
const PostHelper::Hooks& PostHelper::GetHooks() { return gHooks; }

const BaseHint* SnipeHelper::HELPERFindSnipeHint(const GameObject* self) const {
  return gHooks.findSnipeHint != nullptr ? gHooks.findSnipeHint(self, mScout) : nullptr;
}

bool MineHelper::HELPERIsValidMineLayer(const Controllable* unit) const {
  return gHooks.isMineLayer != nullptr && gHooks.isMineLayer(unit);
}

const BaseHint* MineHelper::HELPERIsMinePosNearby(const Controllable* unit,
                                                  VekVector3* position) const {
  return gHooks.findMinefield != nullptr ? gHooks.findMinefield(unit, position) : nullptr;
}
