// The walker's turn: the main task (water, death, orders, weapons, the pilot's controls, the aim
// and the requests, the state machine, engine and music, falling), the post-collision task
// (terrain feelers, ground contact, joint matrices, look and aim, the drawn position), the
// collision response, the foot effects and the AI's driving.
#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "core/PerformanceTimer.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "core/VekMath.h"
#include "effects/SKEffectClass.h"
#include "effects/WaterEffect.h"
#include "entity/AnimationClock.h"
#include "entity/ControllableClass.h"
#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"
#include "entity/GameObjectInterpolator.h"
#include "entity/PositionRules.h"
#include "render/VuvLight.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/Team.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/WalkerLegPair.h"
#include "vehicle/detail/VehicleRules.h"
#include "view/FirstPerson.h"
#include "weapon/DamageDesc.h"
#include "weapon/ExplosionClass.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

using entity_detail::Pressed;

namespace {

// The walker's update, in the developer's frame profiler.
PerformanceTimer gWalkerUpdateTimer("EntityWalker", 0, -1.0f, VuvColor::BLACK);

constexpr int kViewObjectCockpit = 1;  // a cockpit seen from inside (the hover has its own kind)
constexpr float kProbeFactor = 0.85f;      // of the ground probe height, for the feelers
constexpr float kManyPairsProbe = 1.3f;    // the feelers' height with more than one leg pair
constexpr float kFeelerAhead = 0.8f;
constexpr float kFeelerSide = 0.7f;
constexpr float kCrushNormal = 0.9f;       // a foot this far from above crushes a soldier
constexpr float kStandNormal = 0.2f;       // a foot stands on a building this far up
constexpr float kPitchWalks = 0.25f;       // body pitch past which the slope walks the walker
constexpr float kPitchKeeps = 0.18f;       // past which the slope allows only its own way
constexpr float kFootRingLifetime = 2.0f;   // the ring a foot makes splashing into water
constexpr float kFootRingSize = 0.1f;
constexpr float kImpactRingLifetime = 3.0f;  // the ring a footfall in water makes
constexpr float kImpactRingSize = 0.5f;
const uint32_t kCarrierRtti = VekHash("EntityCarrier").Get();
const uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();

// A missing restrictor and a full one both answer false, so callers drop their normal instead of
// writing past the limit.
bool HasRoom(const Restrictor* r) { return r && r->GetCount() < r->GetLimit(); }

}  // namespace

// The first half of the walker's turn; PostCollisionUpdate finishes it once collisions have moved
// the body. A false return gives the walker up. That happens below kFallOutHeight and at the end
// of FinishDeath, and in neither case on a client, which waits for the host's removal.
bool EntityWalker::Update(float dt) {
  const PerformanceTimer::Scope timed(gWalkerUpdateTimer);
  const bool client = GameHooks::ClientWorld();
  if (client && !GameHooks::LocalTurn() && GameHooks::Skipped(this)) return true;
  const EntityWalkerClass& c = *mWalkerClass;
  if (!mDead) {
    UpdateWater(dt);
    // Drowning damage is dealt inside UpdateWater, so this test has to follow it for a walker that
    // drowns to die in the same turn.
    if (!IsAlive()) {
      zoomed = false;
      Kill();
      Die();
    } else if (!client && GetMatrix().GetTranslation().y < kFallOutHeight) {
      // Fallen out of the world: removed without an explosion.
      Kill();
      return false;
    } else {
      UpdateStatus(dt);
    }
  } else {
    zoomed = false;
  }
  entity_detail::ShoutSquadOrder(*this);
  if (GetControllables().GetCount() == 1) mSeats.CycleWeapons(*this, c.mWeapons, GetMatrix().GetTranslation());
  UpdatePilot();
  UpdatePlayer();

  float forward = 0.0f, turn = 0.0f, k = 1.0f;
  // Fills the two requests for the state machine, and in k the share of the body's turning that
  // the aim must cancel below. It reads the pitch and axes as they stand before the body moves.
  AimAndRequests(dt, forward, turn, k);
  // Tested before UpdateState, so a walker that reaches kDead in that call is finished on the next
  // turn. From then on neither movement nor engine runs.
  if (mDead && mMotion.GetState() == WalkerMotion::kDead) return FinishDeath();

  // Copied before the body turns: its dot product with the new Z axis is the sine of the angle
  // turned this update, close to the angle itself for a small step.
  const VekVector3 oldX = GetMatrix().GetXAxis();
  VekMatrix world = GetMatrix();
  // UpdateState works on a local copy of the matrix, and SetMatrix then puts the result in place
  // as a whole.
  mMotion.UpdateState(dt, forward, turn, mDead, world, mVelocity);
  SetMatrix(world);
  mGroundVelocity = VekVector3{mVelocity.x, 0.0f, mVelocity.z};
  UpdateEngineAndMusic(dt);

  // The aim holds its world direction while the body turns under it, except for the part of
  // the turn that steering asked for.
  mAimYaw -= k * DotProduct(oldX, GetMatrix().GetZAxis());
  // The lower bound is min(min, max) because std::clamp is undefined when its lower bound exceeds
  // its upper. With limits entered as 1.0 and 0.5, the range collapses to 0.5.
  mAimYaw = std::clamp(mAimYaw, std::min(c.mAimYawMin, c.mAimYawMax), c.mAimYawMax);
  mAimPitch = std::clamp(mAimPitch, std::min(c.mAimPitchMin, c.mAimPitchMax), c.mAimPitchMax);

  // Only downward velocity is applied to the position here, and a dead walker does not fall.
  if (!mDead && mVelocity.y < 0.0f) {
    SetPosition(GetMatrix().GetTranslation() + VekVector3{0.0f, dt * mVelocity.y, 0.0f});
  }
  AIUtil::DrawPathingRadius(*this);
  return true;
}

