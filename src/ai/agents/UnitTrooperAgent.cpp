/*
 * Runs a unit's stay at a command post as a small state machine, with one flag, mScout, choosing
 * between two orders of priority. EnterState prepares a state from members filled beforehand,
 * UpdateStatePostVision advances it and asks for the next one through SetNextState, and ExitState
 * cleans the helper that was in use. The hint searches write their result into members that
 * EnterState reads on the following change of state, so a search and its state request belong
 * together. Sniping and mine laying lead back to the trip state, which turns into patrol once the
 * unit is near its post. Movement goes through the shared goto helper, stepped last.
 */
#include "ai/agents/UnitTrooperAgent.h"

#include "ai/AIUtil.h"
#include "ai/SquadCommands.h"
#include "ai/UnitController.h"
#include "ai/helpers/GotoHelper.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"

UnitPostAgent::UnitPostAgent(UnitController* controller, const CommandPost* post, bool scout)
    : UnitAgent(controller),
      mPost(post),
      mScout(scout),
      mPatrolHelper(this),
      mSnipeHelper(this, scout),
      mMineHelper(this) {
  if (post != nullptr) mPostCarrier = post->GetCarrier();
  mCurrentState = kStart;
  mNextState = kStart;  // the first pre-vision pass leaves and enters the start state
}

// The carrier's handle is tested before the raw post pointer is handed out, because the pointer
// alone cannot tell that the post has gone. Code here should fetch the post through this method
// and be ready for null, which is also the result when the agent was built without a post.
const CommandPost* UnitPostAgent::GetPost() const {
  return mPost != nullptr && mPostCarrier.Get() != nullptr ? mPost : nullptr;
}

// Without a controllable the order still goes out, with a null character and no object, even if
// withObject is set.
void UnitPostAgent::Shout(int type, bool withObject, float chance) {
  Controllable* me = GetMe();
  SquadCommands::SquadCommandOrder order;
  order.character = me != nullptr ? me->GetCharacter() : nullptr;
  order.type = type;
  order.time = GameHooks::MissionTime();
  if (withObject && me != nullptr) order.object = me->GetGameObject();
  // A bot's shout: its chance is drawn outside the simulation, and a follow order given from a
  // vehicle calls the others aboard.
  SquadCommands::AIShoutOrder(order, chance);
}

void UnitPostAgent::ExitState() {
  switch (GetCurrentState()) {
    case kPatrol: mPatrolHelper.HELPERClean(); break;
    case kSnipe: mSnipeHelper.HELPERClean(); break;
    case kLayMines: mMineHelper.HELPERClean(); break;
    default: break;
  }
}

void UnitPostAgent::Kill() {
  if (mScout) {
    mSnipeHelper.Kill();
    mPatrolHelper.Kill();
  } else {
    mPatrolHelper.Kill();
    mSnipeHelper.Kill();
  }
  mMineHelper.Kill();
  UnitAgent::Kill();
}

// A soldier without a character passes; only a character marked special is turned away.
bool UnitPostAgent::MaySnipe() const {
  Controllable* me = GetMe();
  const GameObject* object = me != nullptr ? me->GetGameObject() : nullptr;
  if (object == nullptr || !object->IsRtti(VekHash("EntitySoldier").Get())) return false;
  const Character* character = me->GetCharacter();
  return character == nullptr || !character->IsSpecial();
}

// On success the hint is kept in mSnipeHint for EnterState and the snipe state is already
// requested, so a caller that gets true must not choose another state in the same step.
bool UnitPostAgent::FindSnipePosition() {
  Controllable* me = GetMe();
  if (me == nullptr) return false;
  if (!AIUtil::IsSnipeHintNearby(me->GetGameObject(), mSnipeHelper, &mSnipeHint,
                                 &mNextSnipeSearch)) {
    return false;
  }
  SetNextState(kSnipe);
  return true;
}

bool UnitPostAgent::FindMinefield() {
  Controllable* me = GetMe();
  // The tests run left to right, so a unit that cannot lay mines never starts the search or
  // touches its next search time.
  if (me == nullptr || !mMineHelper.HELPERIsValidMineLayer(me) ||
      !AIUtil::IsMinefieldNearby(me, mMineHelper, &mNextMineSearch, &mMinefieldHint, &mMinePos)) {
    return false;
  }
  SetNextState(kLayMines);
  return true;
}

