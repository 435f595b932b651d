#include "ai/SquadCommands.h"

#include "core/VekNotBuilt.h"

void SquadCommands::Init() { VEK_NOT_BUILT("SquadCommands::Init"); }

void SquadCommands::ShoutOrder(SquadCommandOrder& order) {
  VEK_NOT_BUILT("SquadCommands::ShoutOrder");
  if (sShoutObserver != nullptr) sShoutObserver(order);
}
