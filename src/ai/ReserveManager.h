#pragma once
// Reservations keep bots apart: ReserveManager is a shared, self-expiring list of claims (this
// object is claimed by that unit for this purpose) that boarding, repair and attack code query
// and refresh; ReserveObject is the one-holder claim with a time stamp that every hint keeps.
//
// A ReserveManager claim lives kTimeout seconds after its last Reserve; users refresh it on every
// update in which they still want the object. An entry whose object or reserver no longer
// resolves, or whose time ran out, is removed by whoever walks the list next (the last entry
// moves into its slot and is examined next). The list holds kMaxEntries claims: a further one,
// with every entry still valid, is refused with a warning. Host world only, main thread.

#include "core/VekHandle.h"
#include "entity/GameObject.h"  // the handles need the complete class


class ReserveManager {
 public:
  enum ReserveType : int32_t { kRepairTarget = 0, kVehicleSeat = 1, kEnemy = 2 };
  static constexpr int kMaxEntries = 60;
  static constexpr float kTimeout = 3.0f;  // seconds after the last refresh

  struct ReserveStruct {
    VekHandle<GameObject> object;
    float time = 0.0f;  // mission time of the claim or its last refresh
    VekHandle<GameObject> reserver;
    ReserveType type = kRepairTarget;
  };

  // Starts with an empty list (AIUtil::Init) / forgets it (state exit).
  static void Init();
  static void Reset();

  // Refreshes the matching claim or appends a new one; false when the list is full of valid
  // claims (the claim is not made).
  static bool Reserve(const GameObject* object, const GameObject* reserver, ReserveType type);
  static bool IsReservedBy(const GameObject* object, const GameObject* reserver, ReserveType type);
  // Valid claims of that type on the object whose reserver belongs to team.
  static int GetReservationCountForObject(const GameObject* object, int team, ReserveType type);
  // The object's reservable slots for the type, less that team's claims and (for seats) the
  // seats humans drive; never below 0.
  static int GetOpenReservableSlots(const GameObject* object, int team, ReserveType type);
  // Whether entry is still valid at the mission time (timeout below 0: kTimeout); an invalid
  // entry is removed from the list on the spot.
  static bool sValidateTimeStamp(const ReserveStruct* entry, float timeout);
  static int GetCount();
};

// The claim a hint keeps: one holder and a time stamp; reserved while the mission time is below
// the stamp + kHold. The object and index arguments are accepted and not used.
class ReserveObject {
 public:
  static constexpr float kHold = 4.0f;
  static constexpr float kFree = -10.0f;

  void Reserve(const GameObject* object);
  void SetReserveDelay(int, float delay);
  bool IsReserved(int) const;
  void Unreserve(const GameObject*);
  const GameObject* GetHolder() const { return mHolder.Get(); }
  float GetTime() const { return mTime; }

 private:
  mutable VekHandle<const GameObject> mHolder;
  float mTime = kFree;
};
