/*
 * Gives the collision shapes their dimensions and answers ray and shape-against-shape queries by
 * choosing, from the kinds involved, the matching routine in CollisionUtil. A setter must run
 * first, since its kind steers every later switch and its height means different things for
 * different kinds. Pair tests branch on this shape's kind and then on the other's, except that an
 * upright cylinder hands the question to the other shape. The file also holds the static scratch
 * state of the mesh tests and swaps it between the host and client worlds.
 */
#include "collision/CollisionPrimitive.h"

#include <cmath>

#include "collision/CollisionUtil.h"
#include "collision/detail/LocalFrame.h"

using collision::detail::UprightMatrix;

// The host world is current at start; all matrices are zero, not identity.
// Constant-initialised, so other files' static initialisers may already use them.
constinit CollisionPrimitive::WorldScratch CollisionPrimitive::sHostWorld;
constinit CollisionPrimitive::WorldScratch CollisionPrimitive::sClientWorld;
// The two list pointers start on the host's lists, matching the state that LeaveClient restores.
// Code that goes through them follows a world switch without knowing which world is current.
constinit CollisionPrimitive::TriList* CollisionPrimitive::sTriList =
    &CollisionPrimitive::sHostWorld.triList;
constinit CollisionPrimitive::TriList* CollisionPrimitive::sCollTriList =
    &CollisionPrimitive::sHostWorld.collTriList;
constinit VekMatrix CollisionPrimitive::sWorld2Collision;
constinit VekVector3 CollisionPrimitive::sLocalPos{0.0f, 0.0f, 0.0f};
constinit float CollisionPrimitive::sRadius = 0.0f;
constinit VekMatrix CollisionPrimitive::sPrimitiveInCollision;

// The height is the full diameter, so halving it gives the radius again, as halving a cylinder's
// height gives its half height.
void CollisionPrimitive::SetSphere(float radius) {
  mKind = kSphere;
  mRadius = radius;
  mHeight = 2.0f * radius;
  mBound = radius;
}

void CollisionPrimitive::SetBubble(float x, float y, float z) {
  mKind = kBubble;
  mExtentX = x;
  mHeight = y;
  mExtentZ = z;
  // The largest of the three radii gives a sphere that encloses the ellipsoid in any rotation:
  // radii 1, 3 and 2 give 3.
  float largest = x;
  if (largest < y) largest = y;
  if (largest < z) largest = z;
  mRadius = largest;
  mBound = largest;
}

void CollisionPrimitive::SetBox(float x, float y, float z, float radius) {
  mKind = kBox;
  mExtentX = x;
  mHeight = y;
  mExtentZ = z;
  // Distance from the centre to a corner, so the bound encloses the box however it is turned: half
  // extents 3, 4 and 12 give 13. The bound takes this value even when the caller supplies a
  // radius. A radius of 0 counts as supplied and is kept; only a negative one is replaced by the
  // diagonal.
  const float diagonal = std::sqrt(x * x + y * y + z * z);
  mRadius = radius >= 0.0f ? radius : diagonal;
  mBound = diagonal;
}

void CollisionPrimitive::SetAACylinder(float radius, float height) {
  mKind = kAACylinder;
  mRadius = radius;
  mHeight = height;
  // The bound leaves the radius out because the mesh tests treat an upright cylinder as a sphere
  // of half its height. With radius 2 and height 6 the bound is 3, although the rim lies about 3.6
  // from the centre.
  mBound = height / 2.0f;
}

void CollisionPrimitive::SetCylinder(float radius, float height) {
  mKind = kCylinder;
  mRadius = radius;
  mHeight = height;
  const float half = height / 2.0f;
  // Half the diagonal of the box around the cylinder, hence the radius squared counted twice, once
  // for each cross axis. This is more than the distance to the rim: radius 2 and height 2 give 3,
  // while the rim is about 2.24 away.
  mBound = std::sqrt(radius * radius + half * half + radius * radius);
}

