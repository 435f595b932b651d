#pragma once
// UnitController: the AI controller of one unit. It is at once a controller, the unit's command
// queue with its state machine (the current state runs an agent) and the mailbox through which
// the game tells the bot what happened since its last turn: damage, grenades, sounds, nearby
// vehicles, squad orders, path results, seen and potentially visible enemies, and the human
// players it must not shoot through. Events left between two turns are seen by exactly one
// post-vision pass. The kinds (UnitMobileController, ...) map commands to states.

#include <cstddef>
#include <cstdint>

#include "ai/CommandFsm.h"
#include "ai/Controller.h"
#include "ai/SquadCommands.h"
#include "core/VekHandle.h"
#include "core/VekVector3.h"

class AIPath;
class Character;
class CommandPost;
class GameObject;
class MemoryPool;
class UnitAgent;

class UnitController : public Controller, public CommandFsm {
 public:
  static constexpr uint32_t rttiHashUnitController = VekHash("UnitController").Get();
  static constexpr int kMaxAudible = 20;
  static constexpr int kMaxVehicleEvents = 10;
  static constexpr int kMaxFriendly = 8;
  static constexpr int kPVCapacity = 112;
  static constexpr int32_t kPVSentinel = 20000;

  // The controller states.
  enum State : int32_t {
    kStateNone = 0,
    kStateWait = 1,
    kStateCombat = 2,
    kStateDefend = 3,
    kStateWaitSecondary = 4,
    kStateBoard = 5,
    kStateUnBoard = 6,
    kStateFly = 7,
    kStateDroidRepair = 8,
    kStateRandom = 9,
    kStateFollow = 10,
    kStateHold = 11,
  };

  // Controllers of every kind come from the "UnitController" pool (kPoolBlocks blocks of the
  // largest kind) and go back to it when deleted; a full pool lends blocks from the current
  // heap, and only an exhausted heap ends the program.
  static constexpr uint32_t kPoolBlocks = 450;
  static void* operator new(std::size_t size);
  static void operator delete(void* block, std::size_t size) noexcept;
  static void InitPool();
  static void ResetPool();
  static MemoryPool& Pool();

