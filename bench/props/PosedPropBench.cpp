// One host turn of a level's posed props: 200 doors and 100 animated props with nobody near
// any trigger (each looks its trigger bones up, asks the grid for a soft body near each and
// poses its skeleton), beside the collision step of the same level: the props as static
// bodies and 60 soldiers' soft bodies walking far from every trigger.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchRatios.h"
#include "PropBenchClasses.h"
#include "tools/anim/AnimFixtures.h"
#include "collision/CollisionManager.h"
#include "core/VekHash.h"
#include "entity/GameModel.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityDoor.h"
#include "props/EntityPropAnimated.h"
#include "render/VuvModel.h"
#include "support/TestSphereBody.h"

namespace {

// Two benchmarks share one level, which Level() builds on first use and keeps for the process. The
// constructor works in dependency order: collision world, model and animation data, prop classes,
// then the entities and walkers built from them. Turn() updates the props and CollisionStep()
// moves the walkers and the collision manager, both with the same kTurn step. Neither leaves the
// walkers displaced for long, so iterations stay comparable. The ratio at the end pairs the two by
// their registered names.
constexpr int kDoors = 200;
constexpr int kAnimated = 100;
constexpr int kWalkers = 60;
constexpr float kTurn = 0.05f;

// The bone sits on the Z axis only. Its name has to match a trigger's bone name in the class
// chunks below.
VuvModel::Info::Bone Bone(const char* name, float z) {
  VuvModel::Info::Bone bone;
  bone.key = VekTEMPHash(name);
  bone.matrix.Reset();
  bone.matrix.SetTranslation(VekVector3{0.0f, 0.0f, z});
  return bone;
}

class PosedPropLevel {
 public:
  PosedPropLevel() {
    CollisionManager::Create(VekVector3{-1024.0f, 0.0f, -1024.0f},
                             VekVector3{1024.0f, 0.0f, 1024.0f});
    VuvModel::Info info;
    // The sphere has to enclose the box: half extents 1.25, 1.25 and 0.1 give a half diagonal of
    // about 1.77, just under 1.8.
    info.sphereCentre = VekVector3{0.0f, 1.25f, 0.0f};
    info.sphereRadius = 1.8f;
    info.boxMin = VekVector3{-1.25f, 0.0f, -0.1f};
    info.boxMax = VekVector3{1.25f, 2.5f, 0.1f};
    info.bones = {Bone("hp_front", 1.5f), Bone("hp_back", -1.5f), Bone("hp_side", 0.0f)};
    mModel = std::make_unique<VuvModel>(info);
    // The table is given a raw pointer, so mModel stays a member and keeps ownership. The key
    // "doormodel" is the one the game model below refers to.
    VuvModel::_HashTable.Add(VekHash("doormodel").Get(), mModel.get());

    BankFile bank;
    AddClip(bank, MakeSlideClip("open", 30, VekVector3{0.0f, 2.6f, 0.0f}));
    AddClip(bank, MakeSlideClip("idle", 60, VekVector3{0.5f, 0.0f, 0.0f}));
    AddClip(bank, MakeSlideClip("snap", 15, VekVector3{0.0f, 0.0f, 1.0f}));
    ReadRigBank(bank, mAnimationBytes);

    // The class chunks name these two by the same strings, so both are made before
    // ReadBenchClasses runs.
    new EntityDoorClass(VekHash("door").Get());
    new EntityPropAnimatedClass(VekHash("animatedprop").Get());
    LevelWriter classes;
    classes.GameModel("door", {{"doormodel"}, {}, {}, {}});
    classes.ClassChunk("entc", "door", "benchdoor",
                       {{EntityPropClass::kGeometry, "door"},
                        {EntityDoorClass::kAnimationBank, "rig"},
                        {EntityDoorClass::kAnimation, "open"},
                        {EntityDoorClass::kTrigger, "hp_front 2"},
                        {EntityDoorClass::kTrigger, "hp_back 2"},
                        {EntityPropClass::kStaticPrimitive, "leaf box leaf 0 1.25 0 1.25 1.25 0.1"}});
    classes.ClassChunk("entc", "animatedprop", "benchbeast",
                       {{EntityPropClass::kGeometry, "door"},
                        {EntityPropAnimatedClass::kAnimationBank, "rig"},
                        {EntityPropAnimatedClass::kAnimation, "idle"},
                        {EntityPropAnimatedClass::kAnimation, "snap"},
                        {EntityPropAnimatedClass::kProximityTrigger, "snap hp_front 2 roar"},
                        {EntityPropAnimatedClass::kProximityTrigger, "snap hp_back 2 roar"},
                        {EntityPropAnimatedClass::kProximityTrigger, "snap hp_side 2 roar"},
                        {EntityPropAnimatedClass::kGrabTrigger, "leaf 1 snap bone_a 0.3 x y grab"}});
    ReadBenchClasses(classes.Finish());

    // Props on a 10 m grid; walkers in a strip of their own, away from every trigger.
    EntityClass* door = EntityClass::Find(VekHash("benchdoor").Get());
    EntityClass* beast = EntityClass::Find(VekHash("benchbeast").Get());
    // Doors come first and fill rows 0 to 9, animated props rows 10 to 14. For i = 205 the column
    // is 5 and the row 10, which gives x = -50 and z = 0. The last row lies at z = 40, 160 m short
    // of the walkers.
    for (int i = 0; i < kDoors + kAnimated; ++i) {
      EntityDesc desc;
      desc.matrix.Reset();
      desc.matrix.SetTranslation(
          VekVector3{float(i % 20) * 10.0f - 100.0f, 0.0f, float(i / 20) * 10.0f - 100.0f});
      Entity* e = (i < kDoors ? door : beast)->Build(desc);
      // A failed build is skipped here and shows up later as a short list in Complete(). The casts
      // below rely on i choosing the same class as in the Build call.
      if (e == nullptr) continue;
      if (i < kDoors) {
        mDoors.push_back(static_cast<EntityDoor*>(e));
      } else {
        mAnimated.push_back(static_cast<EntityPropAnimated*>(e));
      }
    }
    for (int i = 0; i < kWalkers; ++i) {
      // Centres 3 m apart with radius 0.5 leave 2 m between neighbours, so the walkers do not
      // touch each other.
      mWalkers.push_back(std::make_unique<TestSphereBody>(
          nullptr, VekVector3{float(i) * 3.0f - 90.0f, 1.0f, 200.0f}, 0.5f));
      mWalkers.back()->AddSoftToCollisionManager();
    }
  }

