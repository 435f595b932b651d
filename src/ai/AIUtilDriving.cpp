// AIUtil's driving half: destination and heading into controls, steer points, stop distances,
// thrust, right of way and collision radius.

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/FlyRegionManager.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/path/PathFinder.h"
#include "collision/CollisionObject.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "core/VekValues.h"
#include "entity/Entity.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObject.h"
#include "render/VuvDebug.h"
#include "render/VuvModel.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "view/CameraManager.h"
#include "weapon/Aimer.h"

namespace {

// Compared with plain lengths, speeds and squared lengths alike. Against a squared length it means
// about 0.01 units, so changing it moves those two kinds of test by different amounts.
constexpr float kTiny = 0.0001f;
constexpr int kValuesHeading = 2;  // value-check stream of the heading points
constexpr float kLookDistance = 30.0f;

int TypeOf(const Controllable* unit) { return AIUtil::GetEntityType(unit->GetEntity()); }

VekVector3 VelocityOf(const Controllable* unit) {
  const GameObject* object = unit->GetGameObject();
  return object != nullptr ? object->GetVelocity() : gVectorZero;
}

float MaxSpeedOf(const Controllable* unit) {
  const GameObject* object = unit->GetGameObject();
  return object != nullptr ? object->GetMaxSpeed() : 0.0f;
}

// Zero counts as negative here, so the result is never 0.
float SignOf(float x) { return x > 0.0f ? 1.0f : -1.0f; }

// v squared keeping its sign: a soft response near the middle, full at the ends.
float SignedSquare(float v) { return v * v * (v < 0.0f ? -1.0f : 1.0f); }

float DistanceXZ(const VekVector3& a, const VekVector3& b) { return LengthXZ(a - b); }

}  // namespace

// Never hands back a zero vector: the world X axis stands in when there is no direction to
// normalise. Callers can project onto the result without a check of their own.
VekVector3 AIUtil::GetSafeNormal(const VekVector3& v) {
  if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) return gVectorUnitX;
  const VekVector3 n = Normalize(v);
  return n == gVectorZero ? gVectorUnitX : n;
}

VekVector3 AIUtil::GetSafeNormalXZ(const VekVector3& v) {
  return GetSafeNormal(VekVector3{v.x, 0.0f, v.z});
}

// Dotting with each axis applies the transpose of the rotation, which undoes it only while the
// axes are orthonormal. Translation plays no part, so a caller subtracts the matrix position
// first.
VekVector3 AIUtil::UnrotateVector(const VekMatrix& matrix, const VekVector3& v) {
  return {DotProduct(v, matrix.GetXAxis()), DotProduct(v, matrix.GetYAxis()),
          DotProduct(v, matrix.GetZAxis())};
}

// Arrival radius around a steer point. A hover's radius grows with its top speed, so 20 gives 10.
// A hover without a game object gets 0 and therefore never counts as near in UpdatePhysics.
float AIUtil::StopDist(const Controllable* unit) {
  switch (TypeOf(unit)) {
    case kSoldier:
    case kDroid: return 1.0f;
    case kHover: return 0.5f * MaxSpeedOf(unit);
    default: return 4.0f;
  }
}

float AIUtil::StopDistIntermediate(const Controllable* unit) {
  switch (TypeOf(unit)) {
    case kHover: return 0.5f * MaxSpeedOf(unit);
    case kFlyer: return 0.25f * MaxSpeedOf(unit);
    default: return 1.0f;
  }
}

void AIUtil::UpdatePhysics(Controllable* unit, float dt, float maxSpeed, float maxStrafe,
                           float turnRate, float aimTurnRate, float axes[4]) {
  // The outputs start from the current axes because the longer overload leaves forward and strafe
  // unwritten when the destination is invalid. Without this copy the caller would read
  // uninitialised values.
  for (int i = 0; i < 4; ++i) axes[i] = unit->GetAxis(i);
  UpdatePhysics(unit, dt, unit->destination, unit->heading, maxSpeed, maxStrafe, turnRate,
                aimTurnRate, &axes[0], &axes[1], &axes[2], &axes[3]);
}