void EntityWalker::UpdateWater(float dt) {
  const EntityWalkerClass& c = *mWalkerClass;
  const VekVector3& at = GetMatrix().GetTranslation();
  float surface = 0.0f;
  // The water must stand a full collision radius above the walker's origin. With the origin at 10
  // and a radius of 3, a surface at 13 counts and one at 12.9 does not.
  if (VuvWater::GetWaterHeight(at, surface) && surface >= at.y + GetGridEntry().GetCollisionRadius()) {
    // The timer is not rewound when it runs out, so mDrownDamage is dealt again on each further
    // turn under water and is not scaled by dt. A single turn out of the depth restores the whole
    // mDrownTime.
    mWaterTimer -= dt;
    if (mWaterTimer < 0.0f) {
      DamageDesc drown;
      drown.damage = c.mDrownDamage;
      Damageable::ApplyDamage(drown, 0xffffffffu);
    }
  } else {
    mWaterTimer = c.mDrownTime;
  }
}

// Turns the axes into aim changes, then derives the walking and turning requests from the aim and
// the slope. Update clamps the aim only later, because the excess past the limits is what drives
// the body's turn here.
void EntityWalker::AimAndRequests(float dt, float& forward, float& turn, float& k) {
  const EntityWalkerClass& c = *mWalkerClass;
  const int player = GetPlayerIndex();
  float yawRate = c.mYawTurnRate;
  float pitchRate = c.mPitchTurnRate;
  // In mouse mode both axes use the yaw rate. Otherwise a player's yaw rate slides from the pitch
  // rate to the yaw rate with the turn ramp: rates of 1 and 3 at a ramp of 0.5 give 2. Without a
  // player the class rates stand.
  if (player >= 0 && GameHooks::MouseMode(player)) {
    pitchRate = c.mYawTurnRate;
  } else if (player >= 0) {
    yawRate = c.mPitchTurnRate + GetTurnRamp() * (c.mYawTurnRate - c.mPitchTurnRate);
  }
  float t = dt;
  Weapon* const primary = GetWeaponPtr(GetWeaponIndex(0));
  // Zoom slows the aim in proportion: at a zoom of 4 the same stick moves it a quarter as far. The
  // test above zero also keeps the division valid.
  if (zoomed && primary && primary->GetZoom() > 0.0f) t = dt / primary->GetZoom();
  mAimYaw -= t * GetAxis(kAxisTurn) * yawRate;
  mAimPitch += t * GetAxis(kAxisPitch) * pitchRate;

  // The aim past its limits turns the body back under it.
  float over = 0.0f;
  if (mAimYaw < c.mAimYawMin) {
    over = mAimYaw - c.mAimYawMin;
  } else if (mAimYaw > c.mAimYawMax) {
    over = mAimYaw - c.mAimYawMax;
  }
  const float rate = c.mAimRecenterRate * dt;
  // The request is the fraction of one turn's recentring needed to remove the excess, with
  // opposite sign. With a limit of 1.0, an aim of 1.05, a recentre rate of 2 and dt 0.05, rate is
  // 0.1 and turn is -0.5. A zero rate requests nothing and avoids dividing by zero.
  turn = rate > 0.0f ? std::clamp(-over / rate, -1.0f, 1.0f) : 0.0f;
  k = 1.0f;
  const float s = GetAxis(kAxisStrafe);
  if (s != 0.0f) {
    // Strafe mixes into the turn by weight, so the sum stays within -1 to 1 while both inputs do:
    // turn 0.4 with strafe 0.5 gives 0.7. At full strafe k is 0, and the aim swings round with the
    // body instead of holding its world direction.
    k = 1.0f - std::fabs(s);
    turn = turn * k + s;
  }
  // A slope steep enough walks the walker down it, or lets it walk only its own way.
  forward = GetAxis(kAxisThrust);
  // Two thresholds on each side: at a pitch of 0.2 a backward request of -0.5 becomes 0, while at
  // 0.3 the request is 1 whatever the stick says. The steeper case must be tested first, since the
  // milder test would also accept it.
  const float pitch = mMotion.GetBodyPitch();
  if (pitch < -kPitchWalks) {
    forward = -1.0f;
  } else if (pitch < -kPitchKeeps) {
    forward = std::min(forward, 0.0f);
  } else if (pitch > kPitchWalks) {
    forward = 1.0f;
  } else if (pitch > kPitchKeeps) {
    forward = std::max(forward, 0.0f);
  }
}

