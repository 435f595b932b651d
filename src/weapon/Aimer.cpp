/*
 * Turns weapon mounts toward an aim point within pitch and yaw limits and rates, and passes shots
 * round barrels and linked aimers. Property keys build a chain of AimerClass definitions, each
 * owning the next; the Aimer constructor mirrors it as a ring of instances whose last link points
 * back to the first. Update finds the pivot, steps and clamps the angles, moves the fire position
 * and poses the joints; UpdateFire moves on after a shot. Barrel keys index by sCurBarrel, which
 * the definitions share, so definitions have to be read one at a time.
 */
#include "weapon/Aimer.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>

#include "ai/AIUtil.h"
#include "core/PerformanceTimer.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"
#include "rules/Character.h"
#include "weapon/Weapon.h"
#include "weapon/detail/PoolBlock.h"

MemoryPool Aimer::sMemoryPool("Aimer");

namespace {

using entity_detail::ReadFloat;

constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

// Every aimer's update that is not thinned out by the skip throttle.
PerformanceTimer gAimerUpdateTimer("Aimer Update");

enum : uint32_t {
  kAimerNodeName = 0xc182abc2, kAimerOffset = 0xe856b41e, kAimerOffsetAlt = 0x78ed58ee,
  kAimerInitialDir = 0x3f38083c, kAimerPitchLimits = 0x2d6487bd, kAimerYawLimits = 0xa9c3675c,
  kAimerPitchRate = 0x4106141f, kAimerYawRate = 0x486a6946, kAimerNoFire = 0x407e801e,
  kAimerFireWhenClamped = 0x444f8958, kNextAimer = 0x665d96ea, kNextBarrel = 0xe98f377c,
  kBarrelNodeName = 0x1e534b12, kFireNodeName = 0x2e5375da, kFirePointName = 0x4274fc96,
  kBarrelLength = 0xef095ea9, kBarrelRecoil = 0x5a29d1cb,
};

void ReadVector(const char* text, VekVector3& v) {
  ReadFloat(text, v.x) && ReadFloat(text, v.y) && ReadFloat(text, v.z);
}

// Two angles in degrees, kept in radians; unread values stay.
void ReadLimits(const char* text, float (&limits)[2]) {
  float f = 0.0f;
  for (float& limit : limits) {
    if (!ReadFloat(text, f)) return;
    limit = f * kDegToRad;
  }
}

// Clamps a value into [lo, hi]; false when it had to be moved. Equal limits fix it.
bool Clamp(float& value, const float (&limits)[2]) {
  if (limits[0] == limits[1]) {
    // Answers true even when the value moved, so an angle with no freedom does not count as off
    // target.
    value = limits[0];
    return true;
  }
  if (value < limits[0]) {
    value = limits[0];
    return false;
  }
  if (value > limits[1]) {
    value = limits[1];
    return false;
  }
  return true;
}

}  // namespace

// --- Definition ------------------------------------------------------------------------------

AimerClass::AimerClass() { sCurBarrel = 0; }

AimerClass::~AimerClass() { delete next; }

// A deep copy. other must not belong to this chain, since next is deleted before other.next is
// read. Making a link resets sCurBarrel, so barrel keys read afterwards start again at record 0.
void AimerClass::CopyFrom(const AimerClass& other) {
  std::copy(std::begin(other.barrels), std::end(other.barrels), std::begin(barrels));
  numBarrels = other.numBarrels;
  std::copy(std::begin(other.pitchLimits), std::end(other.pitchLimits), std::begin(pitchLimits));
  pitchRate = other.pitchRate;
  std::copy(std::begin(other.yawLimits), std::end(other.yawLimits), std::begin(yawLimits));
  yawRate = other.yawRate;
  yawWraps = other.yawWraps;
  initialDir = other.initialDir;
  offset = other.offset;
  restRot = other.restRot;
  nodeHash = other.nodeHash;
  parentHash = other.parentHash;
  noFire = other.noFire;
  fireWhenClamped = other.fireWhenClamped;
  depth = other.depth;
  delete next;
  next = nullptr;
  if (other.next) {
    next = new AimerClass();
    next->CopyFrom(*other.next);
  }
}

