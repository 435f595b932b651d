/*
 * Ties a unit or vehicle position to whoever steers it: its pilot, that pilot's character and the
 * controller whose AI task runs on the main turn. SetPilot is the centre of this: it undoes what
 * the old pilot left on the vehicle, clears the control state, releases the controller and then
 * sets everything up for the new one. Kill takes the same state down and passes the death on to
 * the pilot. Input arrives through the buttons, switches and axes, which ClearControllable wipes
 * along with targets and requests.
 */
#include "entity/Controllable.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ai/Controller.h"
#include "ai/ControllerManager.h"
#include "ai/StrategicController.h"
#include "ai/UnitController.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "rules/Character.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "weapon/WeaponShield.h"

namespace {

constexpr int kPilotSkillSoldierType = 4;  // the soldier type whose pilots repair vehicles
constexpr uint32_t kRttiEntitySoldier = VekHash("EntitySoldier").Get();
constexpr uint32_t kRttiEntityGorvak = VekHash("EntityGorvak").Get();

// Whether the object's definition is a soldier with the pilot skill.
bool HasPilotSkill(const GameObject* object) {
  const GameObjectClass* definition = object ? object->GetGameObjectClass() : nullptr;
  return definition != nullptr && definition->GetSoldierType() == kPilotSkillSoldierType;
}

CollisionObject* CollisionOf(GameObject* object) {
  return object ? object->GetCollisionObject() : nullptr;
}

}  // namespace

// Counts updates since the last change: positive while held, negative while released, 0 before the
// first update. The tap value follows from it: 1 after a short press, 2 on the second press of a
// double tap, 3 for a long hold.
void Controllable::Button::Update(bool down) {
  if (down) {
    if (counter == 0) {
      // Starts at 2, not 1, because 1 marks a fresh press. A button already down when the state
      // was cleared therefore does not count as pressed anew.
      counter = 2;
    } else if (counter < 0) {
      // The counter is negative here, so being above the window means the release was short.
      if (tap == 1 && counter > kDoubleTapWindow) tap = 2;
      counter = 1;
    } else {
      // A double tap shows for one update only, since the next one overwrites it.
      tap = counter < kTapLimit ? 0 : 3;
      // Held at 100 so the 8-bit counter cannot wrap to a negative value and read as released.
      counter = static_cast<int8_t>(std::min(counter + 1, 100));
    }
  } else {
    if (counter == 0) {
      counter = -2;
    } else if (counter > 0) {
      tap = counter < kTapLimit ? 1 : 0;
      counter = -1;
    } else {
      counter = static_cast<int8_t>(std::max(counter - 1, -100));
    }
  }
}

bool Controllable::AIThread::Update(float dt) {
  mOwner->UpdateIndirect(dt);
  return true;
}

void Controllable::AIThread::DeactivateThread() {
  // The owner reacts first, while the task is still active.
  mOwner->DeactivateIndirect();
  Thread::DeactivateThread();
}

Controllable::Controllable(const ControllableClass* settings, int playerIndex)
    : mAIThread(this),
      mPlayerIndex(playerIndex),
      mLastPlayerIndex(playerIndex),
      mPilotType(settings ? settings->pilotType : ControllableClass::kPilotVehicle) {
  // A unit that pilots itself is its own pilot. This self link also ends the walk in
  // SetExitVehicle.
  if (mPilotType == ControllableClass::kPilotSelf) mPilot = this;
  ClearControllable();
  Initialize();
}

Controllable::~Controllable() {
  ClearPaths();
  ReleaseController();
  // The AI task's destructor unlinks it without the indirect step's reaction.
  if (mAIThread.IsThreadActive()) mAIThread.Thread::DeactivateThread();
}

