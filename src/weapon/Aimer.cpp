#include "weapon/Aimer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "entity/Controllable.h"
#include "entity/detail/PropertyValue.h"
#include "weapon/Weapon.h"
#include "weapon/detail/PoolBlock.h"

MemoryPool Aimer::sMemoryPool("Aimer");

namespace {

using entity_detail::ReadFloat;

constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;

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

bool AimerClass::SetProperty(uint32_t hash, const char* value) {
  if (next != nullptr) return next->SetProperty(hash, value);
  float f = 0.0f;
  const char* text = value;
  switch (hash) {
    case kAimerNodeName: nodeHash = VekTEMPHash(value); return true;
    case kAimerOffset:
    case kAimerOffsetAlt: ReadVector(value, offset); return true;
    case kAimerInitialDir: ReadVector(value, initialDir); return true;
    case kAimerPitchLimits: ReadLimits(value, pitchLimits); return true;
    case kAimerYawLimits:
      ReadLimits(value, yawLimits);
      yawWraps = yawLimits[0] > 0.0f && yawLimits[0] <= kPi && yawLimits[1] >= kPi && yawLimits[1] < kTwoPi;
      return true;
    case kAimerPitchRate: if (ReadFloat(text, f)) pitchRate = f; return true;
    case kAimerYawRate: if (ReadFloat(text, f)) yawRate = f; return true;
    case kAimerNoFire: noFire = std::atoi(value) != 0; return true;
    case kAimerFireWhenClamped: fireWhenClamped = std::atoi(value) != 0; return true;
    case kNextAimer: next = new AimerClass; return true;
    case kNextBarrel: ++sCurBarrel; return true;
    default: return BarrelKey(hash, value);
  }
}

bool AimerClass::BarrelKey(uint32_t hash, const char* value) {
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
    case kBarrelNodeName: barrel.nodeHash = barrel.fireNodeHash = VekTEMPHash(value); break;
    case kFireNodeName:
    case kFirePointName: barrel.fireNodeHash = VekTEMPHash(value); break;
    case kBarrelLength:
      if (ReadFloat(text, f)) {
        barrel.fireOffset.z += f;
        barrel.recoilDist = 0.25f * f;
      }
      break;
    case kBarrelRecoil: ReadFloat(text, barrel.recoilDist); break;
    default: break;
  }
  numBarrels = std::max(numBarrels, sCurBarrel + 1);
  return true;
}

// --- Instance --------------------------------------------------------------------------------

void* Aimer::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, uint32_t(sizeof(Aimer)), size);
}

Aimer::Aimer(AimerClass* definition, const Controllable* owner, const VekMatrix* mount, Aimer* first)
    : mClass(definition), mControllable(owner), mMountMatrix(mount), mRestPos(definition->offset) {
  const AimerClass& c = *definition;
  if (c.yawLimits[0] > 0.0f || c.yawLimits[1] < 0.0f) mYaw = 0.5f * (c.yawLimits[0] + c.yawLimits[1]);
  if (c.pitchLimits[0] > 0.0f || c.pitchLimits[1] < 0.0f) mPitch = 0.5f * (c.pitchLimits[0] + c.pitchLimits[1]);
  mDir = mount->ApplyRotation(c.initialDir);
  mLocalPos = mRestPos;
  mPivotPos = mount->ApplyTransform(mLocalPos);
  mFirePos = VekVector3(mount->GetTranslation());
  Aimer* ringStart = first != nullptr ? first : this;
  mNext = c.next != nullptr ? new Aimer(c.next, owner, mount, ringStart) : ringStart;
}

Aimer::~Aimer() {
  if (mClass->next != nullptr) delete mNext;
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
  mSoldierDriven = true;
}

VekMatrix Aimer::PivotFrame() const {
  VekMatrix w = *mMountMatrix;
  w.SetTranslation(mMountMatrix->ApplyTransform(mLocalPos));
  return w;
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
    dt += mSkipTime;
    mSkipTime = 0.0f;
  }
  const VekMatrix w = PivotFrame();
  mPivotPos = VekVector3(w.GetTranslation());
  const VekVector3 e = mFirePos - mPivotPos;
  const VekVector3 crossing = mFirePos - mDir * DotProduct(e, mDir);
  const VekVector3 toTarget = mAimPoint - crossing;
  if (SquaredLength(toTarget) > 0.0f) {
    const VekVector3 wanted = Normalize(toTarget);
    const VekVector3 a = CrossProduct(mDir, wanted);
    mPitch -= std::clamp(DotProduct(VekVector3(w.GetXAxis()), a), -mClass->pitchRate * dt, mClass->pitchRate * dt);
    mYaw += std::clamp(DotProduct(VekVector3(w.GetYAxis()), a), -mClass->yawRate * dt, mClass->yawRate * dt);
  }
  mOnTarget = ClampDirection(w);
  if (mClass->numBarrels > 0) {
    for (float& r : mRecoil) r -= 4.0f * dt;
    mFirePos = BarrelFirePos(mCurBarrel, DirectionMatrix(mDir, VekVector3(w.GetYAxis()), mPivotPos));
  } else {
    mFirePos = mPivotPos;
  }
  return true;
}

bool Aimer::ClampDirection(const VekMatrix& pivotFrame) {
  bool result = Clamp(mPitch, mClass->pitchLimits);
  if (mClass->yawWraps && mYaw < 0.0f) mYaw += kTwoPi;
  result = Clamp(mYaw, mClass->yawLimits) && result;
  const float sy = std::sin(mYaw), cy = std::cos(mYaw), sp = std::sin(mPitch), cp = std::cos(mPitch);
  mDir = pivotFrame.ApplyRotation(VekVector3(sy * cp, sp, cy * cp));
  return result;
}

bool Aimer::UpdateFire(Aimer*& current, bool recoil) {
  if (recoil && mCurBarrel < AimerClass::kMaxBarrels) mRecoil[mCurBarrel] = 1.0f;
  const int old = mCurBarrel;
  bool handed = false;
  if (++mCurBarrel >= mClass->numBarrels) {
    mCurBarrel = 0;
    Aimer* a = mNext;
    while (a->mClass->noFire && a != this) a = a->mNext;
    current = a;
    handed = true;
  }
  if (mCurBarrel != old) {
    const VekMatrix w = PivotFrame();
    const VekVector3 before = mFirePos;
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
    const float q = b * b - a * c;
    if (q > 0.0f) b += std::sqrt(q);
    // No real intercept without a divisor: aim at the target itself.
    if (b == 0.0f) return true;
    const float t = c / b;
    if (t > 0.0f) *aimPos = target + velocity * t;
    return true;
  }
  bool ok = true;
  float k = s * s + g * d.y;
  const float q = k * k - g * g * DotProduct(d, d);
  if (q > 0.0f) {
    k -= std::sqrt(q);
  } else {
    ok = false;
  }
  const float u = 2.0f * k / (g * g);
  if (!(u > 0.0f)) return false;
  aimPos->y -= 0.5f * g * u;
  *aimPos = *aimPos + velocity * std::sqrt(u);
  return ok;
}
