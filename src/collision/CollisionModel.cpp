/*
 * Holds a set of bodies and tests them against another model, the terrain or a ray. In a contact
 * test PrepareCollision turns two body masks into the static pair table, CheckForCollision stops
 * at the first touching pair, and the caller clears that pair with RegisterCollision before asking
 * again. CollideTerrain reads the same table, but only to see which bodies take part. The ray
 * tests and target choice leave the static state alone and work from the owner matrix and pose
 * they are given. A body's index is also its bit in every mask, so bodies and masks must change
 * together.
 */
#include "collision/CollisionModel.h"

#include "collision/CollisionBody.h"
#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionObject.h"
#include "collision/TerrainRest.h"

#include <initializer_list>

// The host world is current at start. Constant-initialised, so other files' static
// initialisers may already use them.
constinit CollisionModel::WorldScratch CollisionModel::sHostWorld;
constinit CollisionModel::WorldScratch CollisionModel::sClientWorld;
// Points at the host's table from the start, so a test works before any EnterClient call.
constinit CollisionMask* CollisionModel::sCollisionMask = CollisionModel::sHostWorld.pairs;
constinit CollisionResult CollisionModel::sCollisionResult;

namespace {

// A ray in the frame of an orthonormal owner matrix: the point and the direction that
// matrix.GetInverseFast() would map them to, without building the inverse. The products and
// sums are those of the inverse's rows (column r of the matrix) taken in the same order, so the
// bits are the same.
void RayToLocal(const VekMatrix& m, const VekVector3& origin, const VekVector3& direction,
                VekVector3& localOrigin, VekVector3& localDirection) {
  const VekVector3& t = m.GetTranslation();
  const VekVector4& a = m[0];
  const VekVector4& b = m[1];
  const VekVector4& c = m[2];
  // The inverse's translation row, negated.
  const float mx = t.x * a.x + t.y * a.y + t.z * a.z;
  const float my = t.x * b.x + t.y * b.y + t.z * b.z;
  const float mz = t.x * c.x + t.y * c.y + t.z * c.z;
  // The dot products with the rows undo the rotation only while the rows are perpendicular and of
  // unit length. With no rotation and a translation of (10, 0, 0), a world origin of (12, 0, 0)
  // becomes (2, 0, 0).
  localOrigin = VekVector3(origin.x * a.x + origin.y * a.y + origin.z * a.z + -mx,
                           origin.x * b.x + origin.y * b.y + origin.z * b.z + -my,
                           origin.x * c.x + origin.y * c.y + origin.z * c.z + -mz);
  // A direction has no position, so the translation is left out. Its length is kept, which lets
  // callers use the world ray length unchanged in the local frame.
  localDirection = VekVector3(direction.x * a.x + direction.y * a.y + direction.z * a.z,
                              direction.x * b.x + direction.y * b.y + direction.z * b.z,
                              direction.x * c.x + direction.y * c.y + direction.z * c.z);
}

}  // namespace

// The masks are zeroed explicitly because a default-built CollisionMask has all bits set. AddBody
// does not touch the tow cable and targetable masks, so with that default each added body would
// take part in both.
CollisionModel::CollisionModel()
    : mDefaultMask(0),
      mRigidMask(0),
      mStaticMask(0),
      mTerrainMask(0),
      mOrdnanceMask(0),
      mTowCableMask(0),
      mTargetableMask(0) {}

CollisionModel::~CollisionModel() {
  for (int i = mNumBodies - 1; i >= 0; --i) delete mBodies[i];
}

bool CollisionModel::AddBody(CollisionBody* body) {
  if (!body || mNumBodies >= kMaxBodies) return false;
  const int i = mNumBodies;
  mBodies[i] = body;
  // These bits are added to whatever the masks already hold. A mask that is meant to leave this
  // body out must therefore be set after the body is added.
  mDefaultMask.SetBit(i);
  mRigidMask.SetBit(i);
  mStaticMask.SetBit(i);
  mTerrainMask.SetBit(i);
  mOrdnanceMask.SetBit(i);
  ++mNumBodies;
  return true;
}

CollisionBody* CollisionModel::GetBody(int i) const {
  if (i < 0 || i >= mNumBodies) return nullptr;
  return mBodies[i];
}

