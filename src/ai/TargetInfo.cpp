#include "ai/TargetInfo.h"

#include "core/VekNotBuilt.h"

float TargetInfo::GetTargetPrio(const VekVector3&, float, const VekVector3&, const VekVector3&,
                                float, float) {
  VEK_NOT_BUILT("TargetInfo::GetTargetPrio");
  return 0.0f;
}