bool AimerClass::SetProperty(uint32_t hash, const char* value, const VuvModel* model) {
  // Keys go to the newest definition of the chain, found by a walk along it.
  AimerClass* last = this;
  int length = 1;
  for (; last->next != nullptr; last = last->next) ++length;
  // length counts this definition too, so kMaxChain is the size of the whole chain. A refused key
  // still counts as handled.
  if (hash == kNextAimer && length >= kMaxChain) {
    if (!mChainFull) {
      mChainFull = true;
      VEK_WARN("NextAimer beyond a chain of %d aimers; ignored, the keys after it go to the last", kMaxChain);
    }
    return true;
  }
  return last->SetOwnProperty(hash, value, model);
}

bool AimerClass::SetOwnProperty(uint32_t hash, const char* value, const VuvModel* model) {
  float f = 0.0f;
  const char* text = value;
  switch (hash) {
    case kAimerNodeName:
      nodeHash = VekTEMPHash(value);
      // This replaces offset when the node has a parent bone, so an offset key meant to override
      // the bone's has to come later.
      if (model != nullptr) ResolveNode(*model);
      return true;
    case kAimerOffset:
    case kAimerOffsetAlt: ReadVector(value, offset); return true;
    case kAimerInitialDir: ReadVector(value, initialDir); return true;
    case kAimerPitchLimits: ReadLimits(value, pitchLimits); return true;
    case kAimerYawLimits:
      ReadLimits(value, yawLimits);
      // Set for a range that spans pi, where ClampDirection lifts negative yaws by a full turn
      // before clamping. Limits of 90 to 270 degrees set it, and a yaw of -100 then becomes 260,
      // inside them.
      yawWraps = yawLimits[0] > 0.0f && yawLimits[0] <= kPi && yawLimits[1] >= kPi && yawLimits[1] < kTwoPi;
      return true;
    case kAimerPitchRate: if (ReadFloat(text, f)) pitchRate = f; return true;
    case kAimerYawRate: if (ReadFloat(text, f)) yawRate = f; return true;
    case kAimerNoFire: noFire = std::atoi(value) != 0; return true;
    case kAimerFireWhenClamped: fireWhenClamped = std::atoi(value) != 0; return true;
    // The constructor sets sCurBarrel to 0, so the new aimer's barrel keys start at its first
    // record.
    case kNextAimer: next = new AimerClass; return true;
    case kNextBarrel: ++sCurBarrel; return true;
    default: return BarrelKey(hash, value, model);
  }
}

void AimerClass::ResolveNode(const VuvModel& model) {
  VekMatrix fromParent;
  parentHash = model.GetParentBoneAndOffsetMatrix(nodeHash, fromParent);
  if (parentHash != 0) {
    offset = VekVector3(fromParent.GetTranslation());
    restRot = VekQuaternion(fromParent);
  }
  // Joints deeper in the skeleton update after their parents'. A skeleton is a tree, but a
  // bad file could loop: no walk is longer than the largest skeleton.
  int steps = 0;
  // The node itself counts, so a bone with two ancestors adds 3. ActivatePhysics subtracts the
  // depth from the thread priority to get the order.
  for (uint32_t bone = nodeHash; bone != 0 && steps < 256; bone = model.GetParentBone(bone)) ++steps;
  depth += steps;
}