float CollisionPrimitive::RayHit(const VekMatrix& m, const VekVector3& origin,
                                 const VekVector3& dir, float length, VekVector3* normal) const {
  // Cylinder heights are halved here because their routines take half heights, whereas a box's or
  // bubble's stored height is already measured from the centre and goes in unchanged. A primitive
  // without a shape returns 1.0 and leaves the normal unwritten.
  switch (mKind) {
    case kSphere:
      return CollisionUtil::RayHitSphere(origin, dir, length, m.GetTranslation(), mRadius, normal);
    case kBubble:
      return CollisionUtil::RayHitBubble(origin, dir, length, m,
                                         VekVector3(mExtentX, mHeight, mExtentZ), normal);
    case kBox:  // the box routines take X, Z, Y
      return CollisionUtil::RayHitBox(origin, dir, length, m, mExtentX, mExtentZ, mHeight, normal);
    case kAACylinder:
      return CollisionUtil::RayHitAxisAlignedCylinder(origin, dir, length, m.GetTranslation(),
                                                      mRadius, mHeight * 0.5f, normal);
    case kCylinder:
      return CollisionUtil::RayHitCylinder(origin, dir, length, m, mRadius, mHeight * 0.5f,
                                           normal);
    default:
      return 1.0f;
  }
}

bool CollisionPrimitive::RayTest(const VekMatrix& m, const VekVector3& origin,
                                 const VekVector3& dir, float length) const {
  // The comparison is strict because 1.0 is also the value for no hit, so a hit exactly at the
  // ray's end counts as a miss.
  return RayHit(m, origin, dir, length, nullptr) < 1.0f;
}

// Every contact routine reports the normal from its first shape towards its second; the
// other primitive always goes first, so the normal moves this primitive out of it.
bool CollisionPrimitive::CheckForCollision(const VekMatrix& myMatrix, const VekVector3& myMotion,
                                           const CollisionPrimitive& other,
                                           const VekMatrix& otherMatrix,
                                           const VekVector3& otherMotion, VekVector3& normal,
                                           float& depth) const {
  const VekVector3& myCentre = myMatrix.GetTranslation();
  const VekVector3& otherCentre = otherMatrix.GetTranslation();
  // Only the cylinder cases read these halves. A box already stores its half extent along Y, so
  // box calls must pass mHeight itself; using the half here would shrink the box to half its size
  // along Y.
  const float myHalf = mHeight * 0.5f;
  const float otherHalf = other.mHeight * 0.5f;

  switch (mKind) {
    case kSphere:
      switch (other.mKind) {
        case kSphere:
          return CollisionUtil::CollideSpheres(otherCentre, other.mRadius, myCentre, mRadius, normal,
                                               depth);
        case kBox:
          return CollisionUtil::CollideBoxSphere(otherMatrix, other.mExtentX, other.mExtentZ,
                                                 other.mHeight, myCentre, mRadius, normal, depth);
        case kAACylinder:
          // The upright matrix is built from the centre alone, which keeps any rotation in
          // otherMatrix out of the test.
          return CollisionUtil::CollideCylinderSphere(UprightMatrix(otherCentre), other.mRadius,
                                                      otherHalf, myCentre, mRadius, normal, depth);
        case kCylinder:
          return CollisionUtil::CollideCylinderSphere(otherMatrix, other.mRadius, otherHalf,
                                                      myCentre, mRadius, normal, depth);
        default:
          return false;
      }
    case kBox:
      switch (other.mKind) {
        case kSphere:
          return CollisionUtil::CollideSphereBox(otherCentre, other.mRadius, myMatrix, mExtentX,
                                                 mExtentZ, mHeight, normal, depth);
        case kBox:  // CollideBoxes alone takes X, Y, Z
          return CollisionUtil::CollideBoxes(otherMotion, otherMatrix, other.mExtentX, other.mHeight,
                                             other.mExtentZ, myMotion, myMatrix, mExtentX, mHeight,
                                             mExtentZ, normal, depth);
        case kAACylinder:
          return CollisionUtil::CollideCylinderBox(otherMotion, UprightMatrix(otherCentre),
                                                   other.mRadius, otherHalf, myMotion, myMatrix,
                                                   mExtentX, mExtentZ, mHeight, normal, depth);
        case kCylinder:
          return CollisionUtil::CollideCylinderBox(otherMotion, otherMatrix, other.mRadius, otherHalf,
                                                   myMotion, myMatrix, mExtentX, mExtentZ, mHeight,
                                                   normal, depth);
        default:
          return false;
      }
    // Motions, matrix and centre swap roles in this call, yet the normal needs no flip: the callee
    // puts itself first, so its normal already points towards this cylinder. The full height is
    // passed because the callee does the halving.
    case kAACylinder:
      // The other primitive answers, seeing this upright cylinder as the second shape.
      return other.CollideAACylinder(otherMotion, myMotion, otherMatrix, myCentre, mRadius, mHeight,
                                     normal, depth);
    case kCylinder:
      switch (other.mKind) {
        case kSphere:
          return CollisionUtil::CollideSphereCylinder(otherCentre, other.mRadius, myMatrix, mRadius,
                                                      myHalf, normal, depth);
        case kBox:
          return CollisionUtil::CollideBoxCylinder(otherMotion, otherMatrix, other.mExtentX,
                                                   other.mExtentZ, other.mHeight, myMotion,
                                                   myMatrix, mRadius, myHalf, normal, depth);
        case kAACylinder:
          return CollisionUtil::CollideCylinders(UprightMatrix(otherCentre), other.mRadius,
                                                 otherHalf, myMatrix, mRadius, myHalf, normal,
                                                 depth);
        case kCylinder:
          return CollisionUtil::CollideCylinders(otherMatrix, other.mRadius, otherHalf, myMatrix,
                                                 mRadius, myHalf, normal, depth);
        default:
          return false;
      }
    default:  // bubbles and primitives without a shape
      return false;
  }
}

