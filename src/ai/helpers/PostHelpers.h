#pragma once
// The helpers embedded in the agents that hold a command post (trooper, scout, repair): the
// patrol, snipe and mine helpers, each built with its owning agent
// (`PatrolHelper mPatrolHelper{this}; SnipeHelper mSnipeHelper{this, scout}; MineHelper
// mMineHelper{this};`).

#include "ai/helpers/MineHelper.h"
#include "ai/helpers/PatrolHelper.h"
#include "ai/helpers/SnipeHelper.h"
