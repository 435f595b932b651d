#pragma once
// Thread: the engine's cooperative per-frame update object (not an operating-system thread).
// Anything that must run every rendered frame or every simulation turn derives from Thread,
// activates itself with a priority and a ThreadType, and is called through Update by
// Thread::UpdateAll, which the mission loop, the shell loop and the network prediction call
// once per frame or turn. An Update that returns false asks the scheduler to delete the
// object.
//
// Lists: five static circular lists, each with a sentinel node (key 0x7FFFFFFF, object null)
// and a count: host frame, host turn, client frame, client turn and client local-turn. The
// current world's frame and turn lists are the host lists until EnterClient switches them to
// the client lists (LeaveClient switches back); the network game's world switch calls these
// two. Within a list, objects run in descending priority; equal priorities run in ascending
// serial number, so the order depends neither on the order of activation nor on where the
// objects lie in memory (addresses differ from one build or run to the next). The serial is
// taken at construction, the object's order of making among the objects of its state: each
// state counts from kFirstStateSerial (core/StateReset.h), so the objects of a second mission
// are numbered as the first one's were; the objects the one-time set-up makes for the whole
// process count from kFirstLastingSerial, below every state's.
//
// A pass keeps one cursor on the node that runs next and moves it before each call;
// deactivating the node under the cursor moves the cursor on. So an update may deactivate or
// delete itself or any other object. An object activated during a pass runs in that same
// pass only when it is linked behind the node the cursor stands on (a lower priority than the
// object due next); otherwise, and when the running object is the last one (the cursor then
// stands on the list's end), it waits for the next pass. An update that deletes its own object must not also return
// false (the scheduler notices and does not delete it twice).
//
// Network state and the frame pump live above the core library; the application installs
// them through SetHooks. Until then networking counts as off and the pump does nothing.
//
// Main thread only; UpdateAll is not reentrant.

#include <cstdint>

enum ThreadType : int32_t {
  kThreadFrame = 0,      // every frame
  kThreadTurn = 1,       // every turn; in the client world of a network game, the local-turn list
  kThreadTurnMain = 2,   // every turn, always the current world's main turn list
};

// The current world's turn parity: flipped by every turn pass, read by objects that work on
// every other turn. Host and client worlds keep their own copies across the world switch.
extern bool gThreadIsEven;

class Thread {
 public:
  class List;

  // One place in a list. The sentinel has the same shape, with object null.
  struct Node {
    List* owner = nullptr;
    Node* next = nullptr;
    Node* prev = nullptr;
    Thread* object = nullptr;
    int32_t key = 0;  // negated priority: the list is sorted by ascending key
    uint32_t serial = 0;  // the object's order of making in its state
  };

  class List {
   public:
    constexpr List() : mHead{this, &mHead, &mHead, nullptr, kSentinelKey} {}
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    int32_t GetCount() const { return mCount; }
    // The objects in run order, for inspection.
    const Node* GetFirstNode() const { return mHead.next; }
    const Node* GetSentinel() const { return &mHead; }

   private:
    friend class Thread;
    static constexpr int32_t kSentinelKey = 0x7FFFFFFF;
    Node mHead;
    int32_t mCount = 0;
  };

  // What the scheduler asks of the layers above it. Any entry may be null.
  struct Hooks {
    // Networking is on: in the shell, the setting for the next session; otherwise the current.
    bool (*isNetworkEnabled)() = nullptr;
    // This machine is a network client.
    bool (*isNetworkClient)() = nullptr;
    // The network and voice-chat pump, run before, between and after the lists of a pass.
    void (*frameUpdate)() = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks() { return sHooks; }

  // The serial of the first object each state makes; objects made before the first state
  // count from 1.
  static constexpr uint32_t kFirstStateSerial = 1u << 20;
  // The serial of the first object that the one-time set-up makes to last for the process (the
  // cameras, the pause menus, the effects' task): they are numbered from here whatever ran
  // before them (static objects, or the states of an earlier test), so they hold one place
  // among every state's objects, and share no serial with any of them, in every process.
  static constexpr uint32_t kFirstLastingSerial = 1u << 19;
  // The objects made from now until the next state's reset are numbered as lasting ones.
  static void BeginLastingSerials();

  Thread() { mNode.serial = TakeSerial(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();  // deactivates

  // dt: the frame or turn time in seconds. False asks the scheduler to delete the object.
  virtual bool Update(float dt) = 0;
  // Links the object into the list chosen by type, at its place by priority (higher runs
  // first). Activating an active object is a caller error: it warns and moves the object.
  virtual void ActivateThread(int priority, ThreadType type);
  // Unlinks the object when active; moves a running pass's cursor past it.
  virtual void DeactivateThread();
  virtual bool IsThreadActive() const { return mNode.owner != nullptr; }

  // The list the object is active in, null when inactive.
  const List* GetThreadList() const { return mNode.owner; }
  // -priority while active.
  int32_t GetThreadKey() const { return mNode.key; }

  // One pass. frame: run the current frame list; otherwise flip gThreadIsEven and run the
  // current turn list, then, with networking on a client machine and local set, the client
  // local-turn list.
  static void UpdateAll(float dt, bool frame, bool local);

  // Unlinks every object from all five lists without calling anything, and makes the host's
  // lists current again.
  static void Reset();
  // Both worlds' turn parities even, as at program start (a state reset, core/StateReset.h).
  static void ResetParity();
  // World switch: current lists := the client's (host's); the parity of the world being left
  // is saved and the other world's parity taken.
  static void EnterClient();
  static void LeaveClient();

  static const List& HostFrameList() { return sHostFrameThreadList; }
  static const List& HostTurnList() { return sHostTurnThreadList; }
  static const List& ClientFrameList() { return sClientFrameThreadList; }
  static const List& ClientTurnList() { return sClientTurnThreadList; }
  static const List& ClientLocalTurnList() { return sClientLocalTurnThreadList; }
  static const List& CurrentFrameList() { return *sFrameThreadList; }
  static const List& CurrentTurnList() { return *sTurnThreadList; }
  static bool IsInClientWorld() { return sTurnThreadList == &sClientTurnThreadList; }

 private:
  static bool NetworkEnabled();
  static bool NetworkClient();
  static void FrameUpdate();
  static void Unlink(Node* node);
  static void RunList(List* list, float dt);

  Node mNode;
  static uint32_t TakeSerial();

  static List sHostFrameThreadList;
  static List sHostTurnThreadList;
  static List sClientFrameThreadList;
  static List sClientTurnThreadList;
  static List sClientLocalTurnThreadList;
  static List* sFrameThreadList;
  static List* sTurnThreadList;
  static List* sLocalTurnThreadList;
  static bool sHostIsEven;
  static bool sClientIsEven;
  // The node that runs next in the current pass; null outside a pass.
  static Node* sExecutingThread;
  // The object whose Update is running; cleared when it is destroyed during its own call.
  static Thread* sRunningThread;
  static bool sInPass;
  static Hooks sHooks;
};
