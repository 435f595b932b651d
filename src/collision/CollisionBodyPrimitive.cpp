/*
 * Carries one primitive shape through contact, ray and terrain tests, and builds such bodies from
 * chunks into a shared registry. The body that starts a contact test hands its primitive to the
 * other body's ReceiveCollision, so the other body's type decides between a primitive and a mesh
 * test. Read walks a chunk's children in file order, keeping the latest name, parent joint and
 * matrix, and a DATA child turns them into a body keyed by model name and index. The registry owns
 * these bodies until ClearAll deletes them.
 */
#include "collision/CollisionBodyPrimitive.h"

#include <cmath>
#include <cstdio>

#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "collision/LevelGeometry.h"
#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"

// The keys are hashes of the model name followed by the body's index, not the hash of the body's
// own name that GetNameHash gives.
constinit VekHashTable<CollisionBodyPrimitive::kRegistrySlots> CollisionBodyPrimitive::_HashTable;

CollisionBodyPrimitive::CollisionBodyPrimitive() : CollisionBody(gMatrixIdentity, 0, 0) {}

CollisionBodyPrimitive::CollisionBodyPrimitive(const CollisionPrimitive& primitive,
                                               const char* name, const VekMatrix& matrix,
                                               uint32_t parentKey)
    : CollisionBody(matrix, VekHash(name), parentKey), mPrimitive(primitive) {}

// Replaces everything the longer constructor sets, so a default-built body can be filled
// afterwards. It does not enter the body in the registry.
void CollisionBodyPrimitive::Init(const CollisionPrimitive& primitive, const char* name,
                                  const VekMatrix& matrix, uint32_t parentKey) {
  mPrimitive = primitive;
  mNameHash = VekHash(name);
  mMatrix = matrix;
  mParentKey = parentKey;
}

bool CollisionBodyPrimitive::CheckForCollision(CollisionObject* self, CollisionObject* other,
                                               CollisionBody* otherBody, Restrictor* restrictor) {
  // Each body is placed with the matrix and pose of its own object, since its parent key is looked
  // up in that object's pose.
  const VekMatrix ownWorld = GetWorldMatrix(self->GetMatrix(), self->GetPose());
  const VekMatrix otherWorld = otherBody->GetWorldMatrix(other->GetMatrix(), other->GetPose());
  return otherBody->ReceiveCollision(ownWorld, mPrimitive, self, otherWorld, other, restrictor);
}

bool CollisionBodyPrimitive::CheckForCollisionAt(CollisionObject* self, const VekMatrix& ownWorld,
                                                 CollisionObject* other, CollisionBody* otherBody,
                                                 const VekMatrix& otherWorld,
                                                 Restrictor* restrictor) {
  // The given matrices are used as they are, so the caller must rebuild them once an object or its
  // pose has moved.
  return otherBody->ReceiveCollision(ownWorld, mPrimitive, self, otherWorld, other, restrictor);
}

bool CollisionBodyPrimitive::ReceiveCollision(const VekMatrix& testerWorld,
                                              const CollisionPrimitive& tester,
                                              CollisionObject* testerObject,
                                              const VekMatrix& ownWorld,
                                              CollisionObject* ownObject, Restrictor* restrictor) {
  (void)restrictor;
  // A mesh body's test may have left this set, so it is cleared before a test between two
  // primitives.
  CollisionObject::sCollidingWithMesh = false;
  // Motion is the travel since the step position: an object now at x 12 whose step position is x
  // 10 has a motion of 2 along x.
  const VekVector3 testerMotion = testerObject->GetPosition() - testerObject->GetStepPosition();
  const VekVector3 ownMotion = ownObject->GetPosition() - ownObject->GetStepPosition();
  CollisionResult& result = CollisionModel::sCollisionResult;
  // Unlike the mesh body, this one calls no CollisionCallback: the contact is left in the shared
  // result, and answering it is up to the caller. That is also why the restrictor goes unused.
  return tester.CheckForCollision(testerWorld, testerMotion, mPrimitive, ownWorld, ownMotion,
                                  result.normal, result.depth);
}

bool CollisionBodyPrimitive::RayTest(const VuvPose* pose, const VekVector3& origin,
                                     const VekVector3& direction, float length) const {
  // A body fixed to its owner is tested in place, no copy of its matrix made.
  if (const VekMatrix* joint = ParentJoint(pose)) {
    // The body's matrix stands first in the product, which makes its placement relative to the
    // joint. The owner's world matrix is left out because the ray is already in the owner's frame.
    return mPrimitive.RayTest(mMatrix * *joint, origin, direction, length);
  }
  return mPrimitive.RayTest(mMatrix, origin, direction, length);
}

