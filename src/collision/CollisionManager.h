#pragma once
// CollisionManager: the collision world. It keeps every registered CollisionObject in one list
// per kind (item, soft, rigid, static, attached, leaf patch, shield), files them in a TreeGrid,
// holds the terrain and water objects (not owned) and the flying ordnance, and once per turn
// runs the collision step (a scheduler task of priority -10) that sweeps moving objects along
// their paths and lets them resolve their contacts. It also answers the world's ray, segment
// and area queries (CollisionManagerQuery.cpp).
//
// A network game holds two worlds, host and client, each with its own manager; one static
// pointer names the current one and every static operation works on it. EnterClient and
// LeaveClient switch it (the network game's world switch calls them together with the other
// world managers). Objects are never owned: destroying a manager only unlinks them.
//
// Removal during a running step is safe: three guards name the step's list cursor, the slot
// of the object being stepped and the slot of the candidate being tested, and a removal
// clears or advances whichever names the removed object. Game thread only.

#include <cstdint>

#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "collision/TreeGridCallbackData.h"
#include "core/Thread.h"
#include "core/VekList.h"
#include "core/VekVector3.h"
#include "collision/CollisionOrdnance.h"

class GameObject;
class Restrictor;
class TreeGrid;

class CollisionManager : public Thread {
 public:
  using ObjectList = VekList<CollisionObject>;
  using ListIterator = ObjectList::Itor;

  static constexpr int kUpdatePriority = -10;
  // Called with the game object of every object that enters the lists, and of every object
  // that leaves them; installed by the game's set-up (team registries), null: nothing.
  static inline void (*sObjectListedHook)(GameObject* object) = nullptr;
  static inline void (*sObjectUnlistedHook)(GameObject* object) = nullptr;
  // The network game's answers, installed by the program (the network game sits above the
  // collision world); null: a machine without networking, which steps every object.
  // sNetworkHostHook: networking is on and this machine simulates the host world.
  // sSkippedOnClientHook: on a client, off the local turn, the object is not stepped.
  static inline bool (*sNetworkHostHook)() = nullptr;
  static inline bool (*sSkippedOnClientHook)(const GameObject* object) = nullptr;
  static constexpr int kOrdnancePriority = -60;
  // Candidates collected for one object in one step; further ones are missed for that step
  // (counted, and warned about once per step).
  static constexpr int kMaxCandidates = 100;
  // An object that moved farther than this since its last sweep is not stepped (counted, and
  // warned about once per step).
  static constexpr float kMaxStepDistance = 100.0f;
  // Squared distance from a camera within which an object counts as near (60 units).
  static constexpr float kNearDistanceSquared = 3600.0f;
  // Cells per side of the finest grid level over the larger horizontal extent of the world.
  static constexpr float kGridDivisions = 64.0f;
  // What a query mask of 0 stands for.
  static constexpr int32_t kDefaultRayMask = 94;     // soft, rigid, static, attached, terrain
  static constexpr int32_t kDefaultObjectMask = 14;  // soft, rigid, static
  // Value-check marker written at the start and end of every restricted pass.
  static constexpr int32_t kRestrictedPassMarker = 1134;

  // The turn task that tests the flying ordnance after the weapons have run.
  class OrdnanceUpdate : public Thread {
   public:
    explicit OrdnanceUpdate(CollisionManager* manager) : mManager(manager) {}
    bool Update(float dt) override;

   private:
    CollisionManager* mManager;
  };

  // --- Lifecycle (static; true on success) ----------------------------------------------------

  // Builds the host manager over the world bounds and makes it current; false when a current
  // manager exists. The bounds are remembered for CreateClient.
  static bool Create(const VekVector3& min, const VekVector3& max);
  // Deletes the host manager; false without a current manager.
  static bool Destroy();
  // Builds the client manager over the remembered bounds with the host's terrain object.
  static bool CreateClient();
  static bool DestroyClient();
  // The world switch: the current manager becomes the client's (host's).
  static void EnterClient();
  static void LeaveClient();

  static CollisionManager* GetInstance() { return sInstance; }
  static CollisionManager* GetHostInstance() { return sHostInstance; }
  static CollisionManager* GetClientInstance() { return sClientInstance; }

  // --- Registration (false without a current manager or when the object is listed) ----------

  static bool AddItemBody(CollisionObject* object);
  static bool AddSoftBody(CollisionObject* object);
  static bool AddRigidBody(CollisionObject* object);
  static bool AddStaticBody(CollisionObject* object);
  static bool AddAttachedBody(CollisionObject* object);
  static bool AddLeafPatchBody(CollisionObject* object);
  static bool AddShieldBody(CollisionObject* object);
  // Takes the object out of the grid, the team registry and its list, in the world whose list
  // holds it. False without a manager, when the object is in no list, or when its type is 0
  // (it then stays linked).
  static bool RemoveBody(CollisionObject* object);
  // Takes a listed object's game object out of the team registry and unlinks an item (its
  // grid entry stays filed). False when the object is in no list.
  static bool DeactivateItem(CollisionObject* object);
  static bool AddOrdnance(CollisionOrdnance* ordnance);
  static bool RemoveOrdnance(CollisionOrdnance* ordnance);
  static bool SetTerrain(CollisionObject* terrain);
  static bool SetWater(CollisionObject* water);
  // Forgets the object as the terrain or water of both worlds (it is being destroyed).
  static void ForgetTerrainAndWater(const CollisionObject* object);

