/*
 * Simulates one piece of debris from launch to removal. SetData loads a descriptor and builds the
 * body, inertia and collision state; Update then integrates forces and spin, while the collision
 * callbacks change velocity and spin and count bounces. Once the count passes the allowance,
 * Update looks for ground below and Settle takes the piece out of flight, after which a rest timer
 * runs until ClearAll frees it. In flight the body matrix leads and the piece matrix is derived
 * from it; when a piece is placed it is the other way round.
 */
#include "entity/Chunk.h"

#include <algorithm>
#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionResult.h"
#include "core/VekQuaternion.h"
#include "core/VekValues.h"
#include "entity/ChunkCluster.h"
#include "entity/ChunkClusterManager.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "entity/GameObject.h"
#include "render/VuvModel.h"
#include "world/VuvTerrain.h"

namespace {

// The 3 x 3 part of a matrix, translation cleared.
VekMatrix Rotation(const VekMatrix& m) {
  VekMatrix r(m[0].x, m[0].y, m[0].z, 0.0f,  //
              m[1].x, m[1].y, m[1].z, 0.0f,  //
              m[2].x, m[2].y, m[2].z, 0.0f,  //
              0.0f, 0.0f, 0.0f, 1.0f);
  return r;
}
VekMatrix Transposed(const VekMatrix& m) {
  VekMatrix t = m;
  t.Transpose4x4();
  return t;
}
// A body-axes tensor in world axes: R^T T R for rows R of the body axes.
VekMatrix ToWorld(const VekMatrix& tensor, const VekMatrix& body) {
  const VekMatrix r = Rotation(body);
  return Transposed(r) * tensor * r;
}
// The tensor applied to a vector (the tensors are symmetric).
VekVector3 Apply(const VekMatrix& tensor, const VekVector3& v) { return tensor.ApplyRotation(v); }

void CheckX(const VekVector3& position) { VekValues::Check(kValuesHigh, position.x); }

bool PieceFinite(const VekVector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Rigid objects are left out, so the settling test does not take something that can move for
// ground.
constexpr int32_t kGroundMask = kCollisionTerrain | kCollisionStatic;
// What a piece below the terrain looks for under itself: everything but soft bodies, itself
// among them.
constexpr int32_t kBelowMask = kCollisionTerrain | kCollisionStatic | kCollisionRigid |
                               kCollisionAttached;

}  // namespace

// The base class is constructed before mOwnModel exists, so it gets null here and the model is set
// in the body.
Chunk::Chunk() : CollisionObject(kCollisionSoft, nullptr) {
  mMatrix.Reset();
  mBodyMatrix.Reset();
  mInvLocal.Reset();
  mInvInertiaBody.Reset();
  mInvInertiaWorld.Reset();
  SetCollisionModel(&mOwnModel);
  GetGridEntry().SetCollisionRadius(1.0f);
}

int Chunk::sLiveCount = 0;

Chunk::~Chunk() {
  if (mLive) --sLiveCount;
  mRollingVoice.Stop();
  mOwnModel.ClearAll(false);  // the body is a member, not the model's to delete
}

// Later rules override earlier ones: a static piece has 53 seconds, a rest lifetime of 10 makes
// that 10, and an allowance of 255 makes it 30 whatever the others say.
float Chunk::GetLifetime() const {
  float lifetime = (mKind == ChunkDescriptor::kStatic || mKind == ChunkDescriptor::kFlyer)
                       ? kLongLifetime
                       : kShortLifetime;
  if (mRestLifetime >= 0.0f) lifetime = mRestLifetime;
  if (mBounceAllowance == kEndlessAllowance) lifetime = kEndlessLifetime;
  return lifetime;
}

void Chunk::UpdateWorldInertia() { mInvInertiaWorld = ToWorld(mInvInertiaBody, mBodyMatrix); }

void Chunk::PlaceBody() {
  mBodyMatrix = mBody.GetWorldMatrix(mMatrix, &mPose);
  GetGridEntry().SetCollisionCenter(mBodyMatrix.GetTranslation());
  RecalculateAABB();
}

// Only the translation changes, so the world inertia, which depends on rotation alone, needs no
// update.
void Chunk::SetPosition(const VekVector3& position) {
  mMatrix.SetTranslation(position);
  PlaceBody();
}

void Chunk::SetData(const ChunkDescriptor& d) {
  VekValues::Check(kValuesHigh, d.matrix.GetTranslation().x);
  if (!d.primitive) return;
  mResponded = false;
  // Restarting a piece that is still live must not count it twice.
  if (!mLive) ++sLiveCount;
  mLive = true;
  mMoving = true;
  mRestTimer = 0.0f;
  mMatrix = d.matrix;
  GetGridEntry().SetCollisionRadius(d.primitive->GetRadius());
  mModel = d.model;
  mPose.ClearJoints();
  if (const VuvModel* render = mModel ? mModel->GetVuvModel() : nullptr) render->SetupPose(mPose);
  mVelocity = d.velocity;

  // The model refers to mBody itself, so it is emptied before the body is initialised again and
  // added back.
  mOwnModel.ClearAll(false);
  mBody.Init(d.primitive->GetPrimitive(), "", d.primitive->GetMatrix(),
             d.primitive->GetParentKey());
  mOwnModel.AddBody(&mBody);
  SetCollisionModel(&mOwnModel);
  mChunkCollisionModel = d.chunkCollisionModel;

  mBounceCount = 0;
  mBounceAllowance = d.bounceAllowance;
  mGroundEffect = d.groundEffect;
  for (int i = 0; i < ChunkDescriptor::kEmitterCount; ++i) {
    mTrails[i] = d.trails[i];
    mTrailJoints[i] = d.trailJoints[i];
    mSmokes[i] = d.smokes[i];
    mSmokeJoints[i] = d.smokeJoints[i];
  }
  mKind = d.kind;
  mRestitution = d.restitution;
  mFriction = d.friction;
  mRollingFriction = d.rollingFriction;
  mCrushSpeed = d.crushSpeed;
  mRestLifetime = d.restLifetime;
  // The emitters look up their joints in mPose, so the pose has to be set up by now.
  CreateTrailEmitters();

  mInvMass = 1.0f / kMass;
  const VekMatrix inertia = mBody.GetMomentOfInertia();
  mInvInertiaBody.Reset();
  // An axis without a positive moment keeps the value Reset gave it, which avoids a division by
  // zero.
  for (int axis = 0; axis < 3; ++axis) {
    const float moment = inertia(axis, axis) * kMass;
    if (moment > 0.0f) mInvInertiaBody(axis, axis) = 1.0f / moment;
  }
  PlaceBody();

  if (mKind == ChunkDescriptor::kStatic) {
    if (mChunkCollisionModel) SetCollisionModel(mChunkCollisionModel);
    AddStaticToCollisionManager();
    // A count of 1 over an allowance of 0 marks the piece as past its bounces; as it is not moving
    // either, Update only runs its rest timer.
    mBounceAllowance = 0;
    mBounceCount = 1;
    mMoving = false;
  } else if (VuvTerrain::_bEnable) {
    AddSoftToCollisionManager();
  }

  // Needs the body matrix from PlaceBody and must come before mOmega is computed from the inverse
  // tensor below.
  UpdateWorldInertia();
  VekMatrix worldInertia = inertia;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) worldInertia(i, j) *= kMass;
  }
  worldInertia = ToWorld(worldInertia, mBodyMatrix);
  // Angular momentum is the world inertia applied to the spin. Full rigid pieces carry their
  // rotation in it, and the angular velocity is worked out from it again whenever it or the
  // orientation changes.
  mMomentum = Apply(worldInertia, d.spin);
  mOmega = Apply(mInvInertiaWorld, mMomentum);
  // Body matrix = local * piece matrix, so this inverse lets Update get the piece matrix back from
  // the integrated body matrix.
  mInvLocal = mBody.GetLocalMatrix(&mPose).GetInverseFast();

  if (mKind == ChunkDescriptor::kFullRigid) {
    mOwnModel.SetCollisionMask(kCollisionSoft, CollisionMask(0));
  }
  if (mKind == ChunkDescriptor::kFlyer) {
    // Picks the body axis with the largest signed share of the launch velocity: shares of 3, 5 and
    // 4 give Y. A tie between X and Y goes to Y, and a tie with Z for the largest goes to Z.
    const float dx = DotProduct(mBodyMatrix.GetXAxis(), mVelocity);
    const float dy = DotProduct(mBodyMatrix.GetYAxis(), mVelocity);
    const float dz = DotProduct(mBodyMatrix.GetZAxis(), mVelocity);
    if (dx > dy && dx > dz) {
      mFlightAxis = 0;
    } else if (dx <= dy && dy > dz) {
      mFlightAxis = 1;
    } else {
      mFlightAxis = 2;
    }
  }
  mImpactSound = d.impactSound;
  mRollingSound = d.rollingSound;
  mLinearDrag = d.linearDrag;
  mAngularDrag = d.angularDrag;
}