void UnitPostAgent::GoToPostStep(const CommandPost* post, Controllable* me) {
  // The scout takes any snipe position on its way; a trooper's ordinary soldier only when it is
  // neither there nor following a moved post.
  if (mScout && FindSnipePosition()) return;
  // Nearness is measured to the unit's own spot, the post plus its offset. A trooper also counts
  // as arrived when the goto helper reports its destination reached; a scout has to be near the
  // spot.
  const bool arrived = AIUtil::IsNearPost(me, post, mPostOffset) ||
                       (!mScout && mGotoHelper != nullptr && mGotoHelper->HELPERIsAtDest());
  if (arrived) {
    SetNextState(kPatrol);
    if (!mScout) Shout(0, false, 1.0f);
    return;
  }
  if (AIUtil::HasCPMoved(post, me, mGotoHelper, mPostPos, mTripStart, mTripFrom)) {
    // Asking for the state the unit is already in restarts the trip: EnterState then takes the
    // post's new position, a new offset and a new start time.
    SetNextState(kGoToPost);
    return;
  }
  if (!mScout && MaySnipe() && FindSnipePosition()) return;
  if (!FindMinefield()) FaceTarget(0);
}

void UnitPostAgent::EnterState() {
  const CommandPost* post = GetPost();
  Controllable* me = GetMe();
  switch (GetCurrentState()) {
    case kStart:
      if (post == nullptr) {
        // Nothing to go to: stand until the strategy gives the next command.
        if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
        return;
      }
      // The zero offset measures to the post itself, since mPostOffset is only set when a trip
      // begins. A unit that starts near the post goes straight to patrol and makes neither shout.
      if (AIUtil::IsNearPost(me, post, VekVector3{})) {
        SetNextState(kPatrol);
      } else {
        SetNextState(kGoToPost);
        if (!mScout) Shout(3, true, 0.3f);
      }
      return;
    case kPatrol:
      mPatrolHelper.HELPERInit(post);
      return;
    case kSnipe:
      mSnipeHelper.HELPERInit(mSnipeHint);
      // With mission time 200 and a draw of 75 the stay ends at the first step later than 275.
      if (mScout) mSnipeUntil = GameHooks::MissionTime() + AIUtil::GetRandomFloat(60.0f, 100.0f);
      return;
    case kLayMines:
      mMineHelper.HELPERInit(mMinefieldHint, mMinePos);
      return;
    case kGoToPost:
      // Each trip clears the wait for the mine search, and for a scout the snipe search too. A
      // trooper's snipe search time is kept across trips.
      mNextMineSearch = 0.0f;
      if (mScout) mNextSnipeSearch = 0.0f;
      if (post == nullptr || me == nullptr) {
        if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
        return;
      }
      // Start point, post position and start time are kept together because HasCPMoved judges the
      // trip by them. The destination adds the offset: a post at (100, 0, 50) with offset (4, 0,
      // -3) sends the unit to (104, 0, 47).
      mTripFrom = me->GetMatrix().GetTranslation();
      mPostPos = AIUtil::GetCommandPostPos(post);
      mPostOffset = AIUtil::GetCommandPostOffset(post);
      mTripStart = GameHooks::MissionTime();
      if (mGotoHelper != nullptr) mGotoHelper->HELPERSetDest(mPostPos + mPostOffset);
      return;
    default:
      return;
  }
}

