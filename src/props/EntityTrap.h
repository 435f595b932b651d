#pragma once
// EntityTrapClass and EntityTrap: a building of the level that lies in wait for units of one
// side. A soldier or vehicle of the target side inside its trigger sphere (or crossing its
// line fast enough, in line mode) springs it; the spring clip plays and at the kill time every
// unit in reach dies, whatever its side (removed from the world on the host only); at the
// clip's end the trap stands unbuilt until its health is raised to the maximum, then plays its
// re-arm clip and waits again. Damage that takes its health to 0 springs it too.
//
// A trap may place a prop beside itself, seen while the trap is unbuilt. With a prop each trap
// carries a box collision of its own (one body "main_body" around the prop) that lets
// soldiers and vehicles through but stops rays and shots; the unbuilt trap takes it after more
// than 10 s. Objects of the hunted side do not see the trap as a target (IsVisibleToMe).
//
// Side names of the side keys: those of the four main sides (by VekTEMPHash), side codes 1 to
// 4, anything else 0. Clip times are seconds; the pose is set to time / clip length. A class
// without an animation bank opens no skeleton: its clips are missing and their rules apply.
// A turn task runs the trap (see Build). Instances come from the current heap. Main thread
// only.

#include <cstdint>

#include "collision/CollisionModel.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "props/EntityBuilding.h"
#include "props/detail/PropPosing.h"
#include "sound/GameSound.h"

class NetFieldIo;
class VuvAnimation;
class ZephyrAnim;

class EntityTrapClass : public EntityBuildingClass {
 public:
  static constexpr uint32_t rttiHashEntityTrapClass = VekHash("EntityTrapClass").Get();

  // Property keys.
  static constexpr uint32_t kPropClass = 0x138b5187;
  static constexpr uint32_t kAnimationBank = 0x98557a5e;
  static constexpr uint32_t kSpringClip = 0xf7a5d75b;
  static constexpr uint32_t kRearmClip = 0x2fd8a07b;
  static constexpr uint32_t kTargetSide = 0xabcb950a;
  static constexpr uint32_t kOwnerSide = 0x2e4c2b79;
  static constexpr uint32_t kTriggerBone = 0x58fe8213;
  static constexpr uint32_t kTriggerOffset = 0xfe7c5230;
  static constexpr uint32_t kTriggerRadius = 0xc461d811;
  static constexpr uint32_t kMinVictimRadius = 0x479e5b63;
  static constexpr uint32_t kKillTime = 0xb4c6360c;
  static constexpr uint32_t kKillEffect = 0xf138015c;
  static constexpr uint32_t kKillEffectOffset = 0x29824727;
  static constexpr uint32_t kTriggerSound = 0x836ff8c2;
  static constexpr uint32_t kSolidWhenSprung = 0x146ffe85;
  static constexpr uint32_t kSolidWhenBuilt = 0x06b4bbb5;
  static constexpr uint32_t kContactKill = 0x3fd818d0;
  static constexpr uint32_t kHideWhileUnbuilt = 0x0d689977;
  static constexpr uint32_t kLineRadius = 0x42e950ab;
  static constexpr uint32_t kMinCrossingSpeed = 0xdc6a93e6;
  static constexpr uint32_t kPropMatrix = 0x619005ab;

  explicit EntityTrapClass(uint32_t typeId);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityTrapClass || EntityBuildingClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityTrapClass; }
  const char* GetDerivedRttiName() const override { return "EntityTrapClass"; }
  // A copy of everything but the mesh collision, which starts empty.
  EntityClass* Derive(uint32_t typeId) override;
  // From the current heap: the prop beside it, a static body, the frame task; null without a
  // normal model.
  Entity* Build(const EntityDesc& desc) override;
  void SetProperty(uint32_t hash, const char* value) override;

  // The side code (1 to 4) of a side name by its VekTEMPHash; 0 for any other.
  static int SideCodeOf(const char* name);

  ZephyrAnim* rearmClip = nullptr;
  VekMatrix propMatrix;  // the prop's placement in the trap's frame
  EntityClass* propClass = nullptr;
  ZephyrAnim* springClip = nullptr;
  const VuvAnimation* bank = nullptr;
  int32_t targetSide = 0;
  int32_t ownerSide = 0;
  uint32_t triggerBone = 0;  // VekTEMPHash; 0 = none
  VekVector3 triggerOffset{0.0f, 0.0f, 0.0f};
  float triggerRadius = 3.0f;
  float minVictimRadius = 0.0f;  // victims must be larger
  float killTime = -1.0f;        // seconds into the spring clip; 0 or less = never
  uint32_t killEffect = 0;       // VekHash of the effect class
  VekVector3 killEffectOffset{0.0f, 0.0f, 0.0f};
  GameSound triggerSound;
  bool solidWhenSprung = false;
  bool solidWhenBuilt = false;
  bool contactKill = false;
  CollisionModel meshCollision;  // the body "CollisionMesh"
  float lineRadius = -1.0f;      // above 0: line mode
  float minCrossingSpeed = -1.0f;
  bool hideWhileUnbuilt = false;

 private:
  EntityTrapClass(EntityTrapClass* base, uint32_t typeId);
};