// Runs on each change of pilot and on death. It leaves the boarding and exit requests and the
// destination alone; Initialize resets those.
void Controllable::ClearControllable() {
  mLockOnState = 0;
  for (VekHandle<GameObject>& target : mChannelTargets) target.Clear();
  std::fill(std::begin(mChannelAffiliations), std::end(mChannelAffiliations), 0);
  for (Button& button : mButtons) button = Button{};
  for (Button& button : mSwitchButtons) button = Button{};
  std::fill(std::begin(mAxes), std::end(mAxes), 0.0f);
  std::fill(std::begin(mSwitches), std::end(mSwitches), 0.0f);
  mTurnRamp = 0.0f;
  AIRequests& r = aiRequests;
  r.rollLeft = r.rollRight = r.combat = r.stationary = r.jetJump = false;
  r.jetJumpVector = VekVector3{0.0f, 0.0f, 0.0f};
  r.soldierFlags[1] = false;
  r.flyDirect = false;
  r.flyDirectValue = 0.0f;
  r.modeValue = 2;
  r.landAtDestination = false;
  r.dumbDown = 0.0f;
  aiFiring = AIFiring{};
  mWantedWeapon = -1;
  mChannel = 0;
  mWeaponDistanceFactor = 1.0f;
  mTarget.Clear();
  mFireRequest = mFireWhenReady = mAlert = mFastTurn = false;
  heading.mode = Heading::kDefault;
  heading.object.Clear();
  mCurrentCollision.Clear();
  ClearPaths();
}

// Lighter than ClearControllable: it drops axes, requests and the target, but keeps button
// history, switches, the current channel and its targets, the heading and the paths.
void Controllable::ResetControls() {
  std::fill(std::begin(mAxes), std::end(mAxes), 0.0f);
  AIRequests& r = aiRequests;
  r.rollLeft = r.rollRight = r.jetJump = r.combat = r.stationary = r.flyDirect = false;
  r.flyDirectValue = 0.0f;
  r.jetJumpVector = VekVector3{0.0f, 0.0f, 0.0f};
  r.soldierFlags[1] = false;
  r.dumbDown = 0.0f;
  mWantedWeapon = -1;
  mFireRequest = mFireWhenReady = mAlert = mFastTurn = false;
  mTarget.Clear();
  mWeaponDistanceFactor = 1.0f;
}

void Controllable::Initialize() {
  heading.object.Clear();
  heading.mode = Heading::kDefault;
  heightClass = 0;
  aiRequests.modeValue = 2;
  aiRequests.landAtDestination = false;
  destination.valid = false;
  ClearPaths();
  aiRequests.soldierRequest = false;
  aiRequests.soldierFlags[0] = aiRequests.soldierFlags[1] = false;
  aiRequests.flyDirect = false;
  aiRequests.flyDirectValue = 0.0f;
  mBoardRequest = false;
  mBoardVehicle.Clear();
  mExitRequest = false;
  mExitPost = ConstCommandPostHandle();
  aiRequests.spare = false;
}

void Controllable::SetSwitch(float value, int i) {
  if (i < 0 || i >= kSwitchCount) return;
  // The value passes only in the update where the button went down, so the switch button must be
  // updated before this call. Any later call while it is held writes 0.
  mSwitches[i] = mSwitchButtons[i].counter == 1 ? value : 0.0f;
}

// Measures how long a full turn has been held, in seconds up to 1. At 0.05 s a turn it is full
// after 20 turns, and any smaller deflection starts it again from 0. Mouse mode leaves it as it
// is.
void Controllable::UpdateTurnRamp(float dt, bool mouseMode) {
  if (mouseMode) return;
  const GameObject* object = GetGameObject();
  // An object that cannot strafe has axis 1 free, so full deflection there counts as turning too.
  const bool cannotStrafe = object != nullptr && object->GetMaxStrafe() == 0.0f;
  if (std::fabs(mAxes[2]) >= 1.0f || (cannotStrafe && std::fabs(mAxes[1]) >= 1.0f)) {
    mTurnRamp = std::min(mTurnRamp + dt, 1.0f);
  } else {
    mTurnRamp = 0.0f;
  }
}

Weapon* Controllable::GetCurWpn() const {
  const int index = GetWeaponIndex(mChannel);
  return index < 0 ? nullptr : GetWeaponPtr(index);
}

Aimer* Controllable::GetCurAimer() const {
  const int index = GetWeaponIndex(mChannel);
  return index < 0 ? nullptr : GetAimer(index);
}

