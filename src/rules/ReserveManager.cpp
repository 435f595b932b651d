/*
 * Reset has an empty body, so calling it changes no state.
 */
#include "rules/ReserveManager.h"

void ReserveManager::Reset() {}
