#include "ai/ControllerManager.h"

#include <new>
#include <utility>
#include <vector>

#include "ai/AIUtil.h"
#include "ai/Controller.h"
#include "ai/PlayerController.h"
#include "ai/UnitController.h"
#include "ai/path/PathManager.h"
#include "core/PerformanceTimer.h"
#include "core/StateReset.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "rules/TeamManager.h"

bool gPreVision = false;
bool gCtrlMgrIsEven = true;
bool gOtherWorldIsEven = true;  // the parity of the world not current, kept as its frame count

namespace {

// The four lists (host players, host AI, client players, client AI). Their nodes live in the
// controllers, which die with the state's heap without being unlinked: Init starts fresh lists
// over the storage without walking the old ones, and the storage is never destroyed, so no walk
// at program exit reads a dead state's nodes.
enum { kHostPlayers, kHostAI, kClientPlayers, kClientAI, kListCount };
alignas(VekList<Controller>) unsigned char gListStorage[kListCount][sizeof(VekList<Controller>)];

bool gListsBuilt = false;

VekList<Controller>* List(int which) {
  return std::launder(reinterpret_cast<VekList<Controller>*>(gListStorage[which]));
}
ControllerManager::PerceptionHooks gPerception;

// The mission frame's "AI" timer (the application's) and the frame's parts nested under it.
PerformanceTimer* gFrameTimer = nullptr;
PerformanceTimer gCtrlTimer("Ctrl", 0, -1.0f, VuvColor::BLACK);
PerformanceTimer gPathTimer("Path", 0, -1.0f, VuvColor::BLACK);
PerformanceTimer gPostVisionTimer("PostVision", 0, -1.0f, VuvColor::BLACK);

// Releases asked for while Update walks the lists, done after the walk.
std::vector<Controller*> gPendingReleases;

bool IsPlayer(const Controller* c) { return c->IsRtti(PlayerController::rttiHashPlayerController); }
bool IsUnit(const Controller* c) { return c->IsRtti(UnitController::rttiHashUnitController); }

GameObject* ObjectOf(Controller* c) {
  Controllable* unit = c->GetControllable();
  return unit != nullptr ? unit->GetGameObject() : nullptr;
}

// Each state's AI frames start even, the client world's cycle at its start, as at program
// start (units skip a frame on the parity of their ids against the frame's).
const StateReset gControllerManagerReset("ControllerManager parity and client cycle",
                                         [] { ControllerManager::ResetCycles(); });

}  // namespace

void ControllerManager::ResetCycles() {
  gCtrlMgrIsEven = gOtherWorldIsEven = true;
  sClientFrameCount = 0;
}

void ControllerManager::SetFrameTimer(PerformanceTimer* timer) { gFrameTimer = timer; }

void ControllerManager::SetPerceptionHooks(const PerceptionHooks& hooks) { gPerception = hooks; }
const ControllerManager::PerceptionHooks& ControllerManager::GetPerceptionHooks() { return gPerception; }

void ControllerManager::Reset() {
  sPlayerCtrls = nullptr;
  sAICtrls = nullptr;
  // A world switch before the next Init must not bring back lists whose nodes died with the
  // last state's controllers.
  gListsBuilt = false;
  sInClient = false;
}

void ControllerManager::Init() {
  const bool harder = AIUtil::UseHarderAI();
  CYCLE_COUNT = harder ? 3 : 15;
  UPDATES_PER_SECOND = 30 / CYCLE_COUNT;
  IDEAL_MAX_RAYCASTS_PER_UPDATE = harder ? 12 : 6;
  for (int i = 0; i < kListCount; ++i) new (gListStorage[i]) VekList<Controller>();
  gListsBuilt = true;
  gPendingReleases.clear();
  sPlayerCtrls = List(kHostPlayers);
  sAICtrls = List(kHostAI);
  sInClient = false;
  sHostFrameCount = 0;
  sFrameCount = 0;
}

void ControllerManager::EnterClient() {
  if (sInClient || !gListsBuilt) return;
  sInClient = true;
  sHostFrameCount = sFrameCount;
  sFrameCount = sClientFrameCount;
  std::swap(gCtrlMgrIsEven, gOtherWorldIsEven);
  sPlayerCtrls = List(kClientPlayers);
  sAICtrls = List(kClientAI);
}

void ControllerManager::LeaveClient() {
  if (!sInClient || !gListsBuilt) return;
  sInClient = false;
  sClientFrameCount = sFrameCount;
  sFrameCount = sHostFrameCount;
  std::swap(gCtrlMgrIsEven, gOtherWorldIsEven);
  sPlayerCtrls = List(kHostPlayers);
  sAICtrls = List(kHostAI);
}

int32_t ControllerManager::GetAICount() { return sAICtrls != nullptr ? sAICtrls->GetCount() : 0; }
int32_t ControllerManager::GetPlayerCount() {
  return sPlayerCtrls != nullptr ? sPlayerCtrls->GetCount() : 0;
}

void ControllerManager::AddController(Controller* controller) {
  if (controller == nullptr || sPlayerCtrls == nullptr) return;
  if (IsPlayer(controller)) {
    sPlayerCtrls->Add(&controller->mListNode, controller);
  } else if (IsUnit(controller)) {
    sAICtrls->Add(&controller->mListNode, controller);
  }
}

void ControllerManager::RemoveController(Controller* controller) {
  if (controller == nullptr) return;
  if (VekList<Controller>* owner = controller->mListNode.GetOwner())
    owner->Remove(&controller->mListNode);
}

void ControllerManager::Release(Controller* controller) {
  RemoveController(controller);
  controller->KillController();
  delete controller;
}

