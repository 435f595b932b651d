/*
 * Turns a player's processed inputs into axes, buttons and weapon targets for the Controllable it
 * drives. Update works in a fixed order: input scheme, pause, axes with game-pad aim help,
 * buttons, the target of each weapon channel, and last a transport's cargo. The aim help reads the
 * lock target from the weapon before UpdateChannelTarget refreshes it, so it works with the lock
 * left by the previous update. The hooks are shared by all controllers, while the mouse build-up,
 * the auto-aim strength and the cargo flag carry over between updates.
 */
#include "ai/PlayerController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/ProcessedInputs.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "ai/AIUtil.h"
#include "ai/TargetInfo.h"
#include "render/VuvModel.h"
#include "rules/Character.h"
#include "vehicle/EntityFlyer.h"
#include "weapon/Aimer.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

namespace {

MemoryPool gPool("PlayerController");
// Each hook used here is tested for null before it is called, so a hook left unset just switches
// its feature off.
PlayerController::Hooks gHooks;

constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();
constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();
constexpr uint32_t kGorvakRtti = VekHash("EntityGorvak").Get();
constexpr uint32_t kTrapRtti = VekHash("EntityTrap").Get();

constexpr float kHeldWidening = 0.7853982f;  // the tracking cone while the trigger is held
constexpr int kSearchCapacity = 300;
constexpr int32_t kSearchTypes = 30;
constexpr int32_t kRayMask = 72;
// Lower priorities are better, so this start value lets the first valid candidate win.
constexpr float kNoPrio = FLT_MAX;

// The input bit of each tracker, in tracker order; -1: fed by its own rule.
struct TrackerInput {
  int tracker;
  int action;
};
// The trackers fed after the weapon switches and triggers, in their order: reload, jump,
// crouch (prone overrides), enter/exit (its rules), zoom, view, the four squad buttons.
constexpr TrackerInput kLateTrackers[] = {
    {2, ProcessedInputs::kReload},   {3, ProcessedInputs::kJump},
    {4, ProcessedInputs::kCrouch},   {5, ProcessedInputs::kEnterExit},
    {6, ProcessedInputs::kZoom},     {7, ProcessedInputs::kView},
    {8, ProcessedInputs::kSquadUp},  {9, ProcessedInputs::kSquadDown},
    {10, ProcessedInputs::kSquadRight}, {11, ProcessedInputs::kSquadLeft},
};

// A value that is not a number is held at 0 (min and max would pass it on): the axes come from
// moves that a peer wrote.
float Clamp(float v, float lo, float hi) {
  return std::isnan(v) ? std::clamp(0.0f, lo, hi) : std::min(std::max(v, lo), hi);
}

// One numbering spans both button sets: tracker kButtonCount is switch button 0, the next one
// switch button 1.
Controllable::Button& TrackerButton(Controllable& unit, int tracker) {
  return tracker < Controllable::kButtonCount
             ? unit.GetButton(tracker)
             : unit.GetSwitchButton(tracker - Controllable::kButtonCount);
}

void Feed(Controllable& unit, int tracker, bool down) {
  TrackerButton(unit, tracker).Update(down);
}

// The point and radius a target is ranked and aimed by: its collision sphere, or for a trap
// the centre of its model's box and half the box's diagonal.
void TargetSphere(const GameObject* object, VekVector3& centre, float& radius) {
  if (object->GetTargetCategory() == 6 && object->IsRtti(kTrapRtti)) {
    const GameModel* model = object->GetModel();
    const VuvModel* shape = model != nullptr ? model->GetVuvModel() : nullptr;
    if (shape != nullptr) {
      centre = object->GetMatrix().ApplyTransform((shape->GetBoxMin() + shape->GetBoxMax()) * 0.5f);
      // Half the diagonal encloses the whole box: a 2 x 4 x 4 box has a diagonal of 6 and so a
      // radius of 3.
      radius = Length(shape->GetBoxMax() - shape->GetBoxMin()) * 0.5f;
      return;
    }
  }
  // A trap without a model shape ends up here as well. An object with no collision body is treated
  // as a point at its origin.
  const CollisionObject* body = object->GetCollisionObject();
  if (body != nullptr) {
    centre = body->GetGridEntry().GetCollisionCenter();
    radius = body->GetGridEntry().GetCollisionRadius();
  } else {
    centre = object->GetMatrix().GetTranslation();
    radius = 0.0f;
  }
}

// Alive (or a category that counts without being alive), damageable and seen by the player.
bool IsTrackable(const GameObject* object, const GameObject* self) {
  const int category = object->GetTargetCategory();
  if (!object->IsAlive() && category != 5 && category != 6) return false;
  if (object->IsIndestructible()) return false;
  return object->IsVisibleToMe(self);
}

bool Lockable(const GameObject* object, const GameObject* self, const WeaponClass& cls) {
  const int affiliation = self->GetAffiliationToMe(object);
  // Adding 1 puts affiliation -1 on bit 0, 0 on bit 1 and 1 on bit 2, so a mask of 4 accepts
  // affiliation 1 alone.
  const bool byAffiliation = ((cls.affiliationMask >> (affiliation + 1)) & 1u) != 0;
  const bool byCategory = ((cls.targetKindMask >> object->GetTargetCategory()) & 1u) != 0;
  return byAffiliation && byCategory;
}

// A clear line from the eye to the aim point moved back toward the eye by the radius.
bool ClearLine(const VekVector3& eye, const VekVector3& aim, float radius, const GameObject* self,
               const GameObject* target) {
  const VekVector3 back = eye - aim;
  const float length = Length(back);
  // With the aim point 10 away and a radius of 2 the ray stops 8 from the eye. An eye within the
  // radius gives a ray of no length, and the strict comparison also keeps a zero length out of the
  // division.
  const VekVector3 end = length > radius ? aim + back * (radius / length) : eye;
  const GameObject* ignore[2] = {self, target};
  return !CollisionManager::RayTest(eye, end, ignore, 2, kRayMask);
}

// A character whose current vehicle position belongs to the player's own unit.
bool RidesWith(const GameObject* candidate, const GameObject* self) {
  const Controllable* unit = candidate->GetControllable();
  const Character* character = unit != nullptr ? unit->GetCharacter() : nullptr;
  const Controllable* seat = character != nullptr ? character->GetVehicle() : nullptr;
  return seat != nullptr && seat->GetGameObject() == self;
}

}  // namespace

