#pragma once
// The scene of the door and animated prop tests: the prop world with the roots "door" and
// "animatedprop", an animation resource "rig" on the door's two-joint rig ("root" and "leaf")
// with slide clips of 15, 30 and 60 frames ("open15", "open30", "open60") and "idle" (30
// frames) and "snap" (15 frames), visitors (soft bodies of test game objects) that step into
// and out of the grid, and the sounds played, as heard through the sound observer.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PropWorld.h"
#include "tools/anim/AnimChunkWriter.h"
#include "tools/anim/AnimFixtures.h"
#include "core/Thread.h"
#include "props/EntityDoor.h"
#include "props/EntityPropAnimated.h"
#include "render/VuvAnimation.h"
#include "sound/GameSound.h"
#include "support/AnimationWrappers.h"
#include "support/TestGameObject.h"

namespace prop_test {

// A sound heard: its name hash and where.
struct Heard {
  uint32_t id;
  VekVector3 at;
};

inline std::vector<Heard>& HeardSounds() {
  static std::vector<Heard> heard;
  return heard;
}

class PosedPropWorld : public PropWorld {
 protected:
  void SetUp() override {
    Thread::Reset();
    PropWorld::SetUp();
    mDoorRoot = new EntityDoorClass(VekHash("door").Get());
    mAnimatedRoot = new EntityPropAnimatedClass(VekHash("animatedprop").Get());
    const SkinDesc skin = MakeDoorSkin();
    BankFile bank;
    const VekVector3 up{0.0f, 3.0f, 0.0f};
    for (int frames : {15, 30, 60}) {
      AddClip(bank, MakeSlideClip("open" + std::to_string(frames), frames, up));
    }
    AddClip(bank, MakeSlideClip("idle", 30, VekVector3{1.0f, 0.0f, 0.0f}));
    AddClip(bank, MakeSlideClip("snap", 15, VekVector3{0.0f, 0.0f, 1.0f}));
    ChunkWriter w;
    WriteZaf(w, "rig", WriteSkin(skin));
    WriteZaa(w, "rig", WriteBank(bank), nullptr);
    ReadAnimationWrappers(w);
    HeardSounds().clear();
    GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3* at, const VekVector3*, const Snd::VoiceVirtual*) {
      HeardSounds().push_back({sound.GetID(), at ? *at : VekVector3{0.0f, 0.0f, 0.0f}});
    };
  }
  void TearDown() override {
    GameSound::sPlayObserver = nullptr;
    mVisitors.clear();
    PropWorld::TearDown();
    VuvAnimation::ClearTable();
    Thread::Reset();
  }

  // A soft body of a game object at the point; in the grid when inside is set.
  struct Visitor {
    TestGameObject object;
    collision_world_test::WorldObject* body = nullptr;
    void Enter() {
      if (!body->IsInCollisionList()) {
        ASSERT_TRUE(body->AddSoftToCollisionManager());
      }
    }
    void Leave() { body->RemoveFromCollisionManager(); }
  };
  Visitor* MakeVisitor(const VekVector3& at, bool inside) {
    mVisitors.push_back(std::make_unique<Visitor>());
    Visitor* v = mVisitors.back().get();
    v->body = Make(kCollisionSoft, collision_world_test::Sphere(0.3f), at, 0.3f, &v->object);
    if (inside) v->Enter();
    return v;
  }

  // How often the sound of the name was heard.
  static int CountHeard(const char* name) {
    int n = 0;
    for (const Heard& h : HeardSounds()) n += h.id == VekHash(name).Get();
    return n;
  }

  EntityDoorClass* mDoorRoot = nullptr;
  EntityPropAnimatedClass* mAnimatedRoot = nullptr;
  std::vector<std::unique_ptr<Visitor>> mVisitors;
};

}  // namespace prop_test