// Works in two stages: the steer point sets forward and strafe, then either the heading or the
// steer point sets turn and pitch. Stopping on arrival also switches the second stage to the
// heading.
void AIUtil::UpdatePhysics(const Controllable* unit, float dt,
                           const Controllable::Destination& destination,
                           Controllable::Heading& heading, float maxSpeed, float maxStrafe,
                           float turnRate, float aimTurnRate, float* forward, float* strafe,
                           float* turn, float* pitch) {
  const bool strafing = maxStrafe > kTiny;
  bool noDestination = !destination.valid;
  bool noPath = false;
  const int type = TypeOf(unit);
  const VekMatrix& matrix = unit->GetMatrix();
  const VekVector3 position = matrix.GetTranslation();
  if (destination.valid) {
    VekVector3 delta = destination.steerPoint - position;
    delta.y = 0.0f;
    const bool zero = std::fabs(delta.x) < kTiny && std::fabs(delta.z) < kTiny;
    const float radius = StopDist(unit);
    const float d2 = SquaredLengthXZ(delta);
    const bool near = d2 < radius * radius;
    // Near with no path left means final arrival, while near with a path is just a waypoint to
    // pass. Only the first, or a paused follower, slows the unit down.
    noPath = near && !unit->HasPath();
    const bool paused = near && unit->IsPathFollowerPaused();
    // The exact-zero test also protects the Normalize below from a zero vector. The 0.04 is a
    // squared distance, so that type halts within 0.2 units instead of its full stop radius.
    if (zero || (noPath && type == kWalker) || (d2 < 0.04f && type == kGorvak)) {
      *forward = 0.0f;
      *strafe = 0.0f;
      noDestination = true;
    } else {
      const VekVector3 dir = Normalize(delta);
      VekVector3 ahead = matrix.GetZAxis();
      ahead.y = 0.0f;
      // A unit pointing almost straight up or down has no usable horizontal heading, so a fixed
      // axis replaces it.
      ahead = SquaredLengthXZ(ahead) < kTiny ? gVectorUnitX : Normalize(ahead);
      const float dot = DotProduct(ahead, dir);
      // Sine of the angle to the steer point, as dot is its cosine. It is negative towards the
      // unit's local +X, the same sign the turn code uses.
      const float side = -CrossProduct(ahead, dir).y;
      float scale = 1.0f;
      // Nothing planned beyond: slow down inside the arrival radius.
      if ((noPath || paused) && radius > 0.0f) {
        // Falls linearly with distance: 0.5 units from a steer point with a radius of 1 gives half
        // throttle.
        scale = std::clamp(std::sqrt(d2) / radius, 0.0f, 1.0f);
      }
      // Each component is divided by the speed available on its axis, then the larger is raised to
      // full so the motion keeps its direction. With speeds 10 and 5 at 45 degrees, f is 0.07 and
      // s 0.14, giving forward 0.5 and strafe 1, or 5 units per second on both. Without strafing,
      // a point behind gives no forward drive and the unit has to turn first.
      if (strafing) {
        const float f = dot / (maxSpeed > 0.0f ? maxSpeed : 1.0f);
        const float s = side / maxStrafe;
        if (std::fabs(f) > std::fabs(s)) {
          *forward = scale * SignOf(f);
          *strafe = scale * s / std::fabs(f);
        } else {
          *forward = scale * f / std::fabs(s);
          *strafe = scale * SignOf(s);
        }
      } else {
        *forward = scale * std::clamp(dot, 0.0f, 1.0f);
        *strafe = 0.0f;
        // A walker turns on the spot until it faces the destination within 5 degrees.
        if (type == kWalker && !near && dot < VekMath::Cos(0.0872665f)) *forward = 0.0f;
      }
    }
  }
  // A hover normally faces where it drives, even if it can strafe, and uses its heading only on
  // arrival or when asked to stay put. Other types face their heading whenever they can strafe.
  const bool useHeading = type == kHover
                              ? (noPath && strafing) || unit->aiRequests.stationary
                              : strafing;
  if (useHeading || noDestination) {
    CalculateHeadingControls(unit, dt, destination, heading, turnRate, turn, aimTurnRate, pitch,
                             false);
  } else {
    // In this mode the turn error is measured from the aim direction instead of the body's forward
    // axis.
    const bool useAim = type == kGorvak && unit->aiRequests.modeValue == 1;
    sCalculateTurnControls(unit, dt, destination.steerPoint, turnRate, turn, aimTurnRate, pitch,
                           useAim);
  }
}

