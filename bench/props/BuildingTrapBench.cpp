// One host turn of a level's fighting buildings: 50 armed buildings with two turrets each
// (their own task and the turrets') and 100 armed traps, half with a trigger sphere and half
// with a trigger line, among 64 soldiers of the side they do not hunt, one beside each of the
// first 64 traps (so every scan goes through its candidates and springs nothing); beside the
// collision step of the same level: the buildings as static bodies and the soldiers' soft
// bodies stepping to and fro.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "PropBenchClasses.h"
#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/GameModel.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityBuildingArmed.h"
#include "props/EntityTrap.h"
#include "render/VuvModel.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"
#include "support/TestSphereBody.h"

namespace {

constexpr int kArmed = 50;
constexpr int kTraps = 100;
constexpr int kSoldiers = 64;
constexpr float kTurn = 0.05f;

// Builds the whole scene in its constructor, in an order that matters: the collision world and
// team names, then the model and animation bank, then the classes that name them, and last the
// entities and soldiers. The benchmarks then call Turn() or CollisionStep() on the finished scene.
class FightingBuildingLevel {
 public:
  FightingBuildingLevel() {
    CollisionManager::Create(VekVector3{-1024.0f, 0.0f, -1024.0f},
                             VekVector3{1024.0f, 0.0f, 1024.0f});
    TeamManager::GetTeam(1)->SetName("tam");
    // This is the name the traps' kTargetSide gives. The soldiers join team 1, so the traps find
    // candidates but no prey.
    TeamManager::GetTeam(2)->SetName("dru");
    VuvModel::Info info;
    info.sphereCentre = VekVector3{0.0f, 1.0f, 0.0f};
    info.sphereRadius = 1.8f;
    info.boxMin = VekVector3{-1.0f, 0.0f, -1.0f};
    info.boxMax = VekVector3{1.0f, 2.0f, 1.0f};
    mModel = std::make_unique<VuvModel>(info);
    // The table gets a plain pointer while mModel keeps the ownership. The hashed name must be the
    // one that the "benchbuilding" game model lists below.
    VuvModel::_HashTable.Add(VekHash("benchbuildingmodel").Get(), mModel.get());
    BankFile bank;
    AddClip(bank, MakeSlideClip("spring", 30, VekVector3{0.0f, 1.0f, 0.0f}));
    AddClip(bank, MakeSlideClip("rearm", 15, VekVector3{0.0f, -1.0f, 0.0f}));
    ReadRigBank(bank, mAnimationBytes);

    new EntityBuildingArmedClass(VekHash("armedbuilding").Get());
    new EntityTrapClass(VekHash("trap").Get());
    LevelWriter classes;
    classes.GameModel("benchbuilding", {{"benchbuildingmodel"}, {}, {}, {}});
    classes.ClassChunk("entc", "armedbuilding", "benchbunker",
                       {{EntityBuildingClass::kGeometry, "benchbuilding"},
                        {EntityBuildingArmedClass::kTurretSection, "turret"},
                        {EntityBuildingArmedClass::kTurretSection, "turret4"}});
    const Keys trap = {{EntityBuildingClass::kGeometry, "benchbuilding"},
                       {EntityTrapClass::kAnimationBank, "rig"},
                       {EntityTrapClass::kSpringClip, "spring"},
                       {EntityTrapClass::kRearmClip, "rearm"},
                       {EntityTrapClass::kTargetSide, "dru"},
                       {EntityTrapClass::kKillTime, "0.5"}};
    // Starts from the same keys as the sphere trap; the line radius and least crossing speed are
    // what set "benchwire" apart from "benchpit".
    Keys line = trap;
    line.push_back({EntityTrapClass::kLineRadius, "1.5"});
    line.push_back({EntityTrapClass::kMinCrossingSpeed, "0.5"});
    classes.ClassChunk("entc", "trap", "benchpit", trap);
    classes.ClassChunk("entc", "trap", "benchwire", line);
    ReadBenchClasses(classes.Finish());

    EntityClass* bunker = EntityClass::Find(VekHash("benchbunker").Get());
    EntityClass* pit = EntityClass::Find(VekHash("benchpit").Get());
    EntityClass* wire = EntityClass::Find(VekHash("benchwire").Get());
    for (int i = 0; i < kArmed; ++i) {
      // Rows of ten, 10 units apart: building 37 stands at x = 20, z = 180. The rows begin at z =
      // 150, well away from the traps, whose last row is at z = 40.
      Entity* e = bunker->Build(At(float(i % 10) * 10.0f - 50.0f, float(i / 10) * 10.0f + 150.0f));
      // A failed build is left out here and shows up later as a short count in Complete().
      if (e) mArmed.push_back(static_cast<EntityBuildingArmed*>(e));
    }
    for (int i = 0; i < kTraps; ++i) {
      const float x = float(i % 10) * 10.0f - 50.0f;
      const float z = float(i / 10) * 10.0f - 50.0f;
      Entity* e = (i % 2 == 0 ? pit : wire)->Build(At(x, z));
      if (e) mTraps.push_back(static_cast<EntityTrap*>(e));
      // Traps 64 to 99 get no soldier, so their scans have no neighbour placed beside them.
      if (i >= kSoldiers) continue;
      // Allocated singly because the body is given the address of its object, which must not move
      // when mSoldiers grows.
      auto soldier = std::make_unique<Soldier>();
      soldier->object.SetTeam(1);
      soldier->body = std::make_unique<TestSphereBody>(&soldier->object,
                                                       VekVector3{x + 1.0f, 0.9f, z + 0.5f}, 0.4f);
      soldier->object.collision = soldier->body.get();
      soldier->body->AddSoftToCollisionManager();
      mSoldiers.push_back(std::move(soldier));
    }
    // The traps re-arm and lie in wait.
    for (int i = 0; i < 20; ++i) Turn();
  }