void Chunk::ClearAll() {
  if (mLive) --sLiveCount;
  mLive = false;
  mMoving = false;
  mBounceAllowance = 0;
  mBounceCount = 0;
  mMatrix.Reset();
  GetGridEntry().SetCollisionRadius(1.0f);
  mModel = nullptr;
  // The piece leaves the collision manager before its model is emptied and swapped below.
  RemoveFromCollisionManager();
  mOwnModel.ClearAll(false);
  mChunkCollisionModel = nullptr;
  SetCollisionModel(&mOwnModel);
  mMomentum = gVectorZero;
  mOmega = gVectorZero;
  mGroundEffect = 0;
  for (int i = 0; i < ChunkDescriptor::kEmitterCount; ++i) {
    mTrails[i] = mTrailJoints[i] = mSmokes[i] = mSmokeJoints[i] = 0;
    for (SKEffectHandle* handle : {&mTrailEffects[i], &mSmokeEffects[i]}) {
      if (SKEffectObject* effect = handle->Get()) effect->StopAndFinish();
      handle->Clear();
    }
  }
  mKind = ChunkDescriptor::kSimpleRigid;
  mRollingVoice.Stop();
}

// A name of 0, an unknown name or a failed build leaves that handle as it was. A joint that is
// unset or not found falls back to the piece matrix without an offset. The effects follow mMatrix
// by address, so ClearAll has to finish them when the piece is freed.
void Chunk::CreateEmitters(const uint32_t* names, const uint32_t* joints, SKEffectHandle* handles) {
  for (int i = 0; i < ChunkDescriptor::kEmitterCount; ++i) {
    SKEffectClass* effectClass = names[i] != 0 ? SKEffectClass::Find(names[i]) : nullptr;
    if (effectClass == nullptr) continue;
    handles[i] = effectClass->BuildEffect();
    SKEffectObject* effect = handles[i].Get();
    if (effect == nullptr) continue;
    const VekMatrix* joint = joints[i] != 0 ? mPose.FindJointMatrix(joints[i]) : nullptr;
    if (joint != nullptr) {
      effect->AttachEffectToMatrix(&mMatrix, *joint, true);
    } else {
      effect->AttachEffectToMatrix(&mMatrix, true);
    }
  }
}

