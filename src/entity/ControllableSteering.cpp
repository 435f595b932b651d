// The AI's steering of a controllable: paths, bread crumbs, destination and heading, the
// board, exit and weapon-change requests, and AI firing.
#include <algorithm>
#include <cmath>

#include "ai/path/AIPath.h"
#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/path/PathFollower.h"
#include "ai/SquadCommands.h"
#include "ai/StrategicController.h"
#include "ai/UnitController.h"
#include "collision/CollisionObject.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "render/VuvDebug.h"
#include "rules/Character.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

namespace {

constexpr int kValuesSteer = 2;           // value-check stream of steer points
constexpr int kExitSquadCommand = 5;      // the squad order that leaves the exit post to the AI
// Compared with squared lengths, so 0.0625 stands for a spacing of 0.25 units.
constexpr float kCrumbSpacingSq = 0.0625f;
constexpr float kCrumbInterval = 0.25f;   // seconds between crumbs
constexpr int kCrumbLimit = 30;
// Mixed into the unit value by exclusive or, so a unit value of 0 still gives a seed other than
// zero.
constexpr uint32_t kCrumbSeedMask = 0xC71C2830u;
constexpr float kLobbedInterval = 4.0f;   // seconds between AI shots of a lobbed weapon
constexpr unsigned kDebugPaths = 1;

constexpr uint32_t kRttiEntitySoldier = VekHash("EntitySoldier").Get();
constexpr uint32_t kRttiCannon = VekHash("WeaponCannonClass").Get();
constexpr uint32_t kRttiGrenade = VekHash("WeaponGrenadeClass").Get();
constexpr uint32_t kRttiLauncher = VekHash("WeaponLauncherClass").Get();
constexpr uint32_t kRttiRepair = VekHash("WeaponRepairClass").Get();
constexpr uint32_t kRttiDispenser = VekHash("WeaponDispenserClass").Get();
constexpr uint32_t kRttiShield = VekHash("WeaponShieldClass").Get();
constexpr uint32_t kRttiTowCable = VekHash("WeaponTowCableClass").Get();

// A null weapon, or one without a class, is of no kind, so results of GetWeaponPtr can be passed
// in without a check.
bool IsKind(const Weapon* weapon, uint32_t rtti) {
  const WeaponClass* definition = weapon ? weapon->GetClass() : nullptr;
  return definition != nullptr && definition->IsRtti(rtti);
}

// Gives null both for no controller and for one of another kind; the hash test is what makes the
// static_cast valid.
UnitController* AsUnitController(Controller* controller) {
  return controller != nullptr && controller->IsRtti(UnitController::rttiHashUnitController)
             ? static_cast<UnitController*>(controller)
             : nullptr;
}

// Takes the pointer by reference and nulls it, so that the member cannot be released a second
// time.
void ReleasePath(AIPath*& path) {
  if (path != nullptr) path->Release();
  path = nullptr;
}

}  // namespace

// Ends path following and crumb following together and puts the path flags back to true and false.
// The circle target and the current destination stay as they are, so a circling unit goes on
// circling.
void Controllable::ClearPaths() {
  PathFollower::Destroy(pathFollower);
  pathFollower = nullptr;
  followTarget.Clear();
  ReleasePath(tempFollowPath);
  pathFlags[0] = true;
  pathFlags[1] = false;
}

// Replaces the follower instead of extending it, and so restarts the controller's queue depth,
// which AppendPath counts up. The follow target is kept, so crumbs can still be added behind the
// new path.
void Controllable::SetPath(AIPath* path, bool flag0, bool flag1) {
  PathFollower::Destroy(pathFollower);
  pathFollower = nullptr;
  UnitController* controller = AsUnitController(mController);
  if (controller != nullptr) {
    controller->pathRequest = false;
    controller->RestartPathQueueDepth();
  }
  pathFollower = PathFollower::Create(path, controller);
  pathFlags[0] = flag0;
  pathFlags[1] = flag1;
  aiRequests.landAtDestination = false;
}

void Controllable::AppendPath(const AIPath* path) {
  if (UnitController* controller = AsUnitController(mController)) controller->IncPathQueueDepth();
  if (pathFollower != nullptr) pathFollower->AppendPath(path, true);
}

