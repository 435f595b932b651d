/*
 * Answers whether a point, sphere, box or segment meets a region, through a switch on the shape
 * code in each test. The constructor prepares for this: it moves the rows' lengths into the half
 * extents of boxes and cylinders and gives those lying along world axes their own codes. Local
 * brings a point into the region's frame for the tests that need it. Constructors and destructor
 * keep the static list in step with the live objects, and Find searches that list.
 */
#include "render/VuvRegion.h"

#include <algorithm>
#include <cmath>

#include "core/VekError.h"

std::vector<VuvRegion*> VuvRegion::mList;

namespace {

constexpr float kZero = 0.02f;  // components up to this size count as zero

const VekVector3 kUnit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The world axes a row leans towards: bit j stays when |component j| > 0.02.
uint32_t AxisMask(const VekVector3& row) {
  // Each component above the threshold clears the other bits: (0, 5, 0.01) leaves 2, an oblique
  // (1, 1, 0) leaves 0, and a row with no such component leaves 7.
  uint32_t mask = 7;
  for (int j = 0; j < 3; ++j) {
    if (std::fabs(row[j]) > kZero) mask &= 1u << j;
  }
  return mask;
}

void SetRows(VekMatrix& m, const VekVector3& x, const VekVector3& y, const VekVector3& z) {
  m.SetXAxis(x);
  m.SetYAxis(y);
  m.SetZAxis(z);
}

// Which world axis a cylinder shape runs along, and the indices of the other two.
struct CylinderAxes {
  int axis, u, v;
};
CylinderAxes AxesOf(uint32_t shape) {
  switch (shape) {
    case VuvRegion::REGION_CYLINDER_X: return {0, 1, 2};
    case VuvRegion::REGION_CYLINDER_Z: return {2, 0, 1};
    default: return {1, 0, 2};
  }
}

bool IsCylinder(uint32_t shape) {
  return shape == VuvRegion::REGION_CYLINDER || shape == VuvRegion::REGION_CYLINDER_X ||
         shape == VuvRegion::REGION_CYLINDER_Y || shape == VuvRegion::REGION_CYLINDER_Z;
}

}  // namespace

VuvRegion::VuvRegion(const VuvRegionDesc& desc)
    : m_mTransform(desc.matrix), m_vSize(desc.size), m_uiName(desc.nameHash), m_eShape(REGION_NONE) {
  mList.push_back(this);
  VekMatrix& m = m_mTransform;
  // Measured before any case rewrites the rows, because the half extents still need the original
  // scale.
  const float l[3] = {Length(m.GetXAxis()), Length(m.GetYAxis()), Length(m.GetZAxis())};
  auto normaliseRows = [&] {
    for (int i = 0; i < 3; ++i) {
      if (l[i] > 0.0f) m[i] = VekVector4(m[i] / l[i], 0.0f);
    }
  };
  switch (desc.typeHash) {
    case kSphereHash:
      m_eShape = REGION_SPHERE;
      break;
    case kBoxHash: {
      uint32_t masks[3];
      int examined = 0;
      for (int i = 0; i < 3; ++i) {
        masks[i] = AxisMask(m[i]);
        ++examined;
        if (masks[i] == 0) break;
      }
      // A first or second row with mask 0 ends the loop early and the box stays oriented; so does
      // a bit shared by all three masks.
      if (examined == 3 && (masks[0] & masks[1] & masks[2]) == 0) {
        m_eShape = REGION_AABOX;
        const VekVector4 size = desc.size;
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) {
            // Each size moves to the world axis its row lies on. Rows (0, 0, -2), (0, 1, 0), (3,
            // 0, 0) with size (1, 1, 1) have masks 4, 2, 1 and give half extents (3, 1, 2).
            if (masks[i] & (1u << j)) m_vSize[j] = l[i] * size[i];
          }
        }
        SetRows(m, kUnit[0], kUnit[1], kUnit[2]);
      } else {
        m_eShape = REGION_BOX;
        normaliseRows();
        for (int i = 0; i < 3; ++i) m_vSize[i] *= l[i];
      }
      break;
    }
    case kCylinderHash: {
      for (int i = 0; i < 3; ++i) m_vSize[i] *= l[i];
      // The radius reaches the corner of the scaled x and z half sizes, so 3 and 4 give 5; y stays
      // the half length.
      m_vSize.x = m_vSize.z = std::sqrt(m_vSize.x * m_vSize.x + m_vSize.z * m_vSize.z);
      switch (AxisMask(m.GetYAxis())) {
        case 1:
          m_eShape = REGION_CYLINDER_X;
          SetRows(m, kUnit[1], kUnit[2], kUnit[0]);
          break;
        case 2:
        case 7:
          m_eShape = REGION_CYLINDER_Y;
          SetRows(m, kUnit[0], kUnit[1], kUnit[2]);
          break;
        case 4:
          m_eShape = REGION_CYLINDER_Z;
          SetRows(m, kUnit[2], kUnit[0], kUnit[1]);
          break;
        default:
          m_eShape = REGION_CYLINDER;
          normaliseRows();
          break;
      }
      break;
    }
    case kPlaneHash:
      m_eShape = REGION_PLANE;
      if (l[2] > 0.0f) m.SetZAxis(m.GetZAxis() / l[2]);
      // The plane's offset along its normal, so the normal has to be unit length first. T (0, 3,
      // 0) with normal (0, 1, 0) gives 3, and a point at height 2 counts as inside.
      m_vSize.w = DotProduct(m.GetTranslation(), m.GetZAxis());
      break;
    // An unknown type keeps REGION_NONE: the region is listed and can be found, but each test
    // answers false.
    default:
      break;
  }
}