float CollisionBodyPrimitive::RayHit(const VuvPose* pose, const VekVector3& origin,
                                     const VekVector3& direction, float length,
                                     VekVector3* normal) const {
  if (const VekMatrix* joint = ParentJoint(pose)) {
    return mPrimitive.RayHit(mMatrix * *joint, origin, direction, length, normal);
  }
  return mPrimitive.RayHit(mMatrix, origin, direction, length, normal);
}

bool CollisionBodyPrimitive::CollideTerrain(const VekMatrix& world, VekVector3& normal,
                                            float& depth, VekVector3& point) const {
  return mPrimitive.CollideTerrain(world, normal, depth, point);
}

void CollisionBodyPrimitive::Render(const VekMatrix& world) const { mPrimitive.Render(world); }

// For a cylinder this is the distance from its centre to its rim, so a sphere of this radius
// encloses it. The height is the full one, hence the division by 4: radius 3 and height 8 give the
// root of 9 + 16, which is 5.
float CollisionBodyPrimitive::GetRadius() const {
  const float r = mPrimitive.GetRadius();
  switch (mPrimitive.GetKind()) {
    case CollisionPrimitive::kAACylinder:
    case CollisionPrimitive::kCylinder: {
      const float h = mPrimitive.GetHeight();
      return std::sqrt(r * r + h * h / 4.0f);
    }
    default:
      return r;
  }
}

// No mass enters, so the figures are per unit of mass, about the axes through the shape's centre.
VekMatrix CollisionBodyPrimitive::GetMomentOfInertia() const {
  // The factors are the rounded constants the physics has always used, not 1/3 and 1/12.
  const float r = mPrimitive.GetRadius();
  const float h = mPrimitive.GetHeight();
  const float x = mPrimitive.GetExtentX();
  const float z = mPrimitive.GetExtentZ();
  float ix;
  float iy;
  float iz;
  switch (mPrimitive.GetKind()) {
    case CollisionPrimitive::kBox:
      // One third belongs to half extents; full edge lengths would need one twelfth. Half extents
      // of 1, 2 and 3 in x, y and z give about 4.33, 3.33 and 1.67.
      ix = (h * h + z * z) * 0.33333f;
      iy = (x * x + z * z) * 0.33333f;
      iz = (h * h + x * x) * 0.33333f;
      break;
    case CollisionPrimitive::kAACylinder:
    case CollisionPrimitive::kCylinder:
      // Here the height is the full one, hence the twelfth. Radius 2 and height 6 give about 1 + 3
      // = 4 across the axis and 2 around it; x and z are equal because the shape is round about Y.
      ix = r * r * 0.25f + h * h * 0.08333f;
      iy = r * r * 0.5f;
      iz = ix;
      break;
    default:
      // Every other kind is treated as a solid sphere.
      ix = iy = iz = r * r * 0.4f;
      break;
  }
  // The last 1 fills out the 4x4 matrix; with a 0 there it could have no inverse.
  return VekMatrix(ix, 0.0f, 0.0f, 0.0f,  //
                   0.0f, iy, 0.0f, 0.0f,  //
                   0.0f, 0.0f, iz, 0.0f,  //
                   0.0f, 0.0f, 0.0f, 1.0f);
}

// Deletes the bodies before the table forgets them, as the table holds bare pointers. A pointer
// obtained from Find is dead after this, so models must let go of theirs first.
void CollisionBodyPrimitive::ClearAll() {
  for (int slot = 0; slot < kRegistrySlots; ++slot) {
    if (_HashTable.KeyAt(slot) != 0) {
      delete static_cast<CollisionBodyPrimitive*>(_HashTable.ValueAt(slot));
    }
  }
  _HashTable.Clear();
}

