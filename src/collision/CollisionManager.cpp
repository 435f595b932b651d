/*
 * Keeps the collision world: typed object lists, an optional grid that speeds up spatial queries,
 * and the two passes that test objects against each other each step. The static entry points act
 * on the current manager, which is either the host's world or the client's, and adding files an
 * object in one list and in that world's grid. Update takes rigid bodies, then soft ones, then
 * items, first testing overlaps where the objects stand, then sweeping each object along its move
 * in small steps, and last refiling the list in the grid. Collision responses may remove objects
 * in the middle of a pass, so the running pass publishes its iterator and candidate slots through
 * static guards, which removal corrects before it unlinks anything. A separate task checks
 * ordnance under the same timer.
 */
#include "collision/CollisionManager.h"

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "collision/CollisionModel.h"
#include "collision/CollisionUtil.h"
#include "collision/Restrictor.h"
#include "collision/TerrainHooks.h"
#include "collision/TreeGrid.h"
#include "collision/TreeGridCache.h"
#include "core/PerformanceTimer.h"
#include "core/VekError.h"
#include "core/VekValues.h"
#include "view/CameraManager.h"

// The current world, an alias of one of the two pointers below and never an owner itself. While it
// is null the Add functions and the setters do nothing and return false.
CollisionManager* CollisionManager::sInstance = nullptr;
CollisionManager* CollisionManager::sHostInstance = nullptr;
CollisionManager* CollisionManager::sClientInstance = nullptr;
// Bounds of the last Create, kept so that CreateClient can build a world of the same extent;
// Create therefore has to come first.
VekVector3 CollisionManager::sMinPos{0.0f, 0.0f, 0.0f};
VekVector3 CollisionManager::sMaxPos{0.0f, 0.0f, 0.0f};
// The guards point at locals of the running pass and are null between passes. There is one set for
// all managers, so one pass must not be started inside another.
CollisionManager::ListIterator* CollisionManager::sSafetyIt = nullptr;
CollisionObject** CollisionManager::sSafetyObjPointer = nullptr;
CollisionObject** CollisionManager::sSafetyColliderPointer = nullptr;

namespace {

// The game files game objects with their teams as they enter and leave the lists.
void NotifyListed(CollisionObject* object) {
  GameObject* gameObject = object->GetGameObject();
  if (gameObject != nullptr && CollisionManager::sObjectListedHook) {
    CollisionManager::sObjectListedHook(gameObject);
  }
}
// Deactivating an item calls this, and removing that item later calls it again, so the hook can
// hear of the same object twice.
void NotifyUnlisted(CollisionObject* object) {
  GameObject* gameObject = object->GetGameObject();
  if (gameObject != nullptr && CollisionManager::sObjectUnlistedHook) {
    CollisionManager::sObjectUnlistedHook(gameObject);
  }
}

// The program's one "Collision" timer: the step and the ordnance pass run under it.
PerformanceTimer sCollisionTimer("Collision");

// The candidate list of the running pass, so that a removal clears every slot naming the
// removed object (not only the one under test).
CollisionObject** sSafetyCandidates = nullptr;
// Set and cleared together with sSafetyCandidates: ClearGuards tests only that pointer for null
// before it reads through this one.
int* sSafetyCandidateCount = nullptr;

int32_t ToInt(CollisionObjectType type) { return static_cast<int32_t>(type); }

}  // namespace

// The candidate gathering of both passes.
struct CollisionManager::CollectQuery : TreeGridCallbackData {
  const CollisionObject* self = nullptr;  // the object being stepped
  VekVector3 min{0.0f, 0.0f, 0.0f};       // query box
  VekVector3 max{0.0f, 0.0f, 0.0f};
  CollisionObject* candidates[kMaxCandidates] = {};
  // Only the first count slots are in use, and one of them turns null when its object is removed
  // during the pass, so readers must test each slot.
  int count = 0;
  bool overflow = false;  // a candidate was met with the list full
};

// ---------------------------------------------------------------------------------------------
// Lifecycle