void Controllable::SetTarget(const GameObject* target) {
  mTarget = target;
  if (mChannel >= 0 && mChannel < kChannelCount) {
    mChannelTargets[mChannel] = const_cast<GameObject*>(target);
  }
  Weapon* weapon = GetCurWpn();
  if (weapon == nullptr) return;
  // The weapon locks on only to what its definition may aim at: the target's side as this
  // object's team sees it, and the target's category.
  bool lock = false;
  const GameObject* self = GetGameObject();
  const WeaponClass* definition = weapon->GetClass();
  if (target != nullptr && self != nullptr && definition != nullptr) {
    const Team* team = TeamManager::GetTeam(self->GetTeam());
    const int affiliation = team != nullptr ? team->GetAffiliation(target->GetTeam()) : 0;
    // Turns the sign into a mask bit: negative is bit 0, zero bit 1, positive bit 2. A mask of 5
    // thus accepts negative and positive but not zero. A missing team counts as zero.
    const int side = affiliation < 0 ? 0 : affiliation > 0 ? 2 : 1;
    lock = (definition->affiliationMask & (1u << side)) != 0 &&
           (definition->targetKindMask & (1u << target->GetTargetCategory())) != 0;
  }
  // A refused target still stays as this object's target; passing null takes away a lock the
  // weapon had on an earlier one.
  weapon->SetLockTarget(lock ? const_cast<GameObject*>(target) : nullptr, -1);
}

const GameObject* Controllable::GetTarget() { return mTarget.Get(); }

void Controllable::SetChannelTarget(int channel, GameObject* target, int affiliation) {
  if (channel < 0 || channel >= kChannelCount) return;
  mChannelTargets[channel] = target;
  // An empty channel keeps no affiliation, whatever the caller passed.
  mChannelAffiliations[channel] = target != nullptr ? affiliation : 0;
}

GameObject* Controllable::GetChannelTarget(int channel) {
  return channel >= 0 && channel < kChannelCount ? mChannelTargets[channel].Get() : nullptr;
}

int Controllable::GetChannelAffiliation(int channel) const {
  return channel >= 0 && channel < kChannelCount ? mChannelAffiliations[channel] : 0;
}

void Controllable::SetFastTurn() {
  const Entity* entity = GetEntity();
  if (entity != nullptr &&
      (entity->IsRtti(kRttiEntitySoldier) || entity->IsRtti(kRttiEntityGorvak))) {
    mFastTurn = true;
  }
}

void Controllable::SetPilot(Controllable* pilot) {
  // Setting the same pilot again changes nothing, so the pilot skill is not counted twice.
  if (pilot == mPilot) return;
  GameObject* const vehicle = GetGameObject();
  // True for the position the vehicle itself names as its controllable. Only that one adjusts the
  // skill count, so pilots in other positions do not add to it.
  const bool ownPosition = vehicle != nullptr && vehicle->GetControllable() == this;
  // Has to come before the pilot is replaced, as it needs the old one to restore his collision and
  // take back his skill count.
  if (mPilot != nullptr && vehicle != nullptr && mPilotType == ControllableClass::kPilotVehicle) {
    if (GameObject* old = mPilot->GetGameObject()) {
      if (CollisionObject* collision = old->GetCollisionObject()) {
        collision->SetIgnoredCollider(nullptr);
      }
      if (ownPosition && HasPilotSkill(old)) vehicle->AddPilotSkillCount(-1);
    }
  }
  ClearControllable();
  ReleaseController();
  mPilot = pilot;
  if (pilot == nullptr) {
    if (vehicle != nullptr && vehicle->GetGameObjectClass()->IsNeutralWhenEmpty()) {
      bool occupied = false;
      // This position's pilot is already null here, so it counts as empty. The vehicle turns
      // neutral only when no other position is manned.
      for (const Controllable* position : vehicle->GetControllables()) {
        occupied = occupied || position->GetPilot() != nullptr;
      }
      if (!occupied) {
        vehicle->SetTeam(0);
        vehicle->SetPerceivedTeam(0);
      }
    }
    // The last player index is kept, so it still tells who was here before.
    mCharacter = nullptr;
    mPlayerIndex = -1;
    return;
  }
  GameObject* const pilotObject = pilot->GetGameObject();
  if (vehicle != nullptr && pilotObject != nullptr) {
    vehicle->SetTeam(pilotObject->GetTeam());
    vehicle->SetPerceivedTeam(vehicle->GetTeam());
  }
  mCharacter = pilot->GetCharacter();
  mPlayerIndex = mCharacter ? mCharacter->GetPlayerIndex() : -1;
  if (mCharacter != nullptr) mLastPlayerIndex = mPlayerIndex;
  // Character and player index must be set by now: AddController reads them to start a local
  // player's weapons and to reissue a bot's command.
  SetupController();
  if (mPilotType == ControllableClass::kPilotVehicle) {
    if (CollisionObject* collision = CollisionOf(pilotObject)) {
      // Keeps the pilot from colliding with the vehicle he is in; the block at the top takes it
      // back when he leaves.
      collision->SetIgnoredCollider(CollisionOf(vehicle));
    }
    if (ownPosition && HasPilotSkill(pilotObject)) vehicle->AddPilotSkillCount(1);
  }
}