void Chunk::CreateTrailEmitters() { CreateEmitters(mTrails, mTrailJoints, mTrailEffects); }

void Chunk::CreateSmokeEmitters() { CreateEmitters(mSmokes, mSmokeJoints, mSmokeEffects); }

void Chunk::PlaceGroundEffect(const VekVector3& contact) {
  SKEffectClass* effectClass = mGroundEffect != 0 ? SKEffectClass::Find(mGroundEffect) : nullptr;
  SKEffectObject* effect = effectClass != nullptr ? effectClass->BuildEffect() : nullptr;
  if (effect == nullptr) return;
  const VekVector3 at(contact.x, VuvTerrain::GetHoleHeight(contact.x, contact.z), contact.z);
  effect->AttachEffectToVector(&at, false);
}

void Chunk::Settle() {
  RemoveFromCollisionManager();
  EntityGeometryClass* definition = mCluster ? mCluster->GetGeometryClass() : nullptr;
  if (definition) {
    // Only the host of a network game sends the correction, and only for a piece whose cluster has
    // a definition.
    if (GameHooks::NetworkPlay() && !GameHooks::ClientWorld()) {
      ChunkClusterManager::SendCorrectEvent(mCluster, definition, mIndex);
    }
    mRestTimer = 0.0f;
  } else {
    // Starting below zero adds two seconds of rest: a lifetime of 3 then lasts 5.
    mRestTimer = -2.0f;
  }
  CreateSmokeEmitters();
  mMoving = false;
  if (VuvTerrain::_bEnable) {
    // Without a chunk collision model the piece goes on colliding through the model it already
    // has.
    if (mChunkCollisionModel) SetCollisionModel(mChunkCollisionModel);
    AddStaticToCollisionManager();
  }
}