namespace {

constexpr uint32_t kTagInfo = vek::chunk::MakeTag("INFO");
constexpr uint32_t kTagName = vek::chunk::MakeTag("NAME");
constexpr uint32_t kTagParent = vek::chunk::MakeTag("PRNT");
constexpr uint32_t kTagTransform = vek::chunk::MakeTag("XFRM");
constexpr uint32_t kTagData = vek::chunk::MakeTag("DATA");

// Shape kinds of the file, which differ from the primitive's own.
enum FileKind : uint32_t {
  // These numbers are compared with what DATA holds, so they must not be renumbered. The choice of
  // size count below also relies on the box being the highest known kind.
  kFileSphere = 0,
  kFileBubble = 1,      // read as a sphere
  kFileUpright = 2,     // a cylinder along its matrix's Y axis
  kFileAACylinder = 3,  // read as a sphere
  kFileBox = 4,
};

// A registry holds one entry fewer than its slots, so no file can ask for more primitives.
constexpr uint32_t kMaxPrimitives = CollisionBodyPrimitive::kRegistrySlots - 1;

// The buffer's size includes the terminator, so the longest text is one character shorter. A
// failed read leaves an empty string, not a partial one.
template <class Chunk>
bool ReadString(Chunk& child, char (&buffer)[CollisionBodyPrimitive::kMaxStringBytes],
                const char* what) {
  if (child.ReadString(buffer, sizeof buffer)) return true;
  VEK_WARN("prim chunk: %s is unterminated or longer than %u characters; chunk refused", what,
           CollisionBodyPrimitive::kMaxStringBytes - 1);
  buffer[0] = '\0';
  return false;
}

// NAME, PRNT and XFRM only set what the following bodies use; DATA makes a body from it. The order
// NAME A, DATA, DATA, NAME B, DATA thus gives two bodies named A and one named B.
template <class Chunk>
bool ReadPrimChunk(Chunk& chunk) {
  VEK_FAIL_COND_V(!chunk.IsValid(), false, "prim chunk is invalid; skipped");
  char modelName[CollisionBodyPrimitive::kMaxStringBytes] = "";
  char bodyName[CollisionBodyPrimitive::kMaxStringBytes] = "";
  char parentName[CollisionBodyPrimitive::kMaxStringBytes] = "";
  uint32_t count = 0;    // primitives the INFO child announced
  uint32_t dataIndex = 0;  // DATA children met so far, created or not
  VekMatrix matrix = gMatrixIdentity;
  // Names and placements carry over from body to body, so only the first body can lack its
  // own; it then stays nameless at the model's origin, which a chunk that names or places a
  // later body never means.
  bool firstNamed = false, firstPlaced = false, laterNamed = false, laterPlaced = false;

  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (!child.IsValid()) {
      VEK_WARN("prim chunk \"%s\": a child runs past the chunk; chunk refused", modelName);
      return false;
    }
    switch (child.GetId()) {
      case kTagInfo: {
        if (!ReadString(child, modelName, "the model name")) return false;
        const uint32_t n = child.Read32();
        VEK_FAIL_COND_V(child.Failed(), false, "prim chunk \"%s\": INFO is short; chunk refused",
                        modelName);
        VEK_FAIL_COND_V(n > kMaxPrimitives, false,
                        "prim chunk \"%s\": %u primitives, the registry holds %u; chunk refused",
                        modelName, n, kMaxPrimitives);
        // INFO has to stand before the DATA children: until it is read the count is 0, and a body
        // met then is counted but not made.
        count = n;
        break;
      }
      case kTagName:
        if (!ReadString(child, bodyName, "a body name")) return false;
        (dataIndex == 0 ? firstNamed : laterNamed) = true;
        break;
      case kTagParent:
        // No first or later flag is set here, so the check at the end says nothing about parent
        // joints.
        if (!ReadString(child, parentName, "a parent joint name")) return false;
        break;
      case kTagTransform: {
        // Twelve floats, four rows of three. The matrix in use changes only after all of them have
        // passed the checks below.
        VekVector3 rows[4];
        for (VekVector3& row : rows) {
          row.x = child.ReadFloat();
          row.y = child.ReadFloat();
          row.z = child.ReadFloat();
        }
        VEK_FAIL_COND_V(child.Failed(), false,
                        "prim chunk \"%s\": XFRM is short; chunk refused", modelName);
        // A body placed at no number would fling whatever touches it out of the world.
        for (const VekVector3& row : rows) {
          VEK_FAIL_COND_V(!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z), false,
                          "prim chunk \"%s\": XFRM holds a value that is not a finite number; chunk "
                          "refused",
                          modelName);
        }
        // A second pass, after all values are known to be finite, so the message can print a whole
        // row as plain numbers.
        for (const VekVector3& row : rows) {
          VEK_FAIL_COND_V(!collision::LevelCoordinateOk(row.x) ||
                              !collision::LevelCoordinateOk(row.y) ||
                              !collision::LevelCoordinateOk(row.z),
                          false,
                          "prim chunk \"%s\": XFRM holds (%g, %g, %g), beyond %g units; chunk "
                          "refused",
                          modelName, double(row.x), double(row.y), double(row.z),
                          double(collision::kMaxLevelGeometry));
        }
        matrix = VekMatrix(rows[0], rows[1], rows[2], rows[3]);
        (dataIndex == 0 ? firstPlaced : laterPlaced) = true;
        break;
      }
      case kTagData: {
        const uint32_t kind = child.Read32();
        const float a = child.ReadFloat();
        const float b = child.ReadFloat();
        const float c = child.ReadFloat();
        VEK_FAIL_COND_V(child.Failed(), false, "prim chunk \"%s\": DATA is short; chunk refused",
                        modelName);
        // The index advances for every complete DATA child, even one that makes no body, so a key
        // depends only on the child's place in the chunk. The third DATA of a model named crate
        // gets k = 2 and the key text crate2.
        const uint32_t k = dataIndex++;
        if (k >= count) break;  // beyond the announced count: counted, nothing made
        // The 16 spare bytes have room for the ten digits a 32-bit index can need, so the longest
        // model name is never cut.
        char key[CollisionBodyPrimitive::kMaxStringBytes + 16];
        std::snprintf(key, sizeof key, "%s%u", modelName, k);
        const uint32_t keyHash = VekHash(key);
        // Reading the same model again therefore makes nothing new, and pointers to its bodies
        // stay good.
        if (CollisionBodyPrimitive::Find(keyHash)) break;  // the first body read stays
        // The sizes the kind uses: a radius, a radius and a height, or three half extents.
        const int sizes = kind == kFileBox ? 3 : kind == kFileUpright ? 2 : kind <= kFileBox ? 1 : 0;
        const float values[3] = {a, b, c};
        // Only the sizes the kind uses are checked. An upright cylinder has a and b tested while c
        // may hold anything, and an unknown kind has none tested.
        for (int i = 0; i < sizes; ++i) {
          VEK_FAIL_COND_V(!collision::LevelSizeOk(values[i]), false,
                          "prim chunk \"%s\": body %u has the size %g, not 0 to %g; chunk "
                          "refused",
                          modelName, k, double(values[i]),
                          double(collision::kMaxLevelGeometry));
        }
        CollisionPrimitive primitive;
        switch (kind) {
          case kFileSphere:
          case kFileBubble:
          case kFileAACylinder:
            primitive.SetSphere(a);
            break;
          case kFileUpright:
            primitive.SetCylinder(a, b);
            break;
          case kFileBox:
            primitive.SetBox(a, b, c, -1.0f);
            break;
          default:
            // The body is still made and registered under its key, with the primitive as its
            // default constructor left it.
            VEK_WARN("prim chunk \"%s\": body %u has the unknown kind %u; it has no shape",
                     modelName, k, kind);
            break;
        }
        // The name and the parent joint go in as hashes and the matrix as a copy, so the body does
        // not depend on the buffers that the next children overwrite.
        auto* body = new CollisionBodyPrimitive(primitive, bodyName, matrix,
                                                VekTEMPHash(parentName));
        // Ownership passes to the table only when Add succeeds; otherwise the body has to be
        // deleted here or it would leak.
        if (!CollisionBodyPrimitive::_HashTable.Add(keyHash, body)) {
          delete body;  // the table warned; the body is not kept
        }
        break;
      }
      default:
        break;  // other tags are skipped
    }
  }
  // Bodies past the count of "INFO" (all of them when it is missing) are not made.
  if (dataIndex > count) {
    // With 3 announced and five DATA children, indices 3 and 4 were passed over, and this reports
    // 2 beyond the 3.
    VEK_WARN("prim chunk \"%s\": %u bodies beyond the %u of INFO are not made", modelName,
             dataIndex - count, count);
  } else if (dataIndex < count) {
    // Kept, as it always was, with fewer bodies than the model was given.
    VEK_WARN("prim chunk \"%s\": %u of the %u bodies of INFO have no \"DATA\" and are not made",
             modelName, count - dataIndex, count);
  } else if ((laterNamed && !firstNamed) || (laterPlaced && !firstPlaced)) {
    // Reached only when the counts agree, so a chunk gets at most one of these three warnings. If
    // body 0 lacks both a name and a placement, only the name is mentioned.
    VEK_WARN("prim chunk \"%s\": body 0 has no \"%s\" of its own while later bodies have "
             "theirs; it is kept %s",
             modelName, laterNamed && !firstNamed ? "NAME" : "XFRM",
             laterNamed && !firstNamed ? "without a name" : "at the model's origin");
  }
  // A wrong count or a missing name or placement only warns; the chunk still counts as read.
  return true;
}

}  // namespace

// Both overloads run the same template, so a chunk in memory and one in a file follow the same
// rules.
bool CollisionBodyPrimitive::Read(VekMemChunk& chunk) { return ReadPrimChunk(chunk); }

bool CollisionBodyPrimitive::Read(VekFileChunk& chunk) { return ReadPrimChunk(chunk); }