  // --- Queries (CollisionManagerQuery.cpp; a mask of 0 means the default of its kind) ----------

  // True when the ray (unit direction) hits anything of the mask; terrain is asked first,
  // water never. False without a manager.
  static bool RayTest(const VekVector3& origin, const VekVector3& direction, float length,
                      const GameObject* const* ignore, int ignoreCount, int32_t mask);
  // The segment form; false for a zero-length segment.
  static bool RayTest(const VekVector3& from, const VekVector3& to,
                      const GameObject* const* ignore, int ignoreCount, int32_t mask);
  // The fraction of the ray at its nearest hit, 1.0 for none (and for length 0 or without a
  // manager); hit is cleared first and receives the object hit; normal (may be null) the
  // world normal there.
  static float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                      CollisionObject*& hit, VekVector3* normal, const GameObject* const* ignore,
                      int ignoreCount, int32_t mask, bool ordnanceOnly);
  // The segment form; 1.0 with hit untouched without a manager or for a zero-length segment.
  static float RayHit(const VekVector3& from, const VekVector3& to, CollisionObject*& hit,
                      VekVector3* normal, const GameObject* const* ignore, int ignoreCount,
                      int32_t mask, bool ordnanceOnly);
  // Two rays of one direction and length from two nearby origins, of the default mask and
  // past the same ignored objects: each ray's fraction is the one RayHit gives it (1.0 for
  // none, for length 0 and without a manager), while the grid cells under both are read once.
  static void RayHitPair(const VekVector3 origins[2], const VekVector3& direction, float length,
                         float fractions[2], const GameObject* const* ignore, int ignoreCount);
  // Whether anything of the mask lies on the segment from-to, passing over game objects the
  // segment starts in (hit at its very start), at most passable of them: the answer of RayHit
  // asked again with each such object added to the ignored ones while its nearest hit is one at
  // the start. A further object at the start blocks. blocker receives one thing that blocks
  // (not always the nearest), null when the segment is clear; false without a manager or for a
  // zero-length segment.
  static constexpr int kMaxPassedAtStart = 8;
  static bool RayTestPastStart(const VekVector3& from, const VekVector3& to,
                               CollisionObject*& blocker, const GameObject* const* ignore,
                               int ignoreCount, int passable, int32_t mask);
  // Game objects whose bounding sphere meets the cube centre -/+ radius (not the sphere),
  // skipping skip; the number written (at most capacity).
  static int GetObjectsInRange(const VekVector3& centre, float radius, GameObject** out,
                               int capacity, const GameObject* skip, int32_t mask);
  static int GetObjectsInRect(const VekVector3& min, const VekVector3& max, GameObject** out,
                              int capacity, const GameObject* skip, int32_t mask);
  // Game objects along the thick segment; 0 when the manager has no grid.
  static int GetObjectsInFatRay(const VekVector3& from, const VekVector3& to, float radius,
                                GameObject** out, int capacity, const GameObject* skip,
                                int32_t mask);
  // Pages through all static bodies, then all rigid bodies: BeginList sets the iterator to the
  // first static body; ListObjects copies up to count objects (count in: capacity, out: the
  // number written) and leaves the iterator at the next one.
  static void BeginList(ListIterator& it);
  static void ListObjects(ListIterator& it, CollisionObject** out, int& count);

  // --- The collision step -------------------------------------------------------------------

  // One collision step of the turn; dt is not used. Always true.
  bool Update(float dt) override;

  // --- Inspection ---------------------------------------------------------------------------

  // The list of a kind (1, 2, 4, 8, 16, 256, 2048); null for any other type.
  const ObjectList* GetList(CollisionObjectType type) const;
  int GetOrdnanceCount() const { return mOrdnanceList.GetCount(); }
  TreeGrid* GetGrid() const { return mGrid; }
  CollisionObject* GetTerrain() const { return mTerrain; }
  CollisionObject* GetWater() const { return mWater; }
  uint8_t GetStepCounter() const { return mStepCounter; }
  uint8_t GetStepDivisor() const { return mStepDivisor; }
  int32_t GetLastRayBody() const { return mLastRayBody; }
  const OrdnanceUpdate& GetOrdnanceTask() const { return mOrdnanceTask; }
  // How often the limits of the step have bitten since the manager was built: candidate
  // lists that were full with more candidates left, and objects not stepped because they
  // moved farther than kMaxStepDistance.
  uint32_t GetCandidateOverflowCount() const { return mCandidateOverflows; }
  uint32_t GetSkippedMoveCount() const { return mSkippedMoves; }
  // A limit can bite every step (a body placed at no number flings what touches it out of
  // the world): each limit is said in the log for its first steps only, then counted.
  static constexpr uint32_t kSaidLimitSteps = 5;

  // Test seam: takes every entry out of the grid and deletes it, so that the manager answers
  // from its lists as a manager without a grid does. No game path calls it.
  void DropGrid();

  // Min and Max of two vectors, component by component.
  static VekVector3 Max(const VekVector3& a, const VekVector3& b);
  static VekVector3 Min(const VekVector3& a, const VekVector3& b);

 private:
  struct RayQuery;
  struct AreaQuery;
  struct CollectQuery;

  CollisionManager(const VekVector3& min, const VekVector3& max);
  ~CollisionManager() override;

  ObjectList* ListOf(CollisionObjectType type);
  bool HoldsList(const ObjectList* list) const;
  bool I_AddBody(CollisionObject* object, ObjectList& list, CollisionObjectType type);
  bool I_RemoveBody(CollisionObject* object);
  static void ClearGuards(CollisionObject* object);

  void UpdateSimple(ObjectList& list, int32_t mask);
  void UpdateRestricted(ObjectList& list, int32_t mask);
  void Refile(ObjectList& list);
  // Collects into the query the candidates of the box (grid or lists of the mask).
  void CollectCandidates(CollectQuery& query, const VekVector3& min, const VekVector3& max,
                         int32_t mask);
  // Near a camera, network host, skipped turn: the rules that choose which objects are
  // tested against partners.
  int GatherCameraPositions(VekVector3* positions) const;
  static bool IsNear(const CollisionObject* object, const VekVector3* cameras, int cameraCount);
  static bool IsNetworkHost();
  static bool IsSkippedOnClient(const CollisionObject* object);

  // Walks the lists of the mask in kind order and calls back every object whose bounding
  // sphere overlaps the box; stops when a callback returns false.
  // Calls back every object the segment may hit, by the grid's lazy ray walk (or the lists).
  void WalkRay(RayQuery& query, const VekVector3& from, const VekVector3& to, int32_t mask);
  void I_GetObjectsFromLists(const VekVector3& min, const VekVector3& max,
                             TreeGridCallback callback, int32_t mask,
                             TreeGridCallbackData* data);
  static int GatherObjects(AreaQuery& query, const VekVector3& min, const VekVector3& max);
  static bool RayCallback(const TreeGridObject* entry, TreeGridCallbackData* data,
                          float& distance);
  // RayCallback's answer for RayTestPastStart, once the candidate's fraction is known.
  static bool SettleCallback(RayQuery* query, CollisionObject* candidate, float f,
                             float& distance);
  static bool GatherCallback(const TreeGridObject* entry, TreeGridCallbackData* data,
                             float& distance);
  static bool CollectDataCallback(const TreeGridObject* entry, TreeGridCallbackData* data,
                                  float& distance);
  // RayHit's terrain and water tests, which shorten the query to their nearest hit.
  void RayGround(RayQuery& query, int32_t mask);
  // The walk of RayHit after the terrain and water tests.
  float I_RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                 CollisionObject*& hit, VekVector3* normal, const GameObject* const* ignore,
                 int ignoreCount, int32_t mask, bool ordnanceOnly);

  ObjectList mItemList;
  ObjectList mSoftList;
  ObjectList mRigidList;
  ObjectList mStaticList;
  ObjectList mAttachedList;
  ObjectList mLeafPatchList;
  ObjectList mShieldList;
  VekList<CollisionOrdnance> mOrdnanceList;
  TreeGrid* mGrid = nullptr;  // owned
  CollisionObject* mTerrain = nullptr;
  CollisionObject* mWater = nullptr;
  uint8_t mStepCounter = 0;
  uint8_t mStepDivisor = 2;
  int32_t mLastRayBody = 0;
  uint32_t mCandidateOverflows = 0;
  uint32_t mSkippedMoves = 0;
  // Steps in which each limit bit: the first kSaidLimitSteps of them are said in the log.
  uint32_t mOverflowSteps = 0;
  uint32_t mSkipSteps = 0;
  OrdnanceUpdate mOrdnanceTask;

  static CollisionManager* sInstance;
  static CollisionManager* sHostInstance;
  static CollisionManager* sClientInstance;
  static VekVector3 sMinPos;
  static VekVector3 sMaxPos;
  // The running step's list cursor, the slot of the object being stepped, the slot of the
  // candidate being tested; null outside the step.
  static ListIterator* sSafetyIt;
  static CollisionObject** sSafetyObjPointer;
  static CollisionObject** sSafetyColliderPointer;
};
