/*
 * Holds a camera's world matrix, lens and zoom, derives from them the side slopes, the frustum's
 * bounding box and its outline on the XZ plane, and classifies shapes against these. The setters
 * store their input and run UpdateSlopes before UpdateMatrixAndFrustumDependents, which reads the
 * slopes. The camera looks along its negative Z axis, so depth is minus the camera-space z.
 * Classifiers answer 1 for inside, 0 for crossing or undecided and -1 for outside, but
 * ClassifyPoint never gives 0 and ClassifyPlane never gives 1.
 */
#include "render/VuvCamera.h"

#include <cmath>
#include <cstring>

#include "core/VekError.h"

namespace {

float Dot(const VekVector3& a, const VekVector3& b) { return DotProduct(a, b); }

// The else is right only for a box that already holds a point (min not above max); the caller
// seeds both corners with the eye.
void GrowBox(VekBox& box, const VekVector3& p) {
  for (int axis = 0; axis < 3; ++axis) {
    if (p[axis] < box.min[axis]) {
      box.min[axis] = p[axis];
    } else if (p[axis] > box.max[axis]) {
      box.max[axis] = p[axis];
    }
  }
}

}  // namespace

VuvCamera::VuvCamera() {
  // A full horizontal angle of 60 degrees: the half-angle tangent is about 0.577, and the vertical
  // one about 0.433.
  m_fTanHalfFovX = std::tan(static_cast<float>(M_PI / 6.0));
  m_fTanHalfFovY = 0.75f * m_fTanHalfFovX;
  UpdateSlopes();
  UpdateMatrixAndFrustumDependents();
}

// Zoom divides the tangents, so zoom 2 halves the slopes; it must not be 0. The secant is the
// length of the side plane normal (1, slope), and the cosine scales that normal to unit length:
// slope 0.75 gives 1.25 and 0.8.
void VuvCamera::UpdateSlopes() {
  m_fSlopeX = m_fTanHalfFovX / m_fZoom;
  m_fSlopeY = m_fTanHalfFovY / m_fZoom;
  m_fSecX = std::sqrt(1.0f + m_fSlopeX * m_fSlopeX);
  m_fSecY = std::sqrt(1.0f + m_fSlopeY * m_fSlopeY);
  m_fCosX = 1.0f / m_fSecX;
  m_fCosY = 1.0f / m_fSecY;
}

void VuvCamera::SetMatrix(const VekMatrix& world) {
  // Every other setter keeps what depends on the matrix current, so the same matrix again
  // would recompute exactly what is there (the usual turn of a camera that stays put).
  if (m_bWorldSet && std::memcmp(&world, &m_mWorld, sizeof world) == 0) return;
  m_bWorldSet = true;
  m_mWorld = world;
  m_mView = world.GetInverseFast();
  UpdateSlopes();
  UpdateMatrixAndFrustumDependents();
}

void VuvCamera::SetPerspective(float nearDist, float farDist, float fov, float aspect) {
  m_fNear = nearDist;
  m_fFar = farDist;
  SetFOV(fov, aspect);
}

// The angle is the full horizontal one in radians, and aspect is height over width.
void VuvCamera::SetFOV(float fov, float aspect) {
  m_fTanHalfFovX = std::tan(fov * 0.5f);
  m_fTanHalfFovY = m_fTanHalfFovX * aspect;
  UpdateSlopes();
  UpdateMatrixAndFrustumDependents();
}

void VuvCamera::SetFrustum(float nearDist, float farDist, float width, float height) {
  m_fNear = nearDist;
  m_fFar = farDist;
  // Width and height are measured at the near plane: width 2 at distance 1 gives tangent 1, a 90
  // degree view. The near distance must not be 0.
  m_fTanHalfFovX = width * (0.5f / nearDist);
  m_fTanHalfFovY = height * (0.5f / nearDist);
  UpdateSlopes();
  UpdateMatrixAndFrustumDependents();
}

void VuvCamera::SetNearFarPlane(float nearDist, float farDist) {
  m_fNear = nearDist;
  m_fFar = farDist;
  UpdateSlopes();
  UpdateMatrixAndFrustumDependents();
}

void VuvCamera::SetZoom(float zoom) {
  // As with the matrix: the zoom held already has its slopes and frustum worked out (a chase
  // camera sets its settled zoom every frame).
  if (std::memcmp(&zoom, &m_fZoom, sizeof zoom) == 0) return;
  m_fZoom = zoom;
  UpdateSlopes();
  UpdateMatrixAndFrustumDependents();
}

// Undoes SetFrustum at zoom 1; at zoom 2 it gives half the width and height that were set.
void VuvCamera::GetFrustum(float& nearDist, float& farDist, float& width, float& height) const {
  nearDist = m_fNear;
  farDist = m_fFar;
  width = m_fTanHalfFovX * (2.0f * m_fNear / m_fZoom);
  height = m_fTanHalfFovY * (2.0f * m_fNear / m_fZoom);
}

