#include "rules/Objective.h"

void Objective::Destroy() {}
