#pragma once
// VuvRegion: a named volume placed in a level (a sphere, an oriented or axis-aligned box, a
// cylinder, or the half-space below a plane), asked whether a point, a sphere, a box or a
// segment meets it. The shape code is fixed at construction so that axis-aligned boxes and
// cylinders are tested without matrix work. Every live region is in one list, in order of
// construction, and can be found by its name hash. Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "render/VuvRegionFactory.h"

class VuvRegion {
 public:
  enum Shape : uint32_t {
    REGION_NONE = 0,
    REGION_SPHERE = 1,
    REGION_BOX = 2,
    REGION_CYLINDER = 3,  // axis along row 1
    REGION_PLANE = 4,     // below the plane through T with normal row 2
    REGION_AABOX = 5,
    REGION_CYLINDER_X = 6,
    REGION_CYLINDER_Y = 7,
    REGION_CYLINDER_Z = 8,
  };
  static constexpr uint32_t kSphereHash = 0xAFD98518;    // "sphere"
  static constexpr uint32_t kBoxHash = 0x70C67E32;       // "box"
  static constexpr uint32_t kCylinderHash = 0xAD1EBFEF;  // "cylinder"
  static constexpr uint32_t kPlaneHash = 0xCCCB0055;     // "plane"

  explicit VuvRegion(const VuvRegionDesc& desc);
  VuvRegion(const VuvRegion& other);
  VuvRegion& operator=(const VuvRegion&) = delete;
  virtual ~VuvRegion();

  // The earliest live region with this name hash; null when none.
  static VuvRegion* Find(uint32_t nameHash);
  static const std::vector<VuvRegion*>& List() { return mList; }

  // All tests are strict where the region's boundary is concerned.
  bool IsPointInside(const VekVector3& p) const;
  bool DoesSphereIntersect(const VekVector3& centre, float radius) const;
  // A world box by its centre and half extents.
  bool DoesAABoxIntersect(const VekVector3& centre, const VekVector3& halfExtents) const;
  // The segment from a to b.
  bool DoesRayIntersect(const VekVector3& a, const VekVector3& b) const;

  const VekMatrix& GetTransform() const { return m_mTransform; }
  const VekVector4& GetSize() const { return m_vSize; }
  uint32_t GetName() const { return m_uiName; }
  uint32_t GetShape() const { return m_eShape; }

 protected:
  VekMatrix m_mTransform;  // unit (or permuted unit) rows after construction; row 3 = T
  VekVector4 m_vSize;      // half extents; w the sphere radius or the plane offset
  uint32_t m_uiName;
  uint32_t m_eShape;

 private:
  // d = p - T in the region's axes (shapes 2, 3) or the cylinder's permuted axes (6, 7, 8).
  VekVector3 Local(const VekVector3& p) const;

  static std::vector<VuvRegion*> mList;
};
