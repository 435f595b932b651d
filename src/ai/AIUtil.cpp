/*
 * Runs the AI's set-up and tear-down from two tables of steps, connects perception to the
 * controllers and to the disguise and dispenser weapons through function pointers, and answers
 * small questions about teams, kinds, importance and aim. Init and Reset walk their tables from
 * top to bottom, so the order of the rows is the order of the calls. Questions about cameras,
 * difficulty and local players go through gHooks, whose pointers may be null and are tested before
 * use. The settings are plain statics that the console variables bind to at program start, and the
 * random draws share the simulation's generator.
 */
#include "ai/AIUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "ai/CmdInfo.h"
#include "ai/CombatUtil.h"
#include "ai/ControllerManager.h"
#include "ai/FlyRegionManager.h"
#include "ai/HintManager.h"
#include "ai/ReserveManager.h"
#include "ai/UnitController.h"
#include "ai/VehicleManager.h"
#include "ai/VisionManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/FlyGotoHelper.h"
#include "ai/helpers/GroundGotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "ai/path/ConnectivityGraphFollower.h"
#include "ai/path/PathFinder.h"
#include "ai/path/PathFollower.h"
#include "ai/path/PathManager.h"
#include "core/MultiVar.h"
#include "core/VekMatrix.h"
#include "core/VuvCommandConsole.h"
#include "core/VekRandom.h"
#include "entity/Entity.h"
#include "entity/EntityClass.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponDisguise.h"
#include "weapon/WeaponDispenser.h"

// The seven values from here to gStayInTurrets are repeated in InitSettings, so a new default must
// be written in both places.
float AIUtil::gMinFlyHeight = -200.0f;
float AIUtil::gMaxFlyHeight = 200.0f;
float AIUtil::gMinPlayerFlyHeight = -200.0f;
float AIUtil::gMaxPlayerFlyHeight = 200.0f;
bool AIUtil::gAIAllowBlindJetJumps = true;
float AIUtil::gStationaryWaitTime = 10.0f;
bool AIUtil::gStayInTurrets = false;
bool AIUtil::gAIDebugOutput = false;
bool AIUtil::gAIDebugOutputNoText = false;
bool AIUtil::sNoAiMovements = false;
bool AIUtil::gAIDebugShowAllPaths = false;
bool AIUtil::gAIDebugShowConnectivityGraph = false;
bool AIUtil::gAIDebugShowHints = false;
bool AIUtil::gAIDebugShowObstacles = false;
float AIUtil::gAIDebugRenderDist = 0.0f;
float AIUtil::gAIDebugShowObstaclesRadius = 0.0f;
char AIUtil::gAIDebugTextFilter[AIUtil::kTextFilterSize] = {};
static_assert(AIUtil::kTextFilterSize >= VuvCommandConsole::kLineSize,
              "the text filter holds any line the console takes");
int32_t AIUtil::gAIDebugShowTypeMask = -1;
int32_t AIUtil::gAIDebugShowUnitPathingRadius = 0;
int32_t AIUtil::gAICamMode = 0;
bool AIUtil::gAICamUp = false;
bool AIUtil::gAICamDown = false;
int32_t AIUtil::gAICamTeam = 1;
int32_t AIUtil::gAICamIndex = 0;