void CollisionModel::ClearAll(bool deleteBodies) {
  for (int i = mNumBodies - 1; i >= 0; --i) {
    if (deleteBodies) delete mBodies[i];
    mBodies[i] = nullptr;
  }
  mNumBodies = 0;
  for (CollisionMask* m : {&mDefaultMask, &mRigidMask, &mStaticMask, &mTerrainMask,
                           &mOrdnanceMask, &mTowCableMask, &mTargetableMask}) {
    // A bit left behind would apply to whichever body next gets that index, and AddBody would not
    // correct it, since it only sets bits.
    m->Set(0);
  }
}

void CollisionModel::CopyFrom(const CollisionModel& other) {
  // Without this check ClearAll would delete the very bodies that are about to be copied.
  if (&other == this) return;
  ClearAll(true);
  for (int i = 0; i < other.mNumBodies; ++i) {
    const CollisionBody* body = other.mBodies[i];
    CollisionBody* copy = nullptr;
    if (const auto* primitive = dynamic_cast<const CollisionBodyPrimitive*>(body)) {
      copy = new CollisionBodyPrimitive(*primitive);
    } else if (const auto* mesh = dynamic_cast<const CollisionBodyMesh*>(body)) {
      copy = new CollisionBodyMesh(*mesh);
    }
    // Primitive and mesh are the only kinds of body.
    if (!copy) continue;
    // Stored directly instead of through AddBody, since the masks it would set are replaced below.
    // Copies are appended in the order of the source, so the copied mask bits refer to the same
    // bodies.
    mBodies[mNumBodies++] = copy;
  }
  mDefaultMask = other.mDefaultMask;
  mRigidMask = other.mRigidMask;
  mStaticMask = other.mStaticMask;
  mTerrainMask = other.mTerrainMask;
  mOrdnanceMask = other.mOrdnanceMask;
  mTowCableMask = other.mTowCableMask;
  mTargetableMask = other.mTargetableMask;
  mOwnerFlag0 = other.mOwnerFlag0;
  mOwnerFlag1 = other.mOwnerFlag1;
  mCountsAsStatic = other.mCountsAsStatic;
  mSeesStaticAsRigid = other.mSeesStaticAsRigid;
}

void CollisionModel::SetCollisionMask(CollisionObjectType type, CollisionMask mask) {
  switch (type) {
    // Replaces the whole mask. Bits past the last body do no harm in the tests, whose loops stop
    // at the body count, but they take effect once a body is added at that index.
    case kCollisionRigid: mRigidMask = mask; break;
    case kCollisionStatic: mStaticMask = mask; break;
    case kCollisionTerrain: mTerrainMask = mask; break;
    case kCollisionOrdnance: mOrdnanceMask = mask; break;
    case kCollisionTowCable: mTowCableMask = mask; break;
    case kCollisionTargetable: mTargetableMask = mask; break;
    default: mDefaultMask = mask; break;
  }
}

CollisionMask CollisionModel::GetCollisionMask(CollisionObjectType type) const {
  switch (type) {
    case kCollisionRigid: return mRigidMask;
    case kCollisionStatic: return mStaticMask;
    case kCollisionTerrain: return mTerrainMask;
    case kCollisionOrdnance: return mOrdnanceMask;
    case kCollisionTowCable: return mTowCableMask;
    case kCollisionTargetable: return mTargetableMask;
    default: return mDefaultMask;
  }
}

VekMatrix CollisionModel::GetLocalMatrix(int i, const VuvPose* pose) const {
  const CollisionBody* body = GetBody(i);
  return body ? body->GetLocalMatrix(pose) : gMatrixIdentity;
}

VekMatrix CollisionModel::GetWorldMatrix(int i, const VekMatrix& owner,
                                         const VuvPose* pose) const {
  const CollisionBody* body = GetBody(i);
  return body ? body->GetWorldMatrix(owner, pose) : owner;
}

int CollisionModel::GetMaskId(uint32_t nameHash) const {
  for (int i = 0; i < mNumBodies; ++i) {
    // If two bodies share a name key, the one with the lower index is found.
    if (mBodies[i]->GetNameHash() == nameHash) return i;
  }
  return -1;
}

uint32_t CollisionModel::GetParentNameFromMaskId(int i) const {
  const CollisionBody* body = GetBody(i);
  return body ? body->GetParentKey() : 0;
}

float CollisionModel::GetHeightFromMaskID(int i) const {
  const CollisionBody* body = GetBody(i);
  return body ? body->GetHeight() : 0.0f;
}

void CollisionModel::Render(const VekMatrix& owner, const VuvPose* pose,
                            CollisionMask mask) const {
  for (int i = 0; i < mNumBodies; ++i) {
    if (mask.Test(i)) mBodies[i]->Render(mBodies[i]->GetWorldMatrix(owner, pose));
  }
}

