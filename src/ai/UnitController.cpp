/*
 * Runs one unit's turn: the agent of the current state acts on the current command and can read
 * the events left since the last turn. Update serves the passes before and after vision; only the
 * later one resets the unit's controls and empties the event boxes. Entering a state builds an
 * agent that the controller owns, and leaving the state kills and deletes it. Potentially visible
 * enemies, the seen enemy, friendly players and the path result are not emptied by Update and have
 * their own setters.
 */
#include "ai/UnitController.h"

#include "ai/AIUtil.h"
#include "ai/ControllerManager.h"
#include "ai/UnitDroidController.h"
#include "ai/UnitFlyController.h"
#include "ai/UnitMobileController.h"
#include "ai/UnitStationaryController.h"
#include "ai/VisionManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/agents/UnitBoardAgent.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/agents/UnitFollowAgent.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/agents/UnitRepairAgent.h"
#include "ai/agents/UnitTrooperAgent.h"
#include "ai/agents/UnitWaitAgent.h"
#include "ai/detail/AIPool.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathManager.h"
#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "rules/TeamManager.h"

#include <algorithm>

namespace {
constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();

MemoryPool gPool("UnitController");
// The pool's blocks hold the largest kind of controller.
constexpr uint32_t kBlockSize = uint32_t(std::max({sizeof(UnitMobileController),
                                                   sizeof(UnitFlyController),
                                                   sizeof(UnitDroidController),
                                                   sizeof(UnitStationaryController)}));
}  // namespace

void* UnitController::operator new(std::size_t size) {
  void* block = ai_detail::PoolNew(gPool, kBlockSize, size);
  if (block == nullptr) VekFatal("out of memory for a unit controller");
  return block;
}

// The destructor is virtual, so size is that of the actual kind even when deleted through a base
// pointer, and it matches what operator new was given.
void UnitController::operator delete(void* block, std::size_t size) noexcept {
  ai_detail::PoolDelete(gPool, kBlockSize, block, size);
}

void UnitController::InitPool() { ai_detail::InitPool(gPool, kBlockSize, kPoolBlocks); }
void UnitController::ResetPool() { ai_detail::ResetPool(gPool); }
MemoryPool& UnitController::Pool() { return gPool; }

// Reads the mark that SetVisibleObject sets: marked at 100 s, the unit counts as crowded until
// just before 105 s.
bool Controller::IsInCrowd() const { return GameHooks::MissionTime() < mCrowdTime + 5.0f; }

UnitController::UnitController(Controllable* unit) : Controller(unit) {
  // Real records start at index 1, so that the parent of slot n is n / 2; index 0 only holds the
  // sentinel key.
  mPV[0].key = kPVSentinel;
  mRandomSeed = AIUtil::GetRandomInt(0, 100);
  if (unit != nullptr) {
    // The unit's own facing: a gun of a building looks where the gun points, not the building.
    mAheadDir = unit->GetMatrix().GetZAxis();
    // Walkers, hover vehicles and flyers may wait for passengers for their first seconds; the
    // kind is the unit's own, so a gunner in a seat of such a vehicle does not.
    const int type = AIUtil::GetEntityType(unit->GetEntity());
    if (type == AIUtil::kWalker || type == AIUtil::kFlyer || type == AIUtil::kHover)
      mSecondaryWaitDeadline = GameHooks::MissionTime() + 4.0f;
  }
}

UnitController::~UnitController() {
  if (mAgent != nullptr) delete mAgent;
  PathManager::RemovePathRequest(this);  // also lets the path result go
  VisionManager::Forget(this);
  SetPathResult(nullptr, false);
}