void Chunk::Update(float dt) {
  if (!mLive) return;
  CheckX(GetPosition());
  CheckX(GetPosition());

  // The timer also runs in flight for an allowance of 255: the 8-bit bounce count can never exceed
  // it, so such a piece never settles and only the timer ends it.
  if (!mMoving || !VuvTerrain::_bEnable || mBounceAllowance == kEndlessAllowance) {
    const float lifetime = GetLifetime();
    if (mRestTimer < lifetime) mRestTimer += dt;
    if (mRestTimer >= lifetime) {
      ClearAll();
      return;
    }
    if (!mMoving) {
      mRollingVoice.Stop();
      return;
    }
  }

  // Lets a full rigid piece answer one new contact before the next update.
  mResponded = false;
  VekVector3 p = mBodyMatrix.GetTranslation();
  // Gravity gives 40 * -9.8 = -392, and drag grows with speed against the motion: with a drag of 8
  // a falling piece stops gaining speed at 392 / 8 = 49 units per second.
  const VekVector3 force = VekVector3{0.0f, kMass * kGravity, 0.0f} - mVelocity * mLinearDrag;

  if (mKind == ChunkDescriptor::kFlyer) {
    // The flight axis turns along the velocity; a piece too slow to have a direction keeps
    // its orientation.
    if (Length(mVelocity) >= 0.0001f) {
      // The new frame is built from the velocity and one old axis, which keeps the roll about the
      // flight axis close to what it was. The last cross product needs no Normalize because its
      // two inputs are perpendicular unit vectors.
      const VekVector3 ax = mBodyMatrix.GetXAxis(), ay = mBodyMatrix.GetYAxis(),
                       az = mBodyMatrix.GetZAxis();
      VekVector3 x, y, z;
      if (mFlightAxis == 1) {
        y = Normalize(mVelocity);
        x = Normalize(CrossProduct(y, az));
        z = CrossProduct(x, y);
      } else if (mFlightAxis == 0) {
        x = Normalize(mVelocity);
        z = Normalize(CrossProduct(x, ay));
        y = CrossProduct(z, x);
      } else {
        z = Normalize(mVelocity);
        y = Normalize(CrossProduct(z, ax));
        x = CrossProduct(y, z);
      }
      mBodyMatrix = VekMatrix(x, y, z, p);
    }
  } else if (mKind != ChunkDescriptor::kSimpleRigid) {
    // A drag of 0.5 at dt 0.02 keeps 0.99 of the momentum. The angular velocity is derived again
    // even without drag, because the world inertia turned with the piece in the last update.
    mMomentum += mMomentum * (-mAngularDrag * dt);
    mOmega = Apply(mInvInertiaWorld, mMomentum);
  }

  VekQuaternion q(Rotation(mBodyMatrix));
  // The turn of this step in body axes, as a rotation vector whose length is the angle. At 2 rad/s
  // and dt 0.1 theta is 0.2, and the quaternion takes the sine and cosine of half of it, 0.1. Tiny
  // angles are skipped, which also keeps theta from dividing by zero.
  const VekVector3 w = VekVector3{DotProduct(mOmega, mBodyMatrix.GetXAxis()),
                                  DotProduct(mOmega, mBodyMatrix.GetYAxis()),
                                  DotProduct(mOmega, mBodyMatrix.GetZAxis())} *
                       dt;
  const float theta = Length(w);
  if (theta > 0.0001f) {
    const float s = std::sin(theta * 0.5f) / theta;
    q = q * VekQuaternion(w.x * s, w.y * s, w.z * s, std::cos(theta * 0.5f));
  }

  // Velocity is advanced first and the position uses the new value: from rest, with dt 0.1 and no
  // drag, the piece reaches -0.98 and drops 0.098.
  mVelocity += force * (dt * mInvMass);
  p += mVelocity * dt;
  mBodyMatrix = VekMatrix(q, p);
  mMatrix = mInvLocal * mBodyMatrix;
  // A piece flung to no number (data whose drag or bounce feeds its speed without end) is
  // nowhere any more: it goes, as one that falls out of the world does.
  if (!PieceFinite(p) || !PieceFinite(mVelocity) || !PieceFinite(mOmega)) {
    ClearAll();
    return;
  }
  // Sphere, box and world inertia must match the new placement before the ray tests below and the
  // next contacts use them.
  GetGridEntry().SetCollisionCenter(p);
  RecalculateAABB();
  UpdateWorldInertia();

  const float radius = GetRadius();
  if (mBounceCount > mBounceAllowance) {
    // With an allowance of 2 the ground test starts at count 3, and at count 8 the piece settles
    // without it. The sum is done in int, so a large allowance does not wrap.
    bool settle = mKind == ChunkDescriptor::kStatic || mBounceCount > mBounceAllowance + 5;
    if (!settle) {
      CollisionObject* hit = nullptr;
      const float fraction =
          CollisionManager::RayHit(p, VekVector3{0.0f, -1.0f, 0.0f}, 1.001f * radius, hit,
                                   nullptr, nullptr, 0, kGroundMask, false);
      // The fraction is of a ray just over one radius long: at radius 2, ground must be nearer
      // than about 1.5 below the centre, or about 0.6 for a flyer.
      settle = fraction < (mKind == ChunkDescriptor::kFlyer ? 0.3f : 0.75f);
    }
    if (settle) Settle();
  }

  // The whole sphere is under the terrain surface here. That is allowed as long as something lies
  // within 256 units below, such as a floor; otherwise the piece has fallen out of the world and
  // is freed.
  if (p.y + radius < VuvTerrain::GetHoleHeight(p.x, p.z)) {
    CollisionObject* hit = nullptr;
    const float fraction = CollisionManager::RayHit(p, VekVector3{0.0f, -1.0f, 0.0f}, 256.0f,
                                                    hit, nullptr, nullptr, 0, kBelowMask, false);
    if (fraction >= 1.0f) {
      ClearAll();
      return;
    }
  }
  CheckX(GetPosition());
  CheckX(GetPosition());
}