bool AimerClass::BarrelKey(uint32_t hash, const char* value, const VuvModel* model) {
  if (hash != kBarrelNodeName && hash != kFireNodeName && hash != kFirePointName && hash != kBarrelLength &&
      hash != kBarrelRecoil) {
    return false;
  }
  if (sCurBarrel >= kMaxBarrels) {
    VEK_WARN("aimer barrel key for record %d: only %d barrels; ignored", sCurBarrel, kMaxBarrels);
    return true;
  }
  AimerBarrel& barrel = barrels[sCurBarrel];
  float f = 0.0f;
  const char* text = value;
  switch (hash) {
    case kBarrelNodeName:
      // The fire node starts as the barrel's own node, so a fire node key must follow this one or
      // its hash is overwritten.
      barrel.nodeHash = barrel.fireNodeHash = VekTEMPHash(value);
      if (model != nullptr) barrel.parentHash = model->GetParentBoneAndOffset(barrel.nodeHash, barrel.barrelOffset);
      break;
    case kFireNodeName:
    case kFirePointName:
      barrel.fireNodeHash = VekTEMPHash(value);
      if (model != nullptr) model->GetParentBoneAndOffset(barrel.fireNodeHash, barrel.fireOffset);
      break;
    case kBarrelLength:
      if (ReadFloat(text, f)) {
        // Adds to the offset already there: after a z of 0.5, a length of 2 gives 2.5 and a recoil
        // distance of 0.5, which a later kBarrelRecoil key replaces.
        barrel.fireOffset.z += f;
        barrel.recoilDist = 0.25f * f;
      }
      break;
    case kBarrelRecoil: ReadFloat(text, barrel.recoilDist); break;
    default: break;
  }
  // Barrels count up to the highest record that took a key, so a skipped record below it counts as
  // well.
  numBarrels = std::max(numBarrels, sCurBarrel + 1);
  return true;
}

// --- Instance --------------------------------------------------------------------------------

void* Aimer::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, uint32_t(sizeof(Aimer)), size);
}

Aimer::Aimer(AimerClass* definition, const Controllable* owner, const VekMatrix* mount, VuvPose* pose,
             Aimer* first)
    : mClass(definition), mControllable(owner), mMountMatrix(mount), mRestPos(definition->offset),
      mLocalRot(definition->restRot), mPose(pose) {
  const AimerClass& c = *definition;
  // When the limits exclude zero the start is their middle: 0.5 to 1.5 gives 1.0. Otherwise the
  // field's initial value stands.
  if (c.yawLimits[0] > 0.0f || c.yawLimits[1] < 0.0f) mYaw = 0.5f * (c.yawLimits[0] + c.yawLimits[1]);
  if (c.pitchLimits[0] > 0.0f || c.pitchLimits[1] < 0.0f) mPitch = 0.5f * (c.pitchLimits[0] + c.pitchLimits[1]);
  mDir = mount->ApplyRotation(c.initialDir);
  mLocalPos = mRestPos;
  mPivotPos = mount->ApplyTransform(mLocalPos);
  mFirePos = VekVector3(mount->GetTranslation());
  // A joint the pose does not animate is posed from this aimer's own matrix.
  if (pose != nullptr && c.nodeHash != 0 && pose->FindJointMatrix(c.nodeHash) == nullptr) {
    pose->SetJointMatrix(c.nodeHash, &mJointMatrix);
  }
  // The head passes itself down, so three definitions give A to B to C and back to A; a lone aimer
  // points at itself.
  Aimer* ringStart = first != nullptr ? first : this;
  mNext = c.next != nullptr ? new Aimer(c.next, owner, mount, pose, ringStart) : ringStart;
}

Aimer::~Aimer() {
  // Only a link whose definition has a next owns mNext; the last one points back to the ring's
  // start and must not delete it. The definitions have to outlive the aimers, since they are read
  // here.
  if (mClass->next != nullptr) delete mNext;
  // The pose may outlive the aimer: it must not keep the matrix lent to it.
  if (mPose != nullptr && mClass->nodeHash != 0 && mPose->FindJointMatrix(mClass->nodeHash) == &mJointMatrix) {
    mPose->RemoveJointMatrix(mClass->nodeHash);
  }
}

void Aimer::ActivatePhysics() {
  Aimer* a = this;
  do {
    if (!a->IsThreadActive()) a->ActivateThread(kPriority - a->mClass->depth, kThreadTurn);
    if (!a->HasSibling()) break;
    a = a->mNext;
  } while (true);
}

void Aimer::DeactivatePhysics() {
  // The ring has no null end, so the walk relies on HasSibling to stop it.
  for (Aimer* a = this;; a = a->mNext) {
    a->DeactivateThread();
    if (!a->HasSibling()) break;
  }
}

void Aimer::SetWeapon(Weapon* weapon) {
  for (Aimer* a = this;; a = a->mNext) {
    a->mWeapon = weapon;
    if (!a->HasSibling()) break;
  }
}

