#include "view/CameraTrackSetting.h"

#include "core/VekNotBuilt.h"

bool CameraTrackSetting::SetProperty(uint32_t, const char*) { return false; }

void CameraTrackSetting::SetupCameraTrackMatrix(VekMatrix& out, float, const VekMatrix& base,
                                                const VekVector3&, float, float,
                                                const GameObject*) const {
  VEK_NOT_BUILT("CameraTrackSetting::SetupCameraTrackMatrix");
  out = base;
  out.SetTranslation(CalcCameraPoint(base, base));
}
