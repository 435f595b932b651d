#include "ai/FlyRegionManager.h"

#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "render/VuvRegion.h"

namespace {

// A danger region, asked with its X and Z half sizes widened for one test.
class DangerRegion : public VuvRegion {
 public:
  explicit DangerRegion(const VuvRegionDesc& desc) : VuvRegion(desc) {}
  template <class Test>
  bool Widened(float margin, Test test) {
    const VekVector4 kept = m_vSize;
    m_vSize.x += margin;
    m_vSize.z += margin;
    m_vSize.w = std::sqrt(m_vSize.x * m_vSize.x + m_vSize.y * m_vSize.y + m_vSize.z * m_vSize.z);
    const bool hit = test(static_cast<const VuvRegion&>(*this));
    m_vSize = kept;
    return hit;
  }
};

DangerRegion* gRegions[FlyRegionManager::kMaxRegions] = {};
int gCount = 0;

template <class Test>
bool AnyWidened(float margin, Test test) {
  for (int i = 0; i < gCount; ++i) {
    if (gRegions[i]->Widened(margin, test)) return true;
  }
  return false;
}

constexpr char kTypeName[] = "danger";

// The shape of a danger region: the description's when it names a shape. A region read from a
// level carries its type text in that place ("danger", "danger sphere"), so the words after
// the type name give the shape there, and a plain "danger" region is a box.
uint32_t ShapeOf(const VuvRegionDesc& desc, const char* type) {
  for (uint32_t shape : {VuvRegion::kBoxHash, VuvRegion::kSphereHash, VuvRegion::kCylinderHash,
                         VuvRegion::kPlaneHash}) {
    if (desc.typeHash == shape) return shape;
  }
  const size_t prefix = sizeof kTypeName - 1;
  if (type == nullptr || std::strncmp(type, kTypeName, prefix) != 0) return desc.typeHash;
  const char* rest = type + prefix;
  while (*rest == ' ' || *rest == '_') ++rest;
  return *rest == '\0' ? VuvRegion::kBoxHash : VekHash(rest).Get();
}

}  // namespace

FlyRegionManager& FlyRegionManager::Instance() {
  static FlyRegionManager factory;
  return factory;
}

int FlyRegionManager::Create(const VuvRegionDesc& desc, const char* type) {
  if (ShapeOf(desc, type) != VuvRegion::kBoxHash) return 0;
  if (gCount >= kMaxRegions) {
    VEK_WARN("danger region refused: the level has more than %d", kMaxRegions);
    return 0;
  }
  VuvRegionDesc tall = desc;
  tall.typeHash = VuvRegion::kBoxHash;
  tall.size.y += kReach;
  gRegions[gCount++] = new DangerRegion(tall);
  return 1;
}

bool FlyRegionManager::IsInside(const VekVector3& point, float margin) {
  return AnyWidened(margin, [&](const VuvRegion& r) { return r.IsPointInside(point); });
}

bool FlyRegionManager::RayTest(const VekVector3& start, const VekVector3& end, float margin) {
  return AnyWidened(margin, [&](const VuvRegion& r) { return r.DoesRayIntersect(start, end); });
}

void FlyRegionManager::Reset() {
  for (int i = 0; i < gCount; ++i) {
    delete gRegions[i];
    gRegions[i] = nullptr;
  }
  gCount = 0;
}

int FlyRegionManager::GetCount() { return gCount; }