class EntityTrap : public EntityBuilding, public Thread {
 public:
  static constexpr uint32_t rttiHashEntityTrap = VekHash("EntityTrap").Get();
  // The bone of the hologram over the trap's prop.
  static const uint32_t kuiHoloBeamHardpoint;  // VekTEMPHash of "hp_hologram"
  // Seconds an unbuilt trap waits before its box collides.
  static constexpr float kBoxDelay = 10.0f;
  // Candidates fetched per scan.
  static constexpr int kMaxCandidates = 5;
  // Box half size when the prop has no model.
  static constexpr float kDefaultHalfSize = 0.75f;

  EntityTrap(EntityTrapClass* definition, const EntityDesc& desc);
  // Deletes the prop.
  ~EntityTrap() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityTrap || EntityBuilding::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityTrap; }
  const char* GetDerivedRttiName() const override { return "EntityTrap"; }
  int GetEntityType() const override { return 18; }
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  // The centre of the box.
  VekVector3 GetTargetPoint(const VekVector3&, const VekVector3&, int) const override {
    return VekVector3(mBoxSphere.x, mBoxSphere.y, mBoxSphere.z);
  }
  // False for objects whose team's side code is the target side.
  bool IsVisibleToMe(const GameObject* other) const override;
  const VuvPose* GetPose() const override { return &mPosing.GetPose(); }
  // Built up at full health (re-arming); sprung at 0.
  void HealthChangeCallback(bool instantDeath, float healthLost) override;
  // Contact kill of units of the target side while sprung; then the standard reaction.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  // Nothing while unbuilt behind its box when the class hides it; else as a building.
  void Render(uint8_t level, float alpha, uint32_t flags) override;
  // The trap's logic, every frame; always true.
  bool Update(float dt) override;

  // The prop, the box and the sphere around the box (as Build makes them).
  void PlaceProp();
  // The network record: the triggered (sprung) flag in 1 bit, stored by the reader.
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;
  void NetFields(NetFieldIo& io);

  EntityTrapClass* GetTrapClass() const { return mClass; }
  bool IsSprung() const { return mSprung; }
  bool IsRearming() const { return mRearming; }
  float GetClipTime() const { return mClipTime; }
  float GetUnbuiltTime() const { return mUnbuiltTime; }
  const ZephyrAnim* GetCurrentClip() const { return mCurrentClip; }
  float GetClipPosition() const { return mPosing.GetDynamicPose().mPosition; }
  Entity* GetProp() const { return mProp; }
  const CollisionModel& GetBoxCollision() const { return mBoxCollision; }
  bool UsesBoxCollision() const { return GetCollisionModel() == &mBoxCollision; }
  // The trigger point: the offset through the trigger bone and the world matrix, set on the
  // terrain where there is ground.
  VekVector3 TriggerPoint() const;

 private:
  friend class EntityTrapClass;  // Build sets the first clip time

  // The clip (rate 30, not looping) shown at time seconds.
  void Show(ZephyrAnim* clip, float time);
  void PutInCollision(bool in);
  void TakeBox();
  void Spring();
  // The armed trap's search; true when it sprang.
  bool LookForVictim();
  void KillInReach();
  void GoUnbuilt();
  // The side code of an object's team.
  static int SideCodeOfTeam(const GameObject* object);

  float mClipTime = 0.0f;  // seconds into the current clip
  EntityTrapClass* mClass;
  const VuvAnimation* mBank;
  props_detail::PosingOf<64> mPosing;
  ZephyrAnim* mCurrentClip = nullptr;
  bool mRearming = false;
  bool mSprung = false;
  float mUnbuiltTime = 0.0f;
  VekVector4 mMeshSphere;  // the collision sphere at construction
  VekVector4 mBoxSphere;   // centre and radius of the box
  Entity* mProp = nullptr;  // owned
  CollisionModel mBoxCollision;  // this trap's own box
};