bool CollisionModel::PrepareCollision(CollisionObject* self, const CollisionModel* otherModel,
                                      CollisionObject* other, CollisionMask selfMask,
                                      CollisionMask otherMask) {
  (void)self;
  (void)otherModel;
  (void)other;
  for (int i = 0; i < mNumBodies; ++i) {
    // With three bodies, selfMask 101 and otherMask 011 (binary), the entries become 011, 000 and
    // 011, so body 1 is skipped entirely.
    sCollisionMask[i] = selfMask.Test(i) ? otherMask : CollisionMask(0);
  }
  return true;
}

void CollisionModel::RegisterCollision(int i, int j) {
  if (i < 0 || i >= kMaxBodies) return;
  // Only this one pair goes, and body i is still tested against the other model's remaining
  // bodies. If the pair stayed, bodies that still touch would be reported again on the next call.
  sCollisionMask[i].ClearBit(j);
}

// Each call starts again from body 0 and relies on the cleared pairs to get past contacts already
// reported. The matrices are built anew on every call because the caller's callbacks may have
// moved either object in between.
bool CollisionModel::CheckForCollision(CollisionObject* self, CollisionObject* other,
                                       Restrictor* restrictor) {
  const CollisionModel* otherModel = other->GetCollisionModel();
  if (!otherModel) return false;
  // Masks may carry bits past the other model's bodies (a default mask has all 32): only the
  // bodies the other model holds are paired.
  // Nothing moves within one call (the first contact ends it): each body's world matrix is
  // built once, when first needed, and serves all of its pairs.
  const VekMatrix& selfMatrix = self->GetMatrix();
  const VuvPose* const selfPose = self->GetPose();
  const VekMatrix& otherMatrix = other->GetMatrix();
  const VuvPose* const otherPose = other->GetPose();
  // Left unset until built: most partners have a few bodies of the 32.
  union Placed {
    Placed() {}
    VekMatrix matrix;
  };
  Placed otherWorld[kMaxBodies];
  // Bit b is set once otherWorld[b] holds a matrix. An entry must not be read before that, as its
  // storage is uninitialised.
  uint32_t otherBuilt = 0;
  for (int a = 0; a < mNumBodies; ++a) {
    const CollisionMask pairs = sCollisionMask[a];
    if (pairs.IsEmpty()) continue;
    // Both indices are written before the test, so they are in place as soon as it reports a
    // contact. When the function returns false they merely name the last pair tried.
    sCollisionResult.body = static_cast<uint8_t>(a);
    bool ownBuilt = false;
    VekMatrix ownWorld;
    for (int b = 0; b < otherModel->mNumBodies; ++b) {
      if (!pairs.Test(b)) continue;
      sCollisionResult.otherBody = static_cast<uint8_t>(b);
      if (!ownBuilt) {
        ownWorld = mBodies[a]->GetWorldMatrix(selfMatrix, selfPose);
        ownBuilt = true;
      }
      CollisionBody* const otherBody = otherModel->mBodies[b];
      if ((otherBuilt & (1u << b)) == 0) {
        otherWorld[b].matrix = otherBody->GetWorldMatrix(otherMatrix, otherPose);
        otherBuilt |= 1u << b;
      }
      if (mBodies[a]->CheckForCollisionAt(self, ownWorld, other, otherBody, otherWorld[b].matrix,
                                          restrictor)) {
        return true;
      }
    }
  }
  return false;
}

CollisionResult* CollisionModel::CollideTerrain(CollisionObject* object, const VekMatrix& matrix,
                                                const VuvPose* pose) {
  for (int a = 0; a < mNumBodies; ++a) {
    if (sCollisionMask[a].IsEmpty()) continue;
    const VekMatrix world = mBodies[a]->GetWorldMatrix(matrix, pose);
    const bool hit = mBodies[a]->CollideTerrain(world, sCollisionResult.normal,
                                                sCollisionResult.depth, sCollisionResult.point);
    // This runs for a miss as well as a hit, so the depth is used in both cases. A body 0.25 deep
    // in the ground reports a height of -0.25. Bodies after the first hit are not reached and
    // report nothing in this call.
    object->SetTerrainHeight(a, -sCollisionResult.depth);
    if (sTerrainRecord != nullptr) {
      // The height goes into the record before any contact of the same body, so the events keep
      // the order in which they happened.
      TerrainRest::Event height{false, -sCollisionResult.depth, {}};
      height.result.body = static_cast<uint8_t>(a);
      sTerrainRecord->Add(height);
    }
    if (hit) {
      sCollisionResult.body = static_cast<uint8_t>(a);
      if (sTerrainRecord != nullptr) sTerrainRecord->Add({true, 0.0f, sCollisionResult});
      // The pointer leads to the shared static result, so the caller must use or copy it before
      // another test overwrites it.
      return &sCollisionResult;
    }
  }
  return nullptr;
}

