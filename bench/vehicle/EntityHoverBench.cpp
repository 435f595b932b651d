// Host turns with 16 hovers driving circles over a flat collision-mesh floor: the whole turn
// (their update tasks, the collision step, their post-collision tasks) beside the collision step
// alone over the same hovers in the same run. One turn is 1/20 s of play.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "collision/CollisionObject.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/VehiclePools.h"
#include "support/MeshFloorWorld.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kHovers = 16;

// The floor (a flat 1000 m square at height 0) and 16 hovers of a single-ray type, four to a
// row 100 m apart (their circles, 67 m across, never meet), each driving at full thrust with a steady turn.
class HoverField {
 public:
  HoverField() {
    mRoot = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
    mType.reset(static_cast<EntityHoverClass*>(mRoot->Derive(VekHash("speeder").Get())));
    mType->SetProperty(0x4f358485, "1.5");  // HoverHeight
    mType->SetProperty(EntityGeometryClass::kRigidCollisionPrim, "hull sphere none 0 0.5 0 1 0 0");
    VehiclePools::Hover().SetCount(kHovers);
    for (int i = 0; i < kHovers; ++i) {
      EntityDesc desc;
      desc.matrix = gMatrixIdentity;
      desc.matrix.SetTranslation(
          VekVector3{-150.0f + 100.0f * (i % 4), 0.2f, -150.0f + 100.0f * (i / 4)});
      mStart.push_back(desc.matrix);
      auto* hover = static_cast<EntityHover*>(mType->Build(desc));
      hover->SetAxis(EntityHover::kAxisThrust, 1.0f);
      hover->SetAxis(EntityHover::kAxisTurn, 0.3f);
    }
  }
  ~HoverField() {
    for (EntityHover* h : Hovers()) delete h;
    mType.reset();
    mRoot.reset();
    EntityClass::UnlinkAll();
  }
  HoverField(const HoverField&) = delete;
  HoverField& operator=(const HoverField&) = delete;

  // The circles drift with the sideways slip, off the floor after some 2800 turns: every
  // kReplaceTurns turns the hovers go back to their starting places.
  static constexpr int kReplaceTurns = 1000;
  void Replace() {
    std::vector<EntityHover*> hovers = Hovers();
    for (size_t i = 0; i < hovers.size(); ++i) {
      hovers[i]->SetMatrix(mStart[i]);
      hovers[i]->SetVelocity({0.0f, 0.0f, 0.0f});
    }
  }

  // The hovers on the host turn list (one that left the world has been deleted).
  static std::vector<EntityHover*> Hovers() {
    std::vector<EntityHover*> out;
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
         n != Thread::HostTurnList().GetSentinel(); n = n->next) {
      if (auto* h = dynamic_cast<EntityHover*>(n->object)) out.push_back(h);
    }
    return out;
  }

 private:
  MeshFloorWorld mWorld;
  std::unique_ptr<EntityHoverClass> mRoot;
  std::unique_ptr<EntityHoverClass> mType;
  std::vector<VekMatrix> mStart;
};

void BM_HoverHostTurn(benchmark::State& state) {
  HoverField field;
  int turn = 0;
  for (auto _ : state) {
    Thread::UpdateAll(kTurn, false, false);
    if (++turn % HoverField::kReplaceTurns == 0) field.Replace();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hovers"] = static_cast<double>(HoverField::Hovers().size());
  state.counters["turns/s / 20"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 20.0,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HoverHostTurn)->Unit(benchmark::kMicrosecond);

void BM_HoverCollisionStepOnly(benchmark::State& state) {
  HoverField field;
  for (int i = 0; i < 200; ++i) Thread::UpdateAll(kTurn, false, false);  // settled and driving
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HoverCollisionStepOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
