/*
 * Runs a flyer as a state machine: EnterState does the one-time work of a state, such as drawing a
 * post, building a path or unloading, and UpdateStatePostVision decides when to move on and then
 * lets the goto helper steer. mLoaded is shared by the whole round: it decides which posts suit a
 * transport, goes into the search for landing hints and tells Landed whether there is cargo to
 * drop. A transport's round is fly, land, landed, wait on the ground, with take off put in between
 * when something is overhead. Steps that need mGotoHelper are skipped while it is null.
 */
#include "ai/agents/UnitFlyAgent.h"

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFollower.h"
#include "collision/CollisionManager.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/VehicleSpawn.h"
#include "vehicle/EntityFlyer.h"
#include "weapon/DamageDesc.h"

namespace {

constexpr int kTransport = 5;  // the vehicle type of transports

}  // namespace

UnitFlyAgent::UnitFlyAgent(UnitController* controller) : UnitAgent(controller) {
  mCurrentState = kStart;
  mNextState = kStart;
}

// The RTTI check comes before the cast, so a missing unit or one that is no EntityFlyer gives
// null, and callers have to allow for that.
EntityFlyer* UnitFlyAgent::Flyer() const {
  Controllable* me = GetMe();
  GameObject* object = me != nullptr ? me->GetGameObject() : nullptr;
  return object != nullptr && object->IsRtti(EntityFlyer::rttiHashEntityFlyer)
             ? static_cast<EntityFlyer*>(object)
             : nullptr;
}

bool UnitFlyAgent::IsTransport() const {
  const EntityFlyer* flyer = Flyer();
  return flyer != nullptr && flyer->GetFlyerClass()->GetVehicleType() == kTransport;
}

VekVector3 UnitFlyAgent::Position() const {
  const Controllable* me = GetMe();
  return me != nullptr ? me->GetMatrix().GetTranslation() : VekVector3{};
}

bool UnitFlyAgent::SeeEnemyInterrupt(const GameObject* enemy) const {
  // Taking off and landing are not broken off for an enemy, and a transport is not interrupted by
  // one in any state. The base class decides the rest.
  const int32_t state = GetCurrentState();
  if (state == kTakeOff || state == kLand || IsTransport()) return false;
  return UnitAgent::SeeEnemyInterrupt(enemy);
}

bool UnitFlyAgent::SkyIsClear() const {
  const VekVector3 from = Position();
  const Controllable* me = GetMe();
  // The ray starts at the flyer's own position, so its own object has to be left out of the test.
  const GameObject* ignore[1] = {me != nullptr ? me->GetGameObject() : nullptr};
  return !CollisionManager::RayTest(from, from + VekVector3{0.0f, kClearance, 0.0f}, ignore, 1,
                                    kRayMask);
}

bool UnitFlyAgent::HeadForPost() {
  const CommandPostManager* posts = CommandPostManager::sInstance;
  const int count = posts != nullptr ? posts->GetCount() : 0;
  const EntityFlyer* flyer = Flyer();
  if (count < 1 || flyer == nullptr) return false;
  const VekVector3 p = Position();
  const bool transport = IsTransport();
  const CommandPost* post = nullptr;
  for (int draw = 0; draw < kPostDraws; ++draw) {
    post = posts->FindPostFromIndex(AIUtil::GetRandomInt(0, count - 1));
    if (post == nullptr) continue;
    // A transport drops its cargo where its side cannot spawn and loads where it can.
    const bool fits = !transport || post->CanTeamSpawnHere(flyer->GetTeam()) != mLoaded;
    // A loaded transport draws a post where its side can spawn: true != true is false, so the post
    // does not fit. At 60 m (3600 < 10000) it is drawn again, at 150 m it is taken all the same.
    // For other flyers the first post found fits. After kPostDraws draws the last one stands.
    if (fits || SquaredLength(AIUtil::GetCommandPostPos(post) - p) >= kPostNear * kPostNear)
      break;
  }
  if (post == nullptr) return false;
  // Set only once a post is found, so a null mPost tells the update that it still has to draw.
  mPost = post;
  if (mGotoHelper != nullptr)
    mGotoHelper->HELPERSetDest(AIUtil::GetCommandPostPos(post) + VekVector3{0, kPostHeight, 0});
  return true;
}

void UnitFlyAgent::StartLanding() {
  EntityFlyer* flyer = Flyer();
  if (mLandHint == nullptr || flyer == nullptr) return;
  mLandHint->Reserve(flyer);
  VekMatrix m = mLandHint->GetMatrix();
  // Works on a copy of the hint's matrix, whose translation is then read as the point where
  // landing begins. The heading below comes from the hint itself.
  VehicleSpawn::gCalcBeginLandPos(*flyer->GetFlyerClass(), &m);
  const VekVector3 start = m.GetTranslation();
  VekVector3 along = AIUtil::GetSafeNormalXZ(mLandHint->GetMatrix().GetZAxis());
  // Drops 0.2 m for each metre forward. Subtracting it puts the approach point behind and above:
  // with a maximum speed of 50 that is 100 m back and 20 m up.
  along.y = -0.2f;
  // The approach lies behind the landing spot and higher.
  const VekVector3 approach = start - along * (2.0f * flyer->GetMaxSpeed());
  AIPath* path = AIPath::Create();
  if (path == nullptr || mGotoHelper == nullptr) {
    if (path != nullptr) path->Release();
    return;
  }
  path->Append(Position());
  path->Append(approach);
  path->Append(start);
  mGotoHelper->HELPERSetPath(path, true, true);
  path->Release();
  mGotoHelper->HELPERLandAtDest();
}