namespace {

AIUtil::Hooks gHooks;

// Both GetAlivePtr overloads come here, so const and non-const handles follow one rule. A dead
// object of category 5 is still returned with categoryToo; one of category 4 gives null.
template <class T>
T* AliveOrCategory(T* object, bool categoryToo) {
  if (object == nullptr) return nullptr;
  if (object->IsAlive()) return object;
  const int category = object->GetTargetCategory();
  return categoryToo && (category == 5 || category == 6) ? object : nullptr;
}

// Also undoes SetStayInTurrets: without the reset of the wait, its 10000 s would carry over into
// the next game.
void InitSettings() {
  AIUtil::gMinFlyHeight = -200.0f;
  AIUtil::gMaxFlyHeight = 200.0f;
  AIUtil::gMinPlayerFlyHeight = -200.0f;
  AIUtil::gMaxPlayerFlyHeight = 200.0f;
  AIUtil::gAIAllowBlindJetJumps = true;
  AIUtil::gStationaryWaitTime = 10.0f;
  AIUtil::gStayInTurrets = false;
}

// The pools of the AI's own objects get their default counts unless a script set one.
void InitPools() {
  UnitController::InitPool();
  UnitAgent::InitPool();
  BaseInterruptHelper::InitPool();
  GroundGotoHelper::InitPool();
  PathFollower::InitPool();
  ConnectivityGraphFollower::InitPool();
  FlyGotoHelper::InitPool();
  VisionManager::InitPool();
}

// The perception of the AI's frame: each controller's perception step between its two passes
// (its old ray requests dropped, the enemies that hear it told, its candidates gathered) and the
// frame's vision rays.
void Perceive(UnitController* controller) {
  VisionManager::RemoveRequests(controller);
  AudibleManager::UpdateAudience(controller);
  VisionManager::UpdatePotentiallyVisible(controller);
}

// The disguise kit asks the AI who sees its wearer and records who saw through the disguise.
bool DisguiseWatcherSees(const Controllable* watcher, const GameObject* wearer) {
  VekVector3 at{};
  // The hook hands over a const watcher while CanSee takes a non-const viewer, hence the cast. The
  // sight point it writes is not needed here.
  return AIUtil::CanSee(const_cast<Controllable*>(watcher), wearer, &at);
}
void DisguiseSeenThrough(Character* wearer, Character* watcher) {
  AIUtil::AddSpied(wearer, watcher);
}
void DisguiseReset(Character* wearer) { AIUtil::ResetSpied(wearer); }

// A repair droid dropped by a dispenser under an AI controller is ordered at once to repair
// what its dispenser names.
void DroidRepairOrder(UnitController* controller, GameObject* repair, GameObject* owner) {
  controller->ForceCommand(DroidRepairInfo(VekHandle<const GameObject>(repair), VekHandle<const GameObject>(owner)));
}

// A new AI cycle: the vision manager forgets the last cycle, the vehicles are announced.
void NewCycle() {
  VisionManager::Clear();
  VehicleManager::Update();
}

// ResetPerception leaves these pointers and the controller hooks in place. They name static
// functions, so they stay valid between games, and the next Init writes the same values again.
void InitPerception() {
  WeaponDisguise::sCanPotentiallySee = &AIUtil::CanPotentiallySee;
  WeaponDisguise::sCanSee = &DisguiseWatcherSees;
  WeaponDisguise::sAddSpied = &DisguiseSeenThrough;
  WeaponDisguise::sResetSpied = &DisguiseReset;
  WeaponDispenser::sDroidRepairOrder = &DroidRepairOrder;
  VisionManager::Initialize();
  AudibleManager::Initialize();
  AIUtil::ForgetSights();
  VehicleManager::SetNotifyRadius(50.0f);
  VehicleManager::SetRound(-1);
  ControllerManager::PerceptionHooks hooks;
  hooks.newCycle = &NewCycle;
  hooks.perceive = &Perceive;
  hooks.audience = &AudibleManager::UpdateAudience;
  hooks.rayTests = &VisionManager::RayTests;
  ControllerManager::SetPerceptionHooks(hooks);
}

void ResetPerception() {
  VisionManager::Reset();
  AudibleManager::Reset();
  AIUtil::ForgetSights();
}

// The graph followers' pool goes with the state's pools (MemoryPool::DestroyAll).
void ResetPools() {
  UnitAgent::ResetPool();
  BaseInterruptHelper::ResetPool();
  GroundGotoHelper::ResetPool();
  FlyGotoHelper::ResetPool();
  UnitController::ResetPool();
  PathFollower::ResetPool();
  VisionManager::ResetPool();
}

// A new service gets a row here and, if it holds state beyond one game, a row in kResetSteps as
// well.
constexpr AIUtil::Step kInitSteps[] = {
    {"settings", &InitSettings},
    {"pools", &InitPools},
    {"PathManager::Initialize", &PathManager::Initialize},
    {"PathFinder::Initialize", &PathFinder::Initialize},
    {"ReserveManager::Init", &ReserveManager::Init},
    {"HintManager::Initialize", &HintManager::Initialize},
    {"perception", &InitPerception},
    {"spied", &AIUtil::ClearSpied},
    {"CombatUtil::Init", &CombatUtil::Init},
};

// Not the mirror of kInitSteps: the path services go first, and the pools are released only after
// the managers and perception have been reset. VehicleManager has no row of its own above because
// InitPerception sets it up.
constexpr AIUtil::Step kResetSteps[] = {
    {"PathManager::Reset", &PathManager::Reset},
    {"PathFinder::Reset", &PathFinder::Reset},
    {"VehicleManager::Reset", &VehicleManager::Reset},
    {"ReserveManager::Reset", &ReserveManager::Reset},
    {"HintManager::Reset", &HintManager::Reset},
    {"FlyRegionManager::Reset", &FlyRegionManager::Reset},
    {"perception", &ResetPerception},
    {"pools", &ResetPools},
    {"CombatUtil::Reset", &CombatUtil::Reset},
};

// Run-time class names of the AI's kinds, in the order they are tested: an armed building
// is a building too, so it comes first.
struct KindRow {
  // Hash of the class name, the form IsRtti takes.
  uint32_t rtti;
  int type;
};
// Several classes may share a kind: MountedTurret and PassengerSlot both give kTurret.
// GetEntityType takes the first match, so a derived class must stand above its base.
constexpr KindRow kKinds[] = {
    {VekHash("EntitySoldier").Get(), AIUtil::kSoldier},
    {VekHash("EntityDroid").Get(), AIUtil::kDroid},
    {VekHash("EntityWalker").Get(), AIUtil::kWalker},
    {VekHash("EntityGorvak").Get(), AIUtil::kGorvak},
    {VekHash("EntityFlyer").Get(), AIUtil::kFlyer},
    {VekHash("EntityHover").Get(), AIUtil::kHover},
    {VekHash("MountedTurret").Get(), AIUtil::kTurret},
    {VekHash("EntityBuildingArmed").Get(), AIUtil::kArmedBuilding},
    {VekHash("EntityBuilding").Get(), AIUtil::kBuilding},
    {VekHash("EntityItem").Get(), AIUtil::kItem},
    {VekHash("PassengerSlot").Get(), AIUtil::kTurret},
};

// The settings' console variables, registered once at program start; two keys step the AI
// camera.
struct ConsoleVariables {
  // Runs during static initialisation, before main. The settings have constant initialisers, so
  // they already hold their values by then. The console gets their addresses, so a typed value
  // changes the setting itself.
  ConsoleVariables() {
    VuvCommandConsole::AddVariable("aimode", MultiVar::Of(&AIUtil::gAIDebugOutput));
    VuvCommandConsole::AddVariable("ai.camup", MultiVar::Of(&AIUtil::gAICamUp));
    VuvCommandConsole::AddVariable("ai.camdown", MultiVar::Of(&AIUtil::gAICamDown));
    VuvCommandConsole::AddVariable("ai.showtypemask", MultiVar::Of(&AIUtil::gAIDebugShowTypeMask));
    VuvCommandConsole::AddVariable("ai.showunitpathingradius",
                                   MultiVar::Of(&AIUtil::gAIDebugShowUnitPathingRadius));
    VuvCommandConsole::AddVariable("ai.cam", MultiVar::Of(&AIUtil::gAICamMode));
    VuvCommandConsole::AddVariable("ai.aiminflyheight", MultiVar::Of(&AIUtil::gMinFlyHeight));
    VuvCommandConsole::AddVariable("ai.aimaxflyheight", MultiVar::Of(&AIUtil::gMaxFlyHeight));
    VuvCommandConsole::AddVariable("ai.playerminflyheight",
                                   MultiVar::Of(&AIUtil::gMinPlayerFlyHeight));
    VuvCommandConsole::AddVariable("ai.playermaxflyheight",
                                   MultiVar::Of(&AIUtil::gMaxPlayerFlyHeight));
    VuvCommandConsole::AddVariable("ai.notext", MultiVar::Of(&AIUtil::gAIDebugOutputNoText));
    VuvCommandConsole::AddVariable("ai.showallpaths", MultiVar::Of(&AIUtil::gAIDebugShowAllPaths));
    VuvCommandConsole::AddVariable("ai.showconnectivitygraph",
                                   MultiVar::Of(&AIUtil::gAIDebugShowConnectivityGraph));
    VuvCommandConsole::AddVariable("ai.showhints", MultiVar::Of(&AIUtil::gAIDebugShowHints));
    VuvCommandConsole::AddVariable("ai.showobstacles", MultiVar::Of(&AIUtil::gAIDebugShowObstacles));
    VuvCommandConsole::AddVariable("ai.renderdist", MultiVar::Of(&AIUtil::gAIDebugRenderDist));
    VuvCommandConsole::AddVariable("ai.showobstaclesradius",
                                   MultiVar::Of(&AIUtil::gAIDebugShowObstaclesRadius));
    VuvCommandConsole::AddVariable(
        "ai.textfilter", MultiVar::String(AIUtil::gAIDebugTextFilter, AIUtil::kTextFilterSize));
  }
};
const ConsoleVariables gConsoleVariables;
// The command text must use the names registered in ConsoleVariables; renaming a variable there
// means changing it here too.
const VuvCommandConsole gCamUpKey(52, "ai.camup 1");
const VuvCommandConsole gCamDownKey(51, "ai.camdown 1");

// The same angle twice, as the cosine DumbDown tests against and as the radians it turns by.
// Change both together.
constexpr float kSnapCos = 0.8660254f;    // cos 30 degrees
constexpr float kSnapAngle = 0.5235988f;  // 30 degrees

}  // namespace