// Leaves the zoom out, unlike GetFrustum.
float VuvCamera::GetFOV() const { return 2.0f * std::atan(m_fTanHalfFovX); }

// The outline is the silhouette, seen from straight above, of the pyramid between the eye and the
// far corners. The near plane plays no part in it or in the box.
void VuvCamera::UpdateMatrixAndFrustumDependents() {
  const VekVector3 X = m_mWorld.GetXAxis();
  const VekVector3 Z = m_mWorld.GetZAxis();
  const VekVector3 E = m_mWorld.GetTranslation();
  const VekVector3 U = CrossProduct(Z, X);
  const float f = m_fFar;
  const float sx = m_fSlopeX;
  const float sy = m_fSlopeY;

  // Corners: index 0 the eye, 1..4 the far corners.
  const VekVector3 farCentre = E - f * Z;
  // Corners 1 to 4 run bottom right, top right, top left, bottom left as the camera sees them. The
  // face and edge numbering below relies on this order.
  const VekVector3 P[5] = {E, farCentre + f * sx * X - f * sy * U, farCentre + f * sx * X + f * sy * U,
                           farCentre - f * sx * X + f * sy * U, farCentre - f * sx * X - f * sy * U};

  m_boxFrustum.min = E;
  m_boxFrustum.max = E;
  for (int i = 1; i <= 4; ++i) GrowBox(m_boxFrustum, P[i]);

  const VekVector3 D = -Z;
  // Outward normals of the four side faces. They are not unit length, as only the sign of their y
  // is used.
  const VekVector3 Nr = X + sx * Z;
  const VekVector3 Nt = U + sy * Z;
  const VekVector3 Nl = sx * Z - X;
  const VekVector3 Nb = sy * Z - U;

  m_iNumXZPlanes = 0;
  int loop[6];
  int loopSize = 0;

  if (D.y != 0.0f) {
    const bool down = D.y < 0.0f;
    // A face is turned when it faces the same way, up or down, as the far face. The outline runs
    // where turned and unturned faces meet.
    auto turns = [down](const VekVector3& n) { return (n.y <= 0.0f) == down; };
    auto turnsStrict = [down](const VekVector3& n) { return (n.y < 0.0f) == down; };
    // Faces by the pair of far corners they hold: right 1-2, top 2-3, left 3-4, bottom 4-1.
    bool right = turns(Nr);
    // Opposite faces cannot both be turned: the y of their normals adds up to 2 * sx * Z.y, whose
    // sign is opposite to that of D.y.
    bool left = !right && turns(Nl);
    const bool sideTurned = right || left;
    // The two tests differ only for a normal whose y is exactly 0.
    auto topBottom = [&](const VekVector3& n) { return sideTurned ? turns(n) : turnsStrict(n); };
    bool top = topBottom(Nt);
    bool bottom = !top && topBottom(Nb);
    // turnedEdge[c]: the face on far corners c and c % 4 + 1 turned.
    const bool turnedEdge[5] = {false, right, top, left, bottom};
    const int order[4] = {1, 2, 3, 4};
    const int reverse[4] = {4, 3, 2, 1};
    // Looking up mirrors the corners as seen from above, so the walk is reversed. This keeps the
    // winding that makes the normals of AddXZPlane point outward.
    const int* traversal = down ? order : reverse;
    auto edgeTurned = [&](int a, int b) {
      // Corners 1 and 4 give low 4, the bottom edge, in either direction.
      const int low = (b == a % 4 + 1) ? a : b;  // the edge from low to low % 4 + 1
      return turnedEdge[low];
    };
    auto dropped = [&](int c) {  // both faces at corner c turned
      // Corner 1 gives prev 4: the right and bottom edges meet there. With the far face turned
      // too, such a corner lies within the outline.
      const int prev = (c + 2) % 4 + 1;
      return turnedEdge[c] && turnedEdge[prev];
    };
    // With no side face turned, the eye lies over the far rectangle, whose four corners alone form
    // the outline.
    if (!right && !left && !top && !bottom) {
      int start = 0;
      while (traversal[start] != 2) ++start;
      for (int i = 0; i < 4; ++i) loop[loopSize++] = traversal[(start + i) % 4];
    } else {
      // Start at the corner where the run of turned faces ends in traversal order.
      int start = 0;
      for (int k = 0; k < 4; ++k) {
        const int prev = traversal[(k + 3) % 4];
        const int here = traversal[k];
        const int next = traversal[(k + 1) % 4];
        if (edgeTurned(prev, here) && !edgeTurned(here, next)) start = k;
      }
      // Looking slightly down with only the bottom face turned, the loop is eye, 1, 2, 3, 4. If
      // the right face is turned as well, the walk starts at corner 2, corner 1 is dropped, and
      // the loop is eye, 2, 3, 4.
      loop[loopSize++] = 0;
      for (int i = 0; i < 4; ++i) {
        const int c = traversal[(start + i) % 4];
        if (!dropped(c)) loop[loopSize++] = c;
      }
    }
  } else {
    // In a level view the far face projects to a line, so the outline is a triangle of the eye and
    // two diagonally opposite far corners. The camera's roll decides which diagonal reaches
    // farther out.
    const bool oneThree = (Nt.y > 0.0f) == (Nr.y >= 0.0f);
    const int lower = oneThree ? 1 : 2;
    const int higher = oneThree ? 3 : 4;
    loop[loopSize++] = 0;
    // An upside-down camera has left and right exchanged, so the two corners swap to keep the
    // winding.
    loop[loopSize++] = Nt.y > 0.0f ? lower : higher;
    loop[loopSize++] = Nt.y > 0.0f ? higher : lower;
  }
  for (int i = 0; i < loopSize; ++i) AddXZPlane(P[loop[i]], P[loop[(i + 1) % loopSize]]);
}