void Controllable::AssignCharacter(Character* character) {
  mCharacter = character;
  mPlayerIndex = character ? character->GetPlayerIndex() : -1;
  if (character != nullptr) mLastPlayerIndex = mPlayerIndex;
  // A unit that becomes a local player's after its controller came runs his weapons now.
  RunLocalWeapons();
}

// The player index is tested first, so the hook is not asked about a unit without a player.
bool Controllable::IsLocalPlayerUnit() const {
  return mPlayerIndex >= 0 && GameHooks::JoystickIndex(mPlayerIndex) >= 0;
}

// Called both when a character is assigned and when a controller is added, because either can come
// last. It undoes the weapon shutdown that ReleaseController does on a client.
void Controllable::RunLocalWeapons() {
  if (!GameHooks::ClientWorld() || !IsLocalPlayerUnit()) return;
  for (int i = 0; i < GetWeaponCount(); ++i) {
    if (Weapon* weapon = GetWeaponPtr(i)) weapon->ActivatePhysics();
  }
}

void Controllable::Kill() {
  // On a client the pilot is left alone and only the control state and the controller go.
  if (!GameHooks::ClientWorld() && mPilot != nullptr) {
    switch (mPilotType) {
      case ControllableClass::kPilotSelf:
        if (mCharacter != nullptr) {
          // The vehicle lets go of its pilot before the character forgets the vehicle, since the
          // character is the only way to it here.
          if (Controllable* vehicle = mCharacter->GetVehicle()) vehicle->SetPilot(nullptr);
          mCharacter->SetVehicle(nullptr);
          if (mCharacter->GetRemote() != nullptr) ExitRemote();
          mCharacter->Died();
          mCharacter = nullptr;
          mPlayerIndex = -1;
        }
        break;
      case ControllableClass::kPilotVehicle:
        if (GameObject* vehicle = GetGameObject()) {
          // Copied because killing the pilot can lead back here: his own Kill empties the vehicle
          // his character is in, and that SetPilot(nullptr) clears mPilot.
          Controllable* const pilot = mPilot;
          GameObject* const pilotObject = pilot->GetGameObject();
          if (pilotObject != nullptr) pilotObject->InstantDeath(vehicle->GetLastDamageOwner(), false);
          pilot->Kill();
          // A pilot fixed to the vehicle's collision object stays; any other is removed.
          const CollisionObject* pilotCollision = CollisionOf(pilotObject);
          const bool attached = vehicle->GetCollisionObject() != nullptr &&
                                pilotCollision != nullptr &&
                                pilotCollision->GetCollisionType() == kCollisionAttached;
          // Cleared before the delete, so this position does not point at a pilot that is being
          // destroyed.
          mPilot = nullptr;
          if (!attached && pilotObject != nullptr) delete pilotObject;
        }
        break;
      case ControllableClass::kPilotRemote: mPilot->ExitRemote(); break;
      default: break;
    }
    mPilot = nullptr;
  }
  ClearControllable();
  ReleaseController();
}

