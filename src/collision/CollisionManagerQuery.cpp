// The collision world's queries: rays and segments against terrain, water and object models;
// game objects in a box, a cube around a point and along a thick ray; paging through the
// static and rigid bodies. All run against the current manager, through its grid when it has
// one and otherwise by walking its lists; none allocates.

#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionUtil.h"
#include "collision/TreeGrid.h"
#include "collision/TreeGridCache.h"

// Answers ray, segment and area queries by pairing a query record with a callback that the grid
// walk, or the list walk when there is no grid, runs on candidate objects. Ray queries that want
// the nearest hit test terrain and water first, which shortens the ray, and then let RayCallback
// shorten it further with each object hit; the returned fraction is the length left over the full
// length. Area queries write game objects into the caller's array until it is full. A callback
// returns false to end its walk. The records borrow the caller's arrays, so they live no longer
// than the call.
struct CollisionManager::RayQuery : TreeGridCallbackData {
  RayQuery(int32_t mask, const GameObject* const* ignored, int ignoredCount,
           const VekVector3& from, const VekVector3& unit, float along)
      : ignore(ignored), ignoreCount(ignoredCount), origin(from), direction(unit), length(along) {
    // The grid walks are given no other mask than this one, so a mask of 0 has to be replaced by
    // its default before the query is built.
    mFilterMask = static_cast<uint32_t>(mask);
  }

  CollisionObject* hit = nullptr;  // nearest hit so far
  const GameObject* const* ignore = nullptr;
  int ignoreCount = 0;
  VekVector3 origin{0.0f, 0.0f, 0.0f};
  VekVector3 direction{0.0f, 0.0f, 0.0f};  // unit
  float length = 0.0f;                     // shrinks to the nearest hit
  VekVector3* normal = nullptr;
  bool testOnly = false;
  // Handed to each object's RayHit. RayTest leaves it null, the nearest-hit queries point it at
  // the manager's mLastRayBody, and RayTestPastStart uses a local so that mLastRayBody keeps its
  // value.
  int* body = nullptr;
  bool ordnanceOnly = false;
  // The answer of a testOnly walk. A settling walk returns before this is set and answers through
  // hit and restart instead.
  bool hitAny = false;
  // Passing over what the ray starts in (RayHitPastStart): how many more game objects hit at
  // the very start may be passed over, those passed so far (asked nothing more), and the one
  // passed whose farther part had already been taken as the nearest hit: the walk must then
  // start again without it.
  int passable = 0;
  // Caller's array with room for passedCount plus passable entries; SettleCallback appends to it
  // without a bounds check of its own.
  const GameObject** passed = nullptr;
  int passedCount = 0;
  bool restart = false;
  // RayTestPastStart's walk: any hit past the start blocks, and the first one found is kept
  // while the walk looks only for what the ray starts in.
  bool settle = false;
};

