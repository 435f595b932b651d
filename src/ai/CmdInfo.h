#pragma once
// CmdInfo: the value record of one AI command (what to do and with what target) and its named
// variants. A record holds one reference on its path (a route or a single position) and weak
// handles on its objects; copying takes a further reference, assigning swaps it, destroying
// releases it. The named records add no field, only their construction and accessors.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekVector3.h"

class AIPath;
class CommandPost;
class GameObject;

// A command post held weakly: the post reads null once its carrier object has gone.
struct ConstCommandPostHandle {
  ConstCommandPostHandle() = default;
  ConstCommandPostHandle(const CommandPost* post);  // NOLINT: as a pointer assignment reads
  // The post while its carrier resolves, else null.
  const CommandPost* Get() const;

  const CommandPost* post = nullptr;
  VekHandle<const GameObject> carrier;
};

struct CmdInfo {
  // The command numbers.
  enum Command : int32_t {
    kNone = 0,
    kWait = 1,
    kCombat = 2,
    kDefend = 3,
    kWaitSecondary = 4,
    kBoard = 5,
    kUnBoard = 6,
    kDroidRepair = 7,
    kRandom = 8,
    kFollow = 9,
    kHold = 10,
  };
  static constexpr int32_t kLastCommand = kHold;

  CmdInfo() = default;
  CmdInfo(const CmdInfo& other);
  CmdInfo& operator=(const CmdInfo& other);
  ~CmdInfo();

  int32_t GetCommand() const { return command; }
  AIPath* GetPath() const { return path; }
  // Replaces the held path (one reference on the new one).
  void SetPath(AIPath* newPath);

  int32_t command = kNone;
  VekHandle<GameObject> who;
  VekHandle<GameObject> other;
  ConstCommandPostHandle post;
  AIPath* path = nullptr;
  int32_t state = 0;  // the combat state of a combat command
};

struct UnitCmdInfo : CmdInfo {
  UnitCmdInfo(int32_t command, VekHandle<GameObject> who = {}, AIPath* path = nullptr,
              VekHandle<GameObject> other = {});
};

struct UnitCombatInfo : CmdInfo {
  // 0: a heard position or where damage came from; 1: a seen enemy; 2: a position to get away
  // from; 3: no target.
  enum State : int32_t { kHeard = 0, kSeen = 1, kFlee = 2, kNoTarget = 3 };
  // A position-type command: the point is held as a one-point path.
  UnitCombatInfo(State state, const VekVector3& position);
  UnitCombatInfo(State state, VekHandle<const GameObject> enemy);
  // The point of a position-type command (the origin when it holds none).
  VekVector3 GetTargetPos() const;
  // The enemy while it resolves and is alive, else null.
  GameObject* GetWho();
  State GetState() const { return static_cast<State>(state); }
};

struct UnitDefendInfo : CmdInfo {
  explicit UnitDefendInfo(ConstCommandPostHandle post);
  // The post, or null once its carrier has gone.
  const CommandPost* GetCommandPost() const { return post.Get(); }
};

struct UnitWaitSecondaryInfo : CmdInfo {
  UnitWaitSecondaryInfo() { command = kWaitSecondary; }
};

struct UnitBoardInfo : CmdInfo {
  explicit UnitBoardInfo(VekHandle<GameObject> vehicle) {
    command = kBoard;
    who = vehicle;
  }
};

struct UnitUnBoardInfo : CmdInfo {
  UnitUnBoardInfo() { command = kUnBoard; }
};

struct DroidRepairInfo : CmdInfo {
  DroidRepairInfo(VekHandle<const GameObject> target, VekHandle<const GameObject> owner);
  // The target while it resolves and is alive (or of target category 5 or 6), else null.
  GameObject* GetTarget();
  // The owner while it resolves and is alive, else null.
  GameObject* GetOwner();
};

struct UnitRandomInfo : CmdInfo {
  UnitRandomInfo() { command = kRandom; }
};

struct UnitFollowInfo : CmdInfo {
  UnitFollowInfo(VekHandle<GameObject> leader, VekHandle<GameObject> second) {
    command = kFollow;
    who = leader;
    other = second;
  }
  const VekHandle<GameObject>& GetWho() const { return who; }
};