bool CollisionPrimitive::CollideAACylinder(const VekVector3& myMotion, const VekVector3& cylMotion,
                                           const VekMatrix& myMatrix, const VekVector3& cylCentre,
                                           float cylRadius, float cylHeight, VekVector3& normal,
                                           float& depth) const {
  const float cylHalf = cylHeight * 0.5f;
  switch (mKind) {
    case kSphere:
      return CollisionUtil::CollideSphereCylinder(myMatrix.GetTranslation(), mRadius,
                                                  UprightMatrix(cylCentre), cylRadius, cylHalf,
                                                  normal, depth);
    case kBox:
      return CollisionUtil::CollideBoxCylinder(myMotion, myMatrix, mExtentX, mExtentZ, mHeight,
                                               cylMotion, UprightMatrix(cylCentre), cylRadius,
                                               cylHalf, normal, depth);
    case kAACylinder:  // the only test that takes full heights
      // The offset between the centres goes into the test through normal, pointing from this
      // primitive to the cylinder. The caller's normal is therefore overwritten even when the test
      // finds no contact.
      normal = cylCentre - myMatrix.GetTranslation();
      return CollisionUtil::CollideAxisAlignedCylinders(normal, mRadius, cylRadius, mHeight,
                                                        cylHeight, depth);
    case kCylinder:
      return CollisionUtil::CollideCylinders(myMatrix, mRadius, mHeight * 0.5f,
                                             UprightMatrix(cylCentre), cylRadius, cylHalf, normal,
                                             depth);
    default:
      return false;
  }
}

// The host's values must be saved before the client's are loaded, since both pass through the same
// statics. Calls must alternate with LeaveClient: a second EnterClient in a row would store the
// client's values as the host's. sPrimitiveInCollision is not swapped, so its content does not
// belong to either world after a switch.
void CollisionPrimitive::EnterClient() {
  sHostWorld.world2Collision = sWorld2Collision;
  sHostWorld.localPos = sLocalPos;
  sHostWorld.radius = sRadius;
  sTriList = &sClientWorld.triList;
  sCollTriList = &sClientWorld.collTriList;
  sWorld2Collision = sClientWorld.world2Collision;
  sLocalPos = sClientWorld.localPos;
  sRadius = sClientWorld.radius;
}

// Saving comes first here too, so that the client's values are there for the next EnterClient.
// Called while the host is current, it would overwrite the client's saved values with the host's
// and then load the host's older saved ones.
void CollisionPrimitive::LeaveClient() {
  sClientWorld.world2Collision = sWorld2Collision;
  sClientWorld.localPos = sLocalPos;
  sClientWorld.radius = sRadius;
  sTriList = &sHostWorld.triList;
  sCollTriList = &sHostWorld.collTriList;
  sWorld2Collision = sHostWorld.world2Collision;
  sLocalPos = sHostWorld.localPos;
  sRadius = sHostWorld.radius;
}