  // unit: the controllable the controller drives (may be null).
  explicit UnitController(Controllable* unit = nullptr);
  // Deletes a remaining agent, withdraws the path request and releases the path result.
  ~UnitController() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitController || Controller::IsRtti(hash);
  }

  // Both passes of a turn (ControllerManager's gPreVision tells which).
  void Update(float dt) override;
  // Kills the agent and the state machine (state 100).
  void KillController() override;

  // Fsm: the agent of each state.
  void EnterState() override;
  void ExitState() override;
  void UpdateState(float dt) override;
  // The base kind changes no state for any command.
  void ApplyNextState() override {}

  // The state's agent for a soldier type (the defend state's choice); tests read it.
  enum class AgentKind {
    kNone,
    kWait,
    kCombat,
    kScout,
    kRepair,
    kTrooper,
    kWaitSecondary,
    kBoard,
    kUnBoard,
    kRandom,
    kFollow,
    kHold,
    kFly,
    kDroidRepair
  };
  static AgentKind BaseAgentFor(int32_t state, int soldierType);
  // The agent kind the current state chose (kNone when it has none).
  AgentKind GetAgentKind() const { return mAgentKind; }
  UnitAgent* GetAgent() const { return mAgent; }

  // --- Mailbox ---------------------------------------------------------------------------------
  // Ignored for a null owner; a shot also keeps where it came from.
  virtual void SetDamaged(const Character* owner, bool shot, const VekVector3& source);
  bool IsDamaged() const { return mDamaged; }
  bool IsShot() const { return mShot; }
  const Character* GetDamageOwner() const { return mDamageOwner; }
  const VekVector3& GetDamagePos() const { return mDamagePos; }

  bool HasAudible() const override { return true; }
  void SetGrenadeEvent(const VekVector3& at) override;
  bool IsGrenadeEvent() const { return mGrenadeEvent; }
  const VekVector3& GetGrenadePos() const { return mGrenadePos; }

  void AddVehicleEvent(VekHandle<GameObject> vehicle) override;
  bool IsVehicleEvent() const { return mVehicleCount > 0; }
  int GetVehicleEventCount() const { return mVehicleCount; }
  GameObject* GetVehicleEvent(int index);

  void SetSquadCommandEvent(const SquadCommands::SquadCommandOrder& order);
  bool IsSquadCommandEvent() const { return mSquadEvent; }
  const SquadCommands::SquadCommandOrder& GetSquadCommandEvent() const { return mSquadOrder; }
  void SetLastSquadCommand(const SquadCommands::SquadCommandOrder& order) { mLastSquad = order; }
  const SquadCommands::SquadCommandOrder& GetLastSquadCommand() const { return mLastSquad; }

  void AddAudibleEnemy(VekHandle<const GameObject> enemy);
  void ClearAudibleEnemies() override { mAudibleCount = 0; }
  int GetAudibleCount() const { return mAudibleCount; }
  const GameObject* GetAudible(int index);

  // Potentially visible enemies, best key first; a full heap keeps the higher keys.
  void AddPVEnemy(VekHandle<GameObject> enemy, int32_t key);
  void ClearPVEnemies() { mPVCount = 0; }
  int GetPVCount() const { return mPVCount; }
  // Record index (1 = best) of the heap.
  int32_t GetPVKey(int index) const { return mPV[index].key; }
  GameObject* GetPVEnemy(int index) const;
  // Takes the best record out of the heap (the empty handle when there is none).
  VekHandle<GameObject> PopPVEnemy();

  // The enemy the last vision ray reached (null clears it); runs the crowd test on a soldier.
  void SetVisibleObject(GameObject* object, const VekVector3& at);
  static constexpr float kCrowdInterval = 5.0f;  // seconds between two tests of one soldier
  static constexpr float kCrowdRadius = 9.0f;
  static constexpr int kCrowdObjects = 10;
  static constexpr int kCrowdSoldiers = 3;  // the seen soldier among them
  GameObject* GetVisibleObject();
  const VekVector3& GetVisiblePos() const { return mVisiblePos; }

  // Human players near the unit that it must not shoot through (at most 8).
  void AddFriendlyFire(const GameObject* player);
  void ResetFriendlyList() { mFriendlyCount = 0; }
  int GetFriendlyFireCount() const { return mFriendlyCount; }
  const GameObject* GetFriendlyFire(int index) const;

  // Releases the previous result and keeps a reference to path (maybe null). answered: a
  // request was answered (null then means no path exists); false when it was withdrawn.
  void SetPathResult(AIPath* path, bool answered);
  AIPath* GetPathResult() const { return mPathResult; }
  AIPath* GetPath() const { return mPathResult; }
  bool IsPathAnswered() const { return mPathAnswered; }
  bool IsPathResult() const { return mPathAnswered; }
  // Set while the unit waits for a path; a path handed to it clears it.
  bool pathRequest = false;

  uint8_t GetPathQueueDepth() const { return mPathQueueDepth; }
  void IncPathQueueDepth() { ++mPathQueueDepth; }
  // A new path replaces every earlier one: the count starts again at 1.
  void RestartPathQueueDepth() { mPathQueueDepth = 1; }
  void ClearPathQueueDepth() { mPathQueueDepth = 0; }
  // One path fewer: a queued request is then served one step earlier.
  void DecPathQueueDepth();

  int32_t GetRandomSeed() const { return mRandomSeed; }
  const VekVector3& GetOriginalAheadDir() const { return mAheadDir; }
  bool IsLookAheadOnly() const { return mLookAheadOnly; }
  float GetSecondaryWaitDeadline() const { return mSecondaryWaitDeadline; }
  void SetSecondaryWaitDeadline(float time) { mSecondaryWaitDeadline = time; }

  // A copy of the current command (empty for a number above the last command).
  CmdInfo CopyCurCmd() const;
  bool IsInCombat() const { return GetCurrentState() == kStateCombat; }

  // Maintained by ControllerManager: the last turn was skipped.
  bool mSkippedLastTime = false;

 protected:
  // Replaces the agent (the old one is killed first); kind says which one it stands for.
  void SetAgent(UnitAgent* agent, AgentKind kind);
  // The agent for this state by the common mapping (what most kinds enter).
  void EnterBaseState();
  // A trooper or scout agent for the current (defend) command's post.
  UnitAgent* NewPostAgent(AgentKind kind);
  // The combat agent of the current (combat) command.
  UnitAgent* NewCombatAgent();
  int GetSoldierType() const;

  bool mLookAheadOnly = false;

 private:
  struct PVRecord {
    int32_t key = 0;
    VekHandle<GameObject> enemy;
  };

  UnitAgent* mAgent = nullptr;
  AgentKind mAgentKind = AgentKind::kNone;
  VekHandle<const GameObject> mAudible[kMaxAudible];
  int mAudibleCount = 0;
  bool mGrenadeEvent = false;
  VekVector3 mGrenadePos{};
  VekHandle<GameObject> mVehicles[kMaxVehicleEvents];
  int mVehicleCount = 0;
  bool mDamaged = false;
  bool mShot = false;
  VekVector3 mDamagePos{};
  const Character* mDamageOwner = nullptr;
  bool mSquadEvent = false;
  SquadCommands::SquadCommandOrder mSquadOrder;
  SquadCommands::SquadCommandOrder mLastSquad;
  float mSecondaryWaitDeadline = 0.0f;
  AIPath* mPathResult = nullptr;
  bool mPathAnswered = false;
  uint8_t mPathQueueDepth = 0;
  VekVector3 mAheadDir{0.0f, 0.0f, 1.0f};
  int32_t mRandomSeed = 0;
  VekHandle<GameObject> mVisible;
  VekVector3 mVisiblePos{};
  int mFriendlyCount = 0;
  VekHandle<GameObject> mFriendly[kMaxFriendly];
  PVRecord mPV[kPVCapacity + 1];
  int mPVCount = 0;
};
