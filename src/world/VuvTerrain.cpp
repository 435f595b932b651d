#include "world/VuvTerrain.h"

#include "core/VekNotBuilt.h"

#include <algorithm>
#include <cmath>

namespace {

constinit VuvTerrain::HeightFunction sHeight = nullptr;
constinit VuvTerrain::NormalFunction sNormal = nullptr;

}  // namespace

bool VuvTerrain::_bEnable = true;

void VuvTerrain::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvTerrain::Read"); }

float VuvTerrain::GetHoleHeight(float x, float z) {
  if (sHeight == nullptr) {
    VEK_NOT_BUILT("VuvTerrain::GetHoleHeight");
    return kHoleHeight;
  }
  return sHeight(x, z);
}

VekVector3 VuvTerrain::GetInterpolatedNormal(float x, float z) {
  if (sNormal == nullptr) {
    VEK_NOT_BUILT("VuvTerrain::GetInterpolatedNormal");
    return gVectorUnitY;
  }
  return sNormal(x, z);
}

float VuvTerrain::RayHit(const VekVector3& from, const VekVector3& to, float minStep,
                         float maxStep) {
  if (!_bEnable || sHeight == nullptr) return 1.0f;
  // Height of the segment above the ground at fraction t; NaN inside a hole.
  auto above = [&](float t) {
    const VekVector3 p = from + (to - from) * t;
    const float h = sHeight(p.x, p.z);
    return h == kHoleHeight ? std::nanf("") : p.y - h;
  };
  const float dx = to.x - from.x, dz = to.z - from.z;
  const float horizontal = std::sqrt(dx * dx + dz * dz);
  const float first = above(0.0f);
  if (!(first >= 0.0f)) return 1.0f;  // starts under the ground or in a hole
  if (horizontal == 0.0f) {
    const float last = above(1.0f);
    if (!(last <= 0.0f)) return 1.0f;
    const float drop = first - last;
    return drop > 0.0f ? first / drop : 0.0f;
  }
  const float step = std::clamp(horizontal / 1024.0f, minStep, maxStep);
  const int steps = std::max(1, static_cast<int>(std::ceil(horizontal / step)));
  float t0 = 0.0f;
  for (int i = 1; i <= steps; ++i) {
    float t1 = static_cast<float>(i) / static_cast<float>(steps);
    const float a = above(t1);
    if (std::isnan(a)) {
      t0 = t1;
      continue;
    }
    if (a <= 0.0f) {
      // Bisection between the last point above the ground and this one.
      for (int k = 0; k < 24; ++k) {
        const float mid = 0.5f * (t0 + t1);
        const float m = above(mid);
        if (std::isnan(m) || m > 0.0f) {
          t0 = mid;
        } else {
          t1 = mid;
        }
      }
      return std::isnan(above(t1)) ? 1.0f : t1;
    }
    t0 = t1;
  }
  return 1.0f;
}

void VuvTerrain::SetHeightField(HeightFunction height, NormalFunction normal) {
  sHeight = height;
  sNormal = normal;
}

void VuvTerrain::Activate() {}
void VuvTerrain::Deactivate() {}
