/*
 * Runs the patrol as a small state machine. EnterState sets up each leg and hands the goto helper
 * its goal, while UpdateState watches for arrival, timeouts and a change of the post's side. Most
 * roads lead back to kDecide, where EnterDecide chooses the next leg, and kDone ends the patrol.
 * HELPERInit has to supply the post first, since a null post ends the helper. A walk and the stop
 * that follows it share one mStateTimer.
 */
#include "ai/helpers/PatrolHelper.h"

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/StrategicController.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/GotoHelper.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/TeamManager.h"

namespace {

constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();
constexpr uint32_t kDroidRtti = VekHash("EntityDroid").Get();

float Now() { return GameHooks::MissionTime(); }

// Whether the object's own controllable is driven by a controller (a gunner in one of its
// other seats does not count).
bool IsDriven(const GameObject* object) {
  const Controllable* own = object->GetControllable();
  return own != nullptr && own->GetController() != nullptr;
}

}  // namespace

PatrolHelper::PatrolHelper(UnitAgent* agent) : HelperFsm(kDecide, kDecide), mAgent(agent) {}

// mPost is a raw pointer, so the handle to its carrier vouches for it. A post that has no carrier
// also reads as null here and ends the patrol.
const CommandPost* PatrolHelper::GetPost() const {
  return mPost != nullptr && mPostCarrier.Get() != nullptr ? mPost : nullptr;
}

// Restarts the hand-back clock: with a start at 100 s, the check runs in the first update after
// 105 s. Clearing mHint makes every hint of the new post eligible.
void PatrolHelper::HELPERInit(const CommandPost* post) {
  mPost = post;
  mPostCarrier = post != nullptr ? post->GetCarrier() : nullptr;
  mOverrideDefaultFacePos = false;
  mHeight = 0;
  mHint = nullptr;
  mHandBackTime = Now();
  SetNextState(kDecide);
}

bool PatrolHelper::HELPERHearEnemyInterrupt(const GameObject* enemy) const {
  // The qualified call runs UnitAgent's own answer without virtual dispatch. An override in the
  // agent that asks this helper would otherwise be called again from here without end.
  return mAgent->UnitAgent::HearEnemyInterrupt(enemy);
}

bool PatrolHelper::HELPERSeeEnemyInterrupt(const GameObject* enemy) const {
  return mAgent->UnitAgent::SeeEnemyInterrupt(enemy);
}

bool PatrolHelper::IsSoldier() const {
  const Controllable* me = mAgent->GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  return self != nullptr && self->IsRtti(kSoldierRtti);
}

const BaseHint* PatrolHelper::PickHint(const CommandPost* post) const {
  const BaseHint* hints[kHintRequest];
  int count = HintManager::RequestPatrolHints(mAgent->GetController(), post, kHintRequest, hints);
  const Controllable* me = mAgent->GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  // Draws without replacement: a rejected hint is overwritten by the last one and the list
  // shrinks. With 3 hints and index 0 rejected, hints[2] moves to slot 0 and 2 remain, so the loop
  // ends after at most kHintRequest draws.
  while (count > 0) {
    const int i = AIUtil::GetRandomInt(0, count - 1);
    const BaseHint* hint = hints[i];
    if (AIUtil::IsHintAvailable(self, hint) && hint != mHint) return hint;
    hints[i] = hints[--count];
  }
  return nullptr;
}