void UnitFlyAgent::Landed() {
  EntityFlyer* flyer = Flyer();
  if (mLoaded && flyer != nullptr) {
    const CommandPost* post = mLandHint != nullptr ? mLandHint->GetCommandPost() : nullptr;
    AIUtil::DeployCargo(flyer, post);
    if (!IsTransport()) {
      // The pilot gets out here and leaves the flyer to others for a while.
      if (mLandHint != nullptr) mLandHint->SetReserveDelay(flyer, kHintHold);
      flyer->SetExitVehicle(post);
      if (Character* character = flyer->GetCharacter())
        character->SetVehicleBlockTime(GameHooks::MissionTime() + kVehicleBlock);
      // Leaves before the flip and the wait below, so a flyer that is no transport stays in
      // kLanded with mLoaded still true.
      return;
    }
  }
  // A transport that has just unloaded now looks for a post where its side can spawn. Landing
  // there flips the flag back, and kWaitGround then gives it the loading time.
  mLoaded = !mLoaded;
  SetNextState(kWaitGround);
}

void UnitFlyAgent::EnterState() {
  const EntityFlyer* flyer = Flyer();
  switch (GetCurrentState()) {
    case kStart:
      mLoaded = true;
      if (flyer != nullptr && flyer->GetFlightState() == EntityFlyer::kLanded) {
        if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
      } else {
        SetNextState(kFlyToPost);
      }
      break;
    case kTakeOff: {
      const Controllable* me = GetMe();
      AIPath* path = AIPath::Create();
      if (me == nullptr || path == nullptr || mGotoHelper == nullptr) {
        if (path != nullptr) path->Release();
        break;
      }
      const VekVector3 p = Position();
      const VekVector3 ahead = AIUtil::GetSafeNormalXZ(me->GetMatrix().GetZAxis());
      path->Append(p);
      // The leg climbs only 1 m, since the way up is blocked. The update tests the sky as the
      // flyer moves and leaves this state as soon as it is clear.
      path->Append(p + ahead * kForward + VekVector3{0.0f, 1.0f, 0.0f});
      mGotoHelper->HELPERSetPath(path, true, true);
      path->Release();
      break;
    }
    case kWaitGround:
      // Only a loaded transport really waits: entered at mission time 60, it may leave after 70.
      // TakeoffNow turns that 70 into -30, which is already past.
      mTakeoffTime = mLoaded && IsTransport() ? GameHooks::MissionTime() + kLoadTime : kNoWait;
      if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
      break;
    case kFlyToPost:
      // With no post to draw from the agent stays here and draws again at its next update.
      mPost = nullptr;
      HeadForPost();
      break;
    case kLand:
      StartLanding();
      break;
    case kLanded:
      Landed();
      break;
    default:
      break;
  }
}

void UnitFlyAgent::UpdateStatePostVision(float dt) {
  if (GetCurrentState() == kDone) return;
  Controllable* me = GetMe();
  EntityFlyer* flyer = Flyer();
  if (me != nullptr && flyer != nullptr && me->pathFollower != nullptr &&
      me->pathFollower->GetStuckState() == PathFollower::kNotMoving) {
    // The method runs on after this call, so me and flyer are still used further down.
    flyer->InstantDeath(DamageOwner{}, false);
  }
  if (RunInterruptHelper()) return;
  GetAttackHelper().Update();
  const float now = GameHooks::MissionTime();
  switch (GetCurrentState()) {
    case kStart:
      SetNextState(kWaitGround);
      break;
    case kTakeOff:
      if (SkyIsClear()) SetNextState(kFlyToPost);
      break;
    case kWaitGround:
      if (now > mTakeoffTime) SetNextState(SkyIsClear() ? kFlyToPost : kTakeOff);
      break;
    case kFlyToPost: {
      if (mPost == nullptr && !HeadForPost()) break;
      // Keeps the arrival test below from replacing kLand with kFlyToPost in the same update.
      bool landing = false;
      if (now > mNextLandSearch) {
        // Moved on before the search, so one that finds nothing also waits kLandSearchInterval
        // before the next.
        mNextLandSearch = now + kLandSearchInterval;
        mLandHint = nullptr;
        const BaseHint* hints[1] = {};
        const int found = HintManager::RequestLandHints(GetController(), Position(),
                                                        kLandSearchRange, 1, hints, mLoaded);
        if (found > 0) {
          // The request is limited to one hint, so the draw is from 0 to 0. A higher limit needs a
          // larger hints array too.
          mLandHint = hints[AIUtil::GetRandomInt(0, found - 1)];
          if (flyer != nullptr) mLandHint->Reserve(flyer);
          SetNextState(kLand);
          landing = true;
        }
      }
      if (!landing && mGotoHelper != nullptr && mGotoHelper->HELPERIsAtDest())
        SetNextState(kFlyToPost);
      break;
    }
    case kLand:
      if (mLandHint != nullptr && flyer != nullptr) mLandHint->Reserve(flyer);
      if (flyer != nullptr && flyer->GetFlightState() == EntityFlyer::kLanded)
        SetNextState(kLanded);
      break;
    default:
      break;
  }
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}
