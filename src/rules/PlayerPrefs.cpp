#include "rules/PlayerPrefs.h"

#include "core/VekNotBuilt.h"

void PlayerPrefs::InitAll() { VEK_NOT_BUILT("PlayerPrefs::InitAll"); }