CollisionManager::CollisionManager(const VekVector3& min, const VekVector3& max)
    : mOrdnanceTask(this) {
  const VekVector3 extent = max - min;
  // Cells are square and sized from the longer horizontal side: a world of 1000 by 600 gets cells
  // of 1000 / kGridDivisions * 0.999. Height plays no part.
  const float cell = std::max(extent.x, extent.z) / kGridDivisions * 0.999f;
  mGrid = new TreeGrid(min, max, cell);
  ActivateThread(kUpdatePriority, kThreadTurnMain);
  mOrdnanceTask.ActivateThread(kOrdnancePriority, kThreadTurn);
}

CollisionManager::~CollisionManager() {
  // Both tasks stop before the grid and the lists go, because their updates walk them.
  mOrdnanceTask.DeactivateThread();
  DeactivateThread();
  // Objects outlive their manager: take their entries out of the grid before it goes, so that
  // none keeps naming a block of a dead grid.
  ObjectList* lists[] = {&mItemList,   &mSoftList,      &mRigidList, &mStaticList,
                         &mAttachedList, &mLeafPatchList, &mShieldList};
  if (mGrid != nullptr) {
    for (ObjectList* list : lists) {
      for (CollisionObject* object : *list) mGrid->Remove(&object->GetGridEntry());
    }
    // Entries of others (terrain holes) let go of the grid too.
    mGrid->RemoveAll();
  }
  delete mGrid;
  mGrid = nullptr;
  mOrdnanceList.Clear();
  for (ObjectList* list : lists) list->Clear();
}

// After this the manager works without a grid: adding and refiling skip it, and candidate
// gathering falls back to walking the lists. The entries are removed first so that no object keeps
// naming a block of the deleted grid.
void CollisionManager::DropGrid() {
  if (mGrid == nullptr) return;
  ObjectList* lists[] = {&mItemList,   &mSoftList,      &mRigidList, &mStaticList,
                         &mAttachedList, &mLeafPatchList, &mShieldList};
  for (ObjectList* list : lists) {
    for (CollisionObject* object : *list) mGrid->Remove(&object->GetGridEntry());
  }
  mGrid->RemoveAll();
  delete mGrid;
  mGrid = nullptr;
}

bool CollisionManager::Create(const VekVector3& min, const VekVector3& max) {
  // Refuses while any world is current, so a second Create cannot overwrite the host pointer and
  // leak its manager.
  if (sInstance != nullptr) return false;
  sHostInstance = new CollisionManager(min, max);
  sInstance = sHostInstance;
  sMinPos = min;
  sMaxPos = max;
  return true;
}

bool CollisionManager::Destroy() {
  if (sInstance == nullptr) return false;
  delete sHostInstance;
  sHostInstance = nullptr;
  sInstance = nullptr;
  return true;
}

bool CollisionManager::CreateClient() {
  // A second client world would leak the first and leave its objects in a dead world.
  VEK_FAIL_COND_V(sClientInstance != nullptr, false, "the client collision world exists already");
  sClientInstance = new CollisionManager(sMinPos, sMaxPos);
  // The client world shares the host's terrain object as it is now. A later SetTerrain reaches
  // only the world that is current at that moment.
  sClientInstance->mTerrain = sHostInstance != nullptr ? sHostInstance->mTerrain : nullptr;
  return true;
}

bool CollisionManager::DestroyClient() {
  // Leaving the current pointer on the deleted client would make every later call use it.
  if (sInstance == sClientInstance && sInstance != nullptr) sInstance = sHostInstance;
  delete sClientInstance;
  sClientInstance = nullptr;
  return true;
}

// Between the two calls the static functions work on the client world, so they have to be paired.
// Entering with no client world leaves the current pointer null, and adding then fails until
// LeaveClient.
void CollisionManager::EnterClient() { sInstance = sClientInstance; }
void CollisionManager::LeaveClient() { sInstance = sHostInstance; }

// ---------------------------------------------------------------------------------------------
// Registration

