/*
 * Runs two repairers. UnitRepairAgent heads for a command post and patrols there, turning aside to
 * repair, snipe or lay mines; its helpers do the detailed work, and it chooses between them
 * through its states. Searches such as SearchDue fill members (recipient, hints, mine position)
 * that EnterState or the update of the next state then reads, so a search that succeeds has to be
 * followed by its state. DroidRepairAgent repairs one given target for a limited time and then
 * keeps to its owner. In both, the goto helper is updated last, after the state has set its
 * destination or heading.
 */
#include "ai/agents/UnitRepairAgent.h"

#include "ai/AIUtil.h"
#include "ai/ReserveManager.h"
#include "ai/UnitController.h"
#include "ai/helpers/GotoHelper.h"
#include "collision/CollisionObject.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "weapon/DamageDesc.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/TeamManager.h"

namespace {

constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();

// A player index of zero or more marks a human player. An object that is no controllable counts as
// not human.
bool HumanDriven(const GameObject* object) {
  const Controllable* unit = object->GetControllable();
  return unit != nullptr && unit->GetPlayerIndex() >= 0;
}

bool StandsStill(const GameObject* object, float speed) {
  return SquaredLength(object->GetVelocity()) < speed * speed;
}

float BodyRadius(const GameObject* object) {
  const CollisionObject* body = object->GetCollisionObject();
  return body != nullptr ? body->GetGridEntry().GetCollisionRadius() : 0.0f;
}

}  // namespace

// --- UnitRepairAgent ------------------------------------------------------------------------

UnitRepairAgent::UnitRepairAgent(UnitController* controller, const CommandPost* post)
    : UnitAgent(controller),
      mPost(post),
      mPatrolHelper(this),
      mSnipeHelper(this, false),
      mRepairHelper(this),
      mMineHelper(this) {
  // The carrier's handle is kept beside the raw post pointer because it can tell when the carrier
  // has gone; GetPost relies on it.
  if (post != nullptr) mPostCarrier = post->GetCarrier();
  mCurrentState = kStart;
  mNextState = kStart;
}

// Gives the post only while its carrier still resolves. Read the post through this method and not
// through mPost, which would keep its old address.
const CommandPost* UnitRepairAgent::GetPost() const {
  return mPost != nullptr && mPostCarrier.Get() != nullptr ? mPost : nullptr;
}

// Looks through nearby neutral and friendly objects for one that needs aid this unit can give. A
// human player close by who stands still or faces the unit is taken at once, even if something
// else is nearer; otherwise the nearest object at rest wins. On success the recipient, its aid
// type and its reservation are all set, so the caller has to go on to kRepair. On failure the old
// recipient stays.
bool UnitRepairAgent::FindRecipient() {
  Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr || AIUtil::IsEndGame(self->GetTeam())) return false;
  uint32_t healthMask = 0, ammoMask = 0;
  mRepairHelper.CalcMyAidTypes(&healthMask, &ammoMask);
  const VekVector3 position = self->GetMatrix().GetTranslation();
  GameObject* found[kSearchCount];
  const int count = TeamManager::GetObjectsInRange(position, kSearchRadius, found, kSearchCount,
                                                   self, TeamManager::kMaskNeutral |
                                                             TeamManager::kMaskFriend);
  const GameObject* taken = nullptr;
  RepairHelper::AidType takenAid;
  const GameObject* best = nullptr;
  RepairHelper::AidType bestAid;
  float bestD2 = 0.0f;
  for (int i = 0; i < count && taken == nullptr; ++i) {
    const GameObject* object = found[i];
    const int category = object->GetTargetCategory();
    // Dead objects are passed over, except those of target categories 5 and 6, which may still be
    // repaired.
    if (!object->IsAlive() && category != 5 && category != 6) continue;
    // Skips objects whose repair slots for this team are all taken, so helpers spread over several
    // recipients.
    if (ReserveManager::GetOpenReservableSlots(object, self->GetTeam(),
                                               ReserveManager::kRepairTarget) <= 0) {
      continue;
    }
    RepairHelper::AidType aid;
    if (!mRepairHelper.FindAidNeed(object, healthMask, ammoMask, &aid, true)) continue;
    const VekVector3 at = object->GetMatrix().GetTranslation();
    const float d2 = SquaredLength(at - position);
    const bool human = HumanDriven(object);
    if (human && d2 < kHumanRange * kHumanRange) {
      const VekVector3 toMe = AIUtil::GetSafeNormal(position - at);
      if (StandsStill(object, kStillSpeed) ||
          DotProduct(object->GetMatrix().GetZAxis(), toMe) > kFacingCosine) {
        taken = object;
        takenAid = aid;
        // taken is now set, so the loop condition ends the search here.
        continue;
      }
    }
    const bool aiSoldier = object->IsRtti(kSoldierRtti) && !human;
    // AI soldiers are left out. A human who stands still beyond kHumanRange can still win here by
    // distance.
    if (!aiSoldier && StandsStill(object, kStillSpeed) && (best == nullptr || d2 < bestD2)) {
      best = object;
      bestAid = aid;
      bestD2 = d2;
    }
  }
  const GameObject* chosen = taken != nullptr ? taken : best;
  if (chosen == nullptr) return false;
  mRecipient = chosen;
  // The aid type has to belong to the chosen object, which is why each candidate's aid was kept
  // beside it.
  mRepairHelper.SetAidType(taken != nullptr ? takenAid : bestAid);
  mRepairHelper.SetAidWpn(false);
  ReserveManager::Reserve(chosen, self, ReserveManager::kRepairTarget);
  return true;
}

