// The AI's warning of live grenades and charges. Placeholder until the AI's reactions are
// built: the warnings are only counted.

#include "ai/AIUtil.h"
#include "core/VekNotBuilt.h"

namespace {

int gGrenadeAlerts = 0;

}  // namespace

void AIUtil::GrenadeAlert(const VekVector3&, const GameObject*, float*, float*) {
  VEK_NOT_BUILT("AIUtil::GrenadeAlert");
  ++gGrenadeAlerts;
}

int AIUtil::GrenadeAlertCount() { return gGrenadeAlerts; }