// Replaces the whole set: a pointer left null in the argument clears the hook installed before.
void AIUtil::SetHooks(const Hooks& hooks) { gHooks = hooks; }
const AIUtil::Hooks& AIUtil::GetHooks() { return gHooks; }

// Only true touches the wait; InitSettings is what brings it back to 10 s.
void AIUtil::SetStayInTurrets(bool stay) {
  gStayInTurrets = stay;
  if (stay) gStationaryWaitTime = 10000.0f;
}

std::span<const AIUtil::Step> AIUtil::InitSteps() { return kInitSteps; }
std::span<const AIUtil::Step> AIUtil::ResetSteps() { return kResetSteps; }

void AIUtil::Init() {
  for (const Step& s : kInitSteps) s.run();
}

void AIUtil::Reset() {
  for (const Step& s : kResetSteps) s.run();
}

int AIUtil::GetDifficultyPreference() {
  return gHooks.difficulty != nullptr ? gHooks.difficulty() : 2;
}

bool AIUtil::UseHarderAI() { return GetDifficultyPreference() == 3; }

// With teams 1 and -1, or 1 and 1, team 1 is the players' side; with 1 and 2 no team is. A missing
// player 0 ends the test at once, whatever player 1's team is.
bool AIUtil::IsPlayerTeam(int team, int player0Team, int player1Team) {
  if (player0Team < 0) return false;
  if (player1Team < 0) return team == player0Team;
  return player0Team == player1Team && team == player0Team;
}

