#include "rules/Character.h"

#include "core/VekNotBuilt.h"

void Character::Died() { VEK_NOT_BUILT("Character::Died"); }

void Character::RegisterHit(int) { VEK_NOT_BUILT("Character::RegisterHit"); }
