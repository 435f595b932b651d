#include "ui/SquadCommandGroup.h"

#include "core/VekNotBuilt.h"

void SquadCommandGroup::SetCommand(int context, int arrow) {
  VEK_NOT_BUILT("SquadCommandGroup::SetCommand");
  mContext = context;
  mArrow = arrow;
}