bool AIUtil::IsPlayerTeam(int team) {
  if (GameHooks::NetworkPlay() || gHooks.localPlayerTeam == nullptr) return false;
  return IsPlayerTeam(team, gHooks.localPlayerTeam(0), gHooks.localPlayerTeam(1));
}

// Both comparisons are strict: a class with a recharge rate of 0 has no jet energy, and neither
// has a soldier whose fuel is exactly at the minimum.
bool AIUtil::HasJetEnergy(const GameObject* unit) {
  const auto* soldier = dynamic_cast<const EntitySoldier*>(unit);
  if (soldier == nullptr) return false;
  const auto* cls = static_cast<const EntitySoldierClass*>(soldier->GetEntityClass());
  return cls != nullptr && cls->mJetFuelRechargeRate > 0.0f &&
         soldier->GetJetFuel() > cls->mJetFuelMinimum;
}

// Speed and camera distance are compared as squares, 100 for 10 m/s and 2025 for 45 m, which saves
// the roots. The network test comes before the null test, so in a network game even a null unit
// counts as important.
bool AIUtil::IsImportant(const GameObject* unit) {
  if (GameHooks::NetworkPlay()) return true;
  if (unit == nullptr) return false;
  if (SquaredLength(unit->GetVelocity()) >= 100.0f) return true;
  const VekVector3& position = unit->GetMatrix().GetTranslation();
  if (gHooks.cameraDistanceSquared != nullptr && gHooks.cameraDistanceSquared(position) <= 2025.0f)
    return true;
  return gHooks.insideAnyCamera != nullptr && gHooks.insideAnyCamera(position, -1.0f, 70.0f);
}

