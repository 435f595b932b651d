#include "app/detail/AddOnRegistration.h"

#include "core/VekNotBuilt.h"

// The script host is not part of the program yet: no add-on can declare its missions.
void AddOnRegistration::Register(LuaScript*) {}

bool AddOnRegistration::Run(LuaScript*) {
  VEK_NOT_BUILT("the add-on registration script");
  return false;
}
