#pragma once
// An effect class for tests of the effects' callers: it builds real effect objects (frame
// tasks that place and follow as any instance does) and keeps them, so a test can read what
// its caller did with each one. A test files it in the class registry under a name and takes
// it out again before the registry is torn down. An object the scheduler would delete (told
// to finish, or its followed object gone) leaves the frame list instead, since its class owns
// it.

#include <memory>
#include <vector>

#include "effects/SKEffectClass.h"

class RecordingEffectObject : public SKEffectObject {
 public:
  bool Update(float dt) override {
    mInUpdate = true;
    const bool goOn = SKEffectObject::Update(dt);
    mInUpdate = false;
    if (!goOn) DeactivateThread();
    return true;
  }
  void UpdatedWorldMatrix() override {
    if (!mInUpdate) ++mAttachCount;
  }
  void Render(float) override { ++mDrawCount; }

  // Attaches (and offset changes) that moved the world matrix outside the frame task.
  int GetAttachCount() const { return mAttachCount; }
  int GetDrawCount() const { return mDrawCount; }
  // Ends the instance as if its pool had taken it back: handles to it read null from then on.
  void End() { mEnded = true; }
  LivenessCheck GetLivenessCheck() const override {
    return [](const SKEffectObject* object, uint32_t) {
      return !static_cast<const RecordingEffectObject*>(object)->mEnded;
    };
  }

 private:
  bool mEnded = false;
  bool mInUpdate = false;
  int mAttachCount = 0;
  int mDrawCount = 0;
};

class RecordingEffectClass : public SKEffectClass {
 public:
  // A new instance on the frame list, as particle instances come back active.
  SKEffectObject* BuildEffect() const override {
    if (refusals > 0) {
      --refusals;
      return nullptr;
    }
    mBuilt.push_back(std::make_unique<RecordingEffectObject>());
    mBuilt.back()->ActivateThread(0, kThreadFrame);
    return mBuilt.back().get();
  }
  int GetBuiltCount() const { return static_cast<int>(mBuilt.size()); }
  const RecordingEffectObject* GetBuilt(int i) const { return mBuilt[static_cast<size_t>(i)].get(); }
  RecordingEffectObject* GetBuilt(int i) { return mBuilt[static_cast<size_t>(i)].get(); }
  mutable int refusals = 0;  // the next builds that find no free instance

 private:
  mutable std::vector<std::unique_ptr<RecordingEffectObject>> mBuilt;
};
