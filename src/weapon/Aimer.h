#pragma once
// Aimer: the aiming joint of a weapon mount. Each turn it turns toward its owner's aim point at
// limited pitch and yaw rates and within its limits, and keeps the world position of the current
// fire point; shot by shot it cycles its barrels and then hands the fire on to the next firing
// aimer of its ring (the siblings built from a chained definition). A soldier drives its aimer
// itself (SetSoldierInfo). AimerClass is the definition, filled by the owners' definitions.
// Given the owner's pose, an aimer writes its joint (turned onto its aim) and its barrels (slid
// back by their recoil) into it. Aimers live in the "Aimer" pool; the first of a ring owns its
// siblings. Main thread only.

#include <algorithm>
#include <cstdint>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"

class Controllable;
class VuvModel;
class VuvPose;
class Weapon;

struct AimerBarrel {
  uint32_t nodeHash = 0;
  uint32_t fireNodeHash = 0;
  uint32_t parentHash = 0;
  float recoilDist = 0.0f;                   // model units
  VekVector3 barrelOffset{0.0f, 0.0f, 0.0f}; // from the parent bone
  VekVector3 fireOffset{0.0f, 0.0f, 0.0f};   // from the fire node's parent, along Z by the length
};

// A chained definition lives in the current heap like the definition that holds it.
class AimerClass : public VuvHeapObject {
 public:
  static constexpr int kMaxBarrels = 16;
  // The most definitions one chain holds: a mount has a few guns, and every aimer of a chain is
  // built, posed and destroyed by a walk along it.
  static constexpr int kMaxChain = 64;

  AimerClass();
  ~AimerClass();
  AimerClass(const AimerClass&) = delete;
  AimerClass& operator=(const AimerClass&) = delete;
  // Takes other's settings, with copies of its chained definitions (a turret definition copied
  // for another owner).
  void CopyFrom(const AimerClass& other);

  // One key; true when it is an aimer key (keys after a NextAimer configure the newest chained
  // definition). Node names are kept as hashes; with the owner's model they are also resolved
  // into parent bones and offsets at once.
  bool SetProperty(uint32_t hash, const char* value, const VuvModel* model = nullptr);

  AimerBarrel barrels[kMaxBarrels];
  int numBarrels = 0;
  float pitchLimits[2] = {-0.785398163f, 0.785398163f};  // radians
  float pitchRate = 1.0f;                                // radians per second
  float yawLimits[2] = {-0.523598776f, 0.523598776f};
  float yawRate = 2.0f;
  bool yawWraps = false;  // the yaw range lies around the back
  VekVector3 initialDir{0.0f, 0.0f, 1.0f};
  VekVector3 offset{0.0f, 0.0f, 0.0f};  // the pivot, from the parent bone
  VekQuaternion restRot;                 // the joint's rotation from the parent bone
  uint32_t nodeHash = 0;
  uint32_t parentHash = 0;
  bool noFire = false;
  bool fireWhenClamped = false;
  int depth = 0;
  AimerClass* next = nullptr;  // owned

 private:
  // One key on this definition itself.
  bool SetOwnProperty(uint32_t hash, const char* value, const VuvModel* model);
  bool BarrelKey(uint32_t hash, const char* value, const VuvModel* model);
  void ResolveNode(const VuvModel& model);
  // The barrel record the barrel keys write; every new definition starts at 0.
  static inline int sCurBarrel = 0;
  bool mChainFull = false;  // a NextAimer was refused (warned once)
};

class Aimer : public Thread {
 public:
  static constexpr int kPriority = -20;
  static MemoryPool sMemoryPool;
  static void* operator new(size_t size);
  static void operator delete(void* block) { sMemoryPool.Free(block); }

  // pose: the owner's pose, which the aimer's joint and barrels are written into (may be null).
  // first: the first aimer of the ring (null: this one).
  Aimer(AimerClass* definition, const Controllable* owner, const VekMatrix* mount, VuvPose* pose = nullptr,
        Aimer* first = nullptr);
  ~Aimer() override;