// Limits the search to one per kSearchInterval. The timer moves on before the search, so a failed
// one waits as long as a successful one. True means that a recipient has been reserved, and each
// caller answers it with kRepair.
bool UnitRepairAgent::SearchDue() {
  const float now = GameHooks::MissionTime();
  if (!(now > mNextRecipientSearch)) return false;
  mNextRecipientSearch = now + kSearchInterval;
  return FindRecipient();
}

bool UnitRepairAgent::MaySnipe() const {
  const Controllable* me = GetMe();
  const GameObject* object = me != nullptr ? me->GetGameObject() : nullptr;
  return object != nullptr && object->IsRtti(kSoldierRtti);
}

// On the way to the post, a fight among nearby units does not hold this one up: the default
// answers to hearing, seeing, damage and grenades are then no.
bool UnitRepairAgent::BusyOnTheWay() const {
  return GetCurrentState() == kGoToPost && AreNearbyUnitsInCombat();
}

// Patrolling, sniping and laying mines, the helper at work answers the interrupts.
bool UnitRepairAgent::VehicleNearbyInterrupt(const GameObject* vehicle) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERVehicleNearbyInterrupt(vehicle);
    case kSnipe: return mSnipeHelper.HELPERVehicleNearbyInterrupt(vehicle);
    case kLayMines: return mMineHelper.HELPERVehicleNearbyInterrupt(vehicle);
    // The base class answers here even while BusyOnTheWay holds, unlike in the other four
    // interrupts.
    default: return UnitAgent::VehicleNearbyInterrupt(vehicle);
  }
}

bool UnitRepairAgent::HearEnemyInterrupt(const GameObject* enemy) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERHearEnemyInterrupt(enemy);
    case kSnipe: return mSnipeHelper.HELPERHearEnemyInterrupt(enemy);
    case kLayMines: return mMineHelper.HELPERHearEnemyInterrupt(enemy);
    default: return !BusyOnTheWay() && UnitAgent::HearEnemyInterrupt(enemy);
  }
}

bool UnitRepairAgent::SeeEnemyInterrupt(const GameObject* enemy) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERSeeEnemyInterrupt(enemy);
    case kSnipe: return mSnipeHelper.HELPERSeeEnemyInterrupt(enemy);
    case kLayMines: return mMineHelper.HELPERSeeEnemyInterrupt(enemy);
    default: break;
  }
  const Controllable* me = GetMe();
  if (enemy == nullptr || me == nullptr) return false;
  const VekVector3 d = enemy->GetMatrix().GetTranslation() - me->GetMatrix().GetTranslation();
  // Measured on the ground plane, so an enemy high above but close in XZ still counts as near.
  if (SquaredLengthXZ(d) >= kSeeEnemyRange * kSeeEnemyRange) return false;
  return !BusyOnTheWay() && UnitAgent::SeeEnemyInterrupt(enemy);
}