// Reached on each turn after the dying state has ended. The kill is counted on the host alone, and
// the return value decides whether the walker stays.
bool EntityWalker::FinishDeath() {
  const EntityWalkerClass& c = *mWalkerClass;
  const bool client = GameHooks::ClientWorld();
  if (!client) {
    if (Character* killer = GetLastDamageOwner().character) {
      if (PlayerStats* stats = killer->GetPlayerStats()) stats->AddVehicleKill();
    }
  }
  const ExplosionClass* wreck = c.mWreckExplosion ? c.mWreckExplosion : c.mDeathExplosion;
  // A client comes through here again each turn until the host removes the wreck; the flag keeps
  // the explosion to one.
  if (wreck && !mWreckExplosionDone) {
    mWreckExplosionDone = true;
    Explode(wreck, c.mWreckExplosionOffset);
  }
  if (client) return true;  // the host's removal reaches a client's wreck
  CreateChunkCluster(1.0f);
  return false;
}

void EntityWalker::UpdateEngineAndMusic(float dt) {
  const EntityWalkerClass& c = *mWalkerClass;
  const VekVector3& position = GetMatrix().GetTranslation();
  Controllable* const pilot = GetPilot();
  // A maximum health of zero is reported as no health instead of being divided by.
  const float health = GetMaxHealth() != 0.0f ? GetCurHealth() / GetMaxHealth() : 0.0f;
  if (mEngine.IsOn() && !pilot) {
    mEngine.TurnOff(&c.mVehicleEngineClass, position, mVelocity);
  } else if (!mEngine.IsOn() && pilot) {
    mEngine.TurnOn(&c.mVehicleEngineClass, position, mVelocity, health);
  }
  // The acceleration divides by dt, so an update of no length is skipped. Speed going from 5 to 6
  // in 0.05 gives 20; mLastSpeed must be stored after that, not before.
  if (dt > 0.0f && mEngine.IsOn()) {
    const float speed = Length(mGroundVelocity);
    // The change of ground speed over the update is the engine's acceleration.
    const float accel = (speed - mLastSpeed) / dt;
    mEngine.Update(&c.mVehicleEngineClass, dt, position, mGroundVelocity, speed, accel, health, 0.0f, 0.0f,
                   0.0f, 0.0f);
    mLastSpeed = speed;
  }
  // One player at this machine only: a split screen plays no vehicle music.
  const bool local = pilot && pilot->GetPlayerIndex() >= 0 && GameHooks::NumLocalPlayers() == 1;
  // Each link may be missing: no pilot, no character or no team all end in side code 0.
  const Character* character = pilot ? pilot->GetCharacter() : nullptr;
  const Team* team = character ? character->GetTeam() : nullptr;
  mVehicleMusic.Update(&c.mVehicleMusicClass, dt, local, mLastSpeed, team ? team->GetSideCode() : 0);
}