VuvRegion::VuvRegion(const VuvRegion& other)
    : m_mTransform(other.m_mTransform),
      m_vSize(other.m_vSize),
      m_uiName(other.m_uiName),
      m_eShape(other.m_eShape) {
  // A copy needs its own entry, because the destructor erases one without checking that it was
  // found.
  mList.push_back(this);
}

VuvRegion::~VuvRegion() { mList.erase(std::find(mList.begin(), mList.end(), this)); }

VuvRegion* VuvRegion::Find(uint32_t nameHash) {
  for (VuvRegion* r : mList) {
    if (r->m_uiName == nameHash) return r;
  }
  return nullptr;
}

// For the cylinder shapes, y is the distance along the axis and x and z span the cross-section.
// The dot products measure true distances only with rows of unit length.
VekVector3 VuvRegion::Local(const VekVector3& p) const {
  const VekVector3 d = p - m_mTransform.GetTranslation();
  switch (m_eShape) {
    case REGION_CYLINDER_X: return {d.z, d.x, d.y};
    case REGION_CYLINDER_Y: return d;
    case REGION_CYLINDER_Z: return {d.y, d.z, d.x};
    default:
      return {DotProduct(m_mTransform.GetXAxis(), d), DotProduct(m_mTransform.GetYAxis(), d),
              DotProduct(m_mTransform.GetZAxis(), d)};
  }
}

bool VuvRegion::IsPointInside(const VekVector3& p) const {
  const VekVector3 d = p - m_mTransform.GetTranslation();
  const VekVector4& e = m_vSize;
  switch (m_eShape) {
    case REGION_SPHERE:
      return SquaredLength(d) < e.w * e.w;
    case REGION_BOX:
    case REGION_AABOX: {
      const VekVector3 l = m_eShape == REGION_AABOX ? d : Local(p);
      return std::fabs(l.x) < e.x && std::fabs(l.y) < e.y && std::fabs(l.z) < e.z;
    }
    case REGION_CYLINDER:
    case REGION_CYLINDER_X:
    case REGION_CYLINDER_Y:
    case REGION_CYLINDER_Z: {
      const VekVector3 l = Local(p);
      return std::fabs(l.y) < e.y && l.x * l.x + l.z * l.z < e.x * e.x;
    }
    case REGION_PLANE:
      return DotProduct(p, m_mTransform.GetZAxis()) < e.w;
    default:
      return false;
  }
}

