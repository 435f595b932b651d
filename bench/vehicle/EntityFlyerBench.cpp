// Host turns with 16 hovers driving circles on a flat collision-mesh floor, 8 walkers walking and
// turning among them and 8 piloted flyers flying circles above: the whole turn (update tasks,
// collision step, post-collision tasks) beside the collision step alone over the same vehicles
// in the same run. One turn is 1/20 s of play.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "support/MeshFloorWorld.h"
#include "support/WalkerHerd.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehiclePools.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kHovers = 16;
constexpr int kFlyers = 8;
constexpr int kWalkers = 8;

// A seat whose occupant keeps a flyer in the air.
class Crew : public Controllable {
 public:
  Crew() : Controllable(nullptr, -1) {}
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
};

// The floor, 16 hovers four to a row 100 m apart driving at full thrust with a steady turn, 8
// walkers between their rows, and 8 flyers 40 m up, two rows of four 100 m apart, each at its
// middle speed on an 80 m circle.
class VehicleField {
 public:
  VehicleField() {

    mHoverRoot = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
    mHoverType.reset(static_cast<EntityHoverClass*>(mHoverRoot->Derive(VekHash("speeder").Get())));
    mHoverType->SetProperty(0x4f358485, "1.5");  // HoverHeight
    mHoverType->SetProperty(EntityGeometryClass::kRigidCollisionPrim, "hull sphere none 0 0.5 0 1 0 0");
    VehiclePools::Hover().SetCount(kHovers);
    for (int i = 0; i < kHovers; ++i) {
      EntityDesc desc;
      desc.matrix = gMatrixIdentity;
      desc.matrix.SetTranslation(
          VekVector3{-150.0f + 100.0f * (i % 4), 0.2f, -150.0f + 100.0f * (i / 4)});
      mHoverStart.push_back(desc.matrix);
      auto* hover = static_cast<EntityHover*>(mHoverType->Build(desc));
      hover->SetAxis(EntityHover::kAxisThrust, 1.0f);
      hover->SetAxis(EntityHover::kAxisTurn, 0.3f);
      mHovers.push_back(hover);
    }

    mFlyerRoot = std::make_unique<EntityFlyerClass>(VekHash("flyer").Get());
    mFlyerType.reset(static_cast<EntityFlyerClass*>(mFlyerRoot->Derive(VekHash("jet").Get())));
    mFlyerType->SetProperty(EntityGeometryClass::kSoftCollisionPrim, "hull sphere none 0 0 0 2 0 0");
    VehiclePools::Flyer().SetCount(kFlyers);
    for (int i = 0; i < kFlyers; ++i) {
      EntityDesc desc;
      desc.matrix = gMatrixIdentity;
      desc.matrix.SetTranslation(VekVector3{-150.0f + 100.0f * (i % 4), 40.0f, -50.0f + 100.0f * (i / 4)});
      auto* flyer = static_cast<EntityFlyer*>(mFlyerType->Build(desc));
      mCrew.push_back(std::make_unique<Crew>());
      flyer->SetPilot(mCrew.back().get());
      flyer->ReleaseController();
      flyer->InitAsFlying();
      flyer->SetAxis(EntityFlyer::kAxisThrust, 0.0f);
      flyer->SetAxis(EntityFlyer::kAxisTurn, 0.25f);
      mFlyers.push_back(flyer);
    }
    mWalkers = std::make_unique<WalkerHerd>(kWalkers, VekVector3{-150.0f, 0.0f, -100.0f}, 100.0f);
  }
  ~VehicleField() {
    for (EntityHover* h : mHovers) delete h;
    for (EntityFlyer* f : mFlyers) delete f;
    mWalkers.reset();
    mCrew.clear();
    EntityFlyerClass::ReleaseBodies();
    mFlyerType.reset();
    mFlyerRoot.reset();
    mHoverType.reset();
    mHoverRoot.reset();
    EntityClass::UnlinkAll();
  }
  VehicleField(const VehicleField&) = delete;
  VehicleField& operator=(const VehicleField&) = delete;

  // The hovers' circles drift off the floor after some 2800 turns: every kReplaceTurns turns
  // they and the walkers go back to their starting places (the flyers' circles close).
  static constexpr int kReplaceTurns = 1000;
  void Replace() {
    for (size_t i = 0; i < mHovers.size(); ++i) {
      mHovers[i]->SetMatrix(mHoverStart[i]);
      mHovers[i]->SetVelocity({0.0f, 0.0f, 0.0f});
    }
    mWalkers->Replace();
  }

 private:
  MeshFloorWorld mWorld;
  std::unique_ptr<EntityHoverClass> mHoverRoot;
  std::unique_ptr<EntityHoverClass> mHoverType;
  std::unique_ptr<EntityFlyerClass> mFlyerRoot;
  std::unique_ptr<EntityFlyerClass> mFlyerType;
  std::vector<VekMatrix> mHoverStart;
  std::vector<EntityHover*> mHovers;
  std::vector<EntityFlyer*> mFlyers;
  std::vector<std::unique_ptr<Crew>> mCrew;
  std::unique_ptr<WalkerHerd> mWalkers;
};

void BM_VehicleMixHostTurn(benchmark::State& state) {
  VehicleField field;
  int turn = 0;
  for (auto _ : state) {
    Thread::UpdateAll(kTurn, false, false);
    if (++turn % VehicleField::kReplaceTurns == 0) field.Replace();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VehicleMixHostTurn)->Unit(benchmark::kMicrosecond);

void BM_VehicleMixCollisionStepOnly(benchmark::State& state) {
  VehicleField field;
  for (int i = 0; i < 200; ++i) Thread::UpdateAll(kTurn, false, false);  // settled and moving
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VehicleMixCollisionStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
