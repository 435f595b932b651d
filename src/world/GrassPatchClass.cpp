/*
 * Reset has an empty body, so calling it changes no state.
 */
#include "world/GrassPatchClass.h"

void GrassPatchClass::Reset() {}
