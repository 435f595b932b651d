#include "core/Thread.h"

#include <climits>
#include <iterator>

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

namespace {

// Where each priority's run of nodes ends in a list, by ascending key, so that an activated
// object (nearly always the newest of its priority) is linked at the end of its run without
// walking the list from its head: a bot match activates shots and effects every turn into lists
// of hundreds. The index answers while the list holds at most kCapacity keys (past that the list
// is walked until it empties), and not for an object older than its run's last.
struct RunIndex {
  static constexpr int kCapacity = 16;
  struct Run {
    int32_t key = 0;
    Thread::Node* last = nullptr;
  };
  Run runs[kCapacity] = {};
  int count = 0;
  bool valid = true;
};

// One index per list, in the order of the lists' declarations.
constinit RunIndex gRuns[5] = {};

// The node the new node goes before (its key and serial set), the index updated to hold it;
// null when the index cannot say.
Thread::Node* PlaceByRuns(RunIndex& index, Thread::Node* head, Thread::Node& node) {
  if (!index.valid) return nullptr;
  int g = 0;
  while (g < index.count && index.runs[g].key < node.key) ++g;
  if (g < index.count && index.runs[g].key == node.key) {
    if (!(index.runs[g].last->serial < node.serial)) return nullptr;  // an older object
    Thread::Node* at = index.runs[g].last->next;
    index.runs[g].last = &node;
    return at;
  }
  if (index.count == RunIndex::kCapacity) {
    index.valid = false;  // walked until the list empties
    return nullptr;
  }
  // The first of its key: after the run of the next lower key, or first of all.
  Thread::Node* at = g == 0 ? head->next : index.runs[g - 1].last->next;
  for (int i = index.count; i > g; --i) index.runs[i] = index.runs[i - 1];
  index.runs[g] = RunIndex::Run{node.key, &node};
  ++index.count;
  return at;
}

// The node leaves its list (still linked); emptied says the list holds nothing more.
void LeaveRuns(RunIndex& index, const Thread::Node& node, bool emptied) {
  if (emptied) {
    index = RunIndex{};
    return;
  }
  if (!index.valid) return;
  for (int g = 0; g < index.count; ++g) {
    if (index.runs[g].last != &node) continue;
    if (node.prev->object != nullptr && node.prev->key == node.key) {
      index.runs[g].last = node.prev;
    } else {  // the run's only node
      for (int i = g; i + 1 < index.count; ++i) index.runs[i] = index.runs[i + 1];
      --index.count;
    }
    return;
  }
}

// The index of a list (one of the five).
RunIndex& RunsOf(const Thread::List* list) {
  const Thread::List* lists[] = {&Thread::HostFrameList(), &Thread::HostTurnList(), &Thread::ClientFrameList(),
                                 &Thread::ClientTurnList(), &Thread::ClientLocalTurnList()};
  static_assert(std::size(lists) == std::size(gRuns));
  for (size_t i = 0; i < std::size(lists); ++i) {
    if (lists[i] == list) return gRuns[i];
  }
  VEK_ASSERT(false);
  return gRuns[0];
}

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
  mNode.owner = list;
  mNode.object = this;
  mNode.key = key;
  // The node goes before the first of higher key, or of equal key and higher serial: found
  // from the index of runs when it can answer, else by walking from the head.
  Node* at = PlaceByRuns(RunsOf(list), &list->mHead, mNode);
  if (at == nullptr) {
    at = list->mHead.next;
    while (at->object != nullptr && (at->key < key || (at->key == key && at->serial < mNode.serial))) {
      at = at->next;
    }
  }
  mNode.next = at;
  mNode.prev = at->prev;
  at->prev->next = &mNode;
  at->prev = &mNode;
}

void Thread::DeactivateThread() {
  if (mNode.owner == nullptr) return;
  if (sExecutingThread == &mNode) sExecutingThread = mNode.next;
  List* list = mNode.owner;
  --list->mCount;
  LeaveRuns(RunsOf(list), mNode, list->mCount == 0);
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
    RunsOf(list) = RunIndex{};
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