void VuvCamera::AddXZPlane(const VekVector3& a, const VekVector3& b) {
  VEK_FAIL_COND(m_iNumXZPlanes >= kMaxXZPlanes, "camera outline holds %d lines, line refused",
                kMaxXZPlanes);
  const VekVector3 d = b - a;
  const float len = std::sqrt(d.z * d.z + d.x * d.x);
  // Points that coincide in plan give an all-zero line, which has no effect in ClassifyXZBox, as
  // distance and extent are both 0 there.
  const float k = len == 0.0f ? 1.0f : 1.0f / len;
  VekVector3& line = m_aXZPlane[m_iNumXZPlanes++];
  line.x = -d.z * k;
  line.z = d.x * k;
  line.y = -(a.x * line.x + a.z * line.z);
}

// Height is ignored. Lying wholly beyond one line proves the box outside; a box near an outline
// corner may be outside and still give 0.
int VuvCamera::ClassifyXZBox(const VekVector3& centre, const VekVector3& halfExtents) const {
  int result = 1;
  for (int i = 0; i < m_iNumXZPlanes; ++i) {
    const VekVector3& line = m_aXZPlane[i];
    const float dist = centre.z * line.z + centre.x * line.x + line.y;
    // The box's reach along the normal: half extents 1 in x and 2 in z with normal (0.6, 0.8) give
    // 2.2.
    const float ext = std::fabs(halfExtents.z * line.z) + std::fabs(halfExtents.x * line.x);
    if (dist > ext) return -1;
    if (dist > -ext) result = 0;
  }
  return result;
}

int VuvCamera::ClassifyPoint(const VekVector3& point, float farOverride) const {
  const VekVector3 v = point - m_mWorld.GetTranslation();
  const float depth = -Dot(v, m_mWorld.GetZAxis());
  // A negative override selects the camera's own far distance; 0 counts as a real override.
  const float farDist = farOverride >= 0.0f ? farOverride : m_fFar;
  if (depth < m_fNear || depth > farDist) return -1;
  if (std::fabs(Dot(v, m_mWorld.GetXAxis())) > m_fSlopeX * depth) return -1;
  if (std::fabs(Dot(v, m_mWorld.GetYAxis())) > m_fSlopeY * depth) return -1;
  return 1;
}

int VuvCamera::ClassifySphere(const VekVector3& centre, float radius, float farOverride) const {
  const VekVector3 v = centre - m_mWorld.GetTranslation();
  const float farDist = farOverride >= 0.0f ? farOverride : m_fFar;
  const float depth = -Dot(v, m_mWorld.GetZAxis());
  int result = 1;
  if (depth < m_fNear + radius) {
    if (depth < m_fNear - radius) return -1;
    result = 0;
  } else if (depth > farDist - radius) {
    if (depth > farDist + radius) return -1;
    result = 0;
  }
  const float sideX = std::fabs(Dot(v, m_mWorld.GetXAxis())) - m_fSlopeX * depth;
  // The side distance is measured across the view axis, not square to the slanted plane, so the
  // radius is stretched by the secant: radius 4 at slope 0.75 gives margin 5.
  const float marginX = radius * m_fSecX;
  if (sideX > marginX) return -1;
  if (sideX > -marginX) result = 0;
  const float sideY = std::fabs(Dot(v, m_mWorld.GetYAxis())) - m_fSlopeY * depth;
  const float marginY = radius * m_fSecY;
  if (sideY > marginY) return -1;
  if (sideY > -marginY) result = 0;
  return result;
}