void UnitController::Update(float dt) {
  Controllable* unit = GetControllable();
  const bool postVision = !gPreVision;
  // Reset before the agent runs, so that what it sets in this pass remains and input of the last
  // turn does not linger.
  if (postVision && unit != nullptr) unit->ResetControls();
  FSMUpdate(dt, postVision);
  if (postVision) {
    // Cleared only after the agent has run. Clearing in the pre-vision pass as well would lose
    // events before the post-vision pass saw them.
    mDamaged = false;
    mShot = false;
    mGrenadeEvent = false;
    mSquadEvent = false;
    mVehicleCount = 0;
    if (unit != nullptr) unit->SetCurrentCollision(nullptr);
    ClearAudibleEnemies();
  }
  // At the end of a match bots leave their vehicles unless they should stay.
  const GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (object != nullptr && AIUtil::IsEndGame(object->GetTeam()) &&
      !AIUtil::ShouldStayInVehicle(unit)) {
    unit->SetExitVehicle(nullptr);
  }
}

void UnitController::KillController() {
  if (mAgent != nullptr) mAgent->Kill();
  Fsm::Kill();
}

UnitController::AgentKind UnitController::BaseAgentFor(int32_t state, int soldierType) {
  switch (state) {
    case kStateWait:
      return AgentKind::kWait;
    case kStateCombat:
      return AgentKind::kCombat;
    // The soldier type matters only in the defend state. Type 6, which GetSoldierType gives a unit
    // without a class, becomes a trooper.
    case kStateDefend:
      if (soldierType == 0) return AgentKind::kScout;
      if (soldierType == 3 || soldierType == 4) return AgentKind::kRepair;
      return AgentKind::kTrooper;
    case kStateWaitSecondary:
      return AgentKind::kWaitSecondary;
    case kStateBoard:
      return AgentKind::kBoard;
    case kStateUnBoard:
      return AgentKind::kUnBoard;
    case kStateRandom:
      return AgentKind::kRandom;
    case kStateFollow:
      return AgentKind::kFollow;
    case kStateHold:
      return AgentKind::kHold;
    default:
      return AgentKind::kNone;
  }
}

int UnitController::GetSoldierType() const {
  const Controllable* unit = GetControllable();
  const GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  const GameObjectClass* cls = object != nullptr ? object->GetGameObjectClass() : nullptr;
  return cls != nullptr ? cls->GetSoldierType() : 6;
}

void UnitController::SetAgent(UnitAgent* agent, AgentKind kind) {
  // Takes ownership of agent. Passing the one already held only updates the kind; without the
  // second test it would be deleted and then kept.
  if (mAgent != nullptr && mAgent != agent) {
    mAgent->Kill();
    delete mAgent;
  }
  mAgent = agent;
  mAgentKind = kind;
}

UnitAgent* UnitController::NewPostAgent(AgentKind kind) {
  // The cast is unchecked: call this only while the current command is a defend command, whose
  // type carries the post.
  const CommandPost* post = static_cast<const UnitDefendInfo&>(GetCurCmd()).GetCommandPost();
  if (kind == AgentKind::kScout) return new UnitScoutAgent(this, post);
  if (kind == AgentKind::kRepair) return new UnitRepairAgent(this, post);
  return new UnitTrooperAgent(this, post);
}

UnitAgent* UnitController::NewCombatAgent() {
  CmdInfo command = GetCurCmd();
  return new UnitCombatAgent(this, command);
}

void UnitController::EnterBaseState() {
  // States whose agent is not built run without one: their command stays current until another
  // replaces it.
  const AgentKind kind = BaseAgentFor(GetCurrentState(), GetSoldierType());
  const bool post = kind == AgentKind::kScout || kind == AgentKind::kTrooper;
  UnitAgent* agent = post ? NewPostAgent(kind) : nullptr;
  if (kind == AgentKind::kCombat) agent = NewCombatAgent();
  if (kind == AgentKind::kHold) agent = new UnitHoldAgent(this);
  if (kind == AgentKind::kRandom) agent = new UnitRandomAgent(this);
  if (kind == AgentKind::kWait) agent = new UnitWaitAgent(this);
  if (kind == AgentKind::kWaitSecondary) agent = new UnitWaitSecondaryAgent(this);
  if (kind == AgentKind::kBoard) agent = new UnitBoardAgent(this, GetCurCmd().who);
  if (kind == AgentKind::kUnBoard) agent = new UnitUnBoardAgent(this);
  if (kind == AgentKind::kFollow) agent = new UnitFollowAgent(this, GetCurCmd().who.Get());
  if (kind == AgentKind::kRepair) agent = NewPostAgent(kind);
  SetAgent(agent, kind);
}