bool AIUtil::IsValidEnemy(const GameObject* self, const GameObject* candidate) {
  if (self == nullptr || candidate == nullptr) return false;
  return candidate->IsAlive() && !candidate->IsIndestructible() &&
         candidate->IsSuitableEnemy() && self->IsMyEnemy(candidate);
}

// Treats the aim direction as a point with a velocity, pulled toward the wanted direction. The
// aimer keeps the velocity between calls, but the new direction is only returned: the next call
// starts from GetDir again, so the caller has to apply the result for the aim to progress.
VekVector3 AIUtil::DumbDown(const GameObject* shooter, float dt, Aimer* aimer,
                            const VekVector3& wanted) {
  if (aimer == nullptr) return wanted;
  VekVector3 current = aimer->GetDir();
  // Written as a negation so that a NaN frame time is caught too; dt is a divisor further down.
  if (!(dt > 0.0f)) return current;
  float maxAcc = CombatUtil::gEnemyMaxAngAccn;
  float damping = CombatUtil::gEnemyDamping;
  float spread = CombatUtil::gEnemySpread;
  float yawSpread = CombatUtil::gEnemyYawSpread;
  // AI shooters on the local players' side use their own set of limits.
  if (shooter != nullptr && IsPlayerTeam(shooter->GetTeam())) {
    maxAcc = CombatUtil::gPlayerMaxAngAccn;
    damping = CombatUtil::gPlayerDamping;
    spread = CombatUtil::gPlayerSpread;
    yawSpread = CombatUtil::gPlayerYawSpread;
  }
  Weapon* weapon = aimer->GetWeapon();
  if (weapon != nullptr) {
    // A cannon takes the spread as factors on its own kick and yaw. Other weapons are given no
    // spread here; their aim is made slower to follow instead, with half the acceleration and half
    // the damping.
    if (weapon->IsRtti(WeaponCannon::rttiHashWeaponCannon)) {
      auto* cannon = static_cast<WeaponCannon*>(weapon);
      cannon->SetKickSpreadFactor(spread);
      cannon->SetYawSpreadFactor(yawSpread);
    } else {
      maxAcc *= 0.5f;
      damping *= 0.5f;
    }
  }
  VekVector3 velocity = aimer->GetAngVel();
  if (DotProduct(wanted, current) < kSnapCos) {
    // Far off: start again from 30 degrees beside the wanted direction, at rest.
    const VekVector3 a = CrossProduct(wanted, current);
    const VekVector3 b = CrossProduct(wanted, a);
    // The frame has wanted as its Z axis. The sign of a.y picks the side of the turn: for wanted
    // (0, 0, 1) and current (1, 0, 0), a is (0, 1, 0), so the angle is +30 degrees.
    VekMatrix m(b, a, wanted, gVectorZero);
    m.RotateY(a.y > 0.0f ? kSnapAngle : -kSnapAngle);
    current = m.GetZAxis();
    velocity = gVectorZero;
  }
  // The acceleration that would land exactly on wanted after this step. From rest, with dt 0.1 and
  // a gap of 0.1, it is 10; with a limit of 5 the velocity becomes 0.5 and the aim covers 0.05,
  // half the gap.
  VekVector3 acc = ((wanted - current) / dt - velocity) / dt;
  const float length = Length(acc);
  // The test for a length above 0 avoids a division by zero when the limit itself is 0.
  if (length >= maxAcc && length > 0.0f) acc = acc * (maxAcc / length);
  // Damping comes after the clamp, so it is not held to maxAcc.
  acc = acc - velocity * damping;
  velocity = velocity + acc * dt;
  aimer->SetAngVel(velocity);
  // Adding the step leaves the unit sphere, and the next call's dot product with kSnapCos needs
  // unit vectors.
  return Normalize(current + velocity * dt);
}