bool UnitRepairAgent::DamagedInterrupt(bool shot, const VekVector3& from) const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERDamagedInterrupt(shot, from);
    case kSnipe: return mSnipeHelper.HELPERDamagedInterrupt(shot, from);
    case kLayMines: return mMineHelper.HELPERDamagedInterrupt(shot, from);
    // Damage and grenades do not ask the base class: outside the helper states the answer is yes
    // unless the unit is busy on the way.
    default: return !BusyOnTheWay();
  }
}

bool UnitRepairAgent::GrenadeEventInterrupt() const {
  switch (GetCurrentState()) {
    case kPatrol: return mPatrolHelper.HELPERGrenadeEventInterrupt();
    case kSnipe: return mSnipeHelper.HELPERGrenadeEventInterrupt();
    case kLayMines: return mMineHelper.HELPERGrenadeEventInterrupt();
    default: return !BusyOnTheWay();
  }
}

// The counterpart of the HELPERInit calls in EnterState. A new state that starts a helper needs
// its HELPERClean here.
void UnitRepairAgent::ExitState() {
  switch (GetCurrentState()) {
    case kPatrol: mPatrolHelper.HELPERClean(); break;
    case kSnipe: mSnipeHelper.HELPERClean(); break;
    case kLayMines: mMineHelper.HELPERClean(); break;
    default: break;
  }
}

void UnitRepairAgent::Kill() {
  mPatrolHelper.Kill();
  mSnipeHelper.Kill();
  mMineHelper.Kill();
  UnitAgent::Kill();
}

void UnitRepairAgent::EnterState() {
  const CommandPost* post = GetPost();
  Controllable* me = GetMe();
  switch (GetCurrentState()) {
    case kStart:
      if (post == nullptr) {
        // Nothing to go to: stand until the strategy gives the next command.
        if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
        return;
      }
      // No offset has been chosen yet, so nearness is tested with a zero one; kGoToPost fetches
      // the offset used from then on.
      SetNextState(AIUtil::IsNearPost(me, post, VekVector3{}) ? kPatrol : kGoToPost);
      return;
    case kGoToPost:
      // Comes before the trip is set up, so a recipient found now sends the unit to repair without
      // a destination being set first.
      if (SearchDue()) {
        SetNextState(kRepair);
        return;
      }
      mNextMineSearch = 0.0f;
      if (post == nullptr || me == nullptr) {
        if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
        return;
      }
      // The start point, start time and post position are kept for HasCPMoved, which GoToPostStep
      // asks whether the trip is out of date.
      mTripFrom = me->GetMatrix().GetTranslation();
      mPostPos = AIUtil::GetCommandPostPos(post);
      // Kept in a member so that the destination and the arrival test in GoToPostStep use the same
      // offset.
      mPostOffset = AIUtil::GetCommandPostOffset(post);
      mTripStart = GameHooks::MissionTime();
      if (mGotoHelper != nullptr) mGotoHelper->HELPERSetDest(mPostPos + mPostOffset);
      return;
    case kRepair:
      mRepairHelper.Init();
      return;
    case kPatrol:
      // Asked before the patrol starts, so a waiting recipient goes first.
      if (SearchDue()) {
        SetNextState(kRepair);
        return;
      }
      if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
      mPatrolHelper.HELPERInit(post);
      return;
    case kSnipe:
      if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
      // The hint was filled by IsSnipeHintNearby just before this state was asked for, as the
      // minefield hint and position were by IsMinefieldNearby.
      mSnipeHelper.HELPERInit(mSnipeHint);
      return;
    case kLayMines:
      if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
      mMineHelper.HELPERInit(mMinefieldHint, mMinePos);
      return;
    default:
      return;
  }
}