void AIUtil::CalculateHeadingControls(const Controllable* unit, float dt,
                                      const Controllable::Destination& destination,
                                      Controllable::Heading& heading, float turnRate, float* turn,
                                      float aimTurnRate, float* pitch, bool useAimDirection) {
  const VekMatrix& matrix = unit->GetMatrix();
  const VekVector3 position = matrix.GetTranslation();
  // A point dead ahead asks for no turn, so it is the fallback for a heading with no usable
  // object, no aimer, or a steer point already reached.
  const VekVector3 straightOn = position + matrix.GetZAxis() * kLookDistance;
  VekVector3 target = straightOn;
  switch (heading.mode) {
    case Controllable::Heading::kTowardObject: {
      const GameObject* object = GetAlivePtr(heading.object, true);
      Aimer* aimer = unit->GetCurAimer();
      if (object != nullptr && aimer != nullptr) {
        const VekVector3 velocity = object->GetVelocity();
        VekVector3 point = object->GetTargetPoint(unit->aimOrigin, unit->aimDirection, -1);
        // Moves the point by one step of relative motion: a target crossing at 10 units per second
        // with dt 0.05 shifts it by 0.5 if this unit stands still.
        point = point + (velocity - VelocityOf(unit)) * dt;
        // Set before the lead call, whose result is ignored, so target holds the extrapolated
        // point if no lead is written.
        target = point;
        aimer->GetLeadPos(point, velocity, &target);
      }
      break;
    }
    case Controllable::Heading::kAlongDirection:
      // Used as a world point, not a direction: the turn code subtracts the unit's position from
      // it.
      target = heading.direction;
      break;
    default: {
      const VekVector3 delta = destination.steerPoint - position;
      const float radius = StopDist(unit);
      // Inside the stop radius the bearing to the steer point would swing wildly with small
      // movements, so the unit keeps facing straight on. This distance includes height, unlike the
      // one in UpdatePhysics.
      if (destination.valid && SquaredLengthXZ(delta) > radius * radius) {
        target = position + GetSafeNormal(delta) * kLookDistance;
      }
      break;
    }
  }
  VekValues::Check(kValuesHeading, target.x);
  sCalculateTurnControls(unit, dt, target, turnRate, turn, aimTurnRate, pitch, useAimDirection);
}