// The host decides who leaves, so clients skip this. A disabled walker puts its pilot out just as
// the exit button does. The helper is called even when nobody is leaving, as it also serves seat
// cycling.
void EntityWalker::UpdatePilot() {
  if (!GetPilot() || GameHooks::ClientWorld()) return;
  const bool leave = Pressed(*this, entity_detail::kExitButton) || GetDisableTime() > 0.0f;
  entity_detail::PilotExitOrCycle(*this, leave);
}

void EntityWalker::UpdatePlayer() {
  if (!HumanDriver() || !IsAlive()) return;
  if (GameHooks::LocalTurn() && GetTracker()) entity_detail::ToggleFirstPerson(*this, *this);
  Weapon* const primary = GetWeaponPtr(GetWeaponIndex(0));
  // The zoom button works only for a weapon whose second zoom level really magnifies, that is,
  // exceeds 1.
  if (primary && primary->GetClass()->zoomLevels[1] > 1.0f && Pressed(*this, entity_detail::kZoomButton)) {
    zoomed = primary->CycleZoom(zoomed);
  }
  if (!IsFirstPersonView()) return;
  const int view = LocalFirstPersonView();
  // A negative view means there is none; it must be ruled out before the cast to unsigned would
  // make it a huge index.
  if (view >= 0) {
    FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectCockpit, mWalkerClass->mFirstPersonGeometry,
                        this, nullptr);
  }
  mWalkerClass->mCockpitSound.Play(nullptr, nullptr, false, true);
}

// ---- the post-collision pass ----

void EntityWalker::TerrainFeelers() {
  // Casts two rays against the terrain, ahead to either side in the direction of walking, and
  // pushes the walker back out of whatever they strike. For a ground probe height of 2, h is 1.7
  // and each feeler reaches 1.36 ahead and 1.19 sideways.
  const EntityWalkerClass& c = *mWalkerClass;
  float h = kProbeFactor * c.mGroundProbeHeight;
  VekVector3 origin = GetMatrix().GetTranslation() + VekVector3{0.0f, h, 0.0f};
  VekVector3 f = GetMatrix().GetZAxis();
  f.y = 0.0f;
  // A body facing straight up or down has no horizontal direction, and normalising a zero vector
  // would fail.
  if (SquaredLength(f) <= 0.0f) return;
  f = Normalize(f);
  const VekVector3 side{-f.z, 0.0f, f.x};
  const int pairs = mMotion.GetLegPairCount();
  if (pairs > 1) {
    // The origin was raised with the old h, so this lengthens the feelers without lifting their
    // start. The start moves to the leading pair's feet, which is pair 1 when walking backwards
    // (direction 2).
    h *= kManyPairsProbe;
    const WalkerLegPair* leading = mMotion.GetLegPair(mMotion.GetDirection() == 2 ? 1 : 0);
    origin += f * leading->GetFootCenterZ();
  }
  // Reversed only after the origin was shifted, because the foot centre is measured along the
  // body's facing, not along its travel.
  if (mMotion.GetDirection() == 2) f = -f;
  for (float s : {kFeelerSide, -kFeelerSide}) {
    const VekVector3 v = f * (kFeelerAhead * h) + side * (s * h);
    const float t = VuvTerrain::RayHit(origin, origin + v, 0.1f, 3.0f);
    // Moves back by the part of the feeler beyond the hit: at t = 0.75, a quarter of v. Both rays
    // start from the same origin, so when both hit equally their sideways parts cancel and the
    // walker is pushed straight back.
    if (t < 1.0f) SetPosition(GetMatrix().GetTranslation() - v * (1.0f - t));
  }
}

