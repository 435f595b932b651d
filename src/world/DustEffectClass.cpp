/*
 * Reset has an empty body, so calling it changes nothing.
 */
#include "world/DustEffectClass.h"

void DustEffectClass::Reset() {}
