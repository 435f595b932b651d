// The remote droid's movement (hover spring or ground contact, traction, turning), its answer
// to the contacts of the collision step, its bounds, a blast's push and its drawing with a
// stencil shadow near the camera and a drop shadow beyond.
#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionResult.h"
#include "collision/Restrictor.h"
#include "core/VekQuaternion.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObjectClass.h"
#include "entity/StencilShadow.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvStencilShadow.h"
#include "vehicle/EntityDroid.h"
#include "vehicle/detail/VehicleRules.h"
#include "weapon/DamageDesc.h"

namespace {

// 200 is the 72 of kGroundMask plus 128 for water: a hovering droid rides on water, while the ray
// of a rolling one ignores it.
constexpr int32_t kHoverMask = 200;  // static objects, terrain and water
constexpr int32_t kGroundMask = 72;  // static objects and terrain
constexpr float kGroundRay = 32.0f;
// Squared, to spare a root: the look-ahead starts above 5 units per second.
constexpr float kLookAheadSpeedSq = 25.0f;
// Squared as well: about 28 units.
constexpr float kStencilDistanceSq = 800.0f;  // beyond it a drop shadow
constexpr float kDropShadowReach = 5.0f;
constexpr uint32_t kReflected = 0x10000000u | 0x100u;
constexpr uint32_t kDirectDraw = 0x1000000u;
constexpr uint32_t kNoReflection = 0x200000u;
const uint32_t kPlayerShadow = VekHash("player_shadow").Get();

// The unit vector of v, or fallback when v has no length.
VekVector3 NormalizedOr(const VekVector3& v, const VekVector3& fallback) {
  const float sq = SquaredLength(v);
  return sq > 1e-12f ? v * (1.0f / std::sqrt(sq)) : fallback;
}

bool HasRoom(const Restrictor* r) { return r && r->GetCount() < r->GetLimit(); }

}  // namespace