// dir gives the z axis and up only settles the roll: dir (0, 0, 1) with up (0, 1, 0) gives the
// identity axes. The two must not be parallel, or the cross product has no length to normalise.
VekMatrix Aimer::DirectionMatrix(const VekVector3& dir, const VekVector3& up, const VekVector3& position) {
  const VekVector3 z = Normalize(dir);
  const VekVector3 x = Normalize(CrossProduct(up, z));
  const VekVector3 y = CrossProduct(z, x);
  return VekMatrix(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, position.x, position.y,
                   position.z, 1.0f);
}

void Aimer::SetSoldierInfo(const VekVector3& firePos, const VekVector3& dir) {
  mPivotPos = mFirePos = firePos;
  mDir = dir;
  // With this set Update returns at once, so the caller has to keep supplying position and
  // direction.
  mSoldierDriven = true;
}

VekMatrix Aimer::PivotFrame() const { return VekMatrix(mLocalRot, mLocalPos) * *mMountMatrix; }

VekMatrix Aimer::GetFireMatrix() const {
  return DirectionMatrix(mDir, VekVector3(PivotFrame().GetYAxis()), mFirePos);
}

const VekMatrix* Aimer::OwnerMatrix() const {
  const GameObject* object = mControllable != nullptr ? mControllable->GetGameObject() : nullptr;
  return object != nullptr ? &object->GetMatrix() : nullptr;
}

VekVector3 Aimer::BarrelFirePos(int barrel, const VekMatrix& frame) const {
  const AimerBarrel& b = mClass->barrels[barrel];
  return frame.ApplyTransform(b.barrelOffset + b.fireOffset);
}

bool Aimer::Update(float dt) {
  if (mSoldierDriven) return true;
  if (mControllable != nullptr && mControllable->GetPlayerIndex() < 0) {
    if (mSkip) {
      mSkipTime = dt;
      return true;
    }
    // The step after a skipped one covers both, so the turn rates hold: 0.03 kept and 0.03 now
    // make 0.06.
    dt += mSkipTime;
    mSkipTime = 0.0f;
  }
  const PerformanceTimer::Scope timed(gAimerUpdateTimer);
  // The pivot follows the animated parent bone when the aimer rides on its owner's own matrix;
  // an aimer on another mount (a turret's) keeps the pivot it was built with.
  const VekMatrix* ownerMatrix = OwnerMatrix();
  if (mPose != nullptr && ownerMatrix == mMountMatrix && mClass->parentHash != 0) {
    if (const VekMatrix* parent = mPose->FindJointMatrix(mClass->parentHash)) {
      // Built from the rest placement each time; starting from mLocalPos would add up the bone's
      // motion frame after frame.
      const VekMatrix local = VekMatrix(mClass->restRot, mRestPos) * *parent;
      mLocalPos = VekVector3(local.GetTranslation());
      mLocalRot = VekQuaternion(local);
    }
  }
  const VekMatrix w = PivotFrame();
  mPivotPos = VekVector3(w.GetTranslation());
  const VekVector3 e = mFirePos - mPivotPos;
  // The foot of the perpendicular from the pivot to the line of fire, which needs mDir at unit
  // length. Aiming from there allows for a barrel set to one side: pivot at the origin, fire
  // position (1, 0, 5) and mDir (0, 0, 1) give (1, 0, 0), so a target at (1, 0, 20) needs no turn.
  const VekVector3 crossing = mFirePos - mDir * DotProduct(e, mDir);
  const VekVector3 toTarget = mAimPoint - crossing;
  if (SquaredLength(toTarget) > 0.0f) {
    VekVector3 wanted = Normalize(toTarget);
    // An AI's aim wanders and lags behind the target; a player's goes where it is pointed.
    if (mControllable != nullptr && mControllable->GetPlayerIndex() < 0 && mControllable->GetController() != nullptr) {
      wanted = AIUtil::DumbDown(mControllable->GetGameObject(), dt, this, wanted);
    }
    // Its length is the sine of the angle still to turn, and its parts along the pivot's x and y
    // axes are the pitch and yaw errors. Raising the aim is a turn about minus x, hence the
    // subtraction below. With an error of 0.5, a rate of 1 and dt 0.05, the step is 0.05.
    const VekVector3 a = CrossProduct(mDir, wanted);
    mPitch -= std::clamp(DotProduct(VekVector3(w.GetXAxis()), a), -mClass->pitchRate * dt, mClass->pitchRate * dt);
    mYaw += std::clamp(DotProduct(VekVector3(w.GetYAxis()), a), -mClass->yawRate * dt, mClass->yawRate * dt);
  }
  mOnTarget = ClampDirection(w);
  if (mClass->numBarrels > 0) {
    // Recoil falls from 1 to 0 in a quarter second and then runs on below zero, which SetupPose
    // ignores.
    for (float& r : mRecoil) r -= 4.0f * dt;
    mFirePos = BarrelFirePos(mCurBarrel, DirectionMatrix(mDir, VekVector3(w.GetYAxis()), mPivotPos));
  } else {
    mFirePos = mPivotPos;
  }
  // chain is false because each link poses its own joints from its own Update.
  if (mPose != nullptr && ownerMatrix != nullptr) SetupPose(ownerMatrix->GetInverseFast(), *mPose, false);
  return true;
}