// Checks in order of priority and stops at the first that applies: repair, arrival, a moved post,
// sniping, then mines. The order matters because a later SetNextState would replace an earlier
// one.
void UnitRepairAgent::GoToPostStep(const CommandPost* post, Controllable* me) {
  if (SearchDue()) {
    SetNextState(kRepair);
    return;
  }
  if (AIUtil::IsNearPost(me, post, mPostOffset)) {
    SetNextState(kPatrol);
    return;
  }
  if (AIUtil::HasCPMoved(post, me, mGotoHelper, mPostPos, mTripStart, mTripFrom)) {
    // Asks for the same state again so that EnterState reads the new post position and restarts
    // the trip data.
    SetNextState(kGoToPost);
    return;
  }
  // MaySnipe stands first, so for a unit that is no soldier the hint search does not run and its
  // timer is left alone.
  if (MaySnipe() && AIUtil::IsSnipeHintNearby(me->GetGameObject(), mSnipeHelper, &mSnipeHint,
                                              &mNextSnipeSearch)) {
    SetNextState(kSnipe);
    return;
  }
  if (mMineHelper.HELPERIsValidMineLayer(me) &&
      AIUtil::IsMinefieldNearby(me, mMineHelper, &mNextMineSearch, &mMinefieldHint, &mMinePos)) {
    SetNextState(kLayMines);
    return;
  }
  FaceTarget(0);
}

void UnitRepairAgent::UpdateStatePostVision(float dt) {
  if (RunInterruptHelper()) return;
  // The state is read once, so a SetNextState further down does not change which case runs in this
  // update.
  const int32_t state = GetCurrentState();
  // While repairing or laying mines the attack helper is not updated.
  if (state != kRepair && state != kLayMines) GetAttackHelper().Update();
  const CommandPost* post = GetPost();
  Controllable* me = GetMe();
  if (post == nullptr || me == nullptr) {
    // The post has gone: no query reads through it; stand until the next command.
    if (mGotoHelper != nullptr && !mGotoHelper->HELPERIsStopped()) mGotoHelper->HELPERStop();
    return;
  }
  switch (state) {
    case kSnipe:
      mSnipeHelper.FSMUpdate(dt, false);
      if (mSnipeHelper.IsDone()) {
        SetNextState(kGoToPost);
      } else if (!mSnipeHelper.HELPERGetOverrideFaceTarget()) {
        FaceAsHelperAsks(mSnipeHelper);
      }
      break;
    case kRepair: {
      const GameObject* recipient = AIUtil::GetAlivePtr(mRecipient, true);
      // Back to kGoToPost when the recipient no longer counts as alive or DoRepair returns false.
      // From there the unit resumes its trip, or finds the next recipient once a search is due.
      if (recipient == nullptr || !mRepairHelper.DoRepair(dt, recipient)) {
        SetNextState(kGoToPost);
        break;
      }
      // The distance is measured to the recipient's centre, so its body radius is added: for a
      // radius of 3 m the unit turns to it from 3 m plus the slack. Further away it may still face
      // a target.
      const float reach = BodyRadius(recipient) + kFaceSlack;
      const VekVector3 d = recipient->GetMatrix().GetTranslation() - me->GetMatrix().GetTranslation();
      if (SquaredLength(d) >= reach * reach) {
        FaceTarget(0);
      } else if (mGotoHelper != nullptr) {
        mGotoHelper->HELPERSetHeight(0);
        mGotoHelper->HELPERSetHeading(recipient);
      }
      break;
    }
    case kGoToPost:
      GoToPostStep(post, me);
      break;
    case kPatrol:
      if (MaySnipe() && AIUtil::IsSnipeHintNearby(me->GetGameObject(), mSnipeHelper, &mSnipeHint,
                                                  &mNextSnipeSearch)) {
        SetNextState(kSnipe);
        // Leaves before the patrol step and the recipient search, so neither can replace kSnipe in
        // this update.
        break;
      }
      mPatrolHelper.FSMUpdate(dt, false);
      if (SearchDue()) {
        SetNextState(kRepair);
      } else {
        FaceAsHelperAsks(mPatrolHelper);
      }
      break;
    case kLayMines:
      mMineHelper.FSMUpdate(dt, false);
      // Asked before IsDone, so a recipient in need also ends mine laying that is not finished.
      if (SearchDue()) {
        SetNextState(kRepair);
      } else if (mMineHelper.IsDone()) {
        SetNextState(kGoToPost);
      } else {
        FaceDefault(0);
      }
      break;
    default:
      break;
  }
  // Runs after the switch so that it moves with the heading and height set in this update.
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}