CollisionManager::ObjectList* CollisionManager::ListOf(CollisionObjectType type) {
  // A new object type needs its list here, in HoldsList, and in the list arrays of the destructor
  // and DropGrid. Missing from HoldsList, its objects could not be traced to their world on
  // removal; missing from the arrays, their entries would not be removed one by one before the
  // grid goes.
  switch (ToInt(type)) {
    case kCollisionItem: return &mItemList;
    case kCollisionSoft: return &mSoftList;
    case kCollisionRigid: return &mRigidList;
    case kCollisionStatic: return &mStaticList;
    case kCollisionAttached: return &mAttachedList;
    case kCollisionLeafPatch: return &mLeafPatchList;
    case kCollisionShield: return &mShieldList;
    default: return nullptr;
  }
}

// Compares addresses, not contents: an object's link knows the list it hangs in, and this tells
// whether that list is a member of this manager.
bool CollisionManager::HoldsList(const ObjectList* list) const {
  return list == &mItemList || list == &mSoftList || list == &mRigidList ||
         list == &mStaticList || list == &mAttachedList || list == &mLeafPatchList ||
         list == &mShieldList;
}

const CollisionManager::ObjectList* CollisionManager::GetList(CollisionObjectType type) const {
  return const_cast<CollisionManager*>(this)->ListOf(type);
}

bool CollisionManager::I_AddBody(CollisionObject* object, ObjectList& list,
                                 CollisionObjectType type) {
  // An object can be in one list at a time, across both worlds. A second add is refused and
  // changes nothing.
  if (object->IsInCollisionList()) return false;
  list.Add(&object->mListLink, object);
  if (mGrid != nullptr) {
    TreeGridObject& entry = object->GetGridEntry();
    // The grid takes a footprint, not a radius: an object of radius 1.5 is filed as 3 by 3 around
    // its collision centre.
    const float diameter = 2.0f * entry.GetCollisionRadius();
    mGrid->Add(&entry, entry.GetCollisionCenter(), diameter, diameter);
  }
  NotifyListed(object);
  // The sweep measures a move from mStepPosition, so starting it at the present place makes the
  // first move begin here and not wherever the object was last stepped.
  object->mStepPosition = object->GetPosition();
  object->mRegistrationPosition = object->mStepPosition;
  object->SetCollisionType(type);
  return true;
}

bool CollisionManager::AddItemBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  return sInstance->I_AddBody(object, sInstance->mItemList, kCollisionItem);
}

bool CollisionManager::AddSoftBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  if (!sInstance->I_AddBody(object, sInstance->mSoftList, kCollisionSoft)) return false;
  VekValues::Check(kValuesHigh, object->mStepPosition.x);
  return true;
}

bool CollisionManager::AddRigidBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  return sInstance->I_AddBody(object, sInstance->mRigidList, kCollisionRigid);
}

bool CollisionManager::AddStaticBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  return sInstance->I_AddBody(object, sInstance->mStaticList, kCollisionStatic);
}

bool CollisionManager::AddAttachedBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  return sInstance->I_AddBody(object, sInstance->mAttachedList, kCollisionAttached);
}

bool CollisionManager::AddLeafPatchBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  return sInstance->I_AddBody(object, sInstance->mLeafPatchList, kCollisionLeafPatch);
}

bool CollisionManager::AddShieldBody(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  return sInstance->I_AddBody(object, sInstance->mShieldList, kCollisionShield);
}

// Has to run before the object is unlinked or deleted. It blanks every place where the running
// pass names the object, and the pass tests those places for null after each call that may remove
// something.
void CollisionManager::ClearGuards(CollisionObject* object) {
  if (sSafetyColliderPointer != nullptr && *sSafetyColliderPointer == object) {
    *sSafetyColliderPointer = nullptr;
  }
  if (sSafetyObjPointer != nullptr && *sSafetyObjPointer == object) *sSafetyObjPointer = nullptr;
  // The pass has already advanced its iterator to the next object. If that one is being removed,
  // the iterator steps past it now, while the node still has its link to follow.
  if (sSafetyIt != nullptr && sSafetyIt->GetNode() == &object->mListLink) ++*sSafetyIt;
  if (sSafetyCandidates != nullptr) {
    for (int i = 0; i < *sSafetyCandidateCount; ++i) {
      if (sSafetyCandidates[i] == object) sSafetyCandidates[i] = nullptr;
    }
  }
}

