#include "world/AmbientLife.h"

#include "core/VekMath.h"
#include "render/VuvCamera.h"
#include "view/CameraManager.h"

bool AmbientLife::RandomFlatView(FlatView& out) {
  const CameraManager& cameras = CameraManager::Instance();
  const int views = cameras.GetNumCameras();
  if (views <= 0) return false;
  const uint32_t pick = VekRandom::_Global.GetUInt32() % uint32_t(views);
  const VekMatrix& m = cameras.GetViewCamera(int(pick)).GetMatrix();
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  out.position = m.GetTranslation();
  out.right = Normalize(CrossProduct(up, m.GetZAxis()));
  out.forward = Normalize(CrossProduct(up, out.right));
  return SquaredLength(out.forward) > 0.0f;
}

void RotateByVector(VekQuaternion& q, const VekVector3& v) {
  const float a = Length(v);
  if (a <= 0.0001f) return;
  const VekVector3 n = v * (1.0f / a);
  float s = 0.0f;
  float c = 1.0f;
  VekMath::SinCos(&s, &c, 0.5f * a);
  q = q * VekQuaternion(n.x * s, n.y * s, n.z * s, c);
}