// --- DroidRepairAgent -----------------------------------------------------------------------

DroidRepairAgent::DroidRepairAgent(UnitController* controller, VekHandle<const GameObject> target,
                                   VekHandle<const GameObject> owner)
    : UnitAgent(controller), mRepairHelper(this), mTarget(target), mOwner(owner) {
  mCurrentState = kStart;
  mNextState = kStart;
}

void DroidRepairAgent::EnterState() {
  switch (GetCurrentState()) {
    case kStart:
      // kStart does no work of its own; the droid passes straight on to its target.
      SetNextState(kRepairTarget);
      return;
    // The target is checked once on entry. If it is gone or needs no aid this droid can give, the
    // repair is skipped and the droid returns to its owner.
    case kRepairTarget: {
      uint32_t healthMask = 0, ammoMask = 0;
      mRepairHelper.CalcMyAidTypes(&healthMask, &ammoMask);
      const GameObject* target = AIUtil::GetAlivePtr(mTarget, true);
      RepairHelper::AidType aid;
      if (target != nullptr && mRepairHelper.FindAidNeed(target, healthMask, ammoMask, &aid, false)) {
        mRepairHelper.SetAidType(aid);
        mRepairHelper.SetAidWpn(false);
        // A fixed end time, so a repair that keeps going is still cut off kRepairTime seconds
        // after it began.
        mRepairUntil = GameHooks::MissionTime() + kRepairTime;
        mRepairHelper.Init();
      } else {
        SetNextState(kReturn);
      }
      return;
    }
    case kReturn:
      // Clears what an earlier slide left behind, as AIUtil::Slide keeps its progress in these two
      // members between updates.
      mSlideActive = false;
      mSlideTime = -100.0f;
      return;
    default:
      return;
  }
}

void DroidRepairAgent::UpdateStatePostVision(float dt) {
  Controllable* me = GetMe();
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr) return;
  // Both handles are resolved again on each update, since target and owner can vanish
  // independently. A lost target only sends the droid back, while a lost owner ends it.
  const GameObject* target = AIUtil::GetAlivePtr(mTarget, true);
  const GameObject* owner = AIUtil::GetAlivePtr(mOwner, false);
  if (owner == nullptr) {
    // Without its owner the droid is gone; its controller is released after the AI's walk.
    if (self->IsAlive()) self->InstantDeath(DamageOwner{}, false);
    return;
  }
  if (GetCurrentState() == kRepairTarget) {
    // DoRepair comes before the time test, so the update in which the time runs out still does its
    // repair step.
    if (target == nullptr || !mRepairHelper.DoRepair(dt, target) ||
        GameHooks::MissionTime() > mRepairUntil) {
      SetNextState(kReturn);
    } else if (mGotoHelper != nullptr) {
      mGotoHelper->HELPERSetHeading(target);
    }
  } else if (GetCurrentState() == kReturn) {
    const VekVector3 d = owner->GetMatrix().GetTranslation() - self->GetMatrix().GetTranslation();
    // The droid slides only while it is neither touching its owner nor within kOwnerRange on the
    // ground plane. The state has no exit, so it sets off again whenever the owner moves away.
    if (me->GetCurrentCollision() != owner && SquaredLengthXZ(d) >= kOwnerRange * kOwnerRange) {
      AIUtil::Slide(self, owner, false, mGotoHelper, &mSlideActive, &mSlideTime, 8.0f, 0.0f);
    }
    // Set even when no slide is needed, so a droid waiting beside its owner keeps turning towards
    // him.
    if (mGotoHelper != nullptr) mGotoHelper->HELPERSetHeading(owner);
  }
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}