// Flyers and hovers get a squared proportional response. Other types get the share of this step's
// possible rotation that closes the error. Positive turn is towards local -X and positive pitch is
// upwards in both schemes.
void AIUtil::sCalculateTurnControls(const Controllable* unit, float dt, const VekVector3& target,
                                    float turnRate, float* turn, float aimTurnRate, float* pitch,
                                    bool useAimDirection) {
  const int type = TypeOf(unit);
  const bool airOrHover = type == kFlyer || type == kHover;
  const VekMatrix& matrix = unit->GetMatrix();
  VekVector3 delta = target - matrix.GetTranslation();
  if (airOrHover) {
    delta.y = 0.0f;
    VekVector3 local = UnrotateVector(matrix, delta);
    // On a tilted hull a horizontal offset still has a local Y part, which would shrink d.x after
    // normalising. Hovers drop it; flyers keep it.
    if (type == kHover) local.y = 0.0f;
    const VekVector3 d = GetSafeNormal(local);
    float s = -d.x;
    // The sine shrinks again once the target is behind, so it is replaced by full deflection.
    // Exactly behind picks +1, so the unit does not stall there.
    if (d.z < 0.0f) s = s >= 0.0f ? 1.0f : -1.0f;  // behind: full turn
    // Quicker turners get less gain, from 3.5 at rate 1 down to 1.5 at rate 3. At rate 2, a
    // sideways error of 0.2 becomes 0.5 and leaves SignedSquare as 0.25.
    const float gain = 4.5f - std::clamp(turnRate, 1.0f, 3.0f);
    *turn = SignedSquare(std::clamp(s * gain, -1.0f, 1.0f));
  } else {
    const VekVector3& up = matrix.GetYAxis();
    // Removing the part along the unit's own up axis keeps the error in its turning plane, even on
    // a slope.
    const VekVector3 d = GetSafeNormal(delta - up * DotProduct(up, delta));
    const VekVector3 ahead = useAimDirection ? unit->aimDirection : matrix.GetZAxis();
    const float s = -DotProduct(up, CrossProduct(ahead, d));
    // The largest angle this step can cover. With rate 2 and dt 0.05, k is 0.1, so a sine of 0.05
    // asks for half turn. A zero dt uses the raw sine and avoids the division.
    const float k = turnRate * dt;
    const float limit = unit->UseFastTurn() ? 2.0f : 1.0f;
    *turn = std::clamp(k > 0.0f ? s / k : s, -limit, limit);
  }

  // Pitch, in the aim frame.
  const VekVector3 z = GetSafeNormal(unit->aimDirection);
  // A sideways axis kept level, so y below is the aim's own up. A vertical aim makes the cross
  // product zero, and GetSafeNormal then supplies an axis.
  const VekVector3 x = GetSafeNormal(CrossProduct(gVectorUnitY, unit->aimDirection));
  const VekVector3 y = CrossProduct(z, x);
  const VekVector3 toTarget = target - unit->aimOrigin;
  if (airOrHover) {
    const VekVector3 n = GetSafeNormal(toTarget);
    const float ny = DotProduct(n, y);
    const float gain = 5.0f - std::clamp(aimTurnRate, 1.0f, 3.0f);
    *pitch = SignedSquare(std::clamp(ny * gain, -1.0f, 1.0f));
  } else {
    // Dropping the sideways part makes pitch independent of how far the unit still has to turn. A
    // target not in front of the aim gets no pitch until the turn brings it round.
    const VekVector3 p = toTarget - x * DotProduct(x, toTarget);
    if (DotProduct(p, z) <= 0.0f) {
      *pitch = 0.0f;
    } else {
      const VekVector3 pn = GetSafeNormal(p);
      const float s = -DotProduct(x, CrossProduct(z, pn));
      const float k = aimTurnRate * dt;
      *pitch = std::clamp(k > 0.0f ? s / k : s, -1.0f, 1.0f);
    }
  }
}

// Projects the unit onto the leg and steers for a point further along, which draws it back to the
// line instead of running parallel. Both ends take the unit's height, so the leg is measured
// horizontally.
void AIUtil::CalculateSoldierSteerPoint(const VekVector3& start, const VekVector3& end,
                                        const VekVector3& position, float lookAhead,
                                        VekVector3& steer) {
  const VekVector3 a{start.x, position.y, start.z};
  const VekVector3 b{end.x, position.y, end.z};
  const VekVector3 leg = b - a;
  // A leg this short has no reliable direction, so its end is the steer point.
  if (SquaredLength(leg) < kTiny) {
    steer = b;
    return;
  }
  const VekVector3 dir = Normalize(leg);
  // On a leg of 10, a unit 4 along with a lookAhead of 2 steers for 6.2. A result past the end is
  // replaced by the end.
  const float along = DotProduct(dir, position - a) + lookAhead + 0.2f;
  steer = along * along > SquaredLengthXZ(leg) ? b : a + dir * along;
}