bool Chunk::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                              Restrictor* restrictor) {
  switch (mKind) {
    case ChunkDescriptor::kFullRigid: return DoFullRigidCollision(result, other, restrictor);
    case ChunkDescriptor::kSimpleRigid:
    case ChunkDescriptor::kFlyer: return DoSimpleRigidCollision(result, other, restrictor);
    case ChunkDescriptor::kStatic: return false;
    default: return CollisionObject::CollisionCallback(result, other, restrictor);
  }
}

bool Chunk::DoFullRigidCollision(const CollisionResult& result, CollisionObject* other,
                                 Restrictor* restrictor) {
  const CollisionObjectType otherType = other->GetCollisionType();
  if (otherType == kCollisionSoft) return true;
  const bool rigidOrStatic = otherType == kCollisionRigid || otherType == kCollisionStatic;
  if (rigidOrStatic && other->IsAChunk()) return true;

  bool groundImpact = false;
  // One impulse per update: further contacts before the next Update still count as bounces below
  // but do not push the piece again.
  if (mMoving && !mResponded) {
    mResponded = true;
    const VekVector3& n = result.normal;
    // Velocity of the contact point, spin included. f points against its sliding part along the
    // surface, and a negative product with the normal means the point is moving into the surface.
    const VekVector3 r = result.point - mBodyMatrix.GetTranslation();
    const VekVector3 vc = mVelocity + CrossProduct(mOmega, r);
    const VekVector3 f = -Normalize(vc - n * DotProduct(vc, n));
    if (DotProduct(vc, n) < 0.0f) {
      const bool solid = otherType == kCollisionTerrain || rigidOrStatic;
      // Terrain stops giving bounces once the allowance is used up, while rigid and static objects
      // still push the piece away.
      if (solid && (mBounceCount < mBounceAllowance || rigidOrStatic)) {
        const VekVector3 rn = CrossProduct(r, n);
        // For a hit in line with the centre the inertia term is zero: approaching at 10 with
        // restitution 0.5, j is 1.5 * 10 * 40 = 600, which adds 15 and sends the piece off at 5.
        // Off-centre hits enlarge the divisor and weaken the push, part of it going into spin.
        const float j = -(1.0f + mRestitution) * DotProduct(vc, n) /
                        (mInvMass + DotProduct(n, CrossProduct(Apply(mInvInertiaWorld, rn), r)));
        mVelocity += n * (mInvMass * j);
        mMomentum += CrossProduct(r, n * j);
        mOmega = Apply(mInvInertiaWorld, mMomentum);
        // Friction works on the contact velocity after the bounce, so both velocities above must
        // be updated first.
        const VekVector3 vc2 = mVelocity + CrossProduct(mOmega, r);
        // Without sliding motion f is zero: no friction impulse.
        if (DotProduct(vc2, f) < 0.0f) {
          const VekVector3 rf = CrossProduct(r, f);
          const float jf =
              -mFriction * DotProduct(vc2, f) /
              (mInvMass + DotProduct(f, CrossProduct(Apply(mInvInertiaWorld, rf), r)));
          mMomentum += CrossProduct(r, f * jf);
          mOmega = Apply(mInvInertiaWorld, mMomentum);
        }
      } else if (otherType == kCollisionTerrain) {
        // The count moves on below, so the effect appears at the one terrain contact where it
        // equals the allowance.
        if (mBounceCount == mBounceAllowance) PlaceGroundEffect(result.point);
        groundImpact = true;
      }
    }
  }
  ++mBounceCount;
  if (groundImpact) return true;
  return CollisionObject::CollisionCallback(result, other, restrictor);
}