void Aimer::SetupPose(const VekMatrix& worldToModel, VuvPose& pose, bool chain) const {
  const AimerClass& c = *mClass;
  if (c.nodeHash != 0 && c.parentHash != 0) {
    VekMatrix* joint = pose.FindJointMatrix(c.nodeHash);
    const VekMatrix* parent = pose.FindJointMatrix(c.parentHash);
    if (joint != nullptr && parent != nullptr) {
      const VekMatrix local = VekMatrix(c.restRot, mRestPos) * *parent;
      // mDir is in world space, while the joint matrices are in the model's.
      const VekVector3 d = worldToModel.ApplyRotation(mDir);
      const VekVector3 z = Normalize(d);
      const VekVector3 x = Normalize(CrossProduct(VekVector3(local.GetYAxis()), d));
      *joint = VekMatrix(x, CrossProduct(z, x), z, VekVector3(local.GetTranslation()));
    }
  }
  for (int i = 0; i < c.numBarrels; ++i) {
    const AimerBarrel& b = c.barrels[i];
    if (b.nodeHash == 0 || b.parentHash == 0) continue;
    VekMatrix* barrel = pose.FindJointMatrix(b.nodeHash);
    const VekMatrix* parent = pose.FindJointMatrix(b.parentHash);
    if (barrel == nullptr || parent == nullptr) continue;
    VekVector3 o = b.barrelOffset;
    if (mRecoil[i] > 0.0f) o.z -= mRecoil[i] * b.recoilDist;
    const VekMatrix from = *parent;  // the parent may be this very bone's entry
    *barrel = from;
    barrel->SetTranslation(from.ApplyTransform(o));
  }
  if (chain && HasSibling()) mNext->SetupPose(worldToModel, pose, true);
}

// The object the owner's character is in (its remote unit, else its vehicle, else its unit) when
// that object lets its occupant aim within its own limits; else null.
static const Controllable* LimitingPosition(const Controllable* owner) {
  const Character* character = owner != nullptr ? owner->GetCharacter() : nullptr;
  if (character == nullptr) return nullptr;
  const Controllable* object = character->GetRemote() != nullptr ? character->GetRemote()->GetControllable()
                               : character->GetVehicle() != nullptr ? character->GetVehicle()
                                                                     : character->GetUnit();
  const ControllableClass* settings = object != nullptr ? object->GetControllableClass() : nullptr;
  return settings != nullptr && settings->occupantAim[0] ? object : nullptr;
}