bool CollisionManager::RemoveBody(CollisionObject* object) {
  // A listed object is taken out of the world that holds it, current or not: its grid entry
  // lives in that world's grid, and removing it through another grid would corrupt both,
  // while leaving it filed would leave the grid naming a dead object.
  CollisionManager* owner = sInstance;
  if (object->IsInCollisionList()) {
    for (CollisionManager* m : {sInstance, sHostInstance, sClientInstance}) {
      if (m != nullptr && m->HoldsList(object->mListLink.GetOwner())) {
        owner = m;
        break;
      }
    }
  }
  // An object in no list is handled by the current world, which matters for deactivated items:
  // their grid entry is still filed.
  if (owner == nullptr) return false;
  return owner->I_RemoveBody(object);
}

bool CollisionManager::I_RemoveBody(CollisionObject* object) {
  ClearGuards(object);
  const CollisionObjectType type = object->GetCollisionType();
  if (!object->IsInCollisionList()) {
    // DeactivateItem unlinks an item but leaves its grid entry in place, so the entry is taken out
    // here. The result is still false, since no list held the object.
    if (ToInt(type) == kCollisionItem) {
      if (mGrid != nullptr) mGrid->Remove(&object->GetGridEntry());
      NotifyUnlisted(object);
    }
    return false;
  }
  if (mGrid != nullptr) mGrid->Remove(&object->GetGridEntry());
  NotifyUnlisted(object);
  if (ToInt(type) == kCollisionNone) return false;
  if (ListOf(type) == nullptr) return true;  // a type no list holds: left linked
  if (ToInt(type) == kCollisionSoft) VekValues::Check(kValuesHigh, object->mStepPosition.x);
  object->mListLink.GetOwner()->Remove(&object->mListLink);
  return true;
}

bool CollisionManager::DeactivateItem(CollisionObject* object) {
  if (sInstance == nullptr) return false;
  // Cleared for any type, so a pass under way stops working with the object even where it stays
  // listed.
  ClearGuards(object);
  if (!object->IsInCollisionList()) return false;
  NotifyUnlisted(object);
  // Only items leave their list. Other types stay linked and are stepped again in the next pass;
  // only the unlisted notice is sent for them.
  if (ToInt(object->GetCollisionType()) == kCollisionItem) {
    object->mListLink.GetOwner()->Remove(&object->mListLink);
  }
  return true;
}

bool CollisionManager::AddOrdnance(CollisionOrdnance* ordnance) {
  if (sInstance == nullptr || ordnance->mCollisionLink.IsLinked()) return false;
  sInstance->mOrdnanceList.Add(&ordnance->mCollisionLink, ordnance);
  return true;
}

bool CollisionManager::RemoveOrdnance(CollisionOrdnance* ordnance) {
  if (sInstance == nullptr || !ordnance->mCollisionLink.IsLinked()) return false;
  // Removal goes through the list that holds the link, so ordnance added in one world can be
  // removed while the other is current.
  return ordnance->mCollisionLink.GetOwner()->Remove(&ordnance->mCollisionLink);
}

bool CollisionManager::SetTerrain(CollisionObject* terrain) {
  if (sInstance == nullptr) return false;
  // Only the pointer is kept, and the sweep calls through it every sub-step. ForgetTerrainAndWater
  // must run before the object is destroyed.
  sInstance->mTerrain = terrain;
  return true;
}

bool CollisionManager::SetWater(CollisionObject* water) {
  if (sInstance == nullptr) return false;
  sInstance->mWater = water;
  return true;
}

