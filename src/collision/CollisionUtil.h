#pragma once
// CollisionUtil: the stateless geometry routines of the collision code. Queries (closest
// points, rays, true-or-false overlaps) live in CollisionUtil.cpp; contact tests, which
// return a separating normal and a depth, live in CollisionUtilContact.cpp.
//
// Conventions shared by every routine:
//  - A matrix is rigid: rows X, Y, Z are the axes, row 3 the translation. The local
//    coordinates of a point are its offsets from the translation dotted with the axes.
//  - A cylinder's axis is its matrix's Y row (world Y for the upright ones); its caps lie
//    at plus and minus its half height along it.
//  - Ray tests take an origin, a unit direction and a length, and return the fraction of
//    the length at which the segment first enters the shape, or 1.0 for no hit. The
//    optional normal pointer receives the unit surface normal at the hit.
//  - Contact tests return true on contact, with a unit normal pointing from the first
//    shape of the argument list towards the second and a positive depth (how far the
//    second shape must move along the normal to separate). On false the outputs may have
//    been written and mean nothing. Where a zero-length vector would have to be
//    normalised, the contact tests report no contact rather than divide by zero.
//  - Box half extents come in the order X, Z, Y everywhere except CollideBoxes, which
//    takes X, Y, Z. The order is easy to get wrong: the callers' own fields say which.
//  - Everything is single precision and allocation-free; the tolerance is kTolerance.

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CollisionUtil {
 public:
  static constexpr float kTolerance = 0.0001f;

  // --- Closest points -------------------------------------------------------------------

  // The point of segment a-b closest to p.
  static void GetClosestPoint_SegmentPoint(const VekVector3& a, const VekVector3& b,
                                           const VekVector3& p, VekVector3& out);
  // The closest points of segments p0-p1 (onP) and q0-q1 (onQ).
  static void GetClosestPoints_SegmentSegment(const VekVector3& p0, const VekVector3& p1,
                                              const VekVector3& q0, const VekVector3& q1,
                                              VekVector3& onP, VekVector3& onQ);
  // The point of a convex polygon closest to p, when p lies on the polygon's front side
  // (given by its winding) and within maxDistance of it. False for a degenerate polygon,
  // a point behind it or one too far.
  static bool GetClosestPointInPolygon(const VekVector3& p, int vertexCount,
                                       const VekVector3* vertices, VekVector3& out,
                                       float maxDistance);

  // --- Rays -----------------------------------------------------------------------------

  // From inside the sphere: 0 with the normal pointing towards the centre. Radius 0: 1.0.
  static float RayHitSphere(const VekVector3& origin, const VekVector3& dir, float length,
                            const VekVector3& centre, float radius, VekVector3* normal);
  // An ellipsoid with radii (x, y, z) along the matrix's axes. From inside: 1.0.
  static float RayHitBubble(const VekVector3& origin, const VekVector3& dir, float length,
                            const VekMatrix& m, const VekVector3& radii, VekVector3* normal);
  // A box of half extents given as X, Z, Y. From inside: 1.0. The fraction is not limited
  // to 1: a box beyond the segment's end gives a fraction above 1 (no hit to callers).
  static float RayHitBox(const VekVector3& origin, const VekVector3& dir, float length,
                         const VekMatrix& m, float halfX, float halfZ, float halfY,
                         VekVector3* normal);
  static float RayHitCylinder(const VekVector3& origin, const VekVector3& dir, float length,
                              const VekMatrix& m, float radius, float halfHeight,
                              VekVector3* normal);
  // An upright cylinder, caps included. From inside: 1.0 with a vertical normal.
  static float RayHitAxisAlignedCylinder(const VekVector3& origin, const VekVector3& dir,
                                         float length, const VekVector3& centre, float radius,
                                         float halfHeight, VekVector3* normal);

  // --- Overlaps -------------------------------------------------------------------------

  // Touching spheres are apart.
  static bool CollideSpheres2(const VekVector3& c1, float r1, const VekVector3& c2, float r2);
  // The segment origin + dir * [0, length] touches the sphere.
  static bool CollideSphereRay(const VekVector3& centre, float radius, const VekVector3& origin,
                               const VekVector3& dir, float length);
  // A sphere and an axis-aligned box; touching counts.
  static bool CollideSphereAABB2(const VekVector3& centre, float radius, const VekVector3& lo,
                                 const VekVector3& hi);

  // --- Contacts -------------------------------------------------------------------------

  static bool CollideSpheres(const VekVector3& c1, float r1, const VekVector3& c2, float r2,
                             VekVector3& normal, float& depth);
  static bool CollideCylinderSphere(const VekMatrix& m, float cylRadius, float halfHeight,
                                    const VekVector3& centre, float radius, VekVector3& normal,
                                    float& depth);
  static bool CollideSphereCylinder(const VekVector3& centre, float radius, const VekMatrix& m,
                                    float cylRadius, float halfHeight, VekVector3& normal,
                                    float& depth);
  // A sphere whose centre has entered the box (faces included) gets no contact.
  static bool CollideBoxSphere(const VekMatrix& m, float halfX, float halfZ, float halfY,
                               const VekVector3& centre, float radius, VekVector3& normal,
                               float& depth);
  static bool CollideSphereBox(const VekVector3& centre, float radius, const VekMatrix& m,
                               float halfX, float halfZ, float halfY, VekVector3& normal,
                               float& depth);
  // Two upright cylinders given by full heights. offsetInNormalOut enters as the offset
  // from the first centre to the second and leaves as the normal.
  static bool CollideAxisAlignedCylinders(VekVector3& offsetInNormalOut, float radiusA,
                                          float radiusB, float heightA, float heightB,
                                          float& depth);
  // Capsules whose core segments run along each matrix's Y row, halfCore either side.
  static bool CollideCapsules(const VekMatrix& m1, float r1, float halfCore1, const VekMatrix& m2,
                              float r2, float halfCore2, VekVector3& normal, float& depth);
  // Two cylinders collide as capsules of their radius and half height.
  static bool CollideCylinders(const VekMatrix& m1, float r1, float halfHeight1,
                               const VekMatrix& m2, float r2, float halfHeight2,
                               VekVector3& normal, float& depth);
  // Oriented boxes by separating axes; half extents X, Y, Z. The normal is the face axis
  // of least overlap, the first box's axes winning ties. The motions are not used.
  static bool CollideBoxes(const VekVector3& motion1, const VekMatrix& m1, float a0, float a1,
                           float a2, const VekVector3& motion2, const VekMatrix& m2, float b0,
                           float b1, float b2, VekVector3& normal, float& depth);
  // A cylinder meets a box as a box of half extents (radius, half height, radius).
  static bool CollideBoxCylinder(const VekVector3& boxMotion, const VekMatrix& boxMatrix,
                                 float halfX, float halfZ, float halfY,
                                 const VekVector3& cylMotion, const VekMatrix& cylMatrix,
                                 float radius, float halfHeight, VekVector3& normal,
                                 float& depth);
  static bool CollideCylinderBox(const VekVector3& cylMotion, const VekMatrix& cylMatrix,
                                 float radius, float halfHeight, const VekVector3& boxMotion,
                                 const VekMatrix& boxMatrix, float halfX, float halfZ,
                                 float halfY, VekVector3& normal, float& depth);

  // --- Debug drawing (CollisionUtilRender.cpp) -------------------------------------------
  // Wireframes queued as magenta lines on the renderer's per-frame debug line queue.

  // Nine circles of twelve segments: per coordinate plane through the centre (XY, YZ, XZ)
  // the great circle and the two circles at plus and minus 45 degrees of latitude.
  static void RenderSphere(const VekVector3& centre, float radius);
  // The twelve edges; half extents in the order X, Y, Z (unlike the box tests).
  static void RenderBox(const VekMatrix& m, float halfX, float halfY, float halfZ);
  // Eight side lines and two rings of eight; full height along the matrix's Y row.
  static void RenderCylinder(const VekMatrix& m, float radius, float height);
  // An upright cylinder at the centre.
  static void RenderAACylinder(const VekVector3& centre, float radius, float height);
};
