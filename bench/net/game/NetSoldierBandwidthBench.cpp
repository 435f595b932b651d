// Update bytes of a 16-player session: the host (player 0) and 15 clients, 48 soldiers with
// rifles, 16 of them the players', walking and turning on circles, jumping and firing by a
// script; eight of the players drive vehicles, two of each kind (hover, walker, flyer, Gorvak),
// which move on circles of their own. Every turn (20 a second) the host writes one update to each client from the soldiers
// nearest that client's own, with the internet settings (800-byte budget, quantised values)
// or the LAN settings (1600 bytes, raw floats), and each client acknowledges every map. The
// counters give the bytes a client receives per second as a ratio to a budget of 3000 bytes a
// second, and the host's total as a ratio to the drag's default bandwidth of 3000 kilobits a
// second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "NetBenchClient.h"
#include "support/WalkerHerd.h"
#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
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
#include "render/VuvAnimation.h"
#include "tools/anim/GorvakRig.h"
#include "tools/chunk/ChunkWriter.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"
#include "vehicle/EntityGorvak.h"
#include "vehicle/EntityGorvakClass.h"
#include "vehicle/EntityHover.h"
#include "vehicle/EntityHoverClass.h"
#include "vehicle/EntityWalker.h"
#include "vehicle/VehiclePools.h"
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
constexpr int kVehicleKinds = 4;   // hover, walker, flyer, Gorvak
constexpr int kEachKind = 2;
constexpr int kFirstDriver = kPlayers - kVehicleKinds * kEachKind;  // players 8 to 15 drive
// The clip banks of a writer's output into the animation table, as level loading hands them
// over; the bytes stay alive with the scene.
void ReadBanks(const ChunkWriter& w, std::vector<uint8_t>& bytes) {
  bytes = w.Data();
  size_t at = 0;
  while (at < bytes.size()) {
    VekMemChunk chunk(bytes.data() + at, bytes.size() - at);
    if (!chunk.IsValid()) break;
    if (chunk.GetId() == vek::chunk::MakeTag("zaf_")) VuvAnimation::ReadZaf(chunk);
    if (chunk.GetId() == vek::chunk::MakeTag("zaa_")) VuvAnimation::ReadZaa(chunk);
    at = vek::chunk::AlignUp(at + vek::chunk::kHeaderSize + chunk.GetSize());
  }
}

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
    MakeVehicleClasses();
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
    // Players 8 to 15 at the wheel: the soldier is the pilot, the character drives the vehicle.
    for (int k = 0; k < kVehicleKinds * kEachKind; ++k) {
      const int player = kFirstDriver + k;
      EntityDesc desc;
      desc.matrix.SetTranslation(soldiers[size_t(player)]->GetMatrix().GetTranslation() + VekVector3{0.0f, 2.0f, 0.0f});
      EntityClass* kind = vehicleClasses[size_t(k / kEachKind)];
      GameObject* vehicle = nullptr;
      if (kind == nullptr) {
        vehicle = herd->Walkers()[size_t(k % kEachKind)];
        vehicle->SetMatrix(desc.matrix);
      } else {
        Entity* built = kind->Build(desc);
        vehicle = built != nullptr ? built->GetGameObject() : nullptr;
        if (vehicle == nullptr) continue;
        built->Init();
        owned.push_back(vehicle);
      }
      Character* c = soldiers[size_t(player)]->GetCharacter();
      Controllable* seat = vehicle->GetControllable();
      if (k / kEachKind == 3) {
        seat->AssignCharacter(c);  // a Gorvak is its own pilot
      } else {
        seat->SetPilot(soldiers[size_t(player)]);
        seat->AssignCharacter(c);
        c->SetVehicle(seat);
      }
      vehicle->SetTeam(1 + player % 2);
      vehicles.push_back(vehicle);
    }
  }
  void MakeVehicleClasses() {
    herd = std::make_unique<WalkerHerd>(kEachKind, VekVector3{0.0f, 0.0f, 200.0f}, 30.0f);
    ChunkWriter w;
    WriteGorvakRig(w, "bench_gorvak_rig");
    ReadBanks(w, bankBytes);
    VehiclePools::Hover().SetCount(kEachKind);
    VehiclePools::Flyer().SetCount(kEachKind);
    VehiclePools::Gorvak().SetCount(kEachKind);
    hoverRoot = std::make_unique<EntityHoverClass>(VekHash("hover").Get());
    flyerRoot = std::make_unique<EntityFlyerClass>(VekHash("flyer").Get());
    gorvakRoot = std::make_unique<EntityGorvakClass>(VekHash("walkerdroid").Get());
    auto* hover = static_cast<EntityHoverClass*>(hoverRoot->Derive(VekHash("bench_speeder").Get()));
    hover->SetProperty(GameObjectClass::kMaxHealth, "500");
    auto* flyer = static_cast<EntityFlyerClass*>(flyerRoot->Derive(VekHash("bench_fighter").Get()));
    flyer->SetProperty(GameObjectClass::kMaxHealth, "400");
    auto* gorvak = static_cast<EntityGorvakClass*>(gorvakRoot->Derive(VekHash("bench_gorvak").Get()));
    gorvak->SetProperty(EntityGorvakClass::kAnimationName, "bench_gorvak_rig");
    gorvak->SetProperty(EntityGeometryClass::kSoftCollisionPrim, "ball sphere none 0 1.5 0 1.5 0 0");
    gorvak->SetProperty(EntityGorvakClass::kBallCollision, "ball");
    gorvak->SetProperty(EntityGorvakClass::kBallRadius, "1.5");
    gorvak->SetProperty(GameObjectClass::kMaxHealth, "300");
    vehicleClasses = {hover, nullptr, flyer, gorvak};  // the walkers are the herd's
    for (EntityClass* c : {static_cast<EntityClass*>(hover), static_cast<EntityClass*>(flyer),
                           static_cast<EntityClass*>(gorvak)}) {
      derived.emplace_back(c);
    }
  }
  ~BandwidthScene() {
    for (GameObject* v : vehicles) {
      if (Controllable* seat = v->GetControllable()) {
        if (Character* c = seat->GetCharacter()) c->SetVehicle(nullptr);
        seat->SetPilot(nullptr);
        seat->AssignCharacter(nullptr);
      }
    }
    for (GameObject* v : owned) delete v;
    owned.clear();
    vehicles.clear();
    derived.clear();
    hoverRoot.reset();
    flyerRoot.reset();
    gorvakRoot.reset();
    herd.reset();  // empties the animation table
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
    // The vehicles drive on wider circles, their drivers' axes full on; walkers and Gorvaks
    // step through their movement states.
    for (size_t k = 0; k < vehicles.size(); ++k) {
      GameObject* v = vehicles[k];
      const float a = 0.03f * float(turn) + float(k);
      const VekVector3 z{std::sin(a), 0.0f, std::cos(a)};
      const VekVector3 x{z.z, 0.0f, -z.x};
      const VekVector3 at = v->GetMatrix().GetTranslation() + z * 0.6f;
      v->SetMatrix(VekMatrix(x, {0.0f, 1.0f, 0.0f}, z, at));
      v->SetVelocity(z * 12.0f);
      if (Controllable* seat = v->GetControllable()) {
        seat->SetAxis(0, 1.0f);
        seat->SetAxis(2, 0.2f * std::sin(a));
      }
      if (auto* walker = dynamic_cast<EntityWalker*>(v)) {
        VekMatrix m = walker->GetMatrix();
        VekVector3 velocity;
        walker->GetMotion().UpdateState(0.05f, 1.0f, 0.0f, false, m, velocity);
      }
      if (auto* gorvak = dynamic_cast<EntityGorvak*>(v)) gorvak->UpdateState(0.05f, 1.0f, 0.0f);
    }
  }

  // The update to player d: the soldiers nearest d's own (his first), its size in bytes.
  int Update(int d, int budget) {
    const VekVector3 own = soldiers[size_t(d)]->GetMatrix().GetTranslation();
    std::vector<GameObject*> list(soldiers.begin(), soldiers.end());
    list.insert(list.end(), vehicles.begin(), vehicles.end());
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
  std::vector<uint8_t> bankBytes;
  std::unique_ptr<EntityHoverClass> hoverRoot;
  std::unique_ptr<WalkerHerd> herd;
  std::unique_ptr<EntityFlyerClass> flyerRoot;
  std::unique_ptr<EntityGorvakClass> gorvakRoot;
  std::vector<EntityClass*> vehicleClasses;
  std::vector<std::unique_ptr<EntityClass>> derived;
  std::vector<GameObject*> vehicles;  // every vehicle, in driver order
  std::vector<GameObject*> owned;     // those the scene built (the walkers are the herd's)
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