bool VuvRegion::DoesSphereIntersect(const VekVector3& c, float r) const {
  const VekVector4& e = m_vSize;
  switch (m_eShape) {
    case REGION_SPHERE: {
      const float reach = r + e.w;
      return SquaredLength(c - m_mTransform.GetTranslation()) < reach * reach;
    }
    case REGION_BOX:
    case REGION_AABOX: {
      const VekVector3 l = m_eShape == REGION_AABOX ? c - m_mTransform.GetTranslation() : Local(c);
      VekVector3 excess;
      // The gap between box and centre on each axis. Half extents of 1, a centre at (2, 2, 0) and
      // r = 1 leave (1, 1, 0), squared length 2, so the sphere misses the corner.
      for (int i = 0; i < 3; ++i) excess[i] = std::max(std::fabs(l[i]) - e[i], 0.0f);
      return SquaredLength(excess) < r * r;
    }
    case REGION_CYLINDER:
    case REGION_CYLINDER_X:
    case REGION_CYLINDER_Y:
    case REGION_CYLINDER_Z: {
      const VekVector3 l = Local(c);
      const float h = std::fabs(l.y);
      const float radius = e.x, half = e.y;
      if (h >= r + half) return false;
      const float rho2 = l.x * l.x + l.z * l.z;
      if (rho2 >= (r + radius) * (r + radius)) return false;
      // After this test the centre is past both cap and side, and the rim is nearest. With radius
      // 2, half 1 and r 1, a centre 1.8 up and 2.8 out gives 0.64 + 0.64, a miss.
      if (h < half || rho2 <= radius * radius) return true;
      const float dh = h - half, dr = std::sqrt(rho2) - radius;
      return dh * dh + dr * dr < r * r;
    }
    case REGION_PLANE:
      return DotProduct(c, m_mTransform.GetZAxis()) < e.w + r;
    default:
      return false;
  }
}

bool VuvRegion::DoesAABoxIntersect(const VekVector3& c, const VekVector3& b) const {
  const VekVector4& e = m_vSize;
  const VekVector3 d = c - m_mTransform.GetTranslation();
  const VekMatrix& m = m_mTransform;
  switch (m_eShape) {
    case REGION_SPHERE: {
      VekVector3 excess;
      for (int i = 0; i < 3; ++i) excess[i] = std::max(std::fabs(d[i]) - b[i], 0.0f);
      return SquaredLength(excess) < e.w * e.w;
    }
    case REGION_BOX: {
      // Separating axes: the world axes, then the region's (the other box's extent counts
      // on each).
      for (int j = 0; j < 3; ++j) {
        float reach = 0.0f;
        // The region's half extents projected on world axis j: extents of 1 turned 45 degrees
        // about Y reach about 1.41 along X.
        for (int i = 0; i < 3; ++i) reach += std::fabs(m(i, j)) * e[i];
        // The negated form makes a NaN count as separated.
        if (!(std::fabs(d[j]) < reach + b[j])) return false;
      }
      const VekVector3 l = Local(c);
      for (int i = 0; i < 3; ++i) {
        float reach = 0.0f;
        for (int j = 0; j < 3; ++j) reach += std::fabs(m(i, j)) * b[j];
        if (!(std::fabs(l[i]) < reach + e[i])) return false;
      }
      return true;
    }
    case REGION_CYLINDER:
      VEK_WARNING(3, "VuvRegion::DoesAABoxIntersect: not implemented for non-axis aligned cylinder!");
      return false;
    case REGION_PLANE: {
      const VekVector3& n = m.GetZAxis();
      const float s = DotProduct(c, n);
      if (s < e.w) return true;
      // The corner lying deepest against the normal decides.
      return s - (std::fabs(n.x) * b.x + std::fabs(n.y) * b.y + std::fabs(n.z) * b.z) < e.w;
    }
    case REGION_AABOX:
      return std::fabs(d.x) < b.x + e.x && std::fabs(d.y) < b.y + e.y && std::fabs(d.z) < b.z + e.z;
    case REGION_CYLINDER_X:
    case REGION_CYLINDER_Y:
    case REGION_CYLINDER_Z: {
      const CylinderAxes a = AxesOf(m_eShape);
      const float radius = e.x, half = e.y;
      const float da = std::fabs(d[a.axis]), du = std::fabs(d[a.u]), dv = std::fabs(d[a.v]);
      if (!(da < b[a.axis] + half && du < b[a.u] + radius && dv < b[a.v] + radius)) return false;
      // The axis does not run through the box's cross-section, so the nearest edge or corner is
      // measured. Radius 1, box half extents of 1 and du = dv = 1.8 leave 0.8 each; 1.28 is a miss
      // although the extents overlap on each axis.
      if (b[a.u] <= du || b[a.v] <= dv) {
        const float eu = std::max(du - b[a.u], 0.0f), ev = std::max(dv - b[a.v], 0.0f);
        return eu * eu + ev * ev < radius * radius;
      }
      return true;
    }
    default:
      return false;
  }
}

