// Update bytes of a 16-player session: the host (player 0) and 15 clients, 48 soldiers with
// rifles, 16 of them the players', walking and turning on circles, jumping and firing by a
// script. Every turn (20 a second) the host writes one update to each client from the soldiers
// nearest that client's own, with the internet settings (800-byte budget, quantised values)
// or the LAN settings (1600 bytes, raw floats), and each client acknowledges every map. The
// counters give the bytes a client receives per second as a ratio to a budget of 3000 bytes a
// second, and the host's total as a ratio to the drag's default bandwidth of 3000 kilobits a
// second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "NetBenchClient.h"
#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "entity/EntityClass.h"
#include "entity/EntityDesc.h"
#include "entity/EntitySoldier.h"
#include "entity/EntitySoldierClass.h"
#include "entity/NetRecordHooks.h"
#include "entity/SoldierAnimatorClass.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/WeaponClass.h"

namespace {

constexpr int kSoldiers = 48;
constexpr int kPlayers = 16;
constexpr int kTurnsPerSecond = 20;
constexpr double kClientBudget = 3000.0;      // bytes a second
constexpr double kHostBandwidth = 3000.0;     // kilobits a second
constexpr uint32_t kWeaponSection = 0xD0329E80;
constexpr uint32_t kWeapon = 0x6F332041;
constexpr uint32_t kRoundsPerClip = 0x7BFF9EC9;

struct BandwidthScene {
  explicit BandwidthScene(bool lan) {
    Thread::Reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    NetGame::Reset();
    NetGame::InstallRecordHooks();
    NetPacket::SetHiRes(lan);
    netCurMaxPlayers = kPlayers;
    hostPlayingMask = (uint64_t{1} << kPlayers) - 1;
    CollisionManager::Create(VekVector3(-1024.0f, -64.0f, -1024.0f), VekVector3(1024.0f, 64.0f, 1024.0f));
    SpawnManager::Create();
    SpawnManager::sSession.localPlayers = 0;
    SpawnManager::Instance()->GetTeamPtr(1)->SetUnitCount(kSoldiers / 2);
    SpawnManager::Instance()->GetTeamPtr(2)->SetUnitCount(kSoldiers / 2);
    SpawnManager::InitialUpdate();
    cannon = std::make_unique<WeaponCannonClass>(VekHash("cannon").Get());
    rifle.reset(static_cast<WeaponCannonClass*>(cannon->Derive(VekHash("bench_rifle").Get())));
    rifle->SetProperty(kRoundsPerClip, "30");
    root = std::make_unique<EntitySoldierClass>(VekHash("soldier").Get());
    trooper.reset(static_cast<EntitySoldierClass*>(root->Derive(VekHash("bench_trooper").Get())));
    trooper->SetProperty(GameObjectClass::kMaxHealth, "300");
    trooper->SetProperty(kWeaponSection, "1");
    trooper->SetProperty(kWeapon, "bench_rifle");
    trooper->PostReadSetup();
    for (int i = 0; i < kSoldiers; ++i) {
      EntityDesc desc;
      desc.matrix.SetTranslation({float(i % 8) * 12.0f, 0.0f, float(i / 8) * 12.0f});
      auto* s = static_cast<EntitySoldier*>(trooper->Build(desc));
      Character* c = SpawnManager::Instance()->GetCharacter(i);
      if (c != nullptr) {
        c->SetPlayerIndex(i < kPlayers ? i : -1);
        s->AssignCharacter(c);
        c->SetUnit(s);
      }
      s->SetTeam(1 + i % 2);
      soldiers.push_back(s);
    }
  }
  ~BandwidthScene() {
    for (EntitySoldier* s : soldiers) delete s;
    soldiers.clear();
    trooper.reset();
    root.reset();
    rifle.reset();
    cannon.reset();
    SpawnManager::Destroy();
    SpawnManager::sSession = SpawnManager::Session{};
    CollisionManager::Destroy();
    NetPacket::SetHiRes(false);
    NetRecordHooks::Reset();
    NetGame::Reset();
    EntityClass::UnlinkAll();
    WeaponClass::UnlinkAll();
    SoldierAnimatorClass::Destroy();
    Thread::Reset();
  }