void UnitPostAgent::UpdateStatePostVision(float dt) {
  // While the interrupt helper has control the whole step is skipped, including the goto helper's
  // update at the end.
  if (RunInterruptHelper()) return;
  // Shooting at what the unit sees while it does something else: not while laying mines; the
  // scout at a snipe position fires at the end of its snipe step.
  const int32_t state = GetCurrentState();
  if (state != kLayMines) {
    if (state == kSnipe && mScout) {
      GetAttackHelper().UpdateTarget();
      GetAttackHelper().Aim();
    } else {
      GetAttackHelper().Update();
    }
  }
  const CommandPost* post = GetPost();
  Controllable* me = GetMe();
  if (post == nullptr) {
    // The post has gone: no query reads through it; stand until the next command.
    if (mGotoHelper != nullptr && !mGotoHelper->HELPERIsStopped()) mGotoHelper->HELPERStop();
  } else if (GetCurrentState() == kLayMines) {
    mMineHelper.FSMUpdate(dt, false);
    if (mMineHelper.IsDone()) {
      SetNextState(kGoToPost);
    } else {
      FaceDefault(0);  // nobody attacks while laying mines
    }
  } else if (GetCurrentState() == kSnipe) {
    mSnipeHelper.FSMUpdate(dt, false);
    if (mSnipeHelper.IsDone() || (mScout && GameHooks::MissionTime() > mSnipeUntil)) {
      SetNextState(kGoToPost);
    } else {
      // When the snipe helper overrides the facing, the agent must not set its own on top of it.
      if (!mSnipeHelper.HELPERGetOverrideFaceTarget()) FaceAsHelperAsks(mSnipeHelper);
      if (mScout) GetAttackHelper().Fire();
    }
  } else if (GetCurrentState() == kPatrol) {
    if (!mScout && AIUtil::IsGrondel(me)) {
      if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
    } else if (mScout || !MaySnipe() || !FindSnipePosition()) {
      mPatrolHelper.FSMUpdate(dt, false);
      FaceAsHelperAsks(mPatrolHelper);
    }
  } else if (GetCurrentState() == kGoToPost) {
    GoToPostStep(post, me);
  }
  // Stepped after the state's own work, so a stop requested above takes effect in the same step.
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}

bool UnitPostAgent::HurryingOn() const {
  return GetCurrentState() == kGoToPost && AreNearbyUnitsInCombat();
}

bool UnitPostAgent::WaitSecondaryInterrupt() const {
  if (mScout) return true;
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERWaitSecondaryInterrupt();
    case kSnipe: return mSnipeHelper.HELPERWaitSecondaryInterrupt();
    case kLayMines: return mMineHelper.HELPERWaitSecondaryInterrupt();
    default: return true;
  }
}

bool UnitPostAgent::VehicleNearbyInterrupt(const GameObject* vehicle) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERVehicleNearbyInterrupt(vehicle);
    case kSnipe: return mSnipeHelper.HELPERVehicleNearbyInterrupt(vehicle);
    case kLayMines: return mMineHelper.HELPERVehicleNearbyInterrupt(vehicle);
    // On the way to the post the base class decides alone: unlike the other questions, this one
    // does not depend on HurryingOn.
    default: return UnitAgent::VehicleNearbyInterrupt(vehicle);
  }
}

bool UnitPostAgent::HearEnemyInterrupt(const GameObject* enemy) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERHearEnemyInterrupt(enemy);
    case kSnipe: return mSnipeHelper.HELPERHearEnemyInterrupt(enemy);
    case kLayMines: return mMineHelper.HELPERHearEnemyInterrupt(enemy);
    default: return !HurryingOn() && UnitAgent::HearEnemyInterrupt(enemy);
  }
}

bool UnitPostAgent::SeeEnemyInterrupt(const GameObject* enemy) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERSeeEnemyInterrupt(enemy);
    case kSnipe: return mSnipeHelper.HELPERSeeEnemyInterrupt(enemy);
    case kLayMines: return mMineHelper.HELPERSeeEnemyInterrupt(enemy);
    default: return !HurryingOn() && UnitAgent::SeeEnemyInterrupt(enemy);
  }
}

bool UnitPostAgent::DamagedInterrupt(bool shot, const VekVector3& from) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERDamagedInterrupt(shot, from);
    case kSnipe: return mSnipeHelper.HELPERDamagedInterrupt(shot, from);
    case kLayMines: return mMineHelper.HELPERDamagedInterrupt(shot, from);
    // The base class is not asked here: outside the helper states damage interrupts unless the
    // unit is hurrying on, whatever the values of shot and from.
    default: return !HurryingOn();
  }
}

bool UnitPostAgent::GrenadeEventInterrupt() const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERGrenadeEventInterrupt();
    case kSnipe: return mSnipeHelper.HELPERGrenadeEventInterrupt();
    case kLayMines: return mMineHelper.HELPERGrenadeEventInterrupt();
    default: return !HurryingOn();
  }
}