// The order of the tests matters: a seated unit is dealt with before the post is looked at, then a
// missing post, then an unfriendly one, and only then is a hint or a wander chosen.
void PatrolHelper::EnterDecide() {
  Controllable* me = mAgent->GetMe();
  Character* character = me != nullptr ? me->GetCharacter() : nullptr;
  Controllable* seat = character != nullptr ? character->GetVehicle() : nullptr;
  if (seat != nullptr) {
    const GameObject* vehicle = seat->GetGameObject();
    bool threatened = false;
    // Only a slow vehicle or turret can be worth keeping manned. For a faster one threatened stays
    // false and the unit gets out whatever is near.
    if (vehicle != nullptr && vehicle->GetMaxSpeed() < kSlowVehicle) {
      GameObject* found[kVehicleThreatObjects];
      const int count = TeamManager::GetObjectsInRange(
          vehicle->GetMatrix().GetTranslation(), kVehicleThreat, found, kVehicleThreatObjects,
          vehicle, TeamManager::kMaskEnemy);
      for (int i = 0; i < count && !threatened; ++i) threatened = IsDriven(found[i]);
    }
    if (threatened) {
      // A gun that has enemies close by stays manned: the strategy picks the next post.
      StrategicController::Assign(character, true, mPost);
    } else {
      // The block time keeps the character from boarding again for kVehicleBlock seconds; leaving
      // at 60 s blocks it until 65 s.
      me->SetExitVehicle(nullptr);
      character->SetVehicleBlockTime(Now() + kVehicleBlock);
    }
    SetNextState(kDone);
    return;
  }
  const CommandPost* post = GetPost();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (post == nullptr || self == nullptr) {
    SetNextState(kDone);
    return;
  }
  // An unfriendly post has to change sides before its hints are used; kToPost comes back to
  // kDecide once the carrier is a friend.
  if (!self->IsMyFriend(post->GetCarrier())) {
    SetNextState(kToPost);
    return;
  }
  // Three draws in four send a soldier to a hint. Other units, the fourth draw and a failed pick
  // all fall through to wandering. A failed pick also leaves mHint null, so the previous hint may
  // be chosen next time.
  if (AIUtil::GetRandomInt(1, 4) != 1 && IsSoldier()) {
    mHint = PickHint(post);
    if (mHint != nullptr) {
      SetNextState(kToHint);
      return;
    }
  }
  SetNextState(kWander);
}

void PatrolHelper::EnterWander(const CommandPost* post) {
  // This time covers the walk and the kHold after it, which sets no timer of its own.
  mStateTimer = Now() + static_cast<float>(AIUtil::GetRandomInt(20, 30));
  Controllable* me = mAgent->GetMe();
  GotoHelper* go = mAgent->GetGotoHelper();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  const bool walks = self != nullptr && (self->IsRtti(kSoldierRtti) || self->IsRtti(kDroidRtti));
  // Units that are neither soldiers nor droids stay put when already near the post instead of
  // circling it.
  if (!walks && AIUtil::IsNearPost(me, post, VekVector3{})) {
    if (go != nullptr) go->HELPERStop();
    SetNextState(kHold);
    return;
  }
  const float u1 = VekRandom::_Sim.GetFloat();
  const float u2 = VekRandom::_Sim.GetFloat();
  const float u3 = VekRandom::_Sim.GetFloat();
  (void)u2;  // drawn, its component is flattened
  // The offset is not normalised, so d scales it rather than fixing the distance. With u3 = 0.75,
  // u1 = 0.25 and d = 10 the goal lies 5 m along x and -5 m along z, about 7.1 m from the post.
  const VekVector3 offset{2.0f * (u3 - 0.5f), 0.0f, 2.0f * (u1 - 0.5f)};
  const float d = AIUtil::GetRandomFloat(8.0f, 14.0f);
  if (go != nullptr) go->HELPERSetSlide(AIUtil::GetCommandPostPos(post) + offset * d);
}

