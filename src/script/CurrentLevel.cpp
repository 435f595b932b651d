/*
 * Gives the shared level index its starting value, matching no row.
 */
#include "script/CurrentLevel.h"

int gKRVCurrentLevel = -1;