// Finds the ground, builds a frame on it, changes the velocity by gravity, spring and traction,
// then turns and places the droid. A hovering droid works out its ground contact here each turn; a
// rolling one depends on the contact and normal that CollisionCallback stored.
void EntityDroid::Move(float dt, float thrust, float strafe, float turn) {
  const EntityDroidClass& c = *mDroidClass;
  const float h = c.mHoverHeight;
  const VekVector3 centre = GetCurrentSphereCentre();
  const float r = GetGridEntry().GetCollisionRadius();
  const VekMatrix& m = GetMatrix();
  VekVector3 position = m.GetTranslation();
  const GameObject* self[1] = {this};
  CollisionObject* hit = nullptr;
  float dist = 0.0f;
  VekVector3 up{0.0f, 1.0f, 0.0f};
  if (h > 0.0f) {
    // The ray starts at the sphere's centre, so it reaches ten hover heights below the sphere's
    // underside. With a height of 1 and radius 1.5 it is 11.5 long.
    const float length = 10.0f * h + r;
    VekVector3 normal{0.0f, 1.0f, 0.0f};
    const float t = CollisionManager::RayHit(centre, VekVector3{0.0f, -1.0f, 0.0f}, length, hit, &normal, self, 1,
                                             kHoverMask, false);
    // Converts the ray's fraction into the height of the droid's position, not of its sphere
    // centre. With length 11.5, t 0.2 and the centre 1.5 above the position, it is 2.3 - 1.5 =
    // 0.8.
    dist = length * t + (position.y - centre.y);
    mGroundNormal = normal;
    if (mVelocity.x * mVelocity.x + mVelocity.z * mVelocity.z > kLookAheadSpeedSq) {
      // Adding one second of velocity to the downward ray slants it towards where the droid is
      // heading, so rising ground is felt before the droid is over it.
      VekVector3 v = VekVector3{0.0f, -length, 0.0f} + mVelocity;
      const float length2 = Length(v);
      v = v * (1.0f / length2);
      VekVector3 n2{0.0f, 1.0f, 0.0f};
      const float t2 = CollisionManager::RayHit(centre, v, length2, hit, &n2, self, 1, kHoverMask, false);
      if (t2 < 1.0f) {
        // Projecting the ray onto the normal gives the distance square to the surface's plane,
        // however slanted the ray. Taking the smaller distance lets a slope ahead strengthen the
        // spring early.
        dist = std::min(dist, -DotProduct(v * (t2 * length2), n2));
        if (n2.y > 0.0f) {
          // A near and level surface counts most: a hit at t2 0.25 with n2.y 0.8 moves the normal
          // 0.75 * 0.8 = 0.6 of the way to the new one.
          const float k = (1.0f - t2) * n2.y;
          mGroundNormal = NormalizedOr(mGroundNormal + (n2 - mGroundNormal) * k, mGroundNormal);
        }
      }
    }
    // Contact is 1 up to the hover height and falls evenly to 0 at ten times it. With a height of
    // 1, a distance of 5.5 gives 1 - 4.5 / 9 = 0.5.
    mGroundContact = std::clamp(1.0f - (dist - h) / (9.0f * h), 0.0f, 1.0f);
    const VekVector3& n = mGroundNormal;
    up = NormalizedOr(VekVector3{mGroundContact * n.x, 0.1f + n.y, mGroundContact * n.z}, up);
  } else if (mGroundContact == 1.0f) {
    VekVector3 normal = mGroundNormal;
    if (CollisionManager::RayHit(position + VekVector3{0.0f, r, 0.0f}, VekVector3{0.0f, -1.0f, 0.0f}, kGroundRay, hit,
                                 &normal, self, 1, kGroundMask, false) < 1.0f) {
      mGroundNormal = normal;
    }
    up = mGroundNormal;
  }
  const VekVector3& n = mGroundNormal;
  // The ground frame: the heading laid onto the ground; a heading along the normal keeps the
  // droid's own axes.
  const VekVector3 gy = NormalizedOr(n, VekVector3{0.0f, 1.0f, 0.0f});
  const VekVector3 gx = NormalizedOr(CrossProduct(gy, m.GetZAxis()), m.GetXAxis());
  const VekVector3 gz = CrossProduct(gx, gy);
  VekVector3 dx = gx, dz = gz;
  // With both inputs held, the traction axes turn to the direction of travel. On the plain axes
  // each would get the full limit, and a diagonal start would pull up to 1.41 times as hard.
  if (std::fabs(strafe) > 0.0001f && std::fabs(thrust) > 0.0001f && c.mMaxStrafe > 0.0001f) {
    const VekVector3 d = gz * thrust - gx * strafe;
    dx = NormalizedOr(CrossProduct(gy, d), gx);
    dz = CrossProduct(dx, gy);
  }
  // The definition's gravity scale counts only as far as there is contact; in the air gravity is
  // full. A scale of 0.5 at contact 0.5 gives 0.75 of it.
  mVelocity.y += (mGroundContact * (c.mGravityScale - 1.0f) + 1.0f) * -kGravity * dt;
  if (h > 0.0f) {
    // The spring also carries the weight. With spring 5, height 1, distance 0.8, contact 1 and no
    // motion, a is 1 + 9.8 = 10.8, which beats a gravity of 9.8 by 1. A negative result is
    // dropped, so the spring pushes but does not pull the droid down.
    const float a = c.mHoverSpring * (h - dist) + kGravity * mGroundContact - c.mHoverDamping * DotProduct(mVelocity, n);
    if (a > 0.0f) mVelocity += n * (a * dt);
  }
  VekVector3 w{0.0f, 0.0f, 0.0f};
  const float k = std::min(1.0f, c.mRightingRate * dt);
  w.x += DotProduct(m.GetZAxis(), up) * k;
  w.z += -DotProduct(m.GetXAxis(), up) * k;
  // The largest change of speed this turn: acceleration 70 and dt 0.02 on level ground allow 1.4.
  // It brakes as well, since no input means a wanted speed of 0. Without contact it is 0 and the
  // droid keeps its sideways motion.
  const float limit = c.mAcceleration * dt * mGroundContact * std::max(0.0f, n.y);
  const VekVector3 wanted = gz * (thrust * c.mMaxSpeed) - gx * (strafe * c.mMaxStrafe);
  // Only motion along the ground is steered; the part along the normal is left to gravity and the
  // spring.
  const VekVector3 planar = mVelocity - gy * DotProduct(mVelocity, gy);
  const VekVector3 diff = wanted - planar;
  mVelocity += dz * std::clamp(DotProduct(diff, dz), -limit, limit);
  mVelocity += dx * std::clamp(DotProduct(diff, dx), -limit, limit);
  const int player = GetPlayerIndex();
  float rate = c.mTurnRate;
  // Without mouse mode a player's turn starts at the slower aiming rate and grows with the ramp:
  // rates 0.5 and 2 at ramp 0.5 give 1.25.
  if (player >= 0 && !GameHooks::MouseMode(player)) rate = c.mAimTurnRate + GetTurnRamp() * (c.mTurnRate - c.mAimTurnRate);
  w.y = -rate * turn;
  VekQuaternion q(m);
  const float spin = Length(w);
  // Skipping a tiny spin avoids dividing by zero. The quaternion takes half the angle, and
  // multiplying on the right turns the droid about its own axes.
  if (spin > 0.0001f) {
    const VekVector3 axis = w * (1.0f / spin);
    const float half = 0.5f * spin * dt;
    const float s = std::sin(half);
    q = q * VekQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
  }
  position += mVelocity * dt;
  EntityGeometry::SetMatrix(VekMatrix(q, position));
}