// Brings a flyer to the destination already flying along direction. Two circles of the turning
// radius touch the destination, one on each side; it picks one, finds where a straight flight
// meets it, and steers just past that point. A forcedSide of 1 or -1 fixes the circle, and other
// values let the distances decide.
void AIUtil::CalculateFlyerSteerPoint(const VekVector3& destination, const VekVector3& direction,
                                      const VekVector3& position, const VekVector3& heading,
                                      float radius, VekVector3& steer, int forcedSide) {
  const VekVector3 h = GetSafeNormalXZ(heading);
  const VekVector3 e = GetSafeNormalXZ(direction);
  const VekVector3 own1 = position + VekVector3{h.z, 0.0f, -h.x} * radius;
  const VekVector3 own0 = position + VekVector3{-h.z, 0.0f, h.x} * radius;
  // The flyer's own turning circle nearer the destination shows which way it would naturally turn.
  const bool ownSide1 = DistanceXZ(own1, destination) < DistanceXZ(own0, destination);
  const VekVector3& own = ownSide1 ? own1 : own0;
  const VekVector3 dest1 = destination + VekVector3{e.z, 0.0f, -e.x} * radius;
  const VekVector3 dest0 = destination + VekVector3{-e.z, 0.0f, e.x} * radius;
  bool side1;
  if (forcedSide == 1) {
    side1 = true;
  } else if (forcedSide == -1) {
    side1 = false;
  } else {
    const float far1 = DistanceXZ(position, dest1);
    const float far0 = DistanceXZ(position, dest0);
    side1 = far1 < far0;
    // Overlapping circles turning opposite ways cannot be joined: take the other one.
    if (DistanceXZ(own, side1 ? dest1 : dest0) < 2.0f * radius && side1 != ownSide1) {
      side1 = far1 >= far0;
    }
  }
  const VekVector3& centre = side1 ? dest1 : dest0;
  VekVector3 offset = position - centre;
  offset.y = 0.0f;
  const float distance = LengthXZ(offset);
  VekVector3 tangent;
  if (distance >= radius && distance > 0.0f) {
    // The radius to the tangent point is perpendicular to the flight line, so its angle at the
    // centre has cosine radius / distance. With radius 10 and distance 20 that is 60 degrees. The
    // side decides whether it is subtracted or added, which fixes the direction of travel round
    // the circle.
    const float a = std::acos(radius / distance);
    const float b = std::atan2(position.z - centre.z, position.x - centre.x);
    float sine, cosine;
    VekMath::SinCos(&sine, &cosine, side1 ? b - a : b + a);
    tangent = centre + VekVector3{cosine, 0.0f, sine} * radius;
  } else {
    // No tangent exists from inside the circle, so the nearest rim point is used. The small term
    // prevents a division by zero at the centre.
    tangent = centre + offset * (radius / (distance + 0.00001f));
  }
  const VekVector3 r = tangent - centre;
  // Turning r by 90 degrees gives the direction of flight at the tangent, so the steer point lies
  // one radius beyond it. For side1 this direction equals e at the destination itself.
  steer = side1 ? tangent + VekVector3{r.z, 0.0f, -r.x} : tangent + VekVector3{-r.z, 0.0f, r.x};
  steer.y = destination.y;
}

// Keeps a flyer circling centre, with the sign of radius choosing the direction. The path is
// stretched by ratio along axis, which must have unit length for the projections to scale
// correctly.
void AIUtil::CalculateFlyerCircleSteerPoint(const VekVector3& centre, const VekVector3& position,
                                            const VekVector3&, float radius, VekVector3& steer,
                                            int, float ratio, VekVector3 axis) {
  const float r = std::fabs(radius);
  // Adding k times the axis component multiplies that component by 1 / ratio: with ratio 2, k is
  // -0.5 and 40 becomes 20.
  const float k = ratio != 0.0f ? 1.0f / ratio - 1.0f : 0.0f;
  const VekVector3 c{centre.x, 0.0f, centre.z};
  const VekVector3 p{position.x, 0.0f, position.z};
  // Squash the ellipse into a circle, find the tangent there, stretch it back.
  const VekVector3 squashed = p + axis * (DotProduct(axis, p - c) * k);
  const float distance = DistanceXZ(squashed, c);
  VekVector3 n;
  if (distance >= r && distance > 0.0f) {
    const float alpha = std::acos(r / distance);
    const float b = std::atan2(squashed.z - c.z, squashed.x - c.x);
    float sine, cosine;
    VekMath::SinCos(&sine, &cosine, radius > 0.0f ? b - alpha : b + alpha);
    n = VekVector3{cosine, 0.0f, sine};
  } else {
    n = GetSafeNormal(squashed - c);
  }
  VekVector3 t = c + n * r;
  t = t + axis * (DotProduct(axis, t - c) * (ratio - 1.0f));
  // Normals scale inversely to points under a stretch, so the component along the axis is divided
  // by ratio here, though t was multiplied by it. Otherwise along would not be tangent to the
  // ellipse.
  n = GetSafeNormal(n + axis * (DotProduct(axis, n) * k));
  const VekVector3 along{-n.z, 0.0f, n.x};
  steer = radius > 0.0f ? t - along * r : t + along * r;
  steer.y = centre.y;
}