void ControllerManager::ReleaseController(Controller* controller) {
  if (controller == nullptr || controller->mReleasePending) return;
  if (sWalking) {
    controller->mReleasePending = true;
    gPendingReleases.push_back(controller);
    return;
  }
  Release(controller);
}

int32_t ControllerManager::GetBudget(int32_t n, int32_t frame, int32_t cycle) {
  if (cycle <= 0 || frame >= cycle) return n;
  return n / cycle + (cycle - frame < n % cycle ? 1 : 0);
}

void ControllerManager::sUpdateFriendlyFire() {
  if (sPlayerCtrls == nullptr || sPlayerCtrls->GetCount() > 8) return;
  for (auto it = sAICtrls->Begin(); it != nullptr; ++it) {
    static_cast<UnitController*>(static_cast<Controller*>(it))->ResetFriendlyList();
  }
  for (auto it = sPlayerCtrls->Begin(); it != nullptr; ++it) {
    GameObject* player = ObjectOf(it);
    if (player == nullptr) continue;
    GameObject* found[kFriendlyFireObjects];
    const int count = TeamManager::GetObjectsInRange(
        player->GetMatrix().GetTranslation(), kFriendlyFireRadius, found, kFriendlyFireObjects,
        player, TeamManager::kMaskNeutral | TeamManager::kMaskFriend);
    for (int i = 0; i < count; ++i) {
      Controllable* own = found[i]->GetControllable();
      if (own == nullptr || own->GetController() == nullptr || !IsUnit(own->GetController()))
        continue;
      for (Controllable* seat : found[i]->GetControllables()) {
        Controller* c = seat->GetController();
        if (c != nullptr && IsUnit(c)) static_cast<UnitController*>(c)->AddFriendlyFire(player);
      }
    }
  }
}

void ControllerManager::Update(float dt) {
  if (sPlayerCtrls == nullptr || sAICtrls == nullptr) return;
  sWalking = true;
  for (auto it = sPlayerCtrls->Begin(); it != nullptr; ++it) {
    Controller* c = it;
    if (!c->mReleasePending) c->Update(dt);
  }

  // The human players' controllers are not the AI's time.
  if (gFrameTimer != nullptr) gFrameTimer->Start();
  ++sFrameCount;
  gCtrlMgrIsEven = !gCtrlMgrIsEven;
  if (sFrameCount > CYCLE_COUNT) {
    sFrameCount = 1;
    // Vehicle notices and the cycle's audibles join here with their managers.
    if (gPerception.newCycle) gPerception.newCycle();
    if (gPerception.audience) {
      for (auto it = sPlayerCtrls->Begin(); it != nullptr; ++it) {
        const Controller* c = it;
        if (!c->mReleasePending) gPerception.audience(c);
      }
    }
    for (auto it = sAICtrls->Begin(); it != nullptr; ++it)
      static_cast<Controller*>(it)->mUpdatedThisCycle = false;
    sUpdateFriendlyFire();
  }

  const int32_t budget = GetBudget(sAICtrls->GetCount(), sFrameCount, CYCLE_COUNT);
  int32_t handled = 0;
  for (auto it = sAICtrls->Begin(); it != nullptr && handled < budget; ++it) {
    Controller* base = it;
    if (base->mUpdatedThisCycle) continue;
    auto* c = static_cast<UnitController*>(base);
    if (c->mReleasePending) {  // its unit may be gone: only counted
      c->mUpdatedThisCycle = true;
      ++handled;
      continue;
    }
    GameObject* obj = ObjectOf(c);
    const bool skip = !c->mSkippedLastTime && obj != nullptr &&
                      gCtrlMgrIsEven == ((obj->GetHandleId() & 1u) == 0u) &&
                      !AIUtil::IsImportant(obj);
    c->mSkippedLastTime = skip;
    if (!skip) {
      gCtrlTimer.Start();
      gPreVision = false;
      if (obj != nullptr && obj->IsAlive()) c->Update(dt);
      gCtrlTimer.Stop();
      if (gPerception.perceive && !c->mReleasePending) gPerception.perceive(c);
      gCtrlTimer.Start();
      gPreVision = true;
      if (!c->mReleasePending) {
        obj = ObjectOf(c);
        if (obj != nullptr && obj->IsAlive()) c->Update(dt);
      }
      if (!c->mReleasePending) c->SetVisibleObject(nullptr, VekVector3{});
      gCtrlTimer.Stop();
    }
    c->mUpdatedThisCycle = true;
    ++handled;
  }
  gPreVision = false;
  sWalking = false;
  // Releases asked for during the walk: now that no list is being walked.
  std::vector<Controller*> pending;
  pending.swap(gPendingReleases);
  for (Controller* c : pending) Release(c);

  // An idle planner gives vision twice the rays; a frame that casts none gives the planner a
  // second step.
  int32_t rays = IDEAL_MAX_RAYCASTS_PER_UPDATE;
  gPathTimer.Start();
  if (!PathManager::IsDone()) {
    PathManager::Update(1.0f);
  } else {
    rays = 2 * IDEAL_MAX_RAYCASTS_PER_UPDATE;
  }
  gPathTimer.Stop();
  gPostVisionTimer.Start();
  const bool cast = gPerception.rayTests != nullptr && gPerception.rayTests(rays);
  gPostVisionTimer.Stop();
  if (!cast) {
    gPathTimer.Start();
    PathManager::Update(1.0f);
    gPathTimer.Stop();
  }
  if (gFrameTimer != nullptr) gFrameTimer->Stop();
}