// Takes the box in camera space: c is its centre, the rows of M its axes and h its half extents.
int VuvCamera::ClassifyBoxInternal(const VekMatrix& M, const VekVector3& c,
                                   const VekVector3& h) const {
  int result = 1;
  // One plane: t the centre's signed distance, e the box's extent along the plane normal.
  auto test = [&result](float t, float e) {
    if (t > e) return false;
    if (t > -e) result = 0;
    return true;
  };
  // The extent along a normal given per box axis i by column weights.
  auto extent = [&](float ax, float az, float cosine, int column) {
    float e = 0.0f;
    for (int i = 0; i < 3; ++i) e += std::fabs((ax * M(i, column) + az * M(i, 2)) * cosine) * h[i];
    return e;
  };
  const float depthExtent =
      std::fabs(M(0, 2)) * h.x + std::fabs(M(1, 2)) * h.y + std::fabs(M(2, 2)) * h.z;
  if (!test(-c.z - m_fFar, depthExtent)) return -1;
  if (!test(m_fNear + c.z, depthExtent)) return -1;
  const float sx = m_fSlopeX;
  const float sy = m_fSlopeY;
  // The cosine makes this a true distance to the right plane: at slope 0.75 a centre with x 10 and
  // z -10 gives (10 - 7.5) * 0.8 = 2 outside.
  if (!test((c.x + sx * c.z) * m_fCosX, extent(1.0f, sx, m_fCosX, 0))) return -1;
  if (!test((-c.x + sx * c.z) * m_fCosX, extent(-1.0f, sx, m_fCosX, 0))) return -1;
  if (!test((c.y + sy * c.z) * m_fCosY, extent(1.0f, sy, m_fCosY, 1))) return -1;
  if (!test((-c.y + sy * c.z) * m_fCosY, extent(-1.0f, sy, m_fCosY, 1))) return -1;
  return result;
}

// Each mask bit stands for one plane the point is on the inner side of, 63 for all six. An empty
// set counts as outside.
int VuvCamera::ClassifyPoints(const VekVector3* points, int count) const {
  if (count < 1) return -1;
  bool seenInside = false;
  bool seenOutside = false;
  uint32_t allMasks = 0;
  for (int i = 0; i < count; ++i) {
    const VekVector3 q = m_mView.ApplyTransform(points[i]);
    const float depth = -q.z;
    uint32_t mask = 0;
    if (depth >= m_fNear) mask |= 1;
    if (depth <= m_fFar) mask |= 2;
    if (q.x <= m_fSlopeX * depth) mask |= 4;
    if (-q.x <= m_fSlopeX * depth) mask |= 8;
    if (q.y <= m_fSlopeY * depth) mask |= 16;
    if (-q.y <= m_fSlopeY * depth) mask |= 32;
    if (mask == 63) {
      seenInside = true;
    } else {
      seenOutside = true;
    }
    if (seenInside && seenOutside) return 0;
    allMasks |= mask;
  }
  if (seenInside) return 1;
  // With no point inside, a bit missing from all masks means that one plane has every point beyond
  // it. One point off to the left (55) and one off to the right (59) combine to 63: the shape
  // between them may cross the view, so the answer is 0.
  return allMasks == 63 ? 0 : -1;
}

// Gives 0 when some part of the frustum has a dot product with the normal below d, otherwise -1.
// It is enough to test the lowest near and far corners: w is how far a corner can drop below the
// centre per unit of depth.
int VuvCamera::ClassifyPlane(const VekVector3& normal, float d) const {
  const float a = Dot(m_mWorld.GetTranslation(), normal);
  const float z = Dot(m_mWorld.GetZAxis(), normal);
  const float w = m_fSlopeX * std::fabs(Dot(m_mWorld.GetXAxis(), normal)) +
                  m_fSlopeY * std::fabs(Dot(m_mWorld.GetYAxis(), normal));
  const float nearCentre = a - m_fNear * z;
  const float farCentre = a - m_fFar * z;
  if (nearCentre < d || farCentre < d || farCentre - m_fFar * w < d ||
      nearCentre - m_fNear * w < d) {
    return 0;
  }
  return -1;
}

// Divides by depth, so q.z must not be 0. The side planes land on -1 and 1, y is flipped so that
// up is negative, and depth runs from 1 at the near plane to -1 at the far plane.
VekVector3 VuvCamera::TransformCameraPointToProjectionSpace(const VekVector3& q) const {
  const float k = -1.0f / q.z;
  const float n = m_fNear;
  const float f = m_fFar;
  return {k * (q.x / m_fSlopeX), k * (-q.y / m_fSlopeY),
          k * ((n + f) / (n - f) * (-q.z) - 2.0f * n * f / (n - f))};
}
