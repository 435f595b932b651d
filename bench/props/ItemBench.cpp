// One host turn of a battlefield's small objects: 1,000 items lying at rest on the ground mesh,
// 300 items in flight (drifting without gravity a few metres up, turned back every turn so
// that the scene stays the same) and 100 armed mines stuck to the floor among 64 soldiers of
// their own side (each mine scans the grid for soldiers every turn), beside the collision step
// of the same turn. The second pair is the same turn after the resting items were removed:
// resting items should cost close to nothing in either.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "BenchRatios.h"
#include "PropBenchClasses.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionResult.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "entity/EntitySoldier.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityItem.h"
#include "props/EntityMine.h"
#include "render/VuvModel.h"
#include "rules/TeamManager.h"
#include "support/SoldierField.h"
#include "support/StaticFloor.h"
#include "weapon/ExplosionClass.h"
#include "weapon/StickInfo.h"

namespace {

constexpr int kResting = 1000;
constexpr int kFlying = 300;
constexpr int kMines = 100;
constexpr int kSoldiers = 64;
constexpr float kTurn = 0.05f;

class ItemField {
 public:
  ItemField() {
    TeamManager::Init();
    mField.emplace("benchtrooper", kSoldiers, -1);
    for (EntitySoldier* s : SoldierField::Soldiers()) s->SetTeam(1);

    VuvModel::Info info;  // a 0.2 m box standing on its origin
    info.sphereCentre = VekVector3{0.0f, 0.1f, 0.0f};
    info.sphereRadius = 0.2f;
    info.boxMin = VekVector3{-0.1f, 0.0f, -0.1f};
    info.boxMax = VekVector3{0.1f, 0.2f, 0.1f};
    mModel = std::make_unique<VuvModel>(info);
    VuvModel::_HashTable.Add(VekHash("pebblemodel").Get(), mModel.get());
    new EntityItemClass(VekHash("benchitem").Get());
    new EntityMineClass(VekHash("mine").Get());
    new ExplosionClass("ExplosionClass", VekHash("benchblast").Get());
    LevelWriter classes;
    classes.GameModel("pebble", {{"pebblemodel"}, {}, {}, {}});
    classes.ClassChunk("entc", "benchitem", "benchpebble",
                       {{EntityGeometryClass::kGeometryName, "pebble"}});
    classes.ClassChunk("entc", "benchitem", "benchdrift",
                       {{EntityGeometryClass::kGeometryName, "pebble"},
                        {EntityItemClass::kGravityFactorKey, "0"}});
    classes.ClassChunk("entc", "mine", "benchmine",
                       {{EntityGeometryClass::kGeometryName, "pebble"},
                        {EntityMineClass::kTriggerExplosionKeys[0], "benchblast"},
                        {EntityMineClass::kTriggerRadiusKey, "2"}});
    ReadBenchClasses(classes.Finish());
    EntityMineClass::GetPool().SetCount(kMines);
    StickInfo::sMemoryPool.SetCount(kMines);

    // What the items lie on: any static object without game object will do for the contact.
    mFloor = std::make_unique<StaticFloor>(nullptr, 1.0f);
    CollisionResult onFloor;
    onFloor.normal = VekVector3{0.0f, 1.0f, 0.0f};
    EntityClass* pebble = EntityClass::Find(VekHash("benchpebble").Get());
    EntityClass* drift = EntityClass::Find(VekHash("benchdrift").Get());
    EntityClass* mine = EntityClass::Find(VekHash("benchmine").Get());
    for (int i = 0; i < kResting; ++i) {
      auto* item = Build<EntityItem>(pebble, {-19.0f + 0.95f * float(i % 40), 0.0f,
                                              -19.0f + 1.5f * float(i / 40)});
      if (item == nullptr) continue;
      item->SetVelocity(VekVector3{0.0f, -0.5f, 0.0f});
      item->CollisionCallback(onFloor, mFloor.get(), nullptr);  // comes to rest
      if (item->IsAtRest()) mResting.push_back(item);
    }
    for (int i = 0; i < kFlying; ++i) {
      auto* item = Build<EntityItem>(drift, {-19.0f + 2.0f * float(i % 20), 4.0f,
                                             -19.0f + 2.5f * float(i / 20)});
      if (item == nullptr) continue;
      item->SetVelocity(VekVector3{1.0f, 0.0f, 0.5f});
      mFlying.push_back(item);
    }
    // Mines between the soldiers' places (2 x 4 m cells from (-15, -14)), then beyond them.
    for (int i = 0; i < kMines; ++i) {
      const VekVector3 at = i < kSoldiers
                                ? VekVector3{-14.0f + 2.0f * float(i % 8), 0.0f, -12.0f + 4.0f * float(i / 8)}
                                : VekVector3{3.0f + 2.0f * float(i % 8), 0.0f, -12.0f + 4.0f * float((i - kSoldiers) / 8)};
      auto* m = Build<EntityMine>(mine, at);
      if (m == nullptr) continue;
      m->SetTeam(1);
      m->SetVelocity(VekVector3{0.0f, -2.0f, 0.0f});
      m->CollisionCallback(onFloor, mFloor.get(), nullptr);  // sticks
      m->Update(kTurn);                                        // armed: attached, scanning
      if (m->GetCollisionType() == kCollisionAttached) mMines.push_back(m);
    }
  }
  ~ItemField() {
    for (EntityItem* item : mResting) delete item;
    for (EntityItem* item : mFlying) delete item;
    for (EntityMine* m : mMines) delete m;
    mField.reset();
    MemoryPool::DestroyAll();
    TeamManager::Init();
  }

