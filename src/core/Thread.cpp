#include "core/Thread.h"

#include <climits>

#include "core/StateReset.h"
#include "core/VekError.h"

bool gThreadIsEven = true;

// Constant-initialised: objects activated from static initialisers find the lists ready.
constinit Thread::List Thread::sHostFrameThreadList;
constinit Thread::List Thread::sHostTurnThreadList;
constinit Thread::List Thread::sClientFrameThreadList;
constinit Thread::List Thread::sClientTurnThreadList;
constinit Thread::List Thread::sClientLocalTurnThreadList;
constinit Thread::List* Thread::sFrameThreadList = &Thread::sHostFrameThreadList;
constinit Thread::List* Thread::sTurnThreadList = &Thread::sHostTurnThreadList;
constinit Thread::List* Thread::sLocalTurnThreadList = &Thread::sClientLocalTurnThreadList;
constinit bool Thread::sHostIsEven = true;
constinit bool Thread::sClientIsEven = true;
constinit Thread::Node* Thread::sExecutingThread = nullptr;
constinit Thread* Thread::sRunningThread = nullptr;
constinit bool Thread::sInPass = false;
constinit Thread::Hooks Thread::sHooks;

namespace {
// Serials of objects made before the first state count from 1, the one-time set-up's lasting
// objects from kFirstLastingSerial, each state's from kFirstStateSerial, so that a second
// mission numbers its tasks as the first did.
constinit uint32_t gNextThreadSerial = 1;

// Each state's turns start even in both worlds, as at program start, and its tasks take
// serials from the same start.
const StateReset gThreadReset("Thread turn parity and serials", [] {
  Thread::ResetParity();
  gNextThreadSerial = Thread::kFirstStateSerial;
});
}  // namespace

void Thread::ResetParity() {
  gThreadIsEven = true;
  sHostIsEven = true;
  sClientIsEven = true;
}

void Thread::SetHooks(const Hooks& hooks) { sHooks = hooks; }

bool Thread::NetworkEnabled() { return sHooks.isNetworkEnabled != nullptr && sHooks.isNetworkEnabled(); }
bool Thread::NetworkClient() { return sHooks.isNetworkClient != nullptr && sHooks.isNetworkClient(); }
void Thread::FrameUpdate() {
  if (sHooks.frameUpdate != nullptr) sHooks.frameUpdate();
}

uint32_t Thread::TakeSerial() { return gNextThreadSerial++; }

void Thread::BeginLastingSerials() { gNextThreadSerial = kFirstLastingSerial; }

Thread::~Thread() {
  Thread::DeactivateThread();
  if (sRunningThread == this) sRunningThread = nullptr;
}

void Thread::ActivateThread(int priority, ThreadType type) {
  if (mNode.owner != nullptr) {
    VEK_WARN("object %p activated while active; moved to its new place", static_cast<void*>(this));
    Thread::DeactivateThread();
  }

  List* list;
  if (type == kThreadFrame) {
    list = sFrameThreadList;
  } else if (NetworkEnabled() && sTurnThreadList == &sClientTurnThreadList && type != kThreadTurnMain) {
    list = sLocalTurnThreadList;
  } else {
    list = sTurnThreadList;
  }

  ++list->mCount;
  list->mHead.key = List::kSentinelKey;

  // The lowest priority cannot be negated; it shares the key of the next one up.
  const int32_t key = priority == INT_MIN ? INT_MAX : -priority;
  Node* at = list->mHead.next;
  while (at->object != nullptr &&
         (at->key < key || (at->key == key && at->serial < mNode.serial))) {
    at = at->next;
  }

  mNode.owner = list;
  mNode.object = this;
  mNode.key = key;
  mNode.next = at;
  mNode.prev = at->prev;
  at->prev->next = &mNode;
  at->prev = &mNode;
}

void Thread::DeactivateThread() {
  if (mNode.owner == nullptr) return;
  if (sExecutingThread == &mNode) sExecutingThread = mNode.next;
  --mNode.owner->mCount;
  Unlink(&mNode);
}

void Thread::Unlink(Node* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->owner = nullptr;
  node->object = nullptr;
  node->next = nullptr;
  node->prev = nullptr;
}

void Thread::RunList(List* list, float dt) {
  sExecutingThread = list->mHead.next;
  while (sExecutingThread != nullptr && sExecutingThread->object != nullptr) {
    Thread* object = sExecutingThread->object;
    sExecutingThread = sExecutingThread->next;
    sRunningThread = object;
    const bool keep = object->Update(dt);
    // A null running pointer means the object was destroyed during its own update.
    if (!keep && sRunningThread == object) delete object;
    sRunningThread = nullptr;
  }
  sExecutingThread = nullptr;
}

void Thread::UpdateAll(float dt, bool frame, bool local) {
  if (sInPass) {
    VEK_ASSERT(!sInPass);  // one cursor: a pass cannot run inside another
    return;
  }
  sInPass = true;

  List* first;
  List* second = nullptr;
  if (frame) {
    first = sFrameThreadList;
  } else {
    gThreadIsEven = !gThreadIsEven;
    first = sTurnThreadList;
    if (local && NetworkEnabled() && NetworkClient()) second = sLocalTurnThreadList;
  }

  FrameUpdate();
  RunList(first, dt);
  FrameUpdate();
  if (second != nullptr) {
    RunList(second, dt);
    FrameUpdate();
  }

  sInPass = false;
}

void Thread::Reset() {
  List* lists[] = {&sHostFrameThreadList, &sHostTurnThreadList, &sClientFrameThreadList,
                   &sClientTurnThreadList, &sClientLocalTurnThreadList};
  for (List* list : lists) {
    Node* node = list->mHead.next;
    while (node != &list->mHead) {
      Node* next = node->next;
      node->owner = nullptr;
      node->object = nullptr;
      node->next = nullptr;
      node->prev = nullptr;
      node = next;
    }
    list->mHead.next = &list->mHead;
    list->mHead.prev = &list->mHead;
    list->mCount = 0;
  }
  sExecutingThread = nullptr;  // a pass in progress ends after the running update
  // No world is entered once its objects are gone: a state whose clean-up never left the
  // client's lists (a quit in the shell) would otherwise hand the next state's tasks to the
  // client world, where the host's turns never run them.
  LeaveClient();
}

void Thread::EnterClient() {
  if (sTurnThreadList == &sClientTurnThreadList) return;  // already there: nothing to save
  sFrameThreadList = &sClientFrameThreadList;
  sTurnThreadList = &sClientTurnThreadList;
  sHostIsEven = gThreadIsEven;
  gThreadIsEven = sClientIsEven;
}

void Thread::LeaveClient() {
  if (sTurnThreadList == &sHostTurnThreadList) return;
  sFrameThreadList = &sHostFrameThreadList;
  sTurnThreadList = &sHostTurnThreadList;
  sClientIsEven = gThreadIsEven;
  gThreadIsEven = sHostIsEven;
}