void PlayerController::SetHooks(const Hooks& hooks) { gHooks = hooks; }
const PlayerController::Hooks& PlayerController::GetHooks() { return gHooks; }

void* PlayerController::operator new(size_t size) {
  // The block size is set on the first allocation, before Allocate needs it; later calls find it
  // set and skip this.
  if (gPool.GetBlockSize() == 0 && !gPool.IsBuilt()) gPool.SetBlockType<PlayerController>();
  void* block = gPool.Allocate(size);
  // The pool falls back to the heap; only an exhausted heap ends here.
  if (block == nullptr) VekFatal("out of memory for a player controller");
  return block;
}

void PlayerController::operator delete(void* block) { gPool.Free(block); }

PlayerController::PlayerController(Controllable* unit) : Controller(unit), mInputs(nullptr) {
  if (unit == nullptr) return;
  // The inputs are looked up once, by the player index the unit has now. If this yields null,
  // Update does nothing.
  mInputs = GameHooks::PlayerInputs(unit->GetPlayerIndex());
}

// Filters the enter/exit press. Outside a net game it passes unchanged; in one it is refused while
// a newly spawned character is still in its invincibility time and has not fired, and, except in a
// client world, when the player may not exit the vehicle. Update feeds the result to tracker 5, so
// a refused press looks like a button that is up.
bool PlayerController::EnterExitAllowed(bool pressed) const {
  if (!pressed || !GameHooks::InNetGame()) return pressed;
  const Controllable* unit = GetControllable();
  const GameObject* object = unit->GetGameObject();
  const bool gorvak = object != nullptr && object->IsRtti(kGorvakRtti);
  const int player = unit->GetPlayerIndex();
  if (!gorvak && player >= 0) {
    const Character* character = unit->GetCharacter();
    // With a spawn time of 1000 and an invincibility of 3000, the press is refused up to net time
    // 3999 and allowed from 4000. The cast keeps the subtraction signed.
    if (character != nullptr &&
        static_cast<int>(GameHooks::NetTime()) - character->GetSpawnTime() <
            GameHooks::SpawnInvincibility() &&
        !unit->HasFired()) {
      return false;
    }
  }
  if (!GameHooks::ClientWorld() && player >= 0 &&
      !GameHooks::CanExitVehicle(player)) {
    return false;
  }
  return true;
}

