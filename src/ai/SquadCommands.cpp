#include "ai/SquadCommands.h"

#include "core/VekNotBuilt.h"

void SquadCommands::Init() { VEK_NOT_BUILT("SquadCommands::Init"); }
