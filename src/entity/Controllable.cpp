#include "entity/Controllable.h"

#include "core/VekNotBuilt.h"

void Controllable::SetCurrentCollision(GameObject*) {
  VEK_NOT_BUILT("Controllable::SetCurrentCollision");
}