// Treats thrust -1, 0 and 1 as minimum, middle and maximum speed, linear between them. It finds
// the thrust for zero speed and blends from there to full, so fraction 0 means standing still
// where the flyer can.
float AIUtil::GetThrustForTargetSpeed(float fraction, float minSpeed, float midSpeed,
                                      float maxSpeed) {
  float zero = 1.0f;  // the thrust at which the flyer stands still
  if (minSpeed > 0.0f) {
    // Even the lowest thrust moves this flyer forward, so fraction 0 maps to that lowest thrust.
    zero = -1.0f;
  } else if (midSpeed > 0.0f) {
    // Zero speed lies between thrust -1 and 0: a minimum of -10 and a middle of 10 give -0.5.
    zero = minSpeed / (midSpeed - minSpeed);
  } else if (maxSpeed > 0.0f) {
    // Zero speed lies between thrust 0 and 1: a middle of -5 and a maximum of 15 give 0.25.
    zero = -midSpeed / (maxSpeed - midSpeed);
  }
  return zero + fraction * (1.0f - zero);
}

float AIUtil::GetTargetSpeedForRealSpeed(float speed, float, float, float maxSpeed) {
  // Avoids dividing by zero for a flyer that cannot move.
  if (!(maxSpeed != 0.0f)) return 0.0f;
  return std::clamp(speed / maxSpeed, 0.0f, 1.0f);
}

// Probes as far ahead as the flyer covers in one second at top speed. If anything blocks, it
// offers a point square to the heading, on the same side each time, at least 30 units away.
bool AIUtil::AvoidBarriers(const GameObject* flyer, const VekVector3&, VekVector3* avoidance) {
  const VekVector3 position = flyer->GetMatrix().GetTranslation();
  const VekVector3 ahead = GetSafeNormalXZ(flyer->GetMatrix().GetZAxis());
  const float speed = flyer->GetMaxSpeed();
  const VekVector3 probe = position + ahead * speed;
  const float radius = std::max(GetCollisionRadius(flyer), 15.0f);
  const uint32_t cls = static_cast<uint32_t>(GetAIType(flyer));
  VekVector3 valid = position;
  // Having no valid point near the flyer already counts as blocked. Otherwise valid becomes the
  // start of the push towards the probe.
  bool blocked = !PathFinder::GetClosestValidPoint(position, valid, radius, cls);
  if (!blocked) {
    VekVector3 end = probe;
    VekVector3 normal;
    blocked = PathFinder::PushValidPoint(valid, end, normal, radius, cls);
  }
  if (!blocked) blocked = FlyRegionManager::RayTest(position, probe, radius);
  // avoidance is left untouched on this return, so a caller should read it only after true.
  if (!blocked) return false;
  *avoidance = position + CrossProduct(ahead, gVectorUnitY) * std::max(2.0f * speed, 30.0f);
  return true;
}

// Chooses on each call between sliding directly and following a path. pathPending and lastPathTime
// carry state between calls, so the caller must keep them for as long as it uses this helper.
void AIUtil::Slide(const GameObject* self, const GameObject* target, bool slide,
                   GotoHelper* helper, bool* pathPending, float* lastPathTime, float interval,
                   float slideDistance) {
  const float radius = GetCollisionRadius(self);
  const uint32_t cls = static_cast<uint32_t>(GetAIType(self));
  VekVector3 from = self->GetMatrix().GetTranslation();
  PathFinder::GetClosestValidPoint(from, from, radius, cls);
  VekVector3 to = target->GetMatrix().GetTranslation();
  PathFinder::GetClosestValidPoint(to, to, radius, cls);
  // With a clear straight line the helper slides relative to the target, and any pending path is
  // forgotten so a later blocked line can request a new one.
  if (!PathFinder::TestTrivialStraightLineHit(from, to, radius, cls)) {
    helper->HELPERSetSlide(target, slideDistance, slide);
    *pathPending = false;
    return;
  }
  if (*pathPending && helper->HELPERIsAtDest()) *pathPending = false;
  const float now = GameHooks::MissionTime();
  // A new path needs both the previous one finished and the interval elapsed: with interval 2 and
  // a last request at 10, nothing is issued until after 12. A moving target does not refresh a
  // pending path.
  if (!*pathPending && now > *lastPathTime + interval) {
    *pathPending = true;
    *lastPathTime = now;
    helper->HELPERSetDest(target->GetMatrix().GetTranslation());
  }
}