void CollisionManager::ForgetTerrainAndWater(const CollisionObject* object) {
  // Looks in both worlds, since the client world may have taken the same terrain from the host.
  for (CollisionManager* manager : {sHostInstance, sClientInstance}) {
    if (manager == nullptr) continue;
    if (manager->mTerrain == object) manager->mTerrain = nullptr;
    if (manager->mWater == object) manager->mWater = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// The collision step

bool CollisionManager::Update(float) {
  // With a divisor of 2 the counter alternates 1, 0, 1 from step to step, and UpdateRestricted
  // gathers candidates for every other distant object in turn. With a divisor of 1 the counter
  // stays 0 and each object has its turn every step.
  mStepDivisor = TerrainHooks::Enabled() ? 2 : 1;
  if (++mStepCounter >= mStepDivisor) mStepCounter = 0;
  sCollisionTimer.Start();
  // The counters run on over the manager's life, so the difference at the end gives this step's
  // share.
  const uint32_t overflowsBefore = mCandidateOverflows;
  const uint32_t skipsBefore = mSkippedMoves;

  // The list is refiled only after both of its passes, so the grid keeps the old places while the
  // list is walked, and the lists stepped next find these objects where they ended up.
  UpdateSimple(mRigidList, kCollisionItem | kCollisionRigid);
  UpdateRestricted(mRigidList, kCollisionStatic);
  Refile(mRigidList);

  // The soft and item masks name each other, yet a pair is tested once. With a soft body of id 7
  // and an item of id 3, the soft pass skips the item because 3 is less than 7, and the item pass
  // then tests the soft body.
  UpdateSimple(mSoftList, kCollisionSoft | kCollisionItem | kCollisionAttached);
  UpdateRestricted(mSoftList, kCollisionItem | kCollisionRigid | kCollisionStatic);
  Refile(mSoftList);

  UpdateSimple(mItemList, kCollisionSoft | kCollisionRigid);
  UpdateRestricted(mItemList, kCollisionStatic);
  Refile(mItemList);

  // These lists are not stepped here, but their objects may have moved since the last step, and
  // the grid has to follow them.
  Refile(mAttachedList);
  Refile(mShieldList);

  // The limits keep the step's cost bounded but lose contacts: say so, once a step, for the
  // first steps they bite in.
  const char* const later = "; later steps that do so are not said";
  // The step count rises only in steps that went over the limit, because the first condition shuts
  // out the rest. Past kSaidLimitSteps the warnings stop while the counting goes on.
  if (mCandidateOverflows != overflowsBefore && ++mOverflowSteps <= kSaidLimitSteps) {
    VEK_WARN("collision step: %u objects met more than %d candidates; contacts beyond them "
             "were missed%s",
             unsigned(mCandidateOverflows - overflowsBefore), kMaxCandidates,
             mOverflowSteps == kSaidLimitSteps ? later : "");
  }
  if (mSkippedMoves != skipsBefore && ++mSkipSteps <= kSaidLimitSteps) {
    VEK_WARN("collision step: %u objects moved more than %g units and were not swept%s",
             unsigned(mSkippedMoves - skipsBefore), double(kMaxStepDistance),
             mSkipSteps == kSaidLimitSteps ? later : "");
  }
  sCollisionTimer.Stop();
  return true;
}

void CollisionManager::Refile(ObjectList& list) {
  if (mGrid == nullptr) return;
  for (CollisionObject* object : list) {
    TreeGridObject& entry = object->GetGridEntry();
    const float diameter = 2.0f * entry.GetCollisionRadius();
    mGrid->Update(&entry, entry.GetCollisionCenter(), diameter, diameter);
  }
}

// Without a hook the answer is false, and the passes then limit their work by distance to the
// cameras.
bool CollisionManager::IsNetworkHost() { return sNetworkHostHook != nullptr && sNetworkHostHook(); }

bool CollisionManager::IsSkippedOnClient(const CollisionObject* object) {
  return sSkippedOnClientHook != nullptr && sSkippedOnClientHook(object->GetGameObject());
}

int CollisionManager::GatherCameraPositions(VekVector3* positions) const {
  const CameraManager& cameras = CameraManager::Instance();
  // Callers pass an array of kMaxViews, so the count is cut to that before anything is written.
  const int count = std::min(cameras.GetActiveCameraCount(), int(CameraManager::kMaxViews));
  for (int i = 0; i < count; ++i) positions[i] = cameras.GetActiveCameraMatrix(i).GetTranslation();
  return count;
}

bool CollisionManager::IsNear(const CollisionObject* object, const VekVector3* cameras,
                              int cameraCount) {
  const VekVector3 centre = object->GetGridEntry().GetCollisionCenter();
  // With no active camera nothing is near. Comparing squares spares a square root for each camera.
  for (int i = 0; i < cameraCount; ++i) {
    if (SquaredLength(centre - cameras[i]) <= kNearDistanceSquared) return true;
  }
  return false;
}

bool CollisionManager::CollectDataCallback(const TreeGridObject* entry,
                                           TreeGridCallbackData* data, float&) {
  auto* query = static_cast<CollectQuery*>(data);
  CollisionObject* candidate = CollisionObject::FromGridEntry(entry);
  if (candidate == query->self) return true;
  // The grid gives a coarse answer, so the boxes are compared here. The comparisons are strict, so
  // boxes that just touch count as overlapping. Returning true means go on with the walk, also for
  // a rejected candidate.
  const VekVector3& lo = candidate->mAABBMin;
  const VekVector3& hi = candidate->mAABBMax;
  if (lo.x > query->max.x || hi.x < query->min.x) return true;
  if (lo.z > query->max.z || hi.z < query->min.z) return true;
  if (lo.y > query->max.y || hi.y < query->min.y) return true;
  if (query->count >= kMaxCandidates) {
    query->overflow = true;  // one more than the list holds: the walk ends here
    return false;
  }
  query->candidates[query->count++] = candidate;
  return true;
}

void CollisionManager::CollectCandidates(CollectQuery& query, const VekVector3& min,
                                         const VekVector3& max, int32_t mask) {
  // The grid walk gets its type filter through the query, while the list walk takes it as an
  // argument, so both must carry the same mask.
  query.mFilterMask = static_cast<uint32_t>(mask);
  query.min = min;
  query.max = max;
  query.count = 0;
  query.overflow = false;
  if (mGrid != nullptr) {
    TreeGridCache::CallbackOnRect(mGrid, min, max, &CollectDataCallback, &query);
  } else {
    I_GetObjectsFromLists(min, max, &CollectDataCallback, mask, &query);
  }
  if (query.overflow) ++mCandidateOverflows;
}

void CollisionManager::UpdateSimple(ObjectList& list, int32_t mask) {
  if (list.IsEmpty()) return;  // no object to step: not even the cameras are looked at
  VekVector3 cameras[CameraManager::kMaxViews];
  const int cameraCount = GatherCameraPositions(cameras);
  const bool host = IsNetworkHost();

  CollectQuery query;
  ListIterator it = list.Begin();
  CollisionObject* slot = nullptr;
  sSafetyIt = &it;
  sSafetyObjPointer = &slot;
  sSafetyCandidates = query.candidates;
  sSafetyCandidateCount = &query.count;
  // The iterator moves on before the object is worked on, so removing the object cannot strand the
  // walk. From here on a null slot means the object is gone, and the local pointer must not be
  // used.
  while ((slot = it) != nullptr) {
    ++it;
    CollisionObject* const object = slot;
    if (!host && (!IsNear(object, cameras, cameraCount) || IsSkippedOnClient(object))) continue;
    const CollisionModel* model = object->GetCollisionModel();
    if (model == nullptr) continue;  // collides with nothing

    int32_t partners = mask;
    for (CollisionObjectType type : {kCollisionSoft, kCollisionRigid, kCollisionStatic}) {
      // A type for which the model has nothing to collide with is dropped before the query, which
      // saves gathering candidates and keeps them from filling the limited list.
      if ((partners & type) != 0 && model->GetCollisionMask(type).IsEmpty()) partners &= ~type;
    }
    query.self = object;
    CollectCandidates(query, object->mAABBMin, object->mAABBMax, partners);

    // Each pair of walked objects once per step: the one made first tests the other, last
    // collected first. Attached bodies are walked by no list: every soft body meets them.
    for (int c = query.count - 1; c >= 0 && slot != nullptr; --c) {
      CollisionObject* candidate = query.candidates[c];
      if (candidate == nullptr) continue;
      if (candidate->GetCollisionType() != kCollisionAttached &&
          candidate->mStableId < object->mStableId) {
        continue;
      }
      sSafetyColliderPointer = &query.candidates[c];
      object->CheckForCollision(candidate, nullptr);
      sSafetyColliderPointer = nullptr;
    }
  }
  // The guards point into this stack frame. Left set, a later removal would write through them
  // into dead memory.
  sSafetyIt = nullptr;
  sSafetyObjPointer = nullptr;
  sSafetyColliderPointer = nullptr;
  sSafetyCandidates = nullptr;
  sSafetyCandidateCount = nullptr;
}

void CollisionManager::UpdateRestricted(ObjectList& list, int32_t mask) {
  VekValues::Check(kValuesHigh, kRestrictedPassMarker);
  if (list.IsEmpty()) {  // no object to step: not even the cameras are looked at
    VekValues::Check(kValuesHigh, kRestrictedPassMarker);
    return;
  }
  VekVector3 cameras[CameraManager::kMaxViews];
  const int cameraCount = GatherCameraPositions(cameras);
  const bool host = IsNetworkHost();

  Restrictor restrictor(Restrictor::kStepLimit);
  int stepIndex = 0;
  CollectQuery query;
  int lastContactStep[kMaxCandidates];
  ListIterator it = list.Begin();
  CollisionObject* slot = nullptr;
  sSafetyIt = &it;
  sSafetyObjPointer = &slot;
  sSafetyCandidates = query.candidates;
  sSafetyCandidateCount = &query.count;
  while ((slot = it) != nullptr) {
    ++it;
    CollisionObject* const object = slot;
    restrictor.Reset();
    VekValues::Check(kValuesHigh, object->mRegistrationPosition.x);

    // The object already stands where its movement put it. The sweep goes back to the last settled
    // place and walks to the new one, so that thin obstacles in between are met.
    const VekVector3 move = object->GetPosition() - object->mStepPosition;
    const float distance = Length(move);
    if (!(distance <= kMaxStepDistance)) {  // too far, or not a number
      ++mSkippedMoves;
      // A jump (a teleport, a respawn) is not swept, but the next move starts where it ended:
      // kept at the old place, the object would be skipped again every step, and fall through
      // the ground for good.
      if (std::isfinite(distance)) object->mStepPosition = object->GetPosition();
      continue;
    }
    // The tolerance keeps an object at rest from dividing by zero; its direction is then the zero
    // vector.
    const VekVector3 direction = move / (distance + CollisionUtil::kTolerance);
    const float radius = object->GetGridEntry().GetCollisionRadius();
    // A sub-step is no longer than the radius or half the smallest dimension, so the object cannot
    // jump over its own thickness.
    const float stepLength = std::min(radius, object->GetSmallestCollisionDim() * 0.5f);
    // A zero length would make the step count below infinite; the negated comparison also refuses
    // a NaN.
    if (!(stepLength > 0.0f)) {
      VEK_WARN("collision object at (%g, %g, %g) has no size: not stepped",
               double(object->GetPosition().x), double(object->GetPosition().y),
               double(object->GetPosition().z));
      continue;
    }
    const float stepCount = distance / stepLength + 1.0f;
    // Checked as a float, before the cast, because converting a value outside the range of int is
    // undefined. A move of 1 unit in sub-steps of 0.0000005 would ask for about two million and is
    // refused.
    if (!(stepCount < 1.0e6f)) {
      VEK_WARN("collision object at (%g, %g, %g) is too small for its move: not stepped",
               double(object->GetPosition().x), double(object->GetPosition().y),
               double(object->GetPosition().z));
      continue;
    }
    // A move of 1.0 with a step length of 0.3 gives 4.33, so 4 sub-steps of about 0.25. An object
    // at rest gives 1, so it is still tested once where it stands.
    const int steps = static_cast<int>(stepCount);
    VekVector3 stepVector = direction * distance / static_cast<float>(steps);

    // This decides only about candidates. An object that is passed over still moves and still
    // meets the terrain, since the sub-steps run with an empty list.
    const bool process =
        (steps > 1 || host || stepIndex == mStepCounter || object->mCollidedLastStep ||
         IsNear(object, cameras, cameraCount)) &&
        !IsSkippedOnClient(object);
    // Cleared only after the test above has read it. Contact with another object sets it again
    // below; contact with the terrain does not.
    object->mCollidedLastStep = false;
    query.count = 0;
    if (process) {
      // The query sphere sits at the middle of the path and holds the object at both ends. For a
      // move of 4 and a radius of 1 it lies 2 back with radius 3, reaching from 1 behind the start
      // to 1 past the end. It must be worked out before the loop moves the object.
      const VekVector3 centre = object->GetGridEntry().GetCollisionCenter() - move / 2.0f;
      const float queryRadius = distance / 2.0f + radius;
      const VekVector3 extent(queryRadius, queryRadius, queryRadius);
      query.self = object;
      query.mFilterMask = static_cast<uint32_t>(mask);
      query.min = centre - extent;
      query.max = centre + extent;
      query.overflow = false;
      if (mGrid != nullptr) {
        TreeGridCache::CallbackOnSphere(mGrid, centre, queryRadius, &CollectDataCallback, &query);
      } else {
        I_GetObjectsFromLists(query.min, query.max, &CollectDataCallback, mask, &query);
      }
      if (query.overflow) ++mCandidateOverflows;
      // Sub-steps count from 1, so 0 means no contact yet.
      for (int c = 0; c < query.count; ++c) lastContactStep[c] = 0;
    }

    bool collided = false;
    for (int k = 1; k <= steps && slot != nullptr; ++k) {
      // The first round takes the object back to its old place plus one sub-step; later rounds go
      // on from wherever the contacts left it.
      object->SetPosition(object->mStepPosition + stepVector);
      if (mTerrain != nullptr) {
        const TerrainHooks::Probe probe;
        if (mTerrain->CheckForCollision(object, &restrictor)) collided = true;
      }
      for (int c = 0; c < query.count && slot != nullptr; ++c) {
        CollisionObject* candidate = query.candidates[c];
        // A candidate that made contact is not tested again in the same sub-step. This ends the
        // rescans below: each one needs a new contact, so there can be no more of them than
        // candidates.
        if (candidate == nullptr || lastContactStep[c] == k) continue;
        sSafetyColliderPointer = &query.candidates[c];
        const VekMatrix before = object->GetMatrix();
        const bool contact = object->CheckForCollision(candidate, &restrictor);
        sSafetyColliderPointer = nullptr;
        if (!contact) continue;
        lastContactStep[c] = k;
        collided = true;
        // The response removed the object, so neither its flag nor its matrix may be touched any
        // more.
        if (slot == nullptr) break;
        object->mCollidedLastStep = true;
        // A push may have brought earlier candidates into contact: scan again. A contact that
        // left the object where it was (an item picked up, a touch without a push) cannot have,
        // and the earlier candidates met nothing at this place.
        if (!SameElements(object->GetMatrix(), before)) c = -1;
      }
      if (slot == nullptr) break;
      // Takes in any push, so the next sub-step, and the next Update after the last one, start
      // from the corrected place.
      object->mStepPosition = object->GetPosition();
      // The flag is not reset between sub-steps: after the first contact the restrictor is applied
      // to the step vector in each remaining round.
      if (collided) restrictor.RestrictMovement(stepVector);
    }
    // Objects that left the loop body early, having jumped or having no size, do not use up a
    // turn.
    if (++stepIndex >= mStepDivisor) stepIndex = 0;
  }
  sSafetyIt = nullptr;
  sSafetyObjPointer = nullptr;
  sSafetyColliderPointer = nullptr;
  sSafetyCandidates = nullptr;
  sSafetyCandidateCount = nullptr;
  VekValues::Check(kValuesHigh, kRestrictedPassMarker);
}

bool CollisionManager::OrdnanceUpdate::Update(float) {
  sCollisionTimer.Start();
  VekList<CollisionOrdnance>::Itor it = mManager->mOrdnanceList.Begin();
  while (CollisionOrdnance* ordnance = it) {
    // Advanced before the check, because killing the ordnance may take its link out of the list. A
    // false result from CheckCollision is what ends its life.
    ++it;
    if (!ordnance->CheckCollision()) ordnance->KillOrdnance();
  }
  sCollisionTimer.Stop();
  return true;
}