// Equal bounds return before the generator is touched. An extra or a missing draw would shift
// every later result of the simulation.
float AIUtil::GetRandomFloat(float lo, float hi) {
  if (lo == hi) return lo;
  return lo + (hi - lo) * VekRandom::_Sim.GetFloat();
}

// The offset is truncated before lo is added, so ranges below zero stay even: for lo -2, hi 1 and
// r 0.9, the width 4 gives 3.6, cut to 3, and the result is 1.
int AIUtil::GetRandomInt(int lo, int hi) {
  if (hi <= lo) return lo;
  const float r = VekRandom::_Sim.GetFloat();
  // The width in 64 bits: a range up to the int's ends does not overflow, and a draw the float
  // rounds up to the width stays at hi.
  const int64_t drawn = lo + static_cast<int64_t>(static_cast<float>(int64_t(hi) + 1 - lo) * r);
  return static_cast<int>(std::min<int64_t>(drawn, hi));
}

// lo counts updates while seconds counts seconds. At 10 updates a second, for example, lo 3 and
// seconds 2 give n = 20 and a width of 18, so r 0.5 returns 3 + 9 = 12.
int AIUtil::GetRandomIntPerSecond(int lo, int seconds) {
  if (seconds == lo) return lo;
  const int n = seconds * ControllerManager::UPDATES_PER_SECOND;
  if (n <= lo) return lo;
  const float r = VekRandom::_Sim.GetFloat();
  return lo + static_cast<int>(static_cast<float>(n + 1 - lo) * r);
}

// Null and classes outside the table also give kSoldier, so that result alone does not prove the
// entity is a soldier.
int AIUtil::GetEntityType(const Entity* entity) {
  if (entity == nullptr) return kSoldier;
  for (const KindRow& row : kKinds) {
    if (entity->IsRtti(row.rtti)) return row.type;
  }
  return kSoldier;
}

int AIUtil::GetAIType(const GameObject* object) {
  const GameObjectClass* definition = object ? object->GetGameObjectClass() : nullptr;
  return definition != nullptr ? definition->GetAISizeType() : 1;
}

// Any missing link from unit to label gives false. The label is tested before the comparison
// because a string_view must not be built from null; the match is exact, case included.
bool AIUtil::IsGrondel(const Controllable* unit) {
  const Entity* entity = unit ? unit->GetEntity() : nullptr;
  const EntityClass* definition = entity ? entity->GetEntityClass() : nullptr;
  const char* label = definition ? definition->GetLabel() : nullptr;
  return label != nullptr && std::string_view(label) == "Grondel";
}

// The mask is signed for the console's sake of showing -1; as unsigned that is all 32 bits set.
// With a mask of 4, type bits 6 pass and 3 do not, and type bits of 0 are not shown under any
// mask.
bool AIUtil::IsDebugOutputVisible(uint32_t typeBits) {
  return gAIDebugOutput && (typeBits & static_cast<uint32_t>(gAIDebugShowTypeMask)) != 0;
}

const GameObject* AIUtil::GetAlivePtr(VekHandle<const GameObject>& handle, bool categoryToo) {
  return AliveOrCategory(handle.Get(), categoryToo);
}

GameObject* AIUtil::GetAlivePtr(VekHandle<GameObject>& handle, bool categoryToo) {
  return AliveOrCategory(handle.Get(), categoryToo);
}
