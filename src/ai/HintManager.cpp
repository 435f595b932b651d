#include "ai/HintManager.h"

#include "ai/BaseHint.h"
#include "core/VekNotBuilt.h"

void HintManager::AddHint(BaseHint* hint) {
  VEK_NOT_BUILT("HintManager::AddHint");
  delete hint;
}
