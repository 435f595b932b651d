/*
 * Connects an object in the world to its shared CollisionModel and decides how it reacts to
 * contacts. CheckForCollision picks the masks for both sides, has the model fill the pair table,
 * then takes one contact at a time and passes it to both objects' CollisionCallback, which may
 * push them apart. Ray queries go to the model, and registration goes to CollisionManager. Terrain
 * records come from a pool shared by all objects and return to it on destruction.
 */
#include "collision/CollisionObject.h"

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "collision/TerrainRest.h"
#include "core/VekError.h"
#include "sound/GameSoundEngine.h"

// The model is kept as a plain pointer and is not deleted by the destructor, so it must outlive
// the object. Ids are taken from a shared counter in order of construction. Construction does not
// register the object with CollisionManager.
CollisionObject::CollisionObject(CollisionObjectType type, CollisionModel* model,
                                 const FoleyFXColliderClass* colliderClass,
                                 const FoleyFXCollideeClass* collideeClass)
    : TreeGridObject(type),
      mFoleyCollider(colliderClass),
      mFoleyCollidee(collideeClass),
      mModel(model),
      mStableId(sNextStableId++) {}

namespace {

// Every terrain record made, and those no object holds now, for the next object to take.
struct TerrainRestStore {
  // Owns the records. Because each is allocated separately, pointers held by objects stay valid
  // when this vector grows.
  std::vector<std::unique_ptr<TerrainRest>> made;
  std::vector<TerrainRest*> free;
};

// Never destroyed: an object that outlives the program's static objects still gives its
// record back.
TerrainRestStore& RestStore() {
  static TerrainRestStore* const store = new TerrainRestStore;
  return *store;
}

}  // namespace

CollisionObject::~CollisionObject() {
  // Runs whether or not the object was ever added, so removal must cope with an object that is not
  // registered.
  RemoveFromCollisionManager();
  if (mTerrainRest != nullptr) RestStore().free.push_back(mTerrainRest);
}

// Takes a record on the first call, preferring the one most recently given back, and returns the
// same one afterwards. The reference must not be kept past the object's life, since the record
// then passes to another object.
TerrainRest& CollisionObject::GetTerrainRest() {
  if (mTerrainRest == nullptr) {
    TerrainRestStore& store = RestStore();
    if (store.free.empty()) {
      store.made.push_back(std::make_unique<TerrainRest>());
      mTerrainRest = store.made.back().get();
    } else {
      mTerrainRest = store.free.back();
      store.free.pop_back();
    }
    *mTerrainRest = TerrainRest{};  // a record taken again keeps nothing of its last object
  }
  return *mTerrainRest;
}

float CollisionObject::GetSmallestCollisionDim() const {
  return 2.0f * GetGridEntry().GetCollisionRadius();
}

bool CollisionObject::CheckForCollision(CollisionObject* other, Restrictor* restrictor) {
  CollisionModel* const selfModel = mModel;
  CollisionModel* const otherModel = other->mModel;
  if (!selfModel || !otherModel) return false;
  // It is enough for one of the two to ignore the other.
  if (mIgnoredCollider == other || other->mIgnoredCollider == this) return false;

  // A model that counts as static makes its partners see it, or itself see them, as static or
  // rigid for the choice of masks.
  CollisionObjectType selfType = GetCollisionType();
  // The types are changed here for the choice of masks only; CollisionCallback reads the real ones
  // again.
  CollisionObjectType otherType = other->GetCollisionType();
  if (selfModel->mCountsAsStatic && otherModel->mCountsAsStatic) {
    selfType = kCollisionStatic;
    otherType = kCollisionStatic;
  } else if (selfModel->mCountsAsStatic) {
    if (otherType == kCollisionSoft) {
      selfType = kCollisionStatic;
    } else if (otherModel->mSeesStaticAsRigid) {
      selfType = kCollisionRigid;
    }
  } else if (otherModel->mCountsAsStatic) {
    if (selfModel->mSeesStaticAsRigid) {
      otherType = kCollisionRigid;
    } else if (selfType == kCollisionSoft) {
      otherType = kCollisionStatic;
    }
  }

  // The masks cross over: each model is asked which of its bodies take part against the type of
  // its partner.
  const CollisionMask otherMask = otherModel->GetCollisionMask(selfType);
  const CollisionMask selfMask = selfModel->GetCollisionMask(otherType);
  selfModel->PrepareCollision(this, otherModel, other, selfMask, otherMask);

  // Set once per test, before the first pair, so that nothing carries over from the previous two
  // objects.
  sCollidingWithMesh = false;
  sCollideTrisWithAllPrimitives = CollideTrisWithAllPrimitives();

  bool found = false;
  // Each pass clears one pair, so the loop ends after at most one pass per pair: 6 for models of 3
  // and 2 bodies.
  while (selfModel->CheckForCollision(this, other, restrictor)) {
    found = true;
    // This is the shared static itself, not a copy. A callback that ran another contact test would
    // overwrite both this contact and the pair table.
    CollisionResult& result = CollisionModel::sCollisionResult;
    // Must come before the swap below, because the table is indexed by this object's body first.
    CollisionModel::RegisterCollision(result.body, result.otherBody);
    // While the mesh flag is set, only the other object gets its callback.
    if (!sCollidingWithMesh) CollisionCallback(result, other, restrictor);
    // The other object sees the same contact from its side.
    const uint8_t body = result.body;
    result.body = result.otherBody;
    result.otherBody = body;
    // The normal is the direction in which the receiver is pushed, so it must be reversed for the
    // other side. The depth is the same for both.
    result.normal = -result.normal;
    other->CollisionCallback(result, this, restrictor);
  }
  return found;
}

