#include "rules/Objective.h"

void Objective::Create() {}
void Objective::Destroy() {}