// Order matters here: the place is settled first, then the joint matrices are built, and only then
// are the look, aim point, pilot animation and drawn bounds taken from them.
bool EntityWalker::PostCollisionUpdate(float dt) {
  if (GameHooks::ClientWorld() && !GameHooks::LocalTurn() && GameHooks::Skipped(this)) return true;
  if (mDead && mMotion.GetState() == WalkerMotion::kDead) return true;
  TerrainFeelers();
  if (!mDead) {
    VekMatrix world = GetMatrix();
    mMotion.UpdateOrientation(dt, &mPose, world, mVelocity);
    // The matrix from UpdateOrientation is written back only if its height changed.
    if (world.GetTranslation().y != GetMatrix().GetTranslation().y) SetMatrix(world);
    mGroundVelocity = VekVector3{mVelocity.x, 0.0f, mVelocity.z};
  }
  for (int i = 0; i < mMotion.GetLegPairCount(); ++i) mMotion.GetLegPair(i)->UpdateDone();
  // The corrections are in place just while the world matrices are built; restoring the joints
  // afterwards keeps them from adding up turn after turn.
  if (mMotion.IsOpen()) {
    mMotion.CorrectJoints();
    mMotion.GetSkeleton().BuildWorldMatrices(gMatrixIdentity);
    mMotion.RestoreJoints();
  }

  float sy = 0.0f, cy = 1.0f, sp = 0.0f, cp = 1.0f;
  VekMath::SinCos(&sy, &cy, mAimYaw);
  VekMath::SinCos(&sp, &cp, mAimPitch);
  // Yaw and pitch become a unit vector in body space, with both at zero pointing along the body's
  // Z axis, and are then rotated into the world. The eye point must be fresh too, since the aim
  // search takes both.
  mLookDirection = GetMatrix().ApplyRotation(VekVector3{cp * sy, sp, cp * cy});
  mEyePoint = mWalkerClass->mCameraTrack.CalcEyePoint(GetMatrix());
  mAimPoint = vehicle_detail::FindAimPoint(*this, *this, this, mWalkerClass->mCameraTrack, GetMatrix(),
                                           mLookDirection, mEyePoint, GetWeaponPtr(GetWeaponIndex(0)),
                                           mSeats.aimers, VehicleSeats::kSections, true);
  if (Controllable* pilot = GetPilot()) {
    mWalkerClass->mControllableClass.UpdatePilotAnimation(pilot, &mPose, GetMatrix(), mVelocity, dt, -1.0f, -1.0f,
                                                          -1.0f);
  }
  if (WalkerBlend* blend = mMotion.GetBlend()) blend->SetInterpolate(false);

  // The drawn bounds follow the smoothed matrix (outside network play the matrix itself),
  // stretched along the sunlight when the walker casts a stencil shadow.
  const bool place = Smooth(dt);
  const VekMatrix& smoothed = GetSmoothedMatrix();
  if (RecordsTurns()) {
    // Each turn's clip frames are kept, so that drawing puts the simulation pose back where
    // this turn left it; they are recorded with the matrix of the same turn, so that drawing
    // blends the clip frames and the place over the same span.
    WalkerBlend* blend = mMotion.GetBlend();
    // The float order (blend, pair 0, pair 1) must match the indices Render reads back. A missing
    // one is recorded as 0.
    WalkerLegPair* pair0 = mMotion.GetLegPair(0);
    WalkerLegPair* pair1 = mMotion.GetLegPair(1);
    const float states[3] = {blend ? blend->GetTurnState() : 0.0f, pair0 ? pair0->GetTurnState() : 0.0f,
                             pair1 ? pair1->GetTurnState() : 0.0f};
    if (place) {
      const int slot = GetInterpolationSlot();
      gameObjectInterpolator.SetNext(slot, &smoothed);
      for (int i = 0; i < 3; ++i) gameObjectInterpolator.SetNextFloat(slot, i, states[i]);
    }
  }
  const VekVector3 centre = GetGridEntry().GetCollisionCenter();
  const float radius = GetGridEntry().GetCollisionRadius();
  const VekVector3 shift = smoothed.GetTranslation() - GetMatrix().GetTranslation();
  if (!place) {
    // The drawn place stays where the last placing turn put it.
  } else if (mHasShadowData) {
    const VekVector3& sun = VuvLight::_vSunlightDir;
    // The two branches meet at sun.y = -0.5, where both give the radius. Straight down, r is half
    // the radius, so the drawn sphere shifts by that half and grows to 1.5 radii, still enclosing
    // the body. Render computes the same r to undo the shift, so both formulas must change
    // together.
    const float r = sun.y < -0.5f ? radius / (2.0f * -sun.y) : radius;
    SetRenderPos(centre + shift + sun * r);
    SetRenderRadius(r + radius);
  } else {
    SetRenderPos(centre + shift);
  }
  vehicle_detail::PlaceDrawnPilot(*this, GetMatrix(), smoothed);
  return true;
}

// ---- collision response ----

