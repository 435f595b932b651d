#pragma once
// EntityEffectGenerator: the generator of joint-attached lights embedded in every geometry
// entity. When its owner is built it makes up to six lights (from the light class table) on
// the bones of the owner's model that the owner's definition lists, switched on; every
// rendered frame its own task moves the lights that sit on bones with one of the four
// light-bone names to those bones' current world placement, in bone order.
//
// A bone's world placement is the bone's model-space matrix times the owner's world matrix;
// for an owner with an animation pose the pose's joint matrix stands for the bone's (the bind
// matrix when the pose lacks the joint). The generator owns its lights: destroying it switches
// them off and returns them to the pool "EntityLight". Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekMatrix.h"

class EntityLight;
class EntityGeometry;
class VuvModel;

// The lights a definition attaches to bones of its model, in the order its keys gave them.
struct EffectOwner {
  static constexpr uint32_t kMaxLights = 6;
  uint32_t count = 0;
  uint32_t bones[kMaxLights] = {};   // VekTEMPHash of the bone names
  uint32_t lights[kMaxLights] = {};  // VekHash of the light class names
};

class EntityEffectGenerator {
 public:
  static constexpr int kMaxLights = int(EffectOwner::kMaxLights);
  // The names of the bones whose lights follow them every frame.
  static constexpr uint32_t kLightBones[4] = {0xc74f2dcd, 0xd08a46a6, 0xd9087dc8, 0xddc9607f};

  EntityEffectGenerator() { mTask.mGenerator = this; }
  // Leaves the frame list; switches its lights off and frees them.
  virtual ~EntityEffectGenerator();
  EntityEffectGenerator(const EntityEffectGenerator&) = delete;
  EntityEffectGenerator& operator=(const EntityEffectGenerator&) = delete;

  // owner: answers GetMatrix and GetPose; model: the owner's model, whose skeleton is the bone
  // table (null: no bones); matrix: the owner's world matrix, read when placing lights (null:
  // no lights). Countdown 0, no lights.
  void Init(EntityGeometry* owner, const VuvModel* model, const VekMatrix* matrix);
  // Builds and switches on a light for each listed bone found in the model, in bone order,
  // at most six; a bone whose light class is not in the table takes no slot.
  void InitLights(const EffectOwner& list);
  // Runs the generator every rendered frame (frame list, priority 0).
  void Activate() { mTask.ActivateThread(0, kThreadFrame); }
  void Deactivate() { mTask.DeactivateThread(); }
  bool IsActive() const { return mTask.IsThreadActive(); }

  // _Update, then the countdown runs down while positive.
  virtual void Update(float dt);
  // Visits every bone of the model in order.
  virtual void _Update(float dt);
  // Moves the light of slot lightCounter to bone i when the bone carries a light-bone name;
  // the counter then moves on (an empty slot keeps it). Stops at the last slot.
  virtual void ProcessJoint(uint32_t boneHash, int32_t bone, float dt, int32_t& lightCounter,
                            int32_t& secondCounter);

  EntityGeometry* GetOwner() const { return mOwner; }
  EntityLight* GetLight(int slot) const {
    return slot >= 0 && slot < kMaxLights ? mLights[slot] : nullptr;
  }
  float GetCountdown() const { return mCountdown; }
  void SetCountdown(float seconds) { mCountdown = seconds; }
  const Thread& GetTask() const { return mTask; }

 private:
  class MyThread : public Thread {
   public:
    bool Update(float dt) override {
      mGenerator->Update(dt);
      return true;
    }
    EntityEffectGenerator* mGenerator = nullptr;
  };

  // Bone i's world matrix: its model-space matrix (the pose's joint when posed) times the
  // owner's world matrix.
  VekMatrix BoneWorldMatrix(int32_t bone) const;
  void FreeLights();

  float mCountdown = 0.0f;  // seconds
  const VekMatrix* mMatrix = nullptr;
  const VuvModel* mModel = nullptr;
  EntityGeometry* mOwner = nullptr;
  EntityLight* mLights[kMaxLights] = {};
  MyThread mTask;
};
