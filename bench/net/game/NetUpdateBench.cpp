// The host's send step: for 15 destinations among 300 replicated objects (256 of them filed for
// replication, the registry's limit), each destination's send list (scores, the top 32) and its
// update with the objects block within 800 bytes, once per turn; the client acknowledges every
// map so that the maps move as in a steady session. Beside it, the collision step of the same
// objects in the same run; the closing note gives send step / collision step.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchRatios.h"
#include "NetBenchClient.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionModel.h"
#include "core/VekHash.h"
#include "entity/EntityDesc.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetSendList.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetPktGroup.h"
#include "support/TestSphereBody.h"

namespace {

bench::Ratio sSend("BM_NetHostSend", "BM_NetCollisionStep");

constexpr int kObjects = 300;
constexpr int kDestinations = 15;

// A soldier-like replicated object: a position, a heading and a few state bits per record.
class BenchSoldier : public GameObject {
 public:
  BenchSoldier(GameObjectClass* definition, const EntityDesc& desc)
      : GameObject(definition, desc), mMatrix(desc.matrix),
        mBody(this, desc.matrix.GetTranslation(), 0.5f) {
    GameHooks::NetCreated(this);
  }
  ~BenchSoldier() override { GameHooks::NetDestroyed(this); }
  const VekMatrix& GetMatrix() const override { return mMatrix; }
  void SetMatrix(const VekMatrix& m) override { mMatrix = m; }
  const VekVector3& GetVelocity() const override { return mVelocity; }
  void SetVelocity(const VekVector3& v) override { mVelocity = v; }
  float GetMaxSpeed() const override { return 5.0f; }
  float GetMaxStrafe() const override { return 5.0f; }
  int GetTargetBodyID(const VekVector3&, const VekVector3&) const override { return -1; }
  VekVector3 GetTargetPoint(const VekVector3&, const VekVector3&, int) const override {
    return mMatrix.GetTranslation();
  }
  const CollisionObject* GetCollisionObject() const override { return &mBody; }
  CollisionObject* GetCollisionObject() override { return &mBody; }
  int GetEntityType() const override { return 1; }
  void WriteObject(NetPktGroup& group, NetObjState*) override {
    NetCodecs::WritePositionVector(group, mMatrix.GetTranslation());
    WriteFixed(AngleConvert{}, group, 0.25f);
    group.WriteBits(5, 6);
  }

  void Move(const VekVector3& by) {
    mMatrix.SetTranslation(mMatrix.GetTranslation() + by);
    mBody.SetPosition(mMatrix.GetTranslation());
  }
  TestSphereBody& Body() { return mBody; }

 private:
  VekMatrix mMatrix;
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  TestSphereBody mBody;
};

class BenchSoldierClass : public GameObjectClass {
 public:
  BenchSoldierClass() : GameObjectClass(VekHash("bench_net_soldier").Get()) {}
  EntityClass* Derive(uint32_t) override { return nullptr; }
  Entity* Build(const EntityDesc&) override { return nullptr; }
};

// 300 soldiers 3 units apart on a 20 x 15 field, in a host world of a network session with
// 15 playing destinations.
struct Scene {
  Scene() {
    netEnabled = true;
    NetGame::InstallGameHooks();
    netCurMaxPlayers = kDestinations;
    hostPlayingMask = (uint64_t{1} << kDestinations) - 1;
    CollisionManager::Create(VekVector3(-1024.0f, -64.0f, -1024.0f),
                             VekVector3(1024.0f, 64.0f, 1024.0f));
    for (int i = 0; i < kObjects; ++i) {
      EntityDesc desc;
      desc.matrix.SetTranslation({float(i % 20) * 3.0f, 0.0f, float(i / 20) * 3.0f});
      soldiers.push_back(std::make_unique<BenchSoldier>(&definition, desc));
      soldiers.back()->Body().AddSoftToCollisionManager();
    }
  }
  ~Scene() {
    soldiers.clear();
    CollisionManager::Destroy();
    NetGame::Reset();
    GameHooks::Reset();
    netEnabled = false;
  }
  void Move(float sign) {
    for (auto& s : soldiers) s->Move(VekVector3(0.25f, 0.0f, 0.25f) * sign);
  }

  BenchSoldierClass definition;
  std::vector<std::unique_ptr<BenchSoldier>> soldiers;
};

void BM_NetHostSend(benchmark::State& state) {
  Scene scene;
  float sign = 1.0f;
  uint32_t turn = 1;
  int64_t bytes = 0;
  for (auto _ : state) {
    scene.Move(sign);
    sign = -sign;
    NetTurns().hostTurnNumber = turn++;
    for (int d = 0; d < kDestinations; ++d) {
      GameObject* list[NetSendList::kMaxSend];
      const int count = NetUpdate::CollectSendList(d, list);
      NetPktGroup group;
      group.BeginWrite();
      NetUpdate::WriteUpdate(group, d, list, count, 800);
      group.EndWrite();
      bytes += group.GetBytes();
      group.Free();
      AcknowledgePendingMap(d);
    }
  }
  state.counters["bytes_per_update"] =
      benchmark::Counter(double(bytes) / double(state.iterations() * kDestinations));
}
BENCHMARK(BM_NetHostSend);

void BM_NetCollisionStep(benchmark::State& state) {
  Scene scene;
  float sign = 1.0f;
  for (auto _ : state) {
    scene.Move(sign);
    sign = -sign;
    CollisionManager::GetInstance()->Update(1.0f / 30.0f);
  }
}
BENCHMARK(BM_NetCollisionStep);

}  // namespace