  // One turn of the buildings' and turrets' tasks, and one update of every trap.
  void Turn() {
    Thread::UpdateAll(kTurn, false, false);
    for (EntityTrap* t : mTraps) t->Update(kTurn);
  }
  // The soldiers step along X; the collision manager steps the world.
  void CollisionStep() {
    // The sign flips on every call: the first step is -0.1, the second +0.1. The soldiers thus
    // return to their places every two calls and stay beside their traps however many iterations
    // run.
    mStep = -mStep;
    for (auto& s : mSoldiers) {
      s->body->SetPosition(s->body->GetPosition() + VekVector3{mStep, 0.0f, 0.0f});
    }
    CollisionManager::GetInstance()->Update(kTurn);
  }
  // Tells whether the scene is the one to be measured. A trap still re-arming would do other work
  // than scanning, so this relies on the constructor's 20 turns, one second at kTurn, having
  // brought all of them to rest.
  bool Complete() const {
    if (int(mArmed.size()) != kArmed || int(mTraps.size()) != kTraps) return false;
    for (const EntityTrap* t : mTraps) {
      if (t->IsSprung() || t->IsRearming() || t->GetBuildingState() != EntityBuilding::kAlive) {
        return false;
      }
    }
    return true;
  }

 private:
  using Keys = std::vector<std::pair<uint32_t, std::string>>;
  struct Soldier {
    TestGameObject object;
    // Declared after the object so that it is destroyed first, while the object it was given still
    // exists.
    std::unique_ptr<TestSphereBody> body;
  };
  static EntityDesc At(float x, float z) {
    EntityDesc desc;
    desc.matrix.Reset();
    desc.matrix.SetTranslation(VekVector3{x, 0.0f, z});
    return desc;
  }

  std::unique_ptr<VuvModel> mModel;
  std::vector<uint8_t> mAnimationBytes;
  std::vector<EntityBuildingArmed*> mArmed;
  std::vector<EntityTrap*> mTraps;
  std::vector<std::unique_ptr<Soldier>> mSoldiers;
  float mStep = 0.1f;
};

// Built on the first call, before a timed loop starts, and then shared: both benchmarks work on
// the same scene, in the state the previous one left it.
FightingBuildingLevel& Level() {
  static FightingBuildingLevel level;
  return level;
}

void BM_FightingBuildingsTurn(benchmark::State& state) {
  FightingBuildingLevel& level = Level();
  // No return is needed: after SkipWithError the loop below runs no iterations.
  if (!level.Complete()) state.SkipWithError("not every building was built and armed");
  for (auto _ : state) level.Turn();
}
BENCHMARK(BM_FightingBuildingsTurn)->Unit(benchmark::kMicrosecond);

void BM_FightingBuildingsCollisionStep(benchmark::State& state) {
  FightingBuildingLevel& level = Level();
  for (auto _ : state) level.CollisionStep();
}
BENCHMARK(BM_FightingBuildingsCollisionStep)->Unit(benchmark::kMicrosecond);

// Refers to the two benchmarks by name, so renaming either function means changing its string
// here.
bench::Ratio sFightingBuildingsRatio("BM_FightingBuildingsTurn",
                                     "BM_FightingBuildingsCollisionStep");

}  // namespace