void PlayerController::Update(float dt) {
  Controllable* unit = GetControllable();
  if (unit == nullptr || mInputs == nullptr) return;
  const GameObject* object = unit->GetGameObject();
  const int player = unit->GetPlayerIndex();
  const int joystick = GameHooks::JoystickIndex(player);

  // 1. The input scheme of a local player.
  int scheme = 1;
  // Only a flyer with practically no strafe gets scheme 2; one that can strafe stays on the
  // default 1 like other vehicles.
  if (object != nullptr && object->IsRtti(kFlyerRtti) && object->GetMaxStrafe() < 0.0001f) {
    scheme = 2;
  } else if (object != nullptr && (object->IsRtti(kSoldierRtti) || object->IsRtti(kGorvakRtti))) {
    scheme = 0;
  }
  const bool singleOrClient = !GameHooks::NetworkPlay() || GameHooks::ClientWorld();
  if (joystick >= 0 && singleOrClient &&
      !(gHooks.isPauseMenuOpen != nullptr && gHooks.isPauseMenuOpen(joystick)) &&
      gHooks.setInputScheme != nullptr) {
    gHooks.setInputScheme(joystick, scheme);
  }

  // 2. Paused: a local player's unit stands with cleared controls.
  if (!sEnabled && joystick >= 0) {
    // The return also skips targeting and cargo, so channel targets and the armed flag are not
    // updated during the pause. Units without a local joystick carry on.
    unit->ClearControllable();
    return;
  }

  // 3. The axes.
  const ProcessedInputs& in = *mInputs;
  const bool mouse = in.IsMouseMode();
  float a0 = in.axes[0], a1 = in.axes[1], a2 = in.axes[2], a3 = in.axes[3];
  VekValues::Check(kValuesHigh, a0);
  VekValues::Check(kValuesHigh, a1);
  VekValues::Check(kValuesHigh, a2);
  VekValues::Check(kValuesHigh, a3);
  // Adds the turn input before its own clamp below. A turn that is not a number makes the sum one
  // too, and Clamp then resets the build-up to 0.
  mMouseBuildup = Clamp(mMouseBuildup + a2, -1.0f, 1.0f);
  a0 = Clamp(a0, -1.0f, 1.0f);
  a1 = Clamp(a1, -1.0f, 1.0f);
  // A look value of 5 reaches a soldier under mouse control unchanged, but is cut to 1 for a game
  // pad or any other unit.
  const float lookLimit = mouse && object != nullptr && object->IsRtti(kSoldierRtti) ? 16.0f : 1.0f;
  a2 = Clamp(a2, -lookLimit, lookLimit);
  a3 = Clamp(a3, -lookLimit, lookLimit);

  // 4. The turn ramp (it reads the turn and strafe axes as they arrive) and the game-pad aim
  // help.
  if (!mouse) {
    unit->SetAxis(1, a0);
    unit->SetAxis(2, a2);
    unit->UpdateTurnRamp(dt, mouse);
    UpdateTrackTarget(dt, mouse, a0, a1, a2, a3);
  }

  // 5. The axes in the controllable's order.
  unit->SetAxis(0, a1);
  // Inputs 0 and 1 swap places on the way to the unit. On a game pad this second write is what
  // delivers the aim help's changes to a2 and a3, since the first write came before it.
  unit->SetAxis(1, a0);
  unit->SetAxis(2, a2);
  unit->SetAxis(3, a3);

  // 6. The buttons.
  const bool primaryNext = in.IsPressed(ProcessedInputs::kPrimaryNext);
  const bool primaryPrev = in.IsPressed(ProcessedInputs::kPrimaryPrevious);
  const bool secondaryNext = in.IsPressed(ProcessedInputs::kSecondaryNext);
  const bool secondaryPrev = in.IsPressed(ProcessedInputs::kSecondaryPrevious);
  // Next wins when both directions are pressed. The sign goes to SetSwitch, while the trackers
  // only learn that a switch was pressed.
  const float primarySwitch = primaryNext ? 1.0f : (primaryPrev ? -1.0f : 0.0f);
  const float secondarySwitch = secondaryNext ? 1.0f : (secondaryPrev ? -1.0f : 0.0f);
  Feed(*unit, 12, primarySwitch != 0.0f);
  Feed(*unit, 13, secondarySwitch != 0.0f);
  const bool enterExit = EnterExitAllowed(in.IsPressed(ProcessedInputs::kEnterExit));
  Feed(*unit, 0, in.IsPressed(ProcessedInputs::kPrimaryFire));
  Feed(*unit, 1, in.IsPressed(ProcessedInputs::kSecondaryFire));
  unit->SetSwitch(primarySwitch, 0);
  unit->SetSwitch(secondarySwitch, 1);
  for (const TrackerInput& t : kLateTrackers) {
    const bool down = t.tracker == 5 ? enterExit : in.IsPressed(t.action);
    Feed(*unit, t.tracker, down);
    // Tested straight after tracker 4 is fed, so the values set here replace whatever the crouch
    // input left in that button.
    if (t.tracker == 4 && in.IsPressed(ProcessedInputs::kProne)) {
      // Prone reads as a double tap of crouch.
      unit->GetButton(4).counter = 1;
      unit->GetButton(4).tap = 2;
    }
  }

  // 8. The weapon targets of both channels.
  for (int channel = 0; channel < Controllable::kChannelCount; ++channel) {
    UpdateChannelTarget(channel);
  }

  // 9. A transport's cargo.
  DeployCargo();
}