bool EntityWalker::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                     Restrictor* restrictor) {
  const EntityWalkerClass& c = *mWalkerClass;
  GameObject* otherObject = other->GetGameObject();
  if (otherObject && otherObject->IsRtti(kCarrierRtti)) return true;
  const int body = result.body;
  // The mask has 32 bits; shifting by 32 or more is undefined, so higher body numbers are never
  // looked up in it.
  if (body < 32 && (c.mCollisionBodyMask & (1u << body))) return true;
  bool foot = false;
  const CollisionModel* model = GetCollisionModel();
  const uint32_t parent = model ? model->GetParentNameFromMaskId(body) : 0;
  for (int i = 0; i < std::min<int>(c.mFootCount, kMaxFeet) && !foot; ++i) {
    const int f = c.mFootBodies[i];
    // A body counts as a foot if it is listed as one or hangs on the same joint as a listed one. A
    // parent of 0 matches nothing, which also keeps a missing model from being used.
    foot = f == body || (parent != 0 && model->GetParentNameFromMaskId(f) == parent);
  }
  const VekVector3& n = result.normal;
  switch (other->GetCollisionType()) {
    case kCollisionSoft:
      // A normal above 0.9 lies within about 26 degrees of vertical. The death is credited to the
      // walker's character, team and class, and the contact then goes on to the base response.
      if (n.y > kCrushNormal && foot && otherObject &&
          otherObject->IsRtti(EntitySoldier::rttiHashEntitySoldier)) {
        DamageOwner owner;
        owner.character = GetCharacter();
        owner.team = GetTeam();
        owner.objectClass = mWalkerClass;
        otherObject->InstantDeath(owner, true);
      }
      break;
    case kCollisionTerrain:
      for (int i = 0; i < mMotion.GetLegPairCount(); ++i) {
        // A foot contact taken by a leg pair returns here with an upward normal and leaves the
        // fall speed alone. For other bodies the terrain stops the fall.
        if (!mMotion.GetLegPair(i)->FootTerrainCollision(body)) continue;
        if (HasRoom(restrictor)) restrictor->AddNormal(VekVector3{0.0f, 1.0f, 0.0f});
        return true;
      }
      mVelocity.y = 0.0f;
      mGroundVelocity.y = 0.0f;
      break;
    case kCollisionRigid: {
      // The time noted here makes UpdateIndirect hold an AI walker in place for kHoldTime.
      if (otherObject && AIUtil::ResolveCollision(this, otherObject)) mPushedTime = GameHooks::MissionTime();
      VekVector3 relative = mVelocity;
      if (otherObject) relative = relative - otherObject->GetVelocity();
      // Negative means closing in. Walking at 4 into something retreating at 1 gives -3, while
      // resting or separating contacts make no sound and do no damage.
      const float vn = DotProduct(relative, n);
      if (vn < 0.0f) {
        const float ny = DotProduct(GetMatrix().GetYAxis(), n);
        const float nz = DotProduct(GetMatrix().GetZAxis(), n);
        const VekVector3 at = GetMatrix().GetTranslation();
        GetFoleyCollider().CollisionCallback(other->GetCollisionType(), &other->GetFoleyCollidee(), &at);
        PlayImpactEffects(at, mVelocity);
        mEngine.Collision(&c.mVehicleEngineClass, at, mVelocity);
        DamageDesc desc;
        if (vehicle_detail::CollisionDamage(vn, ny, nz, c.mCollisionThreshold, c.mCollisionDamage, other, desc) >
            0.0f) {
          Damageable::ApplyDamage(desc, 0xffffffffu);
        }
      }
      break;
    }
    case kCollisionStatic: {
      if (c.mCollisionFlag && otherObject && otherObject->IsRtti(kFlyerRtti)) {
        // A flyer flying into this walker dies, credited to its own pilot.
        DamageOwner owner;
        const Controllable* flyer = otherObject->GetControllable();
        const Controllable* pilot = flyer ? flyer->GetPilot() : nullptr;
        owner.character = pilot ? pilot->GetCharacter() : nullptr;
        otherObject->InstantDeath(owner, true);
      }
      // A foot on a surface facing up even slightly stands on it: the fall ends and the base
      // response is skipped, so the surface does not push the walker sideways.
      if (n.y >= kStandNormal && foot) {
        mVelocity.y = 0.0f;
        mGroundVelocity.y = 0.0f;
        return false;
      }
      const float horizontal = result.depth * std::sqrt(n.x * n.x + n.z * n.z);
      if (horizontal > 0.0f) {
        const VekVector3 dir = Normalize(VekVector3{n.x, 0.0f, n.z});
        // The first term is the sideways distance that clears the depth: depth 0.1 on a normal
        // with horizontal part 0.8 gives 0.125. It grows without bound as the normal nears
        // vertical, so the cap takes over: at a horizontal part of 0.1 it would be 1.0 and is held
        // to 0.02.
        RestrictObject(dir, std::min(result.depth * result.depth / horizontal, 2.0f * horizontal), restrictor);
        if (HasRoom(restrictor)) restrictor->AddNormal(n);
        return true;
      }
      break;
    }
    default:
      break;
  }
  const bool r = CollisionObject::CollisionCallback(result, other, restrictor);
  if (r && HasRoom(restrictor)) restrictor->AddNormal(n);
  return r;
}