// Handles the contact for this object alone and moves nothing but this object. Returns true when
// the contact calls for a push, false when the pair of types has no reaction.
bool CollisionObject::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                        Restrictor* restrictor) {
  GameObject* const self = GetGameObject();
  GameObject* const otherObject = other->GetGameObject();
  if (self != nullptr && otherObject != nullptr && sGameContactHook != nullptr) {
    sGameContactHook(self, otherObject);
  }
  const CollisionObjectType selfType = GetCollisionType();
  const CollisionObjectType otherType = other->GetCollisionType();
  // Taken before any push, so the foley effects get the place where the contact happened.
  const VekVector3 position = GetPosition();
  mFoleyCollider.CollisionCallback(otherType, &other->mFoleyCollidee, &position);

  const bool otherIsGround = otherType == kCollisionStatic || otherType == kCollisionTerrain;
  bool full = false;
  bool shared = false;
  switch (selfType) {
    case kCollisionItem:
      full = otherIsGround;
      break;
    case kCollisionSoft:
      shared = otherType == kCollisionSoft;
      // A soft object gives way fully to a rigid one. In the rigid object's own callback neither
      // flag is set, so it does not move.
      full = otherType == kCollisionRigid || otherIsGround;
      break;
    case kCollisionRigid:
      shared = otherType == kCollisionRigid;
      full = otherIsGround;
      break;
    default:
      break;
  }
  if (full) {
    RestrictObject(result.normal, result.depth, restrictor);
    return true;
  }
  if (shared) {
    // Two bodies of the same kind share the push by their masses; masses adding up to zero
    // give no share at all.
    const float total = mMass + other->mMass;
    VEK_FAIL_COND_V(total == 0.0f, true, "colliding objects of total mass 0: no push");
    // The other object's mass decides how far this one moves. With masses 1 and 3 and a depth of
    // 0.4, this object moves 0.3 and the other, in its own callback, 0.1, which together clear the
    // full depth. The restrictor is not used here.
    SetPosition(GetPosition() + result.normal * result.depth * other->mMass / total);
    return true;
  }
  return false;
}

void CollisionObject::RestrictObject(const VekVector3& normal, float depth,
                                     Restrictor* restrictor) {
  if (restrictor == nullptr) {
    SetPosition(GetPosition() + normal * depth);
    return;
  }
  // The movement is worked out before this contact's normal is added to the restrictor.
  SetPosition(GetPosition() + Restrictor::GetRestrictedMovement(normal, depth));
  restrictor->AddNormal(normal);
}

float CollisionObject::RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                              VekVector3* normal, int* body, bool ordnanceOnly) const {
  // 1.0 is the model's own answer for no hit, so callers need no special case for an object
  // without a model.
  if (!mModel) return 1.0f;
  return mModel->RayHit(GetMatrix(), GetPose(), origin, direction, length, normal, body,
                        ordnanceOnly);
}

bool CollisionObject::RayTest(const VekVector3& origin, const VekVector3& direction,
                              float length) const {
  if (!mModel) return false;
  return mModel->RayTest(GetMatrix(), GetPose(), origin, direction, length);
}

void CollisionObject::RecalculateAABB() {
  const VekVector3 centre = GetGridEntry().GetCollisionCenter();
  const float r = GetGridEntry().GetCollisionRadius();
  const VekVector3 extent(r, r, r);
  // The box is a cube around the collision radius: centre (10, 0, 5) and radius 2 give (8, -2, 3)
  // to (12, 2, 7). It is a stored snapshot and must be recalculated when the grid entry changes.
  mAABBMin = centre - extent;
  mAABBMax = centre + extent;
}

// The caller chooses the kind by the function it calls; the object's own type is not checked here.
bool CollisionObject::AddItemToCollisionManager() { return CollisionManager::AddItemBody(this); }
bool CollisionObject::AddSoftToCollisionManager() { return CollisionManager::AddSoftBody(this); }
bool CollisionObject::AddRigidToCollisionManager() {
  return CollisionManager::AddRigidBody(this);
}
bool CollisionObject::AddStaticToCollisionManager() {
  return CollisionManager::AddStaticBody(this);
}
bool CollisionObject::AddAttachedToCollisionManager() {
  return CollisionManager::AddAttachedBody(this);
}
bool CollisionObject::AddShieldToCollisionManager() {
  return CollisionManager::AddShieldBody(this);
}
bool CollisionObject::RemoveFromCollisionManager() { return CollisionManager::RemoveBody(this); }

void CollisionObject::PlayImpactEffects(const VekVector3& position, const VekVector3& velocity) {
  const FoleyFXImpact* impact = mFoleyCollider.GetFoleyFX<FoleyFXImpact>();
  if (impact == nullptr) return;
  // An object with no impact effect, or an effect with no sound, stays silent.
  if (const GameSound* sound = impact->GetSound()) sound->Play(&position, &velocity, false, true);
}