  // The script of one turn: every soldier walks on its own circle, turns with it, jumps every
  // two seconds and fires three turns in ten.
  void Step(int turn) {
    for (int i = 0; i < kSoldiers; ++i) {
      EntitySoldier* s = soldiers[size_t(i)];
      const float a = 0.05f * float(turn) + float(i);
      const VekVector3 z{std::sin(a), 0.0f, std::cos(a)};
      const VekVector3 x{z.z, 0.0f, -z.x};
      const VekVector3 at = s->GetMatrix().GetTranslation() + z * 0.25f;
      const bool jumping = (turn + i) % 40 < 8;
      s->Move(VekMatrix(x, {0.0f, 1.0f, 0.0f}, z, {at.x, jumping ? 1.0f : 0.0f, at.z}),
              z * 5.0f + VekVector3{0.0f, jumping ? 3.0f : 0.0f, 0.0f});
      s->SetAxis(EntitySoldier::kAxisForward, 1.0f);
      s->SetAxis(EntitySoldier::kAxisTurn, 0.3f);
      s->SetAimPitch(0.1f * std::sin(a));
      const bool firing = (turn + i) % 10 < 3;
      s->GetButton(0).Update(firing);
      s->GetButton(EntitySoldier::kButtonJump).Update((turn + i) % 40 == 0);
      if (Weapon* w = s->GetWeaponPtr(0)) w->SetClipFill(float((turn + i) % 30) / 30.0f);
    }
  }

  // The update to player d: the soldiers nearest d's own (his first), its size in bytes.
  int Update(int d, int budget) {
    const VekVector3 own = soldiers[size_t(d)]->GetMatrix().GetTranslation();
    std::vector<GameObject*> list(soldiers.begin(), soldiers.end());
    std::stable_sort(list.begin(), list.end(), [&](const GameObject* a, const GameObject* b) {
      return SquaredLength(a->GetMatrix().GetTranslation() - own) <
             SquaredLength(b->GetMatrix().GetTranslation() - own);
    });
    NetUpdate::SetCameraFront(own + soldiers[size_t(d)]->GetMatrix().GetZAxis() * 20.0f);
    NetPktGroup group;
    group.BeginWrite();
    NetUpdate::WriteUpdate(group, d, list.data(), int(list.size()), budget);
    group.EndWrite();
    const int bytes = group.GetBytes();
    group.Free();
    AcknowledgePendingMap(d);  // the client saves every map
    return bytes;
  }

  std::unique_ptr<WeaponCannonClass> cannon, rifle;
  std::unique_ptr<EntitySoldierClass> root, trooper;
  std::vector<EntitySoldier*> soldiers;
};

void RunSession(benchmark::State& state, bool lan, int budget) {
  BandwidthScene scene(lan);
  int turn = 1;
  int64_t bytes = 0;
  int64_t updates = 0;
  for (auto _ : state) {
    NetTurns().hostTurnNumber = uint32_t(turn);
    scene.Step(turn++);
    for (int d = 1; d < kPlayers; ++d) {
      bytes += scene.Update(d, budget);
      ++updates;
    }
  }
  const double perClient = double(bytes) / double(std::max<int64_t>(updates, 1)) * kTurnsPerSecond;
  state.counters["client_bytes_per_s"] = perClient;
  state.counters["client_budget_ratio"] = perClient / kClientBudget;
  state.counters["host_budget_ratio"] = perClient * (kPlayers - 1) * 8.0 / 1000.0 / kHostBandwidth;
}

void BM_NetSoldierUpdatesInternet(benchmark::State& state) { RunSession(state, false, 800); }
BENCHMARK(BM_NetSoldierUpdatesInternet)->Unit(benchmark::kMicrosecond);

void BM_NetSoldierUpdatesLan(benchmark::State& state) { RunSession(state, true, 1600); }
BENCHMARK(BM_NetSoldierUpdatesLan)->Unit(benchmark::kMicrosecond);

}  // namespace