// Opens or closes the path in which UpdateBreadCrumbs collects crumbs. A start drops crumbs
// collected earlier and opens an empty path. Otherwise the collected crumbs are handed to the
// follower if use is set, or thrown away if it is not.
void Controllable::UseTempFollowPath(bool start, bool use) {
  if (start) {
    ReleasePath(tempFollowPath);
    tempFollowPath = AIPath::Create();
    return;
  }
  if (tempFollowPath == nullptr) return;
  if (use && tempFollowPath->Count() > 0) {
    // Without a follower the crumbs become a path of their own, which counts as one more queued
    // path; with one they only lengthen what it already follows.
    if (pathFollower == nullptr) {
      UnitController* controller = AsUnitController(mController);
      if (controller != nullptr) controller->IncPathQueueDepth();
      pathFollower = PathFollower::Create(tempFollowPath, controller);
    } else {
      pathFollower->AppendPath(tempFollowPath, false);
    }
  }
  // Collecting ends here whether or not the crumbs were used. With the pointer null,
  // UpdateBreadCrumbs appends to the follower itself again.
  ReleasePath(tempFollowPath);
}

void Controllable::PausePathFollower(bool pause) {
  if (pathFollower != nullptr) pathFollower->SetPaused(pause);
}

bool Controllable::IsPathFollowerPaused() const {
  return pathFollower != nullptr && pathFollower->IsPaused();
}

bool Controllable::IsStuck() const { return pathFollower != nullptr && pathFollower->IsStuck(); }

// Removes the current follower in either case. New crumbs are then kept only once
// UseTempFollowPath has opened a path or a new follower exists. A null target also drops the
// crumbs collected so far.
void Controllable::SetFollowTarget(VekHandle<const GameObject> target) {
  PathFollower::Destroy(pathFollower);
  pathFollower = nullptr;
  if (target.Get() != nullptr) {
    followTarget = target;
    // With the timer at zero, the next update that has a positive dt may lay a crumb at once.
    breadCrumbTimer = 0.0f;
  } else {
    followTarget.Clear();
    ReleasePath(tempFollowPath);
  }
}

// While this target exists, UpdatePathFollower circles it and does not advance the path follower.
// The sign of the radius chooses the turning side, and radius times factor is used as a divisor
// there, so neither may be zero.
void Controllable::SetCircleTarget(VekHandle<const GameObject> target, const VekVector3& offset,
                                   float radius, float factor) {
  circleTarget = target;
  circleRadius = radius;
  circleFactor = factor;
  circleOffset = offset;
}

void Controllable::SetDest(const VekVector3& steerPoint, const VekVector3& targetPoint,
                           const VekVector3& facing, int safeHeight, float a, float b) {
  VekValues::Check(kValuesSteer, steerPoint.x);
  destination.valid = true;
  destination.steerPoint = steerPoint;
  destination.targetPoint = targetPoint;
  destination.facing = facing;
  destination.safeHeight = safeHeight;
  destination.a = a;
  destination.b = b;
}

// Makes the unit's own position and facing the destination. The follower goes first, so that no
// path keeps steering the unit away from here.
void Controllable::SetDestCurrent() {
  PathFollower::Destroy(pathFollower);
  pathFollower = nullptr;
  const VekMatrix& matrix = GetMatrix();
  SetDest(matrix.GetTranslation(), matrix.GetTranslation(), matrix.GetZAxis(), 0, -1.0f, 1.0f);
}

// Each overload writes only the field of its own mode and leaves the other field stale, so readers
// must go by the mode.
void Controllable::SetHeading(const VekVector3& direction) {
  heading.mode = Heading::kAlongDirection;
  heading.direction = direction;
}

void Controllable::SetHeading(const GameObject* object) {
  heading.mode = Heading::kTowardObject;
  heading.object = object;
}

