/*
 * Reset has an empty body, so calling it changes no state.
 */
#include "world/LeafPatchClass.h"

void LeafPatchClass::Reset() {}