void EntityWalker::SetTerrainHeight(int body, float height) {
  for (int i = 0; i < mMotion.GetLegPairCount(); ++i) mMotion.GetLegPair(i)->SetTerrainHeight(body, height);
}

// ---- foot effects ----

VekMatrix EntityWalker::FootMatrix(int foot) const {
  const CollisionModel* model = GetCollisionModel();
  const int body = mWalkerClass->mFootBodies[foot];
  // Without a model or that body, the walker's own matrix stands in, so effects appear at its
  // origin.
  if (!model || !model->GetBody(body)) return GetMatrix();
  VekMatrix m = model->GetWorldMatrix(body, GetMatrix(), &mPose);
  // Moves from the body's centre to its underside, half its height down along its own Y axis.
  m.SetTranslation(m.GetTranslation() - m.GetYAxis() * (0.5f * model->GetHeightFromMaskID(body)));
  return m;
}

// Compares each foot's height above the walker's origin with that of the previous call. Per-foot
// bits in mFootSoundFlags keep a sound from repeating within one movement; the lowest bits mark
// feet that struck in this call, and Footprints and the network record read those.
void EntityWalker::DoFootImpactEffects() {
  const EntityWalkerClass& c = *mWalkerClass;
  const float baseY = GetMatrix().GetTranslation().y;
  for (int i = 0; i < std::min<int>(c.mFootCount, kMaxFeet); ++i) {
    VekMatrix m = FootMatrix(i);
    const VekVector3 f = m.GetTranslation();
    const float d = f.y - baseY;
    const VekVector3 ground{f.x, baseY, f.z};
    const float last = mFootLastHeight[i];
    bool impact = false;
    if (c.mFootImpactMode == 0) {
      // An impact is a downward crossing of a height above the lowest point seen so far. With an
      // impact height of 0.1 and a lowest of 0.05, h is 0.15: falling from 0.2 to 0.12 strikes,
      // and going on to 0.08 does not strike again.
      const float h = c.mFootImpactHeight + mFootLowestHeight[i];
      impact = d < last && d < h && last > h;
    } else {
      const uint32_t settled = 1u << (kSettledBit + i);
      // The other mode strikes when a dropping foot slows: a drop of 0.3 clears the settled bit,
      // and a following drop of 0.05 sets it and counts as the impact. A rising foot gives a
      // negative drop and does not re-arm it.
      if (!(mFootSoundFlags & settled) && last - d < 0.1f) {
        impact = true;
        mFootSoundFlags |= settled;
      } else if ((mFootSoundFlags & settled) && last - d > 0.1f) {
        mFootSoundFlags &= ~settled;
      }
    }
    // Updated after the impact test, so a new low does not shift the threshold it is being tested
    // against.
    mFootLowestHeight[i] = std::min(mFootLowestHeight[i], d);
    const uint32_t lift = 1u << (kLiftBit + i);
    if (d <= last) {
      mFootSoundFlags &= ~lift;
    } else if (d > c.mFootLiftHeight && !(mFootSoundFlags & lift)) {
      c.mFootLiftSound.Play(&f, &mVelocity, false, true);
      mFootSoundFlags |= lift;
    }
    // The set-down sound plays as the foot drops into a lower tenth below its height.
    const uint32_t down = 1u << (kDownBit + i);
    if (static_cast<int>(d * 10.0f) < static_cast<int>(last * 10.0f)) {
      if (d < c.mFootDownHeight && !(mFootSoundFlags & down)) {
        c.mFootDownSound.Play(&f, &mVelocity, false, true);
        mFootSoundFlags |= down;
      }
    } else {
      mFootSoundFlags &= ~down;
    }
    float surface = 0.0f;
    if (VuvWater::GetWaterHeight(f, surface)) {
      const uint32_t wet = 1u << i;
      // Water counts only where its surface lies above the terrain. The wet bit limits the splash
      // and ring to the moment of entry.
      if (VuvTerrain::GetHoleHeight(f.x, f.z) < surface && f.y < surface) {
        if (!(mFootInWater & wet)) {
          mFootInWater |= wet;
          WaterEffect::AddWaterEffect(c.mWaterSplashEffect, f);
          VuvWater::AddWaterRing(f, kFootRingLifetime, kFootRingSize);
        }
      } else {
        mFootInWater &= ~wet;
      }
    }
    // Stored before the early continue below, as the next call needs it for feet that did not
    // strike too.
    mFootLastHeight[i] = d;
    if (!impact) {
      mFootSoundFlags &= ~(1u << i);
      continue;
    }
    // Everyone aboard feels the footfall.
    const float rumble[6] = {c.mFootRumble1, c.mFootRumble2, c.mFootRumble3, c.mFootRumble4, 0.0f, 0.0f};
    for (const Controllable* seat : GetControllables()) {
      const Controllable* occupant = seat->GetPilot();
      if (occupant && occupant->GetPlayerIndex() >= 0 && GameHooks::rumbleFade) {
        GameHooks::rumbleFade(occupant->GetPlayerIndex(), rumble);
      }
    }
    // Keeps the foot's orientation but puts the effect at the height of the walker's origin, not
    // at the foot's own.
    m.SetTranslation(ground);
    // A footfall in water rings the surface where the foot strikes.
    if (VuvWater::GetWaterHeight(ground, surface) && ground.y <= surface) {
      VuvWater::AddWaterRing(ground, kImpactRingLifetime, kImpactRingSize);
    }
    if (const FoleyFXWalker* foley = GetFoleyCollider().GetFoleyFX<FoleyFXWalker>()) {
      if (const GameSound* step = foley->GetSound(i)) step->Play(&ground, nullptr, false, true);
    }
    c.mFootImpactSounds[i].Play(&ground, &mVelocity, false, true);
    mFootSoundFlags |= 1u << i;
    if (c.mFootImpactEffect != 0) {
      if (SKEffectClass* effect = SKEffectClass::Find(c.mFootImpactEffect)) {
        if (SKEffectObject* shown = effect->BuildEffect()) shown->AttachEffectToMatrix(m, false);
      }
    }
  }
}

