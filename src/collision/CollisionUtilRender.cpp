// Debug wireframes of the collision shapes, queued on the renderer's debug line queue.

#include <initializer_list>

#include "collision/CollisionMesh.h"
#include "collision/CollisionPrimitive.h"
#include "collision/CollisionUtil.h"
#include "core/VekMath.h"
#include "render/VuvDebug.h"

namespace {

constexpr VuvColor kLineColour{255, 0, 255, 255};  // magenta, opaque
constexpr float kPi = 3.14159265358979323846f;
constexpr float kLatitude = 0.7071f;  // cosine and sine of 45 degrees

void Line(const VekVector3& from, const VekVector3& to) {
  VuvDebug::DrawLine3D(from, to, kLineColour);
}

}  // namespace

void CollisionUtil::RenderSphere(const VekVector3& centre, float radius) {
  float s[12];
  float c[12];
  for (int k = 0; k < 12; ++k) {
    VekMath::SinCos(&s[k], &c[k], float(k) * kPi / 6.0f);
    s[k] *= radius;
    c[k] *= radius;
  }
  const float small = kLatitude;
  const float offset = kLatitude * radius;
  // Per plane: the two in-plane axes and the axis normal to it.
  const VekVector3 planes[3][3] = {
      {gVectorUnitX, gVectorUnitY, gVectorUnitZ},  // XY
      {gVectorUnitY, gVectorUnitZ, gVectorUnitX},  // YZ
      {gVectorUnitX, gVectorUnitZ, gVectorUnitY},  // XZ
  };
  for (const auto& plane : planes) {
    const VekVector3& u = plane[0];
    const VekVector3& v = plane[1];
    const VekVector3& n = plane[2];
    for (int k = 0; k < 12; ++k) {
      const int j = (k + 1) % 12;
      const VekVector3 a = u * s[k] + v * c[k];
      const VekVector3 b = u * s[j] + v * c[j];
      Line(centre + a, centre + b);
      Line(centre + n * offset + a * small, centre + n * offset + b * small);
      Line(centre - n * offset + a * small, centre - n * offset + b * small);
    }
  }
}

void CollisionUtil::RenderBox(const VekMatrix& m, float halfX, float halfY, float halfZ) {
  const VekVector3 x = m.GetXAxis() * halfX;
  const VekVector3 y = m.GetYAxis() * halfY;
  const VekVector3 z = m.GetZAxis() * halfZ;
  const VekVector3& t = m.GetTranslation();
  // Corner i takes +x when bit 0 is set, +y for bit 1, +z for bit 2.
  VekVector3 corner[8];
  for (int i = 0; i < 8; ++i) {
    corner[i] = t + ((i & 1) ? x : -x) + ((i & 2) ? y : -y) + ((i & 4) ? z : -z);
  }
  // Edges along X, then Y, then Z: the pairs of corners differing in one bit.
  for (int bit : {1, 2, 4}) {
    for (int i = 0; i < 8; ++i) {
      if ((i & bit) == 0) Line(corner[i], corner[i | bit]);
    }
  }
}

void CollisionUtil::RenderCylinder(const VekMatrix& m, float radius, float height) {
  const VekVector3& t = m.GetTranslation();
  const VekVector3 half = m.GetYAxis() * (height / 2.0f);
  VekVector3 rim[8];
  for (int k = 0; k < 8; ++k) {
    float s;
    float c;
    VekMath::SinCos(&s, &c, float(k) * kPi / 4.0f);
    rim[k] = (m.GetXAxis() * s + m.GetZAxis() * c) * radius;
  }
  for (int k = 0; k < 8; ++k) {
    const int j = (k + 1) % 8;
    Line(t + half + rim[k], t - half + rim[k]);
    Line(t + half + rim[k], t + half + rim[j]);
    Line(t - half + rim[k], t - half + rim[j]);
  }
}

void CollisionUtil::RenderAACylinder(const VekVector3& centre, float radius, float height) {
  RenderCylinder(VekMatrix(gVectorUnitX, gVectorUnitY, gVectorUnitZ, centre), radius, height);
}

void CollisionPrimitive::Render(const VekMatrix& m) const {
  switch (GetKind()) {
    case kSphere:
      CollisionUtil::RenderSphere(m.GetTranslation(), GetRadius());
      break;
    case kBox:
      CollisionUtil::RenderBox(m, GetExtentX(), GetHeight(), GetExtentZ());
      break;
    case kAACylinder:
      CollisionUtil::RenderAACylinder(m.GetTranslation(), GetRadius(), GetHeight());
      break;
    case kCylinder:
      CollisionUtil::RenderCylinder(m, GetRadius(), GetHeight());
      break;
    default:  // a bubble, or no shape yet
      break;
  }
}

void CollisionMesh::Render(const VekMatrix& m) const {
  constexpr VuvColor kMeshColour{255, 50, 50, 255};
  VekVector3 polygon[kMaxPolygonVertices];
  for (const CollisionTreeNode& node : mNodes) {
    if (!node.IsLeaf()) continue;
    const int n = LeafPolygon(node, polygon);
    for (int k = 0; k < n; ++k) polygon[k] = m.ApplyTransform(polygon[k]);
    for (int k = 0; k < n; ++k) VuvDebug::DrawLine3D(polygon[k], polygon[(k + 1) % n], kMeshColour);
    if (&node != sDrawThisLeaf) continue;
    // The leaf of the last ray hit: its box too, corner i taking the maximum on the axes of
    // its set bits.
    VekVector3 corner[8];
    for (int i = 0; i < 8; ++i) {
      const VekVector3 local((i & 1) ? sDrawThisAABB[1].x : sDrawThisAABB[0].x,
                             (i & 2) ? sDrawThisAABB[1].y : sDrawThisAABB[0].y,
                             (i & 4) ? sDrawThisAABB[1].z : sDrawThisAABB[0].z);
      corner[i] = m.ApplyTransform(local);
    }
    for (int bit : {1, 2, 4}) {
      for (int i = 0; i < 8; ++i) {
        if ((i & bit) == 0) VuvDebug::DrawLine3D(corner[i], corner[i | bit], kMeshColour);
      }
    }
  }
}