  bool Complete() const {
    return int(mResting.size()) == kResting && int(mFlying.size()) == kFlying &&
           int(mMines.size()) == kMines;
  }
  bool HasResting() const { return !mResting.empty(); }
  void RemoveResting() {
    for (EntityItem* item : mResting) delete item;
    mResting.clear();
  }

  // Every item and mine task of one turn; the drifting items turn back for the next one.
  void Turn() {
    for (EntityItem* item : mResting) item->Update(kTurn);
    for (EntityItem* item : mFlying) item->Update(kTurn);
    for (EntityMine* m : mMines) m->Update(kTurn);
    for (EntityItem* item : mFlying) item->SetVelocity(item->GetVelocity() * -1.0f);
  }
  void CollisionStep() { CollisionManager::GetInstance()->Update(kTurn); }

 private:
  template <class Item>
  Item* Build(EntityClass* c, const VekVector3& at) {
    EntityDesc desc;
    desc.matrix.Reset();
    desc.matrix.SetTranslation(at);
    auto* item = static_cast<Item*>(c->Build(desc));
    if (item != nullptr) item->DeactivateThread();  // the benchmark runs them itself
    return item;
  }

  std::optional<SoldierField> mField;
  std::unique_ptr<VuvModel> mModel;
  std::unique_ptr<StaticFloor> mFloor;
  std::vector<EntityItem*> mResting;
  std::vector<EntityItem*> mFlying;
  std::vector<EntityMine*> mMines;
};

ItemField& Field() {
  static ItemField field;
  return field;
}

void BM_ItemTurn(benchmark::State& state) {
  ItemField& field = Field();
  if (!field.Complete()) state.SkipWithError("not every item was built");
  if (!field.HasResting()) state.SkipWithError("the resting items were removed: run in order");
  for (auto _ : state) field.Turn();
}
BENCHMARK(BM_ItemTurn)->Unit(benchmark::kMicrosecond);

void BM_ItemStep(benchmark::State& state) {
  ItemField& field = Field();
  if (!field.HasResting()) state.SkipWithError("the resting items were removed: run in order");
  for (auto _ : state) field.CollisionStep();
}
BENCHMARK(BM_ItemStep)->Unit(benchmark::kMicrosecond);

void BM_ItemTurnNoResting(benchmark::State& state) {
  ItemField& field = Field();
  field.RemoveResting();
  for (auto _ : state) field.Turn();
}
BENCHMARK(BM_ItemTurnNoResting)->Unit(benchmark::kMicrosecond);

void BM_ItemStepNoResting(benchmark::State& state) {
  ItemField& field = Field();
  field.RemoveResting();
  for (auto _ : state) field.CollisionStep();
}
BENCHMARK(BM_ItemStepNoResting)->Unit(benchmark::kMicrosecond);

bench::Ratio sItemTurnRatio("BM_ItemTurn", "BM_ItemStep");

}  // namespace