// Answers one contact: damage and effects first, then the velocity, then the push out of the other
// body. d is the relative speed along the normal, negative while the two close in.
bool EntityDroid::CollisionCallback(const CollisionResult& result, CollisionObject* other, Restrictor* restrictor) {
  const EntityDroidClass& c = *mDroidClass;
  const VekVector3& n = result.normal;
  GameObject* otherObject = other ? other->GetGameObject() : nullptr;
  VekVector3 relative = mVelocity;
  if (otherObject) relative = relative - otherObject->GetVelocity();
  const float d = DotProduct(relative, n);
  // The contact's owner is the other object's driver, impact or not: a crush names him too.
  DamageDesc desc;
  vehicle_detail::ChargeToDriver(other, desc);
  const CollisionObjectType type = other ? other->GetCollisionType() : kCollisionStatic;
  if (type >= GetCollisionType() && d < 0.0f) {
    const float u = DotProduct(GetMatrix().GetYAxis(), n);
    const float f = DotProduct(GetMatrix().GetZAxis(), n);
    const VekVector3 at = GetMatrix().GetTranslation();
    GetFoleyCollider().CollisionCallback(type, other ? &other->GetFoleyCollidee() : nullptr, &at);
    PlayImpactEffects(at, mVelocity);
    if (vehicle_detail::CollisionDamage(d, u, f, c.mCollisionThreshold, c.mCollisionDamage, other, desc) > 0.0f) {
      Damageable::ApplyDamage(desc, 0xffffffffu);
    }
  }
  // A soft contact, or one without a restrictor, is left to the base class: it changes neither the
  // droid's velocity nor its ground state here.
  if (type == kCollisionSoft || !restrictor) {
    const bool handled = CollisionObject::CollisionCallback(result, other, restrictor);
    if (handled && HasRoom(restrictor)) restrictor->AddNormal(n);
    return handled;
  }
  // A rolling droid takes a surface less than 60 degrees from level as ground. The 1 stored here
  // is what Move tests before it refreshes the normal.
  if (c.mHoverHeight <= 0.0f && n.y > 0.5f) {
    mGroundNormal = n;
    mGroundContact = 1.0f;
  }
  if (d < 0.0f && IsAlive()) {
    float k = 0.25f;
    if (c.mHoverHeight == 0.0f) {
      const float y = std::max(0.0f, DotProduct(GetMatrix().GetYAxis(), n));
      // Contact from straight below costs a rolling droid no friction, or it would be slowed by
      // the ground it rolls on. A wall (y 0) gives the full 0.25, and y 0.5 about 0.234.
      k = 0.25f * (1.0f - y * y * y * y);
    }
    // Cancels the closing speed, takes friction from what is left, and adds a bounce of an eighth
    // last so that friction does not eat it. Closing at 8 with k 0.25 costs up to 2.25 of speed
    // and bounces back at 1.
    mVelocity -= n * d;
    const float speed = Length(mVelocity);
    // A droid brought to rest by the contact has no friction left to lose.
    if (speed > 0.0f) mVelocity -= mVelocity * std::min(1.0f, (-d * k * 1.125f) / speed);
    mVelocity -= n * (0.125f * d);
  }
  float depth = result.depth;
  const VekVector3 direction = restrictor->RestrictMovement(n, depth);
  // A droid pressed in deeper than 5 is crushed: it dies, charged to the owner in desc, and the
  // zero depth replaces the large push that would fling it out.
  if (depth > kCrushDepth) {
    depth = 0.0f;
    InstantDeath(desc.owner, true);
  }
  SetPosition(GetMatrix().GetTranslation() + Restrictor::GetRestrictedMovement(direction, depth));
  if (HasRoom(restrictor)) restrictor->AddNormal(n);
  return true;
}