bool VuvRegion::DoesRayIntersect(const VekVector3& a, const VekVector3& b) const {
  const VekVector4& e = m_vSize;
  const VekVector3& t = m_mTransform.GetTranslation();
  switch (m_eShape) {
    case REGION_PLANE: {
      const VekVector3& n = m_mTransform.GetZAxis();
      // The order of the ends matters: a must be below the plane and b above it, and the reverse
      // answers false.
      return DotProduct(a, n) < e.w && e.w < DotProduct(b, n);
    }
    case REGION_BOX:
    case REGION_AABOX: {
      const VekVector3 g = (b - a) * 0.5f;
      const VekVector3 mid = (a + b) * 0.5f - t;
      const bool aligned = m_eShape == REGION_AABOX;
      VekVector3 gi;
      for (int i = 0; i < 3; ++i) {
        const VekVector3& axis = aligned ? kUnit[i] : m_mTransform[i];
        gi[i] = std::fabs(DotProduct(g, axis));
        if (std::fabs(DotProduct(mid, axis)) > gi[i] + e[i]) return false;
      }
      const VekVector3 k = CrossProduct(g, mid);
      const VekVector3 X = aligned ? kUnit[0] : m_mTransform.GetXAxis();
      const VekVector3 Y = aligned ? kUnit[1] : m_mTransform.GetYAxis();
      const VekVector3 Z = aligned ? kUnit[2] : m_mTransform.GetZAxis();
      // These are the separating axes made by crossing the segment with the box's axes. Equality
      // must pass: for a segment parallel to X, gi.y and gi.z are 0, and both sides of the first
      // comparison are 0.
      return std::fabs(DotProduct(k, X)) <= e.y * gi.z + e.z * gi.y &&
             std::fabs(DotProduct(k, Y)) <= e.x * gi.z + e.z * gi.x &&
             std::fabs(DotProduct(k, Z)) <= e.x * gi.y + e.y * gi.x;
    }
    case REGION_SPHERE: {
      // The point of the segment closest to the centre, inside the radius.
      const VekVector3 ab = b - a;
      const float length2 = SquaredLength(ab);
      float s = length2 > 0.0f ? DotProduct(t - a, ab) / length2 : 0.0f;
      s = std::clamp(s, 0.0f, 1.0f);
      return SquaredLength(a + ab * s - t) < e.w * e.w;
    }
    default:
      break;
  }
  if (!IsCylinder(m_eShape)) return false;
  // Both ends in the cylinder's frame, clipped to the slab between the caps.
  VekVector3 p = Local(a), q = Local(b);
  const float radius = e.x, half = e.y;
  // Leaving here also keeps clip from dividing by zero: when one end is beyond a cap, the other is
  // now on the inner side of that cap.
  if ((p.y >= half && q.y >= half) || (p.y <= -half && q.y <= -half)) return false;
  auto clip = [&](VekVector3& from, const VekVector3& to) {
    if (std::fabs(from.y) <= half) return;
    const float cap = from.y > 0.0f ? half : -half;
    const float s = (cap - from.y) / (to.y - from.y);
    from = from + (to - from) * s;
  };
  clip(p, q);
  clip(q, p);
  // The closest approach of the clipped segment to the axis, in the cross-section.
  const float dx = q.x - p.x, dz = q.z - p.z;
  const float length2 = dx * dx + dz * dz;
  // A segment parallel to the axis has no length in the cross-section and keeps s at 0. From (-3,
  // 1) to (3, 1), s is 18 / 36 and the closest distance is 1.
  float s = length2 > 0.0f ? -(p.x * dx + p.z * dz) / length2 : 0.0f;
  s = std::clamp(s, 0.0f, 1.0f);
  const float cx = p.x + dx * s, cz = p.z + dz * s;
  return cx * cx + cz * cz < radius * radius;
}