// Carries out the pending requests in the order board, exit, weapon change. A successful boarding
// or exit returns false at once, which leaves a weapon request waiting for a later call. The board
// and exit flags are cleared before the attempt, so a failed one is not repeated.
bool Controllable::UpdateIndirect(float) {
  if (mBoardRequest) {
    mBoardRequest = false;
    GameObject* vehicle = AIUtil::GetAlivePtr(mBoardVehicle, false);
    if (vehicle != nullptr && EnterVehicle(vehicle)) return false;
  }
  if (mExitRequest) {
    mExitRequest = false;
    // Only a pilot's character in a vehicle can leave it; any other request is dropped.
    Controllable* pilot = mPilot;
    if (mCharacter != nullptr && mCharacter->GetVehicle() != nullptr && pilot != nullptr) {
      const UnitController* controller = AsUnitController(mController);
      // Only a unit controller whose last squad order has type 5 makes this false; without a unit
      // controller it is true.
      const bool keepPost = controller == nullptr ||
                            controller->GetLastSquadCommand().type != kExitSquadCommand;
      if (pilot->ExitVehicle(keepPost, true)) {
        // Only to a post whose carrier still stands: a bot is never sent to a fallen one.
        if (const CommandPost* post = mExitPost.Get()) {
          StrategicController::AssignToCP(pilot->GetCharacter(), post);
        }
        return false;
      }
    }
  }
  if (mWantedWeapon >= 0) {
    // An index beyond the weapons names no weapon: the request is dropped.
    if (Weapon* wanted = GetWeaponPtr(mWantedWeapon)) {
      // The weapon's trigger points at the counter of one of the buttons, so comparing addresses
      // tells which channel fires it. If none matches, the channel stays as it was.
      const int8_t* trigger = wanted->GetTrigger();
      for (int i = 0; i < kButtonCount; ++i) {
        if (trigger == &mButtons[i].counter) mChannel = i;
      }
      const int old = GetWeaponIndex(mChannel);
      // Asking for the weapon already in the channel changes nothing but the channel. Otherwise
      // the old weapon is deselected before the new one takes its index, and the lock-on state
      // starts again from zero.
      if (old != mWantedWeapon) {
        Weapon* oldWeapon = old >= 0 ? GetWeaponPtr(old) : nullptr;
        if (oldWeapon != nullptr && oldWeapon->IsSelected()) oldWeapon->Deselect();
        SetWeaponIndex(mWantedWeapon, mChannel);
        if (!wanted->IsSelected()) wanted->Select();
        mLockOnState = 0;
      }
    }
    // Cleared even when the index named no weapon, so a bad request is not tried on every update.
    mWantedWeapon = -1;
  }
  return true;
}

// Lays crumbs first, so that the follower can use a new point in the same update. Then either the
// follower steers or, if there is a circle target, the code below computes the destination itself.
void Controllable::UpdatePathFollower(float dt) {
  // A paused follower stops the laying of crumbs too, while having no follower does not, since
  // crumbs may be going to the temporary path.
  if (followTarget.Get() != nullptr && (pathFollower == nullptr || !pathFollower->IsPaused())) {
    UpdateBreadCrumbs(dt);
  }
  const GameObject* target = circleTarget.Get();
  if (target == nullptr) {
    if (pathFollower == nullptr) return;
    pathFollower->Update(dt);
    // A finished follower is kept while there is a follow target, because the next crumb is
    // appended to it.
    if (pathFollower->IsFinished() && followTarget.Get() == nullptr) {
      PathFollower::Destroy(pathFollower);
      pathFollower = nullptr;
    }
    return;
  }
  // A flyer's circling attack.
  const VekMatrix& own = GetMatrix();
  const VekVector3 position = own.GetTranslation();
  VekVector3 forward = own.GetZAxis();
  forward.y = 0.0f;
  // Keeps the vector from being zero when the nose points straight up or down, where it could not
  // be normalized.
  forward.x += 0.0001f;
  forward = Normalize(forward);
  const VekMatrix& targetMatrix = target->GetMatrix();
  // The 7 units are straight up in the world, while the offset turns with the target.
  const VekVector3 centre = targetMatrix.GetTranslation() + VekVector3{0.0f, 7.0f, 0.0f} +
                            targetMatrix.ApplyRotation(circleOffset);
  const VekVector3 targetForward = targetMatrix.GetZAxis();
  VekVector3 steer{0.0f, 0.0f, 0.0f};
  AIUtil::CalculateFlyerCircleSteerPoint(centre, position, forward, circleRadius, steer, 0,
                                         circleFactor, targetForward);
  const bool clockwise = circleRadius > 0.0f;
  const bool sideAhead = (circleOffset.x > 0.0f) != (DotProduct(forward, targetForward) > 0.0f);
  const bool centreAhead = DotProduct(centre - position, targetForward) > 0.0f;
  // With a positive radius both tests must be false. For example, with offset x at 3 and both
  // noses pointing the same way, sideAhead is false; once the flyer has passed the centre along
  // the target's forward axis, centreAhead is false too, and the cable is chosen.
  const bool switchToCable = clockwise != sideAhead && clockwise != centreAhead;
  if (AIUtil::gAIDebugOutput) {
    VuvDebug::DrawLine3D(position, centre, switchToCable ? VuvColor::GREEN : VuvColor(255, 0, 0, 255));
  }
  if (switchToCable) {
    if (GameObject* object = GetGameObject()) {
      // Every seat of the object is searched, since the tow cable may belong to another seat than
      // this one.
      for (Controllable* seat : object->GetControllables()) {
        for (int i = 0; i < seat->GetWeaponCount(); ++i) {
          if (IsKind(seat->GetWeaponPtr(i), kRttiTowCable)) {
            seat->SetNextWeapon(i);
          }
        }
      }
    }
  }
  const VekVector3 facing = Normalize(steer - position + VekVector3{0.0001f, 0.0f, 0.0f});
  // k is the distance beyond the circle, measured in circle radii. At 200 units from a circle of
  // 50 with factor 1, k is 3, which gives a = 1 and b = 0.4. On or inside the circle both are 0.
  const float k = LengthXZ(centre - position) / (circleRadius * circleFactor) - 1.0f;
  const float a = std::clamp(k / 3.0f, 0.0f, 1.0f);
  const float b = std::clamp((k - 1.0f) / 5.0f, 0.0f, 1.0f);
  SetDest(steer, steer, facing, 3, a, b);
}