// Keeps or replaces the target of the weapon on one channel. The held target is ranked first, and
// its priority becomes the mark a candidate has to beat. The winner is always given to the unit as
// channel target, but to the weapon only when it is lockable, so a unit can have a target its
// weapon is not locked to.
void PlayerController::UpdateChannelTarget(int channel) {
  Controllable* unit = GetControllable();
  GameObject* self = unit != nullptr ? unit->GetGameObject() : nullptr;
  if (self == nullptr) return;
  const int index = unit->GetWeaponIndex(channel);
  Weapon* weapon = index >= 0 ? unit->GetWeaponPtr(index) : nullptr;
  const WeaponClass* cls = weapon != nullptr ? weapon->GetClass() : nullptr;
  if (cls == nullptr) return;
  const VekVector3 eye = unit->aimOrigin;
  const VekVector3 dir = unit->aimDirection;
  const float range = cls->extremeRange;
  const float lockRange = cls->lockOnRange;
  const float slope = cls->lockOnAngle;
  const float lockSlope = cls->extraAngle;

  // 1-2. The current lock target, kept while it stays in the cone, alive, seen and in line.
  GameObject* target = weapon->GetLockTarget();
  int body = weapon->GetLockBody();
  bool lockable = target != nullptr;
  float best = kNoPrio;
  if (target != nullptr) {
    float keepSlope = slope;
    bool keep = false;
    // A locked weapon whose extraAngle is above 0 judges its target by that cone alone. Otherwise
    // lockOnAngle applies, widened while the trigger is held so that the target is not lost as
    // easily during fire.
    if (lockSlope <= 0.0f || !weapon->IsLocked()) {
      if (unit->GetButton(channel).counter > 0) keepSlope += kHeldWidening;
    } else {
      keepSlope = lockSlope;
      keep = true;
    }
    VekVector3 centre;
    float radius = 0.0f;
    TargetSphere(target, centre, radius);
    best = TargetInfo::GetTargetPrio(eye, dir, centre, radius, keepSlope, range, true);
    bool drop = best < 0.0f || !IsTrackable(target, self);
    if (!drop) {
      // A kept lock stays on the body it already has; otherwise the body is chosen anew from the
      // current aim.
      if (!keep) body = target->GetTargetBodyID(eye, dir);
      const VekVector3 aim = target->GetTargetPoint(eye, dir, body);
      if (!ClearLine(eye, aim, radius, self, target)) {
        drop = true;
      } else {
        // The radius is added so that reaching the target's near side is enough: with a lock range
        // of 50 and a radius of 3, a centre 52 away is lockable and one 54 away is not.
        lockable = Lockable(target, self, *cls) && Length(centre - eye) <= lockRange + radius;
        // Nothing can beat priority 0, and the search below runs only for a mark above it, so a
        // kept lock cannot be taken over by another target.
        if (keep) best = 0.0f;
      }
    }
    if (drop) {
      target = nullptr;
      body = -1;
      lockable = false;
      best = kNoPrio;
    }
  }

  // 3. A better target in the tracking cone.
  if (best > 0.0f) {
    GameObject* found[kSearchCapacity];
    // The search sphere is centred half the range ahead: for a range of 100 it reaches from 50
    // behind the eye to 150 ahead. It only gathers candidates; the priority below applies the
    // actual cone and range.
    const int count = CollisionManager::GetObjectsInRange(eye + dir * (range * 0.5f), range, found,
                                                          kSearchCapacity, self, kSearchTypes);
    for (int i = 0; i < count; ++i) {
      GameObject* candidate = found[i];
      if (candidate == nullptr || !IsTrackable(candidate, self)) continue;
      const bool candidateLockable = Lockable(candidate, self, *cls);
      // While the current choice is lockable, a candidate that fails the class masks cannot
      // displace it, however good its priority.
      if (lockable && !candidateLockable) continue;
      if (RidesWith(candidate, self)) continue;
      VekVector3 centre;
      float radius = 0.0f;
      TargetSphere(candidate, centre, radius);
      const float prio = TargetInfo::GetTargetPrio(eye, dir, centre, radius, slope, range, true);
      // The negated form also refuses a priority that is not a number. On a tie the current choice
      // stays.
      if (!(prio >= 0.0f && prio < best)) continue;
      const int candidateBody = candidate->GetTargetBodyID(eye, dir);
      const VekVector3 aim = candidate->GetTargetPoint(eye, dir, candidateBody);
      if (!ClearLine(eye, aim, radius, self, candidate)) continue;
      target = candidate;
      body = candidateBody;
      lockable = candidateLockable && Length(centre - eye) <= lockRange + radius;
      best = prio;
    }
  }

  // 4. The results.
  if (!lockable) {
    weapon->SetLockTarget(nullptr, -1);
    // IsTrackable lets categories 5 and 6 through without being alive, so a target with no health
    // left can get this far and is taken off the channel here.
    if (target != nullptr && target->GetCurHealth() <= 0.0f) target = nullptr;
  } else {
    weapon->SetLockTarget(target, body);
  }
  unit->SetChannelTarget(channel, target,
                         target != nullptr ? self->GetAffiliationToMe(target) : 0);
}