void PatrolHelper::EnterState() {
  GotoHelper* go = mAgent->GetGotoHelper();
  const CommandPost* post = GetPost();
  switch (GetCurrentState()) {
    case kDecide:
      EnterDecide();
      return;
    case kToPost:
      if (post == nullptr) {
        SetNextState(kDone);
        return;
      }
      if (go != nullptr) {
        go->HELPERSetDest(AIUtil::GetCommandPostPos(post) + AIUtil::GetCommandPostOffset(post));
      }
      return;
    case kToHint:
      if (mHint == nullptr) {
        SetNextState(kDecide);
        return;
      }
      {
        const Controllable* me = mAgent->GetMe();
        mHint->Reserve(me != nullptr ? me->GetGameObject() : nullptr);
      }
      if (go != nullptr) go->HELPERSetDest(mHint->GetPosition());
      // One budget for walking and standing: if 40 s are drawn and the walk takes 12 s, the unit
      // stands at the hint for 28 s.
      mStateTimer = Now() + static_cast<float>(AIUtil::GetRandomInt(30, 45));
      return;
    case kWander:
      if (post == nullptr) {
        SetNextState(kDone);
        return;
      }
      EnterWander(post);
      return;
    case kAtHint:
      mOverrideDefaultFacePos = true;
      if (mHint != nullptr) {
        const VekVector3 goal = go != nullptr ? go->HELPERGetDest() : mHint->GetPosition();
        // Looks at a point 10 m ahead of the goal along the hint's direction; a goal of (5, 0, 5)
        // with forward (0, 0, 1) gives (5, 0, 15).
        mDefaultFacePos = goal + mHint->GetForward() * 10.0f;
        mHeight = mHint->GetRandomPrimaryStance();
      }
      return;
    case kHold:
      mHeight = 0;
      return;
    default:
      return;
  }
}

// Drops the stance and facing of kAtHint so they do not carry over into the next leg.
// mDefaultFacePos keeps its old value, which counts only while the flag is set.
void PatrolHelper::ExitState() {
  mOverrideDefaultFacePos = false;
  mHeight = 0;
}

void PatrolHelper::UpdateState(float) {
  const int32_t state = GetCurrentState();
  if (state == kDone || state == kNoState) return;
  const float now = Now();
  const CommandPost* post = GetPost();
  if (post == nullptr) {
    // The carrier has gone: nothing to patrol, hand-back or friend test to read.
    SetNextState(kDone);
    return;
  }
  Controllable* me = mAgent->GetMe();
  if (now > mHandBackTime + kHandBackDelay) {
    // Makes the check run once per HELPERInit, because mission time does not reach this value in
    // play. If the post fails the test below, the patrol simply goes on.
    mHandBackTime = kHandBackDone;
    Character* character = me != nullptr ? me->GetCharacter() : nullptr;
    const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
    const int team = character != nullptr ? character->GetTeamIndex()
                                          : (self != nullptr ? self->GetTeam() : 0);
    if (post->GetCaptureRegion() == nullptr || post->CanTeamSpawnHere(team)) {
      StrategicController::Assign(character, true, post);
      SetNextState(kDone);
      return;
    }
  }
  GotoHelper* go = mAgent->GetGotoHelper();
  const bool arrived = go != nullptr && go->HELPERIsAtDest();
  switch (state) {
    // This leg ends when the carrier turns friendly; arriving does not end it.
    case kToPost: {
      const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
      if (self != nullptr && self->IsMyFriend(post->GetCarrier())) SetNextState(kDecide);
      return;
    }
    case kToHint:
      if (arrived) {
        SetNextState(kAtHint);
        return;
      }
      // A hint reservation lasts only a few seconds, so it is renewed on every update while
      // walking and again while standing.
      if (mHint != nullptr) mHint->Reserve(me != nullptr ? me->GetGameObject() : nullptr);
      // mHint is kept on a timeout, so the next PickHint passes over the hint that could not be
      // reached.
      if (now > mStateTimer) SetNextState(kDecide);
      return;
    case kWander:
      if (arrived) {
        SetNextState(kHold);
      } else if (now > mStateTimer) {
        SetNextState(kDecide);
      }
      return;
    case kAtHint:
      if (now > mStateTimer) {
        SetNextState(kDecide);
      } else if (mHint != nullptr) {
        mHint->Reserve(me != nullptr ? me->GetGameObject() : nullptr);
      }
      return;
    case kHold:
      if (now > mStateTimer) SetNextState(kDecide);
      return;
    default:
      return;
  }
}
