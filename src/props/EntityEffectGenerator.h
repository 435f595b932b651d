#pragma once
// EntityEffectGenerator: an object's generator of joint-attached lights, with its own update
// task. Placeholder until props and lights are built: it keeps its owner, joint source and
// matrix, builds no light (logged once when a record asks for some) and runs no task.

#include <cstdint>

#include "core/VekMatrix.h"

class GameObject;
class VuvModel;

// The lights a definition attaches to joints of its model.
struct EntityEffectOwner {
  static constexpr uint32_t kMaxLights = 6;
  uint32_t count = 0;
  uint32_t joints[kMaxLights] = {};  // VekTEMPHash of the joint names
  uint32_t lights[kMaxLights] = {};  // VekHash of the light class names
};

class EntityEffectGenerator {
 public:
  // owner: the object; jointSource: its model (may be null); matrix: its world matrix, read
  // every update.
  void Init(GameObject* owner, const VuvModel* jointSource, const VekMatrix* matrix) {
    mOwner = owner;
    mJointSource = jointSource;
    mMatrix = matrix;
  }
  // Builds and turns on one light per record entry.
  void InitLights(const EntityEffectOwner& record);
  // Starts and stops the update task.
  void Activate() { mActive = true; }
  void Deactivate() { mActive = false; }
  bool IsActive() const { return mActive; }
  GameObject* GetOwner() const { return mOwner; }

 private:
  GameObject* mOwner = nullptr;
  const VuvModel* mJointSource = nullptr;
  const VekMatrix* mMatrix = nullptr;
  bool mActive = false;
};