  bool Update(float dt) override;
  void ActivatePhysics();
  void DeactivatePhysics();
  void SetWeapon(Weapon* weapon);
  void SetSoldierInfo(const VekVector3& firePos, const VekVector3& dir);
  void SetSkip(bool skip) { mSkip = skip; }
  bool IsSkipping() const { return mSkip; }
  void ResetSkip() {
    mSkip = false;
    mSkipTime = 0.0f;
  }
  // Where the owner wants to aim (world).
  void SetAimPoint(const VekVector3& point) { mAimPoint = point; }
  bool WeaponShouldFire() const { return mOnTarget || mClass->fireWhenClamped; }
  // After a shot: the next barrel, and after the last the next firing aimer of the ring (written
  // to current); true when the fire was handed on.
  bool UpdateFire(Aimer*& current, bool recoil);
  // The point to aim at to meet a target moving at constant velocity; false when out of reach.
  bool GetLeadPos(const VekVector3& target, const VekVector3& velocity, VekVector3* aimPos) const;
  // Clamps the angles to the limits and recomputes the direction in the world pivot frame W;
  // false when a limit held the aim.
  bool ClampDirection(const VekMatrix& pivotFrame);
  bool HasSibling() const { return mClass->next != nullptr; }
  // Writes the joint and barrel bones into a pose; worldToModel is the inverse of the owner's
  // matrix. With chain, the chained siblings write theirs too (for owners that draw a whole
  // ring at once).
  void SetupPose(const VekMatrix& worldToModel, VuvPose& pose, bool chain) const;
  // The frame with Z along dir, X = normalise(up x Z), Y = Z x X, at position.
  static VekMatrix DirectionMatrix(const VekVector3& dir, const VekVector3& up, const VekVector3& position);

  Aimer* GetNext() const { return mNext; }
  const AimerClass* GetClass() const { return mClass; }
  const VekVector3& GetFirePos() const { return mFirePos; }
  const VekVector3& GetDir() const { return mDir; }
  // The current fire point's world frame: Z along the aim, its up that of the aimed joint (the
  // pivot frame's Y turned onto the aim), at the fire position. A fire point sits unturned on
  // its joint.
  VekMatrix GetFireMatrix() const;
  const VekVector3& GetFireShift() const { return mFireShift; }
  float GetPitch() const { return mPitch; }
  float GetYaw() const { return mYaw; }
  void SetAngles(float pitch, float yaw) {
    mPitch = pitch;
    mYaw = yaw;
  }
  int GetCurBarrel() const { return mCurBarrel; }
  // A client's copy takes the barrel that fires next from the host (clamped to the barrels).
  void SetCurBarrel(int barrel) { mCurBarrel = std::clamp(barrel, 0, std::max(mClass->numBarrels - 1, 0)); }
  Weapon* GetWeapon() const { return mWeapon; }
  // The AI's aim error turns the direction at this rate (AIUtil::DumbDown).
  const VekVector3& GetAngVel() const { return mAngVel; }
  void SetAngVel(const VekVector3& v) { mAngVel = v; }

 private:
  VekMatrix PivotFrame() const;
  // The owner game object's own matrix, or null.
  const VekMatrix* OwnerMatrix() const;
  VekVector3 BarrelFirePos(int barrel, const VekMatrix& frame) const;

  Aimer* mNext = nullptr;
  AimerClass* mClass;
  const Controllable* mControllable;
  const VekMatrix* mMountMatrix;
  bool mOnTarget = true;
  bool mSoldierDriven = false;
  VekVector3 mRestPos;
  float mPitch = 0.0f;
  float mYaw = 0.0f;
  VekVector3 mDir;
  VekVector3 mLocalPos;
  VekQuaternion mLocalRot;
  VekVector3 mPivotPos;
  VekVector3 mFirePos;
  VekVector3 mFireShift{0.0f, 0.0f, 0.0f};
  VekVector3 mAimPoint{0.0f, 0.0f, 0.0f};
  VekVector3 mAngVel{0.0f, 0.0f, 0.0f};
  VekMatrix mJointMatrix{};  // the joint's pose matrix when the pose had none for it
  VuvPose* mPose = nullptr;
  float mRecoil[AimerClass::kMaxBarrels] = {};
  int mCurBarrel = 0;
  Weapon* mWeapon = nullptr;
  bool mSkip = false;
  float mSkipTime = 0.0f;
};