// Gives a unit its fixed place around the target: the same unit value and size yield the same
// offset each time. A draw of 0.75 for x with size 4 gives (0.75 - 0.5) * 2 * 4 = 2 units to the
// side.
VekVector3 Controllable::GetBreadCrumbOffset(uint32_t unitValue, float formationSize) {
  VekRandom random(unitValue ^ kCrumbSeedMask);
  const float z = random.GetFloat();
  // The height is set to zero below, but the draw must stay: without it x would take this number
  // and every place would shift.
  const float y = random.GetFloat();
  const float x = random.GetFloat();
  VekVector3 offset{(x - 0.5f) * 2.0f, (y - 0.5f) * 2.0f, (z - 0.5f) * 2.0f};
  offset = offset * formationSize;
  offset.y = 0.0f;
  return offset;
}

// Adds the unit's place beside the target as a new crumb when it is far enough from the one
// compared. The timer restarts only then, so a standing target is tested on each update and its
// first real move is noticed without delay.
void Controllable::UpdateBreadCrumbs(float dt) {
  breadCrumbTimer -= dt;
  if (breadCrumbTimer >= 0.0f) return;
  const GameObject* target = followTarget.Get();
  if (target == nullptr) return;
  // Seeded by the unit's handle id, which is the same on every run and machine.
  const GameObject* self = GetGameObject();
  const uint32_t unitValue = self != nullptr ? self->GetHandleId() : 0u;
  const VekVector3 crumb = target->GetMatrix().ApplyTransform(
      GetBreadCrumbOffset(unitValue, SquadCommands::GetMovingFormationSize()));
  // So far away that the spacing test passes when there is no earlier crumb to compare with.
  VekVector3 last{3.4028235e38f, 0.0f, 0.0f};
  if (tempFollowPath == nullptr) {
    if (pathFollower != nullptr) last = pathFollower->GetLastPoint();
  } else if (tempFollowPath->Count() > 0) {
    last = tempFollowPath->First()->position;
  }
  if (SquaredLength(crumb - last) > kCrumbSpacingSq) {
    breadCrumbTimer = kCrumbInterval;
    if (tempFollowPath == nullptr) {
      if (pathFollower != nullptr) pathFollower->AppendPoint(crumb, kCrumbLimit);
    } else {
      // With 30 crumbs held, one is dropped before the next is added, so the count never passes
      // the limit.
      if (tempFollowPath->Count() > kCrumbLimit - 1) tempFollowPath->PopHead();
      tempFollowPath->Append(crumb);
    }
  }
  if (pathFollower != nullptr && AIUtil::IsDebugOutputVisible(kDebugPaths)) {
    pathFollower->OutputDebugInfo(false, 0.0f, VuvColor{});
  }
}

