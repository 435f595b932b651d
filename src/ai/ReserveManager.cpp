/*
 * Keeps the claims in a fixed array whose entries fill the first slots without gaps, so adding one
 * writes at the end and removing one moves the last entry down. Expiry needs no timer: Reserve and
 * the queries go through Walk, which tests each entry with sValidateTimeStamp before using it.
 * ReserveObject shares none of this state and only compares its own stamp with the mission time.
 */
#include "ai/ReserveManager.h"

#include "ai/PlayerController.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"

namespace {

ReserveManager::ReserveStruct gList[ReserveManager::kMaxEntries];
int gCount = 0;

// Walks the whole list, validating each entry once (a removed entry's replacement comes next),
// and calls visit for every valid one. A query that has its answer still walks on, so every
// look clears the stale entries.
template <class Visit>
void Walk(Visit visit) {
  int i = 0;
  while (i < gCount) {
    // The pointer must lead into gList itself, because the removal derives the slot from it; with
    // a copy nothing would be removed and the loop would not end. For the same reason visit must
    // not add or remove entries.
    if (!ReserveManager::sValidateTimeStamp(&gList[i], -1.0f)) continue;
    visit(gList[i]);
    ++i;
  }
}

int TeamOf(const GameObject* object) { return object != nullptr ? object->GetTeam() : -1; }

}  // namespace

void ReserveManager::Init() { Reset(); }

void ReserveManager::Reset() {
  // Slots from gCount on are already blank, since a removal blanks the slot it vacates.
  for (int i = 0; i < gCount; ++i) gList[i] = ReserveStruct{};
  gCount = 0;
}

int ReserveManager::GetCount() { return gCount; }

bool ReserveManager::sValidateTimeStamp(const ReserveStruct* entry, float timeout) {
  const float limit = timeout < 0.0f ? kTimeout : timeout;
  ReserveStruct* e = const_cast<ReserveStruct*>(entry);
  if (GameHooks::MissionTime() < e->time + limit && e->object.Get() != nullptr &&
      e->reserver.Get() != nullptr) {
    return true;
  }
  const int index = int(e - gList);
  if (index >= 0 && index < gCount) {
    // Removing slot 1 of 5 copies slot 4 into it, blanks slot 4 and leaves 4 entries. The last
    // entry is copied onto itself and then blanked.
    gList[index] = gList[gCount - 1];
    gList[--gCount] = ReserveStruct{};
  }
  return false;
}

bool ReserveManager::Reserve(const GameObject* object, const GameObject* reserver,
                             ReserveType type) {
  if (object == nullptr || reserver == nullptr) return false;
  const float now = GameHooks::MissionTime();
  bool refreshed = false;
  Walk([&](ReserveStruct& e) {
    if (!refreshed && e.object.Get() == object && e.reserver.Get() == reserver && e.type == type) {
      e.time = now;
      refreshed = true;
    }
  });
  if (refreshed) return true;
  if (gCount >= kMaxEntries) {
    // The walk above has removed every stale entry: these are all live claims.
    VEK_WARN("reservation list full (%d claims): claim refused", kMaxEntries);
    return false;
  }
  ReserveStruct& e = gList[gCount++];
  e.object = const_cast<GameObject*>(object);
  e.time = now;
  e.reserver = const_cast<GameObject*>(reserver);
  e.type = type;
  return true;
}

bool ReserveManager::IsReservedBy(const GameObject* object, const GameObject* reserver,
                                  ReserveType type) {
  bool found = false;
  Walk([&](const ReserveStruct& e) {
    found = found || (e.object.Get() == object && e.reserver.Get() == reserver && e.type == type);
  });
  return found;
}

int ReserveManager::GetReservationCountForObject(const GameObject* object, int team,
                                                 ReserveType type) {
  int count = 0;
  Walk([&](ReserveStruct& e) {
    if (e.object.Get() == object && e.type == type && TeamOf(e.reserver.Get()) == team) ++count;
  });
  return count;
}

int ReserveManager::GetOpenReservableSlots(const GameObject* object, int team, ReserveType type) {
  if (object == nullptr) return 0;
  // With 4 slots, 2 claims by this team and 1 human in a seat, 1 slot stays open. Claims of other
  // teams are not subtracted, but a human counts whatever his side.
  int open = object->GetReservableSlots(type) - GetReservationCountForObject(object, team, type);
  if (type == kVehicleSeat) {
    for (const Controllable* seat : object->GetControllables()) {
      const Controller* c = seat->GetController();
      if (c != nullptr && c->IsRtti(PlayerController::rttiHashPlayerController)) --open;
    }
  }
  return open > 0 ? open : 0;
}

void ReserveObject::Reserve(const GameObject* object) {
  mHolder = object;
  mTime = GameHooks::MissionTime();
}

// A delay of 6 at mission time 100 stamps 106, so the claim holds until 110.
void ReserveObject::SetReserveDelay(int, float delay) { mTime = GameHooks::MissionTime() + delay; }

bool ReserveObject::IsReserved(int) const { return GameHooks::MissionTime() < mTime + kHold; }

void ReserveObject::Unreserve(const GameObject*) {
  mHolder.Clear();
  mTime = kFree;
}