// True falls to the unit that is much lighter or is following the other. For a walker or hover
// pair, swapping the arguments never gives true both ways, so the two cannot both yield.
bool AIUtil::ResolveCollision(const GameObject* self, const GameObject* other) {
  if (self == nullptr || other == nullptr) return false;
  const int type = GetEntityType(other);
  if (type != kWalker && type != kHover) return false;
  const CollisionObject* a = self->GetCollisionObject();
  const CollisionObject* b = other->GetCollisionObject();
  if (a == nullptr || b == nullptr) return false;
  const float m1 = a->GetMass();
  const float m2 = b->GetMass();
  // More than three times the other's mass settles it without looking at motion.
  if (m1 > 3.0f * m2) return false;
  if (m2 > 3.0f * m1) return true;
  const VekVector3& v1 = self->GetVelocity();
  const VekVector3& v2 = other->GetVelocity();
  if (SquaredLengthXZ(v1) <= kTiny || SquaredLengthXZ(v2) <= kTiny) return false;
  const VekVector3 u = GetSafeNormal(v1);
  const VekVector3 w = GetSafeNormal(v2);
  const VekVector3 d =
      GetSafeNormal(other->GetMatrix().GetTranslation() - self->GetMatrix().GetTranslation());
  // True when the two velocities' directions, summed along the line from self to other, point
  // towards other. Following in line gives -1 < 1, true; the leader gets 1 < -1, false; head-on
  // gives -1 < -1, false for both.
  return DotProduct(-d, u) < DotProduct(d, w);
}

// Half the horizontal box diagonal for hovers and kKel walkers, a quarter for the rest: a 6 by 8
// box gives 5 or 2.5. An object without a model yields 0, which AvoidBarriers raises to its own
// minimum.
float AIUtil::GetCollisionRadius(const GameObject* object) {
  const GameModel* model = object ? object->GetModel() : nullptr;
  const VuvModel* shape = model ? model->GetVuvModel() : nullptr;
  if (shape == nullptr) return 0.0f;
  const float diagonal = LengthXZ(shape->GetBoxMax() - shape->GetBoxMin());
  const int type = GetEntityType(object);
  if (type == kHover) return 0.5f * diagonal;
  if (type == kWalker) {
    const Team* team = TeamManager::GetTeam(object->GetTeam());
    if (team != nullptr && team->GetSideCode() == Team::kKel) return 0.5f * diagonal;
  }
  return 0.25f * diagonal;
}

void AIUtil::DrawPathingRadius(const GameObject& unit) {
  constexpr float kNearSquared = 50.0f * 50.0f;
  if (!gAIDebugOutput || gAIDebugShowUnitPathingRadius == 0) return;
  const VekVector3 at = unit.GetMatrix().GetTranslation();
  const VekVector3 eye = CameraManager::Instance().GetViewCamera(0).GetMatrix().GetTranslation();
  // Both sides are squared, so units 50 or more from the camera are skipped without a square root.
  if (SquaredLength(eye - at) >= kNearSquared) return;
  VuvDebug::DrawRadius(at, GetCollisionRadius(&unit), VuvColor(128, 128, 128, 128), 1.0f);
}

// Applies the same one-step extrapolation as the object heading. target must not be null, as it is
// used unchecked. Without an aimer the extrapolated point stands and counts as success.
bool AIUtil::GetLeadPosition(float dt, const Controllable* unit, const GameObject* target,
                             VekVector3* out) {
  const VekVector3 velocity = target->GetVelocity();
  VekVector3 point = target->GetTargetPoint(unit->aimOrigin, unit->aimDirection, -1);
  point = point + (velocity - VelocityOf(unit)) * dt;
  *out = point;
  if (Aimer* aimer = unit->GetCurAimer()) return aimer->GetLeadPos(point, velocity, out);
  return true;
}