bool CollisionModel::RayTest(const VekMatrix& matrix, const VuvPose* pose,
                             const VekVector3& origin, const VekVector3& direction,
                             float length) const {
  VekVector3 localOrigin;
  VekVector3 localDirection;
  // The ray is moved into the owner's frame once for all bodies, each of which then needs only the
  // pose.
  RayToLocal(matrix, origin, direction, localOrigin, localDirection);
  for (int i = 0; i < mNumBodies; ++i) {
    if (mBodies[i]->RayTest(pose, localOrigin, localDirection, length)) return true;
  }
  return false;
}

float CollisionModel::RayHit(const VekMatrix& matrix, const VuvPose* pose,
                             const VekVector3& origin, const VekVector3& direction, float length,
                             VekVector3* normal, int* body, bool ordnanceOnly) const {
  VekVector3 localOrigin;
  VekVector3 localDirection;
  RayToLocal(matrix, origin, direction, localOrigin, localDirection);
  float fraction = 1.0f;
  for (int i = 0; i < mNumBodies; ++i) {
    if (ordnanceOnly && !mOrdnanceMask.Test(i)) continue;
    VekVector3 localNormal(0.0f, 0.0f, 0.0f);
    // Each later body is asked only about the stretch before the nearest hit so far.
    const float h = mBodies[i]->RayHit(pose, localOrigin, localDirection, length, &localNormal);
    if (h < 1.0f) {
      // Each h is a fraction of the shortened length, so the product is the fraction of the
      // original. For a length of 100, a hit at 0.5 leaves 50; a later body hit at 0.4 of that
      // leaves 20, and the fraction is 0.5 * 0.4 = 0.2. A body returning 1.0 changes nothing, so
      // the earlier hit stands.
      length *= h;
      fraction *= h;
      if (body) *body = i;
      if (normal) *normal = localNormal;
    }
  }
  // The normal stays in the owner's frame during the loop and is rotated once at the end. The
  // check on fraction keeps the caller's vector untouched when nothing was hit.
  if (fraction < 1.0f && normal) *normal = matrix.ApplyRotation(*normal);
  return fraction;
}

int CollisionModel::ChooseTarget(const VekVector3& eye, const VekVector3& view,
                                 const VekMatrix& matrix, const VuvPose* pose,
                                 VekVector3* point) const {
  int chosen = -1;
  float best = 0.0f;
  for (int i = 0; i < mNumBodies; ++i) {
    if (!mTargetableMask.Test(i)) continue;
    const VekVector3 p = mBodies[i]->GetWorldMatrix(matrix, pose).GetTranslation();
    // For a view of unit length this is the cosine of the angle off the view line: about 0.98 at
    // 10 degrees and 0.77 at 40, so the larger value wins. Distance plays no part.
    const float s = DotProduct(view, Normalize(p - eye));
    if (s > best) {  // strictly: ties keep the lower index, bodies behind the eye never win
      best = s;
      chosen = i;
      if (point) *point = p;
    }
  }
  return chosen;
}

VekVector3 CollisionModel::GetTargetPoint(const VekVector3& eye, const VekVector3& view,
                                          const VekMatrix& matrix, const VuvPose* pose) const {
  // Set beforehand because ChooseTarget writes the point only when a body wins.
  VekVector3 point = matrix.GetTranslation();
  ChooseTarget(eye, view, matrix, pose, &point);
  return point;
}

int CollisionModel::GetTargetBodyID(const VekVector3& eye, const VekVector3& view,
                                    const VekMatrix& matrix, const VuvPose* pose) const {
  return ChooseTarget(eye, view, matrix, pose, nullptr);
}

// The contact is copied but the pair table is only switched by pointer. Calls must alternate with
// LeaveClient: a second EnterClient in a row would save the client's contact over the host's and
// load an outdated one.
void CollisionModel::EnterClient() {
  sHostWorld.result = sCollisionResult;
  sCollisionResult = sClientWorld.result;
  sCollisionMask = sClientWorld.pairs;
}

void CollisionModel::LeaveClient() {
  sClientWorld.result = sCollisionResult;
  sCollisionResult = sHostWorld.result;
  sCollisionMask = sHostWorld.pairs;
}