// Turns the wish to fire into button presses. The wish passes the filter for the weapon's kind,
// which may hold it back to time charges, barrages or single shots, and then AvoidPlayer, which
// can only cancel it.
void Controllable::ProcessFire(float dt, Heading* aim) {
  const Weapon* weapon = GetCurWpn();
  // A direct request skips the target and constraint tests; fire-when-ready needs a living target
  // that passes them.
  bool fire = mFireRequest;
  if (!fire && mFireWhenReady && weapon != nullptr) {
    const GameObject* target = AIUtil::GetAlivePtr(mTarget, false);
    fire = target != nullptr && CombatUtil::TestWpnConstraintsObj(this, target);
  }
  const WeaponClass* definition = weapon != nullptr ? weapon->GetClass() : nullptr;
  // The launcher test excludes a class that also answers to cannon or grenade from charging.
  const bool charged = definition != nullptr && !definition->IsRtti(kRttiLauncher) &&
                       ((definition->IsRtti(kRttiCannon) && definition->GetChargeTime() > 0.0f) ||
                        (definition->IsRtti(kRttiGrenade) && definition->GetThrowCharge() > 0.0f));
  // The charge and barrage filters use the weapon and its class unchecked; both are reached only
  // when a kind test has shown that they exist.
  if (charged) {
    ProcessChargeWpn(weapon, &fire);
  } else if (definition == nullptr || !definition->IsSingleShot()) {
    if (IsKind(weapon, kRttiCannon)) ProcessBarrageWpn(weapon, &fire);
  } else {
    ProcessTriggerSingle(dt, aim, weapon, &fire);
  }
  if (fire) fire = !AvoidPlayer(dt, weapon);
  // Updated with false as well, because the button has to be let go between shots. The line after
  // it releases button 1 for channel 0 and button 0 for any other channel.
  if (mChannel >= 0 && mChannel < kButtonCount) mButtons[mChannel].Update(fire);
  mButtons[mChannel == 0 ? 1 : 0].Update(false);
}

void Controllable::ProcessTriggerSingle(float, Heading*, const Weapon* weapon, bool* fire) {
  if (CombatUtil::IsSniperWpn(weapon)) {
    const float now = GameHooks::MissionTime();
    AIFiring& f = aiFiring;
    // A sniper weapon gets one press and then a wait of 2 to 3 seconds. The wait begins only when
    // the weapon is idle, so a weapon that is not ready does not use up a turn.
    if (f.sniperWait && now > f.sniperNextTime) f.sniperWait = false;
    if (!f.sniperWait && *fire) {
      const Weapon* current = GetCurWpn();
      if (current != nullptr && current->GetState() == Weapon::kStateIdle) {
        f.sniperWait = true;
        f.sniperNextTime = now + AIUtil::GetRandomFloat(2.0f, 3.0f);
      } else {
        *fire = false;
      }
    } else {
      *fire = false;
    }
  }
  if (!*fire) return;
  // A channel out of range counts as 0, which lets the press through. A counter above 1 or exactly
  // -1 withholds it, so the trigger is not simply held down.
  const int counter = mChannel >= 0 && mChannel < kButtonCount ? mButtons[mChannel].counter : 0;
  if (counter > 1) {
    *fire = false;
  } else if (counter == -1) {
    *fire = false;
    if (IsKind(weapon, kRttiDispenser) || IsKind(weapon, kRttiShield)) {
      mFireRequest = mFireWhenReady = false;  // one use
    }
  }
}