void UnitController::EnterState() { EnterBaseState(); }

void UnitController::ExitState() {
  if (mAgent != nullptr) {
    mAgent->Kill();
    delete mAgent;
    mAgent = nullptr;
  }
  mAgentKind = AgentKind::kNone;
}

void UnitController::UpdateState(float dt) {
  // Without an agent the done flag is left alone, which keeps the command current. The second
  // argument tells the agent whether this is the post-vision pass.
  if (mAgent != nullptr) SetCommandDone(mAgent->Update(dt, !gPreVision));
}

void UnitController::SetDamaged(const Character* owner, bool shot, const VekVector3& source) {
  if (owner == nullptr) return;
  mDamaged = true;
  mDamageOwner = owner;
  // Damage that is no shot leaves mShot and mDamagePos as they are, so after a shot and then other
  // damage in one turn, the position is the shot's but the owner is the later one.
  if (shot) {
    mShot = true;
    mDamagePos = source;
  }
}

void UnitController::SetGrenadeEvent(const VekVector3& at) {
  mGrenadeEvent = true;
  mGrenadePos = at;
}

void UnitController::AddVehicleEvent(VekHandle<GameObject> vehicle) {
  if (mVehicleCount < kMaxVehicleEvents) mVehicles[mVehicleCount++] = vehicle;
}

GameObject* UnitController::GetVehicleEvent(int index) {
  if (index < 0 || index >= mVehicleCount) return nullptr;
  GameObject* object = mVehicles[index].Get();
  // A valid index can still give null when the vehicle is gone or dead, so loops over the count
  // must test each result.
  return object != nullptr && object->IsAlive() ? object : nullptr;
}

void UnitController::SetSquadCommandEvent(const SquadCommands::SquadCommandOrder& order) {
  mSquadEvent = true;
  mSquadOrder = order;
}

void UnitController::AddAudibleEnemy(VekHandle<const GameObject> enemy) {
  if (mAudibleCount < kMaxAudible) mAudible[mAudibleCount++] = enemy;
}

const GameObject* UnitController::GetAudible(int index) {
  if (index < 0 || index >= mAudibleCount) return nullptr;
  const GameObject* object = mAudible[index].Get();
  return object != nullptr && object->IsAlive() ? object : nullptr;
}

// Keeps a binary heap ordered by key: the children of slot n are 2n and 2n + 1 and have no larger
// key. Duplicates are not checked, so an enemy added twice takes two records.
void UnitController::AddPVEnemy(VekHandle<GameObject> enemy, int32_t key) {
  int slot;
  if (mPVCount < kPVCapacity) {
    slot = ++mPVCount;
  } else {
    // Full: the smallest key is among the leaves; a key not above it is not kept.
    slot = mPVCount / 2;
    if (slot < 1) slot = 1;
    // At 112 records the scan starts at slot 56, the last parent, and covers the leaves 57 to 112.
    // Replacing a minimum with a larger key can only break the order upwards, so the climb below
    // is enough.
    for (int i = slot + 1; i <= mPVCount; ++i) {
      if (mPV[i].key < mPV[slot].key) slot = i;
    }
    if (key <= mPV[slot].key) return;
  }
  // Rise to its place; record 0's sentinel key stops the climb (and the root stops it anyway).
  while (slot > 1 && mPV[slot / 2].key < key) {
    mPV[slot] = mPV[slot / 2];
    slot /= 2;
  }
  // With keys 50, 40, 30 in slots 1 to 3, a key of 45 starts at slot 4, moves 40 down from slot 2
  // and stops under 50, so it is written to slot 2.
  mPV[slot].key = key;
  mPV[slot].enemy = enemy;
}