// Helps a game-pad player stay on the weapon's lock target by adjusting the turn axis a2 in two
// steps: one offsets sideways motion between unit and target, the other pulls toward the lead
// position. With a lock target both look axes are also halved, which slows the aim.
void PlayerController::UpdateTrackTarget(float dt, bool mouseMode, float& a0, float& a1,
                                         float& a2, float& a3) {
  (void)a1;
  if (mouseMode) return;
  Controllable* unit = GetControllable();
  const GameObject* self = unit != nullptr ? unit->GetGameObject() : nullptr;
  Weapon* weapon = unit != nullptr ? unit->GetCurWpn() : nullptr;
  GameObject* target = weapon != nullptr ? weapon->GetLockTarget() : nullptr;
  if (self == nullptr || target == nullptr) return;
  // The weight of the help is what the player's own turn leaves over, read before a2 is halved: a
  // turn of 0.25 gives 0.75. At full deflection only the halving applies.
  float k = 1.0f - std::fabs(a2);
  a2 *= 0.5f;
  a3 *= 0.5f;
  if (k <= 0.0f) return;

  float turn = unit->GetAimTurnRate();
  // Zooming lowers the effective turn rate: a rate of 2 at zoom 4 counts as 0.5. Both steps divide
  // by it, so their corrections grow to match.
  if (unit->zoomed) {
    const float zoom = weapon->GetZoom();
    if (zoom != 0.0f) turn /= zoom;
  }
  const VekVector3 forward = unit->aimDirection;
  const VekVector3 right = Normalize(CrossProduct(unit->GetMatrix().GetYAxis(), forward));
  const VekVector3 origin = unit->aimOrigin;
  VekVector3 centre;
  float radius = 0.0f;
  TargetSphere(target, centre, radius);
  const float d = DotProduct(centre - origin, forward);

  // Strafe compensation; skipped when the target sits at the aim origin or the unit cannot
  // turn, which would divide by zero.
  const float v = DotProduct(self->GetVelocity() - target->GetVelocity(), right);
  const float strafeDivisor = d * turn;
  if (strafeDivisor != 0.0f) {
    // With v 4, k 1, full strafe, d 20 and turn 2 this adds 4 * 0.75 / 40 = 0.075. Without strafe
    // input it adds nothing. The sign is opposite to the pull below because moving along right
    // makes the target drift the other way.
    a2 += Clamp(v * k * std::fabs(a0) * 0.75f / strafeDivisor, -1.0f, 1.0f);
  }

  // Auto-aim.
  const bool enabled = GameHooks::NetworkPlay()
                           ? GameHooks::NetAutoAim()
                           : gHooks.profileAutoAim != nullptr && gHooks.profileAutoAim();
  const int channel = unit->GetWpnChannel();
  // The setting gates only the recharge: if it is switched off, the strength left still runs down
  // to 0.
  if (enabled && unit->GetButton(channel).counter > 0) mAutoAimStrength = 1.0f;
  if (mAutoAimStrength > 0.0f) {
    k = k * 0.75f * mAutoAimStrength;
    const float r = radius + AIUtil::GetCollisionRadius(self);
    const float m = weapon->GetClass() != nullptr ? weapon->GetClass()->lockOnRange : 0.0f;
    // The pull fades with distance, from full at r to none at m: with r 2, m 52 and d 27 it is
    // halved. The r < m test also keeps the divisor above 0.
    if (r < d && r < m) k *= Clamp(1.0f - (d - r) / (m - r), 0.0f, 1.0f);
    const Aimer* aimer = weapon->GetAimer();
    VekVector3 lead;
    // This is how far the unit can turn in one update, so the quotient below is the share of full
    // turn needed: a sideways offset of 0.01 with turn 2 and dt 0.02 gives 0.01 / 0.04 = 0.25.
    const float pullDivisor = turn * dt;
    if (k > 0.0f && pullDivisor != 0.0f && aimer != nullptr) {
      const int body = weapon->GetLockBody();
      const VekVector3 aim = target->GetTargetPoint(origin, forward, body);
      if (aimer->GetLeadPos(aim, target->GetVelocity(), &lead)) {
        a2 -= k * Clamp(DotProduct(Normalize(lead - origin), right) / pullDivisor, -1.0f, 1.0f);
      }
    }
    // Counts down by dt, so the pull weakens after the trigger is released and ends once the
    // updates since then add up to 1.
    mAutoAimStrength -= dt;
  }
}

void PlayerController::DeployCargo() {
  Controllable* unit = GetControllable();
  GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  const GameObjectClass* definition = object != nullptr ? object->GetGameObjectClass() : nullptr;
  if (object == nullptr || object->GetControllable() != unit || definition == nullptr ||
      definition->GetVehicleType() != kTransportVehicleType) {
    return;
  }
  // Armed while landing; on touch-down near a post that is not the side's own, the passengers
  // get out there.
  const auto* flyer = dynamic_cast<const EntityFlyer*>(object);
  const int state = flyer != nullptr ? flyer->GetFlightState() : -1;
  if (state == EntityFlyer::kLanding) {
    mCargoArmed = true;
    return;
  }
  const CommandPost* post = nullptr;
  if (state == EntityFlyer::kLanded && mCargoArmed && AIUtil::IsNearNonAllyCommandPost(object, &post)) {
    AIUtil::DeployCargo(object, post);
  }
  // Reached in every flight state but landing, so one landing arms one attempt: the first update
  // after it either deploys the cargo or gives up, and waiting on the ground does not try again.
  mCargoArmed = false;
}