bool Aimer::ClampDirection(const VekMatrix& pivotFrame) {
  float pitchLimits[2] = {mClass->pitchLimits[0], mClass->pitchLimits[1]};
  float yawLimits[2] = {mClass->yawLimits[0], mClass->yawLimits[1]};
  if (const Controllable* position = LimitingPosition(mControllable)) {
    // Overwrites the local copies only, leaving the shared definition's limits alone.
    position->GetPitchYawLimits(pitchLimits[0], pitchLimits[1], yawLimits[0], yawLimits[1]);
    // A player's aim in such a seat is the seat's to limit: it stays as it is.
    if (mControllable->GetPlayerIndex() >= 0) return true;
  }
  bool result = Clamp(mPitch, pitchLimits);
  if (mClass->yawWraps && mYaw < 0.0f) mYaw += kTwoPi;
  // Clamp stands before the && so that the yaw is clamped even when the pitch was already out of
  // range.
  result = Clamp(mYaw, yawLimits) && result;
  const float sy = std::sin(mYaw), cy = std::cos(mYaw), sp = std::sin(mPitch), cp = std::cos(mPitch);
  // Both angles at zero point along the pivot's z axis; positive yaw swings toward x and positive
  // pitch toward y.
  mDir = pivotFrame.ApplyRotation(VekVector3(sy * cp, sp, cy * cp));
  return result;
}

// Moves to the next barrel after a shot and, past the last, hands current to the next aimer
// allowed to fire; true tells of that hand-over. With two barrels, starting at the first, one shot
// answers false and the next true.
bool Aimer::UpdateFire(Aimer*& current, bool recoil) {
  if (recoil && mCurBarrel < AimerClass::kMaxBarrels) mRecoil[mCurBarrel] = 1.0f;
  const int old = mCurBarrel;
  bool handed = false;
  if (++mCurBarrel >= mClass->numBarrels) {
    mCurBarrel = 0;
    // The search goes round the ring and ends at this aimer if the others are all noFire, so a
    // lone aimer hands over to itself.
    Aimer* a = mNext;
    while (a->mClass->noFire && a != this) a = a->mNext;
    current = a;
    handed = true;
  }
  if (mCurBarrel != old) {
    const VekMatrix w = PivotFrame();
    const VekVector3 before = mFirePos;
    // Moved now rather than at the next Update, so a shot before then leaves from the new barrel;
    // mFireShift keeps the jump.
    mFirePos = BarrelFirePos(mCurBarrel, DirectionMatrix(mDir, VekVector3(w.GetYAxis()), VekVector3(w.GetTranslation())));
    mFireShift = mFirePos - before;
  } else {
    mFireShift = VekVector3(0.0f, 0.0f, 0.0f);
  }
  return handed;
}

bool Aimer::GetLeadPos(const VekVector3& target, const VekVector3& velocity, VekVector3* aimPos) const {
  *aimPos = target;
  if (mWeapon == nullptr) return true;
  const float s = mWeapon->GetOrdnanceVelocity();
  if (s <= 0.0001f) return true;
  const VekVector3 d = target - mPivotPos;
  const float g = mWeapon->GetOrdnanceGravity();
  if (g == 0.0f) {
    const float a = DotProduct(velocity, velocity) - s * s;
    float b = -DotProduct(d, velocity);
    const float c = DotProduct(d, d);
    // Solves |d + velocity t| = s t with the root kept in the divisor, which also works when a is
    // 0. For d (0, 0, 100), velocity (30, 0, 0) and s 50: a = -1600, b = 0, c = 10000, the root is
    // 4000 and t = 2.5, a lead of 75.
    const float q = b * b - a * c;
    if (q > 0.0f) b += std::sqrt(q);
    // No real intercept without a divisor: aim at the target itself.
    if (b == 0.0f) return true;
    const float t = c / b;
    if (t > 0.0f) *aimPos = target + velocity * t;
    return true;
  }
  bool ok = true;
  // Leads to the squared flight time u; a negative g pulls down. With s 25, g -10 and a still
  // target 60 away on the level, k = 625 and q = 30625 with root 175, so k = 450 and u = 9: 3
  // seconds of flight and an aim 45 higher. Subtracting the root picks the shorter flight of the
  // two.
  float k = s * s + g * d.y;
  const float q = k * k - g * g * DotProduct(d, d);
  if (q > 0.0f) {
    k -= std::sqrt(q);
  } else {
    // Out of reach: an aim is still worked out from k alone, but the answer is false.
    ok = false;
  }
  const float u = 2.0f * k / (g * g);
  // Written as a negation so that a NaN is refused as well; aimPos is then still the target.
  if (!(u > 0.0f)) return false;
  aimPos->y -= 0.5f * g * u;
  *aimPos = *aimPos + velocity * std::sqrt(u);
  return ok;
}