bool Chunk::DoSimpleRigidCollision(const CollisionResult& result, CollisionObject* other,
                                   Restrictor* restrictor) {
  if (!mMoving) mRollingVoice.Stop();
  const CollisionObjectType otherType = other->GetCollisionType();
  const VekVector3& n = result.normal;
  // With an allowance of 2, two terrain bounces bring the count to 2; the next contact places the
  // effect and makes it 3, which is what starts the settling test in Update. Later terrain
  // contacts return without a bounce.
  if (mBounceCount >= mBounceAllowance && otherType == kCollisionTerrain) {
    if (mBounceCount == mBounceAllowance) {
      PlaceGroundEffect(result.point);
      ++mBounceCount;
    }
    return true;
  }
  const VekVector3 position = GetPosition();
  if (DotProduct(mVelocity, n) < 0.0f) {
    GetFoleyCollider().CollisionCallback(otherType, &other->GetFoleyCollidee(), &position);
    PlayImpactEffects(position, mVelocity);
    if (mImpactSound.GetID()) mImpactSound.Play(&position, &mVelocity, false, false);
    if (!mRollingVoice.IsPlaying()) mRollingVoice.Play(mRollingSound, position, mVelocity);
    const bool crushable = otherType == kCollisionSoft || otherType == kCollisionRigid;
    // A crushed victim does not slow the piece: it returns before the bounce and keeps its
    // velocity.
    if (crushable && mCrushSpeed > 0.0f && Length(mVelocity) > mCrushSpeed) {
      // Only what belongs to a game object can be crushed.
      if (GameObject* victim = other->GetGameObject()) {
        victim->InstantDeath(DamageOwner{}, true);
        return true;
      }
    }
    // Mass and spin play no part here: velocity (3, -4, 0) on a normal of (0, 1, 0) with
    // restitution 0.5 gains 1.5 * 4 = 6 upward and becomes (3, 2, 0).
    mVelocity += n * ((1.0f + mRestitution) * -DotProduct(mVelocity, n));
    if (mRollingFriction > 0.0f) {
      // The double cross product leaves the velocity's part along the surface. For (3, 2, 0) that
      // is 3 along X, and a rolling friction of 8 takes off 8 / 40 of it, 0.6, leaving 2.4.
      const VekVector3 t = Normalize(CrossProduct(CrossProduct(n, mVelocity), n));
      mVelocity -= t * (mInvMass * mRollingFriction * DotProduct(mVelocity, t));
      // The piece rolls about its body Y axis; a contact on the axis gives no roll.
      const VekVector3 axis = mBodyMatrix.GetYAxis();
      const VekVector3 r = result.point - mBodyMatrix.GetTranslation();
      // Distance of the contact from the roll axis. Rolling without slip needs speed / distance,
      // so 3 units per second at 0.5 gives 6 rad/s.
      const float d = Length(r - axis * DotProduct(r, axis));
      if (d > 0.0f) {
        mOmega = axis * (Length(mVelocity) / d);
        // Picks the sense of rotation that rolls the piece forward: moving along +X with its axis
        // along +Z, it has to turn about -Z.
        if (DotProduct(CrossProduct(mVelocity, gVectorUnitY), axis) > 0.0f) mOmega = -mOmega;
      }
    }
  }
  // Walls and steep sides do not use up bounces; off terrain, a surface counts when its normal is
  // within about 37 degrees of straight up.
  if (otherType == kCollisionTerrain || n.y > 0.8f) ++mBounceCount;
  // The rolling sound grows with the speed, full from 5 units per second.
  mRollingVoice.SetGain(std::min(Length(mVelocity) / 5.0f, 1.0f) * mRollingSound.GetGain());
  mRollingVoice.Update(position, mVelocity);
  return CollisionObject::CollisionCallback(result, other, restrictor);
}