// State of one area query. GatherCallback writes before it compares count with capacity, so
// capacity must be at least 1; the public functions return early otherwise.
struct CollisionManager::AreaQuery : TreeGridCallbackData {
  GameObject** out = nullptr;
  int capacity = 0;
  int count = 0;
  const GameObject* skip = nullptr;
  // The thick segment of a fat-ray query, whose grid walk does no test of its own.
  bool fatRay = false;
  // Read by GatherCallback for its own distance test, and only when fatRay is set.
  VekVector3 from{0.0f, 0.0f, 0.0f};
  VekVector3 to{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;
};

VekVector3 CollisionManager::Max(const VekVector3& a, const VekVector3& b) {
  return VekVector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

VekVector3 CollisionManager::Min(const VekVector3& a, const VekVector3& b) {
  return VekVector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

// Fallback for a manager without a grid. The box stays fixed for the whole walk: a distance
// shortened by the callback is passed on to the next call but skips no object here, so only a
// false return ends the walk early.
void CollisionManager::I_GetObjectsFromLists(const VekVector3& min, const VekVector3& max,
                                             TreeGridCallback callback, int32_t mask,
                                             TreeGridCallbackData* data) {
  ObjectList* const lists[] = {&mItemList,     &mSoftList,      &mRigidList, &mStaticList,
                               &mAttachedList, &mLeafPatchList, &mShieldList};
  const CollisionObjectType types[] = {kCollisionItem,     kCollisionSoft,
                                       kCollisionRigid,    kCollisionStatic,
                                       kCollisionAttached, kCollisionLeafPatch,
                                       kCollisionShield};
  float distance = TreeGrid::kFarDistance;
  for (int l = 0; l < 7; ++l) {
    // Each kind is one bit. The default ray mask 94 is 2 + 4 + 8 + 16 + 64, so it walks the soft,
    // rigid, static and attached lists; the 64 for terrain matches no list and is handled by the
    // callers.
    if ((mask & types[l]) == 0) continue;
    ListIterator it = lists[l]->Begin();
    while (CollisionObject* object = it) {
      // Step on before the callback runs, so that the cursor no longer rests on the object being
      // handed over.
      ++it;
      const TreeGridObject& entry = object->GetGridEntry();
      const VekVector3 c = entry.GetCollisionCenter();
      const float r = entry.GetCollisionRadius();
      // Compares the box around the sphere, axis by axis, and touching counts as overlap. Near a
      // corner this keeps a little more than the sphere reaches: with max at (0, 0, 0), a sphere
      // of radius 1 centred at (0.9, 0.9, 0.9) passes although the corner is about 1.56 away.
      if (c.x - r > max.x || c.y - r > max.y || c.z - r > max.z) continue;
      if (c.x + r < min.x || c.y + r < min.y || c.z + r < min.z) continue;
      if (!callback(&entry, data, distance)) return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Rays

bool CollisionManager::RayCallback(const TreeGridObject* entry, TreeGridCallbackData* data,
                                   float& distance) {
  auto* query = static_cast<RayQuery*>(data);
  CollisionObject* candidate = CollisionObject::FromGridEntry(entry);
  // Ignoring works by game object, so one entry excludes all collision objects that belong to it.
  // A candidate without a game object can't be ignored.
  if (const GameObject* gameObject = candidate->GetGameObject()) {
    if (query->ignore != nullptr) {
      for (int i = 0; i < query->ignoreCount; ++i) {
        if (query->ignore[i] == gameObject) return true;
      }
    }
    for (int i = 0; i < query->passedCount; ++i) {
      if (query->passed[i] == gameObject) return true;
    }
  }
  // The fraction is relative to the length still left, not to the original ray, because
  // query->length shrinks with each hit.
  const float f = candidate->RayHit(query->origin, query->direction, query->length,
                                    query->normal, query->body, query->ordnanceOnly);
  if (query->settle) return SettleCallback(query, candidate, f, distance);
  if (f < 1.0f) {
    query->hitAny = true;
    if (query->testOnly) {
      query->length = 0.0f;
      return false;
    }
    // Multiplying keeps the nearest hit. With length 100, a hit at 0.5 leaves 50, and a later one
    // at 0.4 of that leaves 20; an object beyond the remaining length no longer counts as a hit.
    query->length *= f;
    query->hit = candidate;
    distance = query->length;
  }
  return true;
}

// Sorts a candidate into missed, passed over, or blocking. The query's length is never shortened
// in this mode, so f is always a fraction of the whole segment and f <= 0 means a hit at its very
// start.
bool CollisionManager::SettleCallback(RayQuery* query, CollisionObject* candidate, float f,
                                      float& distance) {
  if (!(f < 1.0f)) return true;
  const GameObject* gameObject = candidate->GetGameObject();
  if (f <= 0.0f && gameObject != nullptr && query->passable > 0) {
    --query->passable;
    query->passed[query->passedCount++] = gameObject;
    // The same game object was already kept as the blocker through a hit farther along. That hit
    // had cut the walk's distance to 0, so objects beyond may not have been asked, and clearing
    // hit would not be enough: the walk must run again.
    if (query->hit != nullptr && query->hit->GetGameObject() == gameObject) {
      query->restart = true;
      return false;
    }
    return true;
  }
  if (f <= 0.0f || gameObject == nullptr) {
    // Nothing passes it over: the ray is blocked.
    query->hit = candidate;
    return false;
  }
  if (query->hit == nullptr) {
    // Blocked, unless the object turns out to reach the start as well: from here on only what
    // reaches the start is asked.
    query->hit = candidate;
    distance = 0.0f;
  }
  return true;
}

// Walks the box around the ray rather than the ray itself, since any hit will do and order doesn't
// matter. The direction must be unit length, because the end point is computed as direction *
// length.
bool CollisionManager::RayTest(const VekVector3& origin, const VekVector3& direction,
                               float length, const GameObject* const* ignore, int ignoreCount,
                               int32_t mask) {
  CollisionManager* const m = sInstance;
  if (m == nullptr) return false;
  // Written as a negated comparison so that a NaN length is rejected too.
  if (!(length > 0.0f)) return false;  // a zero-length ray is never a hit
  if (mask == 0) mask = kDefaultRayMask;
  if ((mask & kCollisionTerrain) != 0 && m->mTerrain != nullptr &&
      m->mTerrain->RayTest(origin, direction, length)) {
    return true;
  }
  const VekVector3 end = origin + direction * length;
  // Sorting the ends by component gives a valid box for any direction: from (5, 0, 0) to (2, 3, 0)
  // gives (2, 0, 0) to (5, 3, 0).
  const VekVector3 lo = Min(origin, end);
  const VekVector3 hi = Max(origin, end);
  RayQuery query(mask, ignore, ignoreCount, origin, direction, length);
  query.testOnly = true;
  if (m->mGrid != nullptr) {
    TreeGridCache::CallbackOnRect(m->mGrid, lo, hi, &RayCallback, &query);
  } else {
    m->I_GetObjectsFromLists(lo, hi, &RayCallback, mask, &query);
  }
  return query.hitAny;
}

bool CollisionManager::RayTest(const VekVector3& from, const VekVector3& to,
                               const GameObject* const* ignore, int ignoreCount, int32_t mask) {
  const float length = Length(to - from);
  // Also keeps the division by length below from dividing by zero.
  if (!(length > 0.0f)) return false;
  return RayTest(from, (to - from) / length, length, ignore, ignoreCount, mask);
}

float CollisionManager::RayHit(const VekVector3& origin, const VekVector3& direction,
                               float length, CollisionObject*& hit, VekVector3* normal,
                               const GameObject* const* ignore, int ignoreCount, int32_t mask,
                               bool ordnanceOnly) {
  hit = nullptr;
  if (sInstance == nullptr) return 1.0f;
  return sInstance->I_RayHit(origin, direction, length, hit, normal, ignore, ignoreCount, mask,
                             ordnanceOnly);
}

float CollisionManager::RayHit(const VekVector3& from, const VekVector3& to,
                               CollisionObject*& hit, VekVector3* normal,
                               const GameObject* const* ignore, int ignoreCount, int32_t mask,
                               bool ordnanceOnly) {
  // Both early returns come before hit is cleared, so a caller that reads hit after a result of
  // 1.0 must have initialised it.
  if (sInstance == nullptr) return 1.0f;
  const float length = Length(to - from);
  if (!(length > 0.0f)) return 1.0f;
  hit = nullptr;
  return sInstance->I_RayHit(from, (to - from) / length, length, hit, normal, ignore,
                             ignoreCount, mask, ordnanceOnly);
}

// The mask argument serves only the list walk; the grid filters by query.mFilterMask. Both must
// hold the same resolved mask, or the two paths would give different answers.
void CollisionManager::WalkRay(RayQuery& query, const VekVector3& from, const VekVector3& to,
                               int32_t mask) {
  if (mGrid != nullptr) {
    TreeGridCache::CallbackOnLazyRay(mGrid, from, to, &RayCallback, &query);
  } else {
    I_GetObjectsFromLists(Min(from, to), Max(from, to), &RayCallback, mask, &query);
  }
}

float CollisionManager::I_RayHit(const VekVector3& origin, const VekVector3& direction,
                                 float length, CollisionObject*& hit, VekVector3* normal,
                                 const GameObject* const* ignore, int ignoreCount, int32_t mask,
                                 bool ordnanceOnly) {
  if (!(length > 0.0f)) return 1.0f;
  if (mask == 0) mask = kDefaultRayMask;
  const float fullLength = length;
  RayQuery query(mask, ignore, ignoreCount, origin, direction, length);
  query.normal = normal;
  query.body = &mLastRayBody;
  query.ordnanceOnly = ordnanceOnly;
  // Must come before the walk, whose end point uses the shortened length. On a ray of 200, terrain
  // at 0.5 leaves 100 to walk; an object at 0.25 of that leaves 25, and the result is 25 / 200 =
  // 0.125.
  RayGround(query, mask);
  WalkRay(query, origin, origin + direction * query.length, mask);
  hit = query.hit;
  return query.length / fullLength;
}

void CollisionManager::RayGround(RayQuery& query, int32_t mask) {
  const VekVector3& origin = query.origin;
  const VekVector3& direction = query.direction;
  float length = query.length;
  if ((mask & kCollisionTerrain) != 0 && mTerrain != nullptr) {
    const float f =
        mTerrain->RayHit(origin, direction, length, query.normal, &mLastRayBody, false);
    if (f < 1.0f) {
      query.hit = mTerrain;
      length *= f;
    }
  }
  if ((mask & kCollisionWater) != 0 && mWater != nullptr) {
    // Water is tested over what terrain left, so it replaces terrain only when it is nearer. From
    // 100, terrain at 0.6 leaves 60, and water at 0.5 of that leaves 30 with water as the hit.
    const float f = mWater->RayHit(origin, direction, length, query.normal, &mLastRayBody, false);
    if (f < 1.0f) {
      query.hit = mWater;
      length *= f;
    }
  }
  query.length = length;
}

void CollisionManager::RayHitPair(const VekVector3 origins[2], const VekVector3& direction,
                                  float length, float fractions[2],
                                  const GameObject* const* ignore, int ignoreCount) {
  fractions[0] = 1.0f;
  fractions[1] = 1.0f;
  CollisionManager* const m = sInstance;
  if (m == nullptr || !(length > 0.0f)) return;
  const int32_t mask = kDefaultRayMask;
  RayQuery first(mask, ignore, ignoreCount, origins[0], direction, length);
  RayQuery second(mask, ignore, ignoreCount, origins[1], direction, length);
  // Each ray keeps its own length and hit, so a hit on one never shortens the other. Both share
  // the manager's mLastRayBody.
  RayQuery* const queries[2] = {&first, &second};
  VekVector3 ends[2];
  for (int i = 0; i < 2; ++i) {
    queries[i]->body = &m->mLastRayBody;
    m->RayGround(*queries[i], mask);
    // Taken after RayGround, so that each walk stops at that ray's ground or water hit.
    ends[i] = origins[i] + direction * queries[i]->length;
  }
  if (m->mGrid != nullptr) {
    TreeGridCallbackData* const data[2] = {&first, &second};
    m->mGrid->CallbackOnLazyRayPair(origins, ends, &RayCallback, data);
  } else {
    for (int i = 0; i < 2; ++i) m->WalkRay(*queries[i], origins[i], ends[i], mask);
  }
  for (int i = 0; i < 2; ++i) fractions[i] = queries[i]->length / length;
}

bool CollisionManager::RayTestPastStart(const VekVector3& from, const VekVector3& to,
                                        CollisionObject*& blocker, const GameObject* const* ignore,
                                        int ignoreCount, int passable, int32_t mask) {
  blocker = nullptr;
  CollisionManager* const m = sInstance;
  if (m == nullptr) return false;
  const float length = Length(to - from);
  if (!(length > 0.0f)) return false;
  const VekVector3 direction = (to - from) / length;
  if (mask == 0) mask = kDefaultRayMask;
  // The ground and the water are no game object to pass over: any hit of theirs blocks.
  int body = 0;
  if ((mask & kCollisionTerrain) != 0 && m->mTerrain != nullptr &&
      m->mTerrain->RayHit(from, direction, length, nullptr, &body, false) < 1.0f) {
    blocker = m->mTerrain;
    return true;
  }
  if ((mask & kCollisionWater) != 0 && m->mWater != nullptr &&
      m->mWater->RayHit(from, direction, length, nullptr, &body, false) < 1.0f) {
    blocker = m->mWater;
    return true;
  }
  // Bounds the writes into passed: each object passed over takes one from passable and adds one to
  // passedCount, so their sum stays at this value, at most 8, across restarts.
  passable = std::clamp(passable, 0, kMaxPassedAtStart);
  const GameObject* passed[kMaxPassedAtStart];
  int passedCount = 0;
  // Ends because each restart has used up at least one passable object, and passed objects are
  // skipped in later walks. With passable 2 there are at most three walks.
  for (;;) {
    RayQuery query(mask, ignore, ignoreCount, from, direction, length);
    query.body = &body;
    query.passable = passable;
    query.passed = passed;
    query.passedCount = passedCount;
    query.settle = true;
    m->WalkRay(query, from, to, mask);
    if (query.restart) {
      // What was passed stays passed; the walk starts again without the object it had found.
      passable = query.passable;
      passedCount = query.passedCount;
      continue;
    }
    blocker = query.hit;
    return blocker != nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Area queries

bool CollisionManager::GatherCallback(const TreeGridObject* entry, TreeGridCallbackData* data,
                                      float&) {
  auto* query = static_cast<AreaQuery*>(data);
  if (query->fatRay) {
    // The fat-ray walk hands over every entry of the cells it crosses: keep those of the
    // mask whose sphere the thick segment reaches.
    if ((entry->GetObjectData() & query->mFilterMask) == 0) return true;
    const VekVector3 c = entry->GetCollisionCenter();
    const float reach = query->radius + entry->GetCollisionRadius();
    VekVector3 closest;
    CollisionUtil::GetClosestPoint_SegmentPoint(query->from, query->to, c, closest);
    // Compares squares to avoid a root, and touching counts: with radius 2 and a sphere of radius
    // 3 the reach is 5, and a distance of exactly 5 is kept.
    if (SquaredLength(c - closest) > reach * reach) return true;
  }
  GameObject* gameObject = CollisionObject::FromGridEntry(entry)->GetGameObject();
  // With leaf patches as the whole mask, neither null nor skip is filtered, so out may receive
  // null pointers. A mask that combines them with other kinds, such as 256 + 8, is filtered as
  // usual.
  if (query->mFilterMask != kCollisionLeafPatch) {
    if (gameObject == nullptr || gameObject == query->skip) return true;
  }
  // There is no check for duplicates: a game object with several matching collision objects is
  // written once for each and takes up that much capacity.
  query->out[query->count++] = gameObject;
  return query->count < query->capacity;
}

// Needs a current manager and a filter mask that is already resolved; the callers see to both.
int CollisionManager::GatherObjects(AreaQuery& query, const VekVector3& min,
                                    const VekVector3& max) {
  CollisionManager* const m = sInstance;
  if (m->mGrid != nullptr) {
    TreeGridCache::CallbackOnRect(m->mGrid, min, max, &GatherCallback, &query);
  } else {
    m->I_GetObjectsFromLists(min, max, &GatherCallback, static_cast<int32_t>(query.mFilterMask),
                             &query);
  }
  return query.count;
}

int CollisionManager::GetObjectsInRange(const VekVector3& centre, float radius, GameObject** out,
                                        int capacity, const GameObject* skip, int32_t mask) {
  if (sInstance == nullptr || out == nullptr || capacity <= 0) return 0;
  AreaQuery query;
  query.mFilterMask = static_cast<uint32_t>(mask == 0 ? kDefaultObjectMask : mask);
  query.out = out;
  query.capacity = capacity;
  query.skip = skip;
  // A centre of (10, 0, 5) with radius 3 gives the box (7, -3, 2) to (13, 3, 8).
  const VekVector3 extent(radius, radius, radius);
  return GatherObjects(query, centre - extent, centre + extent);
}

// The corners are not sorted here, so each component of min must be no greater than that of max.
int CollisionManager::GetObjectsInRect(const VekVector3& min, const VekVector3& max,
                                       GameObject** out, int capacity, const GameObject* skip,
                                       int32_t mask) {
  if (sInstance == nullptr || out == nullptr || capacity <= 0) return 0;
  AreaQuery query;
  query.mFilterMask = static_cast<uint32_t>(mask == 0 ? kDefaultObjectMask : mask);
  query.out = out;
  query.capacity = capacity;
  query.skip = skip;
  return GatherObjects(query, min, max);
}

int CollisionManager::GetObjectsInFatRay(const VekVector3& from, const VekVector3& to,
                                         float radius, GameObject** out, int capacity,
                                         const GameObject* skip, int32_t mask) {
  if (sInstance == nullptr || sInstance->mGrid == nullptr || out == nullptr || capacity <= 0) {
    return 0;
  }
  AreaQuery query;
  query.mFilterMask = static_cast<uint32_t>(mask == 0 ? kDefaultObjectMask : mask);
  query.out = out;
  query.capacity = capacity;
  query.skip = skip;
  // Turns on the mask and distance tests in GatherCallback. The segment and radius are stored in
  // the query as well as passed to the grid, because the callback sees only the query.
  query.fatRay = true;
  query.from = from;
  query.to = to;
  query.radius = radius;
  sInstance->mGrid->CallbackOnFatRay(from, to, radius, &GatherCallback, &query);
  return query.count;
}

// ---------------------------------------------------------------------------------------------
// Paging through the static and rigid bodies

void CollisionManager::BeginList(ListIterator& it) {
  it = sInstance != nullptr ? sInstance->mStaticList.Begin() : ListIterator();
}

// The iterator must come from BeginList under the same current manager, since the end of the
// static list is looked up afresh on each call. A count below the requested capacity means the
// listing is finished; after an exactly full last page, the next call returns 0.
void CollisionManager::ListObjects(ListIterator& it, CollisionObject** out, int& count) {
  const int capacity = count;
  count = 0;
  if (sInstance == nullptr || out == nullptr) return;
  const ListIterator staticEnd = sInstance->mStaticList.End();
  for (;;) {
    // Done before the capacity check, so a page that ends with the last static body leaves the
    // iterator on the first rigid one. With 3 static and 2 rigid bodies and a capacity of 3, the
    // pages hold 3 and 2. An empty static list goes straight to the rigid bodies.
    if (it == staticEnd) it = sInstance->mRigidList.Begin();
    if (count >= capacity) break;
    CollisionObject* object = it;
    if (object == nullptr) break;
    out[count++] = object;
    ++it;
  }
}