// ---- AI driving ----

bool EntityWalker::UpdateIndirect(float dt) {
  if (!Controllable::UpdateIndirect(dt)) return true;
  const EntityWalkerClass& c = *mWalkerClass;
  const float now = GameHooks::MissionTime();
  // While the hold lasts the path follower is not run, and the goal is the walker's own position
  // and facing.
  mHoldPosition = now < mPushedTime + kHoldTime;
  Controllable::Destination goal;
  if (mHoldPosition) {
    // Stand where it is, facing on.
    goal.valid = true;
    goal.steerPoint = GetMatrix().GetTranslation();
    goal.targetPoint = GetMatrix().GetTranslation();
    goal.facing = GetMatrix().GetZAxis();
    goal.safeHeight = 0;
    goal.a = -1.0f;
    goal.b = 1.0f;
  } else {
    UpdatePathFollower(dt);
    // Copied after the path follower has run, so that the goal is this turn's.
    goal = destination;
  }
  // A copy, so whatever ProcessFire changes in the aim leaves the stored heading alone.
  Controllable::Heading aim = heading;
  ProcessFire(dt, &aim);
  float axes[4] = {GetAxis(0), GetAxis(1), GetAxis(2), GetAxis(3)};
  AIUtil::UpdatePhysics(this, dt, goal, aim, c.mMaxSpeed, 0.0f, c.mAimRecenterRate, 0.0f, &axes[0], &axes[1],
                        &axes[2], &axes[3]);
  // Runs after UpdatePhysics and is given axes 2 and 3 again, so its values for those two are the
  // ones kept. The axes are then set like a player's, and AimAndRequests reads them the same way.
  AIUtil::CalculateHeadingControls(this, dt, goal, aim, c.mYawTurnRate, &axes[2], c.mPitchTurnRate, &axes[3], true);
  for (int i = 0; i < 4; ++i) SetAxis(i, axes[i]);
  return true;
}