void EntityDroid::RecalculateAABB() {
  // Whatever the model, a droid collides as a sphere of 1.5 with bounds 2.5 from its centre.
  GetGridEntry().SetCollisionRadius(kBoundsExtent);
  // The larger radius is in place only for this call. It must be put back afterwards, as Move and
  // Render read the collision radius from the same grid entry.
  CollisionObject::RecalculateAABB();
  GetGridEntry().SetCollisionRadius(kSphereRadius);
}

void EntityDroid::ApplyRadiusPush(const VekVector3& centre, float inner, float outer, float push) {
  const VekVector3 d = GetCurrentSphereCentre() - centre;
  const float distance = Length(d);
  // A blast at the very centre gives no direction to push in, so it is ignored.
  if (distance <= 0.0001f) return;
  const float e = CalcRadiusEffect(distance, inner, outer);
  // Dividing by the distance makes d a unit vector: push 10 at effect 0.5 adds 5 to the speed,
  // near or far.
  if (e > 0.0f) mVelocity += d * (push * e / distance);
}

void EntityDroid::Render(uint8_t level, float alpha, uint32_t flags) {
  const EntityDroidClass& c = *mDroidClass;
  mDrewStencil = false;
  mDrewDrop = false;
  flags = c.IsDynamic() ? flags & ~VuvModel::kRenderStaticLighting : flags | VuvModel::kRenderStaticLighting;
  const GameModel* model = GetModel();
  const VekMatrix& m = GetMatrix();
  VekMatrix reflection(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  const bool reflected =
      !(flags & kNoReflection) && SKRenderer::IsReflected(GetRenderPos(), GetRenderRadius(), &reflection, false);
  // Taken before the stencil flag is added below, and cleared of one passed in, so the mirrored
  // droid casts no stencil shadow.
  const uint32_t reflectedFlags = (flags & ~VuvModel::kRenderStencilShadow) | kReflected;
  const VekVector3 sun = VuvLight::_vSunlightDir;
  const VuvModel* render = model ? model->GetVuvModel() : nullptr;
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) {
    float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
    camera->GetFrustum(nearDist, farDist, width, height);
    const VekMatrix& view = camera->GetMatrix();
    const VekVector3 nearPoint = view.GetTranslation() - view.GetZAxis() * nearDist;
    if (SquaredLength(nearPoint - GetRenderPos()) < kStencilDistanceSq && render && render->HasStencilShadow() &&
        VuvStencilShadow::GetShadowEnable()) {
      flags |= VuvModel::kRenderStencilShadow;
      entity_detail::CastSunStencilShadow(GetRenderPos(), GetRenderRadius(), this);
      mDrewStencil = true;
    }
  }
  if (!(flags & VuvModel::kRenderStencilShadow)) {
    const VekVector3 centre = GetCurrentSphereCentre();
    const float r = GetGridEntry().GetCollisionRadius();
    VekVector3 normal{0.0f, 1.0f, 0.0f};
    CollisionObject* hit = nullptr;
    const float t = CollisionManager::RayHit(centre, VekVector3{0.0f, -1.0f, 0.0f}, kDropShadowReach, hit, &normal,
                                             nullptr, 0, kGroundMask, false);
    if (t < 1.0f) {
      const VekVector3 ground = centre - VekVector3{0.0f, kDropShadowReach * t, 0.0f};
      const VekVector3 d = VekVector3{0.0f, 0.8f, 0.0f} - sun * 0.2f;
      const float gap = centre.y - r - ground.y;
      // Flat ground passes under a slanted sun; ground leaning too far against the sun's direction
      // gets no shadow. With a horizontal sun part of 0.5 the limit is 0.2 * 0.25 = 0.05.
      if (-(normal.x * sun.x + normal.z * sun.z) < -(d.x * sun.x + d.z * sun.z)) {
        VuvDropShadowManager::AddShadow(kPlayerShadow, ground, d, sun, gap, 2.0f * r + gap, 2.0f * r, 1.0f);
        mDrewDrop = true;
      }
    }
  }
  if (!model) return;
  const VuvColor colour(255, 255, 255, uint8_t(255.0f * alpha));
  model->Render(level, alpha, m, nullptr, colour, flags | kDirectDraw, nullptr);
  if (reflected) model->Render(level, alpha, m * reflection, nullptr, colour, reflectedFlags | 0x40000000u, nullptr);
}