void UnitController::SetVisibleObject(GameObject* object, const VekVector3& at) {
  mVisible = object;
  mVisiblePos = at;
  // The crowd test of the seen soldier, at most every 5 s: it stands among at least two other
  // soldiers, none of them a friend of this unit (grenades are thrown at crowds).
  if (object == nullptr || !object->IsRtti(kSoldierRtti)) return;
  Controllable* seen = object->GetControllable();
  Controller* c = seen != nullptr ? seen->GetController() : nullptr;
  const float now = GameHooks::MissionTime();
  if (c == nullptr || !(now > c->mCrowdCheckTime + kCrowdInterval)) return;
  // Time and crowd mark live on the seen soldier's controller, so its observers share one test per
  // interval. Stamping before the search means a test cut short by a friend uses up the interval
  // as well.
  c->mCrowdCheckTime = now;
  Controllable* me = GetControllable();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  GameObject* near[kCrowdObjects];
  const int found = TeamManager::GetObjectsInRange(
      object->GetMatrix().GetTranslation(), kCrowdRadius, near, kCrowdObjects, object,
      TeamManager::kMaskEnemy | TeamManager::kMaskFriend);
  int soldiers = 1;
  for (int i = 0; i < found; ++i) {
    // A friend among the objects found ends the test, soldier or not; an earlier crowd mark is
    // left to run out.
    if (self != nullptr && self->IsMyFriend(near[i])) return;
    if (near[i]->IsRtti(kSoldierRtti)) ++soldiers;
  }
  if (soldiers >= kCrowdSoldiers) c->mCrowdTime = now;
}

GameObject* UnitController::GetVisibleObject() {
  GameObject* object = mVisible.Get();
  return object != nullptr && object->IsAlive() ? object : nullptr;
}

void UnitController::AddFriendlyFire(const GameObject* player) {
  if (mFriendlyCount < kMaxFriendly) mFriendly[mFriendlyCount++] = const_cast<GameObject*>(player);
}

const GameObject* UnitController::GetFriendlyFire(int index) const {
  if (index < 0 || index >= mFriendlyCount) return nullptr;
  // Unlike GetVisibleObject, this does not test IsAlive, so a dead player can still be returned.
  return mFriendly[index].Get();
}

void UnitController::SetPathResult(AIPath* path, bool answered) {
  // AddRef comes first: if path is the result already held and this is its last reference,
  // releasing first could free it.
  if (path) path->AddRef();
  if (mPathResult) mPathResult->Release();
  mPathResult = path;
  mPathAnswered = answered;
}

void UnitController::DecPathQueueDepth() {
  // The test keeps the 8-bit count from wrapping from 0 to 255; the request's priority is lowered
  // either way.
  if (mPathQueueDepth > 0) --mPathQueueDepth;
  PathManager::LowerRequestPriority(this);
}

CmdInfo UnitController::CopyCurCmd() const {
  return GetCurCmd().command > CmdInfo::kLastCommand ? CmdInfo() : GetCurCmd();
}

GameObject* UnitController::GetPVEnemy(int index) const {
  return index >= 1 && index <= mPVCount ? mPV[index].enemy.Get() : nullptr;
}

VekHandle<GameObject> UnitController::PopPVEnemy() {
  if (mPVCount <= 0) return {};
  VekHandle<GameObject> best = mPV[1].enemy;
  // The count drops here, so the vacated last slot is no longer taken for a child. From 50, 45,
  // 30, 40 the pop returns 50, lifts 45 to slot 1 and puts 40 into slot 2.
  const PVRecord last = mPV[mPVCount--];
  // The last record sinks from the root to its place.
  int slot = 1;
  for (;;) {
    int child = 2 * slot;
    if (child > mPVCount) break;
    if (child < mPVCount && mPV[child + 1].key > mPV[child].key) ++child;
    if (!(mPV[child].key > last.key)) break;
    mPV[slot] = mPV[child];
    slot = child;
  }
  if (mPVCount > 0) mPV[slot] = last;
  return best;
}