// Runs through states: 0 is no barrage, 1 picks a size, 2 waits for the delay and for cooling, 3
// fires. The tests stand in rising order, so one call can go from 0 to 3. Losing the wish to fire
// returns to 0 and forgets the delay.
void Controllable::ProcessBarrageWpn(const Weapon* weapon, bool* fire) {
  AIFiring& f = aiFiring;
  if (!*fire) {
    f.barrageState = 0;
    return;
  }
  const WeaponClass* definition = weapon->GetClass();
  const float heat = weapon->GetHeat();
  const int rounds = weapon->GetTotalNumBullets();
  const float now = GameHooks::MissionTime();
  if (f.barrageState == 0) {
    f.barrageHeat = 0.0f;
    // Far enough back for the first barrage not to wait: with a delay of 3 at mission time 5, -97
    // is already past.
    f.barrageEndTime = -100.0f;
    f.barrageStartRounds = 0;
    f.barrageSize = 0;
    f.barrageState = 1;
  }
  if (f.barrageState == 1) {
    f.barrageSize = AIUtil::GetRandomInt(definition->GetBarrageMin(), definition->GetBarrageMax());
    f.barrageState = 2;
  }
  if (f.barrageState == 2 && f.barrageEndTime + definition->GetBarrageDelay() < now) {
    const float perSalvo = definition->GetHeatPerSalvo();
    const float shots = definition->GetShotsPerSalvo();
    // A barrage of 10 rounds at 4 per salvo takes 3 salvos. At 0.2 heat each it needs 0.6, so it
    // starts only when the heat is below 0.4.
    const float salvos = std::ceil(static_cast<float>(f.barrageSize) / shots);
    float need = salvos * perSalvo;
    // A need above the whole heat range would never fit, so it is lowered to 0.99 and the barrage
    // waits for heat below 0.01.
    if (need > 1.0f) need = 0.99f;
    if (need < 1.0f - heat) {
      // The barrage stops one salvo short of full heat: at 0.2 per salvo the limit is 0.7999.
      f.barrageHeat = (1.0f - (perSalvo >= 1.0f ? 0.99f : perSalvo)) - 0.0001f;
      f.barrageStartRounds = rounds;
      f.barrageState = 3;
    }
  }
  if (f.barrageState == 3 &&
      (heat >= f.barrageHeat || f.barrageStartRounds - rounds >= f.barrageSize)) {
    f.barrageEndTime = now;
    f.barrageState = 1;
  }
  // Only state 3 lets the press through, so the call that ends a barrage already releases the
  // button.
  if (f.barrageState != 3) *fire = false;
}

// Holds the button until the weapon reaches its target charge, then lets go. Once charging has
// begun the wish is overwritten on each call, so losing the target does not break off the charge.
void Controllable::ProcessChargeWpn(const Weapon* weapon, bool* fire) {
  AIFiring& f = aiFiring;
  const float now = GameHooks::MissionTime();
  const WeaponClass* definition = weapon->GetClass();
  // A weapon whose ordnance has gravity waits after a release: let go at time 20, it does not
  // begin to charge again before 24.
  if (*fire && weapon->GetOrdnanceGravity() != 0.0f && now < f.chargeEndTime + kLobbedInterval) {
    *fire = false;
  } else if (*fire && !f.charging) {
    f.charging = true;
    const float maximum = definition->GetMaxCharge();
    f.targetCharge = maximum;
    const Entity* entity = GetEntity();
    // A soldier's charge is drawn between a quarter and the whole of the maximum, except with a
    // repair weapon; all others charge fully.
    if (entity != nullptr && entity->IsRtti(kRttiEntitySoldier) && !IsKind(weapon, kRttiRepair)) {
      f.targetCharge = AIUtil::GetRandomFloat(0.25f * maximum, maximum);
    }
  }
  if (f.charging) {
    *fire = !(weapon->GetState() == Weapon::kStateCharge && weapon->GetCharge() >= f.targetCharge);
    if (!*fire) {
      f.chargeEndTime = now;
      f.charging = false;
    }
  }
}

// Holds fire when the bounding sphere of a listed friendly-fire shooter lies across the aim.
// Repair and dispenser weapons are never held back, nor is a unit without a unit controller.
bool Controllable::AvoidPlayer(float, const Weapon* weapon) {
  if (IsKind(weapon, kRttiRepair) || IsKind(weapon, kRttiDispenser)) return false;
  const UnitController* controller = AsUnitController(mController);
  if (controller == nullptr) return false;
  for (int i = 0; i < controller->GetFriendlyFireCount(); ++i) {
    const GameObject* shooter = controller->GetFriendlyFire(i);
    const CollisionObject* collision = shooter ? shooter->GetCollisionObject() : nullptr;
    if (collision == nullptr) continue;
    // The shooter's bounding sphere against the aim ray.
    const VekVector4 sphere = collision->GetGridEntry().GetSphere();
    const float radius = sphere.w;
    const VekVector3 d = VekVector3{sphere.x, sphere.y, sphere.z} - aimOrigin;
    // With a unit aim direction the cross product's length is the distance from sphere centre to
    // aim line. A centre 10 ahead and 1 to the side with radius 2 gives 1 < 4 and blocks the shot.
    // The dot product leaves out spheres whose centre is behind, and there is no limit on range.
    if (SquaredLength(CrossProduct(aimDirection, d)) < radius * radius &&
        DotProduct(aimDirection, d) > 0.0f) {
      return true;
    }
  }
  return false;
}
