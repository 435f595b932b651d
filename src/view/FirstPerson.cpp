#include "view/FirstPerson.h"

#include "core/VekNotBuilt.h"

void FirstPerson::PreInit() { VEK_NOT_BUILT("FirstPerson::PreInit"); }
void FirstPerson::Init() { VEK_NOT_BUILT("FirstPerson::Init"); }
void FirstPerson::Deinit() {}
