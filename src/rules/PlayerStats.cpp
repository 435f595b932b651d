#include "rules/PlayerStats.h"

void PlayerStats::StaticReset() {}
