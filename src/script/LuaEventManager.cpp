/*
 * Keeps a static array of events threaded onto two doubly linked lists, so arming an event
 * allocates nothing here. Arm and the query methods first call EnsureStarted, which runs Reset
 * once to fill the inactive list. Arm then moves that list's head to the active tail and hands the
 * event to the scheduler.
 */
#include "script/LuaEventManager.h"

#include <cstring>

#include "core/VekError.h"

lua_State* LuaEventManager::_pLuaState = nullptr;

namespace {

struct EventList {
  LuaEvent* head = nullptr;
  LuaEvent* tail = nullptr;
  int count = 0;
};

LuaEvent sEventInstances[LuaEventManager::kEventCount];
EventList sActiveEventList;
EventList sInactiveEventList;
bool sStarted = false;

// Any id but kActive gives the inactive list, so Unlink and First deal with kNone before calling
// this.
EventList& ListOf(int id) { return id == LuaEventManager::kActive ? sActiveEventList : sInactiveEventList; }

bool ValidName(const char* name) {
  // A length of 63 passes and 64 fails, which leaves room for the NUL when Arm copies with strcpy.
  return name && name[0] && std::strlen(name) < LuaEvent::kNameSize;
}

}  // namespace

void LuaEventManager::EnsureStarted() {
  if (!sStarted) Reset();
}

void LuaEventManager::Reset() {
  sStarted = true;
  sActiveEventList = {};
  sInactiveEventList = {};
  for (LuaEvent& event : sEventInstances) {
    event.DeactivateThread();
    // The node must be cleared before Append: with a stale owner, Unlink would take the count of
    // the just emptied list below zero.
    event.mNode = {};
    event.mPaused = 1;
    event.mFunctionName[0] = 0;
    event.mFlagName[0] = 0;
    event.mTimeLeft = 0.0f;
    Append(&event, kInactive);
  }
}

void LuaEventManager::Unlink(LuaEvent* event) {
  if (event->mNode.owner == kNone) return;
  EventList& list = ListOf(event->mNode.owner);
  // A missing neighbour means an end of the list, so removing a sole event sets both head and tail
  // to null.
  LuaEvent::Node& node = event->mNode;
  (node.prev ? node.prev->mNode.next : list.head) = node.next;
  (node.next ? node.next->mNode.prev : list.tail) = node.prev;
  --list.count;
  node = {};
}

void LuaEventManager::Append(LuaEvent* event, ListId id) {
  Unlink(event);
  EventList& list = ListOf(id);
  event->mNode.owner = id;
  event->mNode.prev = list.tail;
  event->mNode.next = nullptr;
  (list.tail ? list.tail->mNode.next : list.head) = event;
  list.tail = event;
  ++list.count;
}

LuaEvent* LuaEventManager::Arm(const char* function, const char* flag, float delay) {
  EnsureStarted();
  VEK_FAIL_COND_V(!ValidName(function) || !ValidName(flag), nullptr,
                  "script event needs a function and a flag name of 1 to %d characters",
                  int(LuaEvent::kNameSize - 1));
  // The event is only looked at here; it stays in the inactive list until Append unlinks it.
  LuaEvent* event = sInactiveEventList.head;
  VEK_FAIL_COND_V(!event, nullptr, "all %d script events are in use; '%s' is not armed",
                  kEventCount, function);
  std::strcpy(event->mFunctionName, function);
  std::strcpy(event->mFlagName, flag);
  event->mTimeLeft = delay;
  event->mPaused = 0;
  Append(event, kActive);
  event->ActivateThread(kPriority, kThreadFrame);
  return event;
}

int LuaEventManager::GetActiveCount() {
  EnsureStarted();
  return sActiveEventList.count;
}

int LuaEventManager::GetInactiveCount() {
  EnsureStarted();
  return sInactiveEventList.count;
}

LuaEvent* LuaEventManager::GetEvent(int index) {
  EnsureStarted();
  return index >= 0 && index < kEventCount ? &sEventInstances[index] : nullptr;
}

LuaEvent* LuaEventManager::First(ListId list) {
  EnsureStarted();
  return list == kNone ? nullptr : ListOf(list).head;
}