// Passes the request down the chain of pilots, so a vehicle with a soldier in it marks both the
// vehicle and the soldier. The chain must end in a null pilot or one that pilots itself, or the
// loop would not stop.
void Controllable::SetExitVehicle(const CommandPost* post) {
  Controllable* c = this;
  while (true) {
    c->mExitRequest = true;
    c->mExitPost = post;
    Controllable* next = c->mPilot;
    if (next == nullptr || next == c) break;
    c = next;
  }
}

void Controllable::SetBoardVehicle(VekHandle<GameObject> vehicle) {
  mBoardVehicle = vehicle;
  mBoardRequest = true;
}

void Controllable::AddController(Controller* controller, bool activate) {
  // The controllable owns its controller: one replaced by another is released (unfiled, killed
  // and deleted, after the AI walk when one runs), so the manager never walks a controller whose
  // unit has moved on. A null detaches without deleting, the caller taking the controller back
  // (a unit left without it for a while); it leaves the manager's lists all the same.
  Controller* const previous = mController;
  // The new controller is in place before the old one is released, so code reached from the
  // release already sees the new one.
  mController = controller;
  if (previous != nullptr && previous != controller) {
    if (controller != nullptr) {
      ControllerManager::ReleaseController(previous);
    } else {
      ControllerManager::RemoveController(previous);
    }
  }
  // The task follows the flag and not the controller, so it can be stopped while a controller
  // stays attached. The checks keep a repeated call from starting or stopping it twice.
  if (activate && !mAIThread.IsThreadActive()) {
    mAIThread.ActivateThread(kAIPriority, kThreadTurnMain);
  } else if (!activate && mAIThread.IsThreadActive()) {
    mAIThread.DeactivateThread();
  }
  mAIActive = activate;
  RunLocalWeapons();
  // Attached again, a controller stays filed where it is: a node joins one list once.
  if (controller != nullptr && controller != previous) ControllerManager::AddController(controller);
  // A bot's new controller takes up the bot's post assignment again.
  if (controller != nullptr && mCharacter != nullptr && mCharacter->IsBot() &&
      controller->IsRtti(UnitController::rttiHashUnitController)) {
    StrategicController::ReIssueCmd(mCharacter);
  }
}

void Controllable::ReleaseController() {
  if (mController != nullptr) {
    // Unlinked, killed and deleted now, or after the AI walk when one of its agents asked.
    ControllerManager::ReleaseController(mController);
    // Forgotten before the task stops, so DeactivateIndirect runs with no controller attached.
    mController = nullptr;
    if (mAIThread.IsThreadActive()) mAIThread.DeactivateThread();
  }
  // A network client takes the weapons (but shields) out of its simulation: an idle weapon
  // then stops its own task.
  if (GameHooks::ClientWorld()) {
    for (int i = 0; i < GetWeaponCount(); ++i) {
      Weapon* weapon = GetWeaponPtr(i);
      if (weapon != nullptr && !weapon->IsRtti(WeaponShield::rttiHashWeaponShield)) {
        weapon->DeactivatePhysics();
      }
    }
  }
}

void Controllable::SetCurrentCollision(GameObject* other) { mCurrentCollision = other; }

GameObject* Controllable::GetCurrentCollision() {
  GameObject* object = mCurrentCollision.Get();
  if (object == nullptr) return nullptr;
  const int category = object->GetTargetCategory();
  // A dead object no longer counts as a collision, except in categories 5 and 6, which are
  // reported alive or not. The whole condition decides, as the conditional operator binds more
  // loosely than the tests.
  return object->IsAlive() || category == 5 || category == 6 ? object : nullptr;
}

// Records the contact on self only; the other object learns of it when called with the roles
// swapped. Objects without a controllable are skipped.
void Controllable::OnContact(GameObject* self, GameObject* other) {
  if (Controllable* controllable = self->GetControllable()) {
    controllable->SetCurrentCollision(other);
  }
}