  // One turn of every door and animated prop task.
  void Turn() {
    for (EntityDoor* d : mDoors) d->Update(kTurn);
    for (EntityPropAnimated* a : mAnimated) a->Update(kTurn);
  }
  // The walkers step along X; the collision manager steps the world.
  void CollisionStep() {
    // The sign flips on each call, so the first step is -0.1 and the next +0.1. Two calls cancel
    // out, and the walkers never drift towards the props however many iterations run.
    mStep = -mStep;
    for (auto& w : mWalkers) w->SetPosition(w->GetPosition() + VekVector3{mStep, 0.0f, 0.0f});
    CollisionManager::GetInstance()->Update(kTurn);
  }
  bool Complete() const {
    return int(mDoors.size()) == kDoors && int(mAnimated.size()) == kAnimated;
  }

 private:
  std::unique_ptr<VuvModel> mModel;
  std::vector<uint8_t> mAnimationBytes;
  std::vector<EntityDoor*> mDoors;
  std::vector<EntityPropAnimated*> mAnimated;
  std::vector<std::unique_ptr<TestSphereBody>> mWalkers;
  float mStep = 0.1f;
};

PosedPropLevel& Level() {
  static PosedPropLevel level;
  return level;
}

void BM_PosedPropTurn(benchmark::State& state) {
  PosedPropLevel& level = Level();
  // After SkipWithError the range-for below runs no iterations, so no return is needed.
  if (!level.Complete()) state.SkipWithError("not every prop was built");
  for (auto _ : state) level.Turn();
}
BENCHMARK(BM_PosedPropTurn)->Unit(benchmark::kMicrosecond);

void BM_PosedPropCollisionStep(benchmark::State& state) {
  PosedPropLevel& level = Level();
  for (auto _ : state) level.CollisionStep();
}
BENCHMARK(BM_PosedPropCollisionStep)->Unit(benchmark::kMicrosecond);

bench::Ratio sPosedPropRatio("BM_PosedPropTurn", "BM_PosedPropCollisionStep");

}  // namespace
