#pragma once
// CollisionModel: the collision shape of an object, up to 32 bodies that it owns, with one body
// mask per kind of partner saying which bodies take part against that kind. Definitions build a
// model once and share it among their instances; collision objects point to it.
//
// The model runs the body-against-body loop of a contact test, the terrain test, the ray tests
// and the choice of the body to aim at. The contact test's scratch state (the pair table and the
// contact being reported) exists once per world: the current world's lives in the statics below,
// the other world's in its WorldScratch, and EnterClient / LeaveClient switch them. It is valid
// only during one contact or terrain test; game thread only, and the two worlds must not
// interleave their tests.

#include <cstdint>

#include "collision/CollisionMask.h"
#include "collision/CollisionObjectType.h"
#include "collision/CollisionResult.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"

class CollisionBody;
class CollisionObject;
class Restrictor;
class VuvPose;

class CollisionModel {
 public:
  static constexpr int kMaxBodies = 32;

  // One world's contact-test scratch: its pair table, and its contact while the other world
  // is current.
  struct WorldScratch {
    CollisionMask pairs[kMaxBodies];  // all bits set until a test fills them
    CollisionResult result;
  };

  // No bodies, all seven masks and the four flags clear.
  CollisionModel();
  // Deletes every body, the last first.
  virtual ~CollisionModel();
  CollisionModel(const CollisionModel&) = delete;
  CollisionModel& operator=(const CollisionModel&) = delete;

  // The body-pair loop of a contact test over the pair table that PrepareCollision filled: the
  // first pair in contact fills sCollisionResult (with its two body indices) and returns true.
  // The caller clears each reported pair (RegisterCollision) and asks again for the next one.
  virtual bool CheckForCollision(CollisionObject* self, CollisionObject* other,
                                 Restrictor* restrictor);

  // Stores the body at the next index and makes it take part against the default, rigid,
  // static, terrain and ordnance kinds (not tow cables, not as a target). False when the model
  // is full or for null; the caller keeps the body then.
  bool AddBody(CollisionBody* body);
  // Body i, null out of range.
  CollisionBody* GetBody(int i) const;
  int GetNumBodies() const { return mNumBodies; }
  // Deletes the bodies (the last first) or only forgets them, then clears the seven masks; the
  // four flags stay.
  void ClearAll(bool deleteBodies);
  // Makes this model a copy of other: deletes its own bodies, then copies each of other's
  // primitive and mesh bodies (a mesh body still points to the shared mesh), the seven masks and
  // the four flags. A derived definition starts from its base's shape this way.
  void CopyFrom(const CollisionModel& other);

  // The mask against a partner type: rigid, static, terrain, ordnance, tow cable and
  // targetable have their own, every other type uses the default mask.
  void SetCollisionMask(CollisionObjectType type, CollisionMask mask);
  CollisionMask GetCollisionMask(CollisionObjectType type) const;

  // Body i's matrices; the identity, or the given owner matrix, when i is out of range.
  VekMatrix GetLocalMatrix(int i, const VuvPose* pose) const;
  VekMatrix GetWorldMatrix(int i, const VekMatrix& owner, const VuvPose* pose) const;
  // The first body named by the key (VekHash of its name); -1 when none.
  int GetMaskId(uint32_t nameHash) const;
  // Body i's parent joint key and height; 0 when i is out of range.
  uint32_t GetParentNameFromMaskId(int i) const;
  float GetHeightFromMaskID(int i) const;

  // Debug drawing of the bodies in the mask.
  void Render(const VekMatrix& owner, const VuvPose* pose, CollisionMask mask) const;

  // Fills the pair table for a contact test: entry i is otherMask when bit i of selfMask is
  // set, else empty. Entries past this model's body count are left as they are.
  bool PrepareCollision(CollisionObject* self, const CollisionModel* otherModel,
                        CollisionObject* other, CollisionMask selfMask, CollisionMask otherMask);
  // Clears pair (i, j) so that the next CheckForCollision goes on with the remaining pairs.
  static void RegisterCollision(int i, int j);

  // Each body with a non-empty pair entry against the terrain, in body order; every tested body
  // passes its negated depth to the object's SetTerrainHeight. The first contact is returned
  // (sCollisionResult with the body index); null when none. The caller fills the pair table.
  CollisionResult* CollideTerrain(CollisionObject* object, const VekMatrix& matrix,
                                  const VuvPose* pose);

  // Rays in world space against the bodies of an object at matrix (a rigid transform).
  bool RayTest(const VekMatrix& matrix, const VuvPose* pose, const VekVector3& origin,
               const VekVector3& direction, float length) const;
  // The fraction of the length at the nearest hit over all bodies (only those in the ordnance
  // mask when ordnanceOnly), 1.0 for none. On a hit the world normal and the body index go to
  // the outputs that are given; without a hit they are untouched.
  float RayHit(const VekMatrix& matrix, const VuvPose* pose, const VekVector3& origin,
               const VekVector3& direction, float length, VekVector3* normal, int* body,
               bool ordnanceOnly) const;

  // Aiming: the targetable body whose centre lies closest to the view direction from the eye,
  // ties to the lower index, bodies behind the eye never. GetTargetPoint returns that centre,
  // or the matrix's translation when none; GetTargetBodyID its index, or -1.
  VekVector3 GetTargetPoint(const VekVector3& eye, const VekVector3& view,
                            const VekMatrix& matrix, const VuvPose* pose) const;
  int GetTargetBodyID(const VekVector3& eye, const VekVector3& view, const VekMatrix& matrix,
                      const VuvPose* pose) const;

  // World switch: saves the current contact as the host's (client's), loads the client's
  // (host's) and points the pair table at the client's (host's).
  static void EnterClient();
  static void LeaveClient();

  bool mOwnerFlag0 = false;        // flyers and hover vehicles; read only by the flyer's code
  bool mOwnerFlag1 = false;        // set by some definitions; not read by collision
  bool mCountsAsStatic = false;    // partners see this model as static (or rigid)
  bool mSeesStaticAsRigid = false;  // sees a model that counts as static as rigid

  // While set, CollideTerrain writes every height it reports and every contact it finds here.
  static inline struct TerrainRest* sTerrainRecord = nullptr;

  // The current world's pair table: entry i holds the other model's bodies still to be tested
  // against body i.
  static CollisionMask* sCollisionMask;
  // The contact being reported.
  static CollisionResult sCollisionResult;
  static WorldScratch sHostWorld;
  static WorldScratch sClientWorld;

 private:
  // The chosen targetable body, -1 when none.
  int ChooseTarget(const VekVector3& eye, const VekVector3& view, const VekMatrix& matrix,
                   const VuvPose* pose, VekVector3* point) const;

  CollisionBody* mBodies[kMaxBodies] = {};
  int32_t mNumBodies = 0;
  CollisionMask mDefaultMask;     // every type without a mask of its own
  CollisionMask mRigidMask;       // type 4
  CollisionMask mStaticMask;      // type 8
  CollisionMask mTerrainMask;     // type 64
  CollisionMask mOrdnanceMask;    // type 512
  CollisionMask mTowCableMask;    // type 1024
  CollisionMask mTargetableMask;  // type 4096
};
