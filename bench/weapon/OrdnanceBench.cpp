// 300 bullets in flight among 64 standing soldiers over the ground-and-ramp mesh, one host turn
// of 1/20 s at a time: the bullets' update tasks and the collision manager's ordnance test
// beside the collision step of the same soldiers alone. Spent bullets are replaced between
// turns, outside the timing, so that 300 are always flying. The same turn with every soldier's
// personal shield up (a bubble body of radius 1.5 in the ordnance test) and down gives the cost
// of the bubbles as the ratio up / down. The same turn with 300 rounds of mixed kinds (shells,
// bouncing grenades, homing missiles, laser bolts, sticky charges) is reported as a ratio to the
// bullets' turn.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "collision/CollisionManager.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/EntitySoldier.h"
#include "BenchRatios.h"
#include "support/SoldierField.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceBullet.h"
#include "weapon/WeaponShield.h"
#include "weapon/OrdnanceGrenade.h"
#include "weapon/OrdnanceLaser.h"
#include "weapon/OrdnanceMissile.h"
#include "weapon/OrdnanceShell.h"
#include "weapon/OrdnanceSticky.h"
#include "weapon/StickInfo.h"

namespace {

constexpr float kTurn = 0.05f;
constexpr int kSoldiers = 64;
constexpr int kBullets = 300;

struct Scene {
  Scene() {
    field.emplace("target", kSoldiers, -1);
    soldiers = SoldierField::Soldiers();
    // Let them land, then keep only their bodies: the timed turns run bullets and collision.
    for (int i = 0; i < 20; ++i) Thread::UpdateAll(kTurn, false, false);
    for (EntitySoldier* s : soldiers) s->DeactivateThread();
    bullet = std::make_unique<OrdnanceBulletClass>(VekHash("bullet").Get());
    kinds[0] = std::make_unique<OrdnanceShellClass>(VekHash("shell").Get());
    kinds[1] = std::make_unique<OrdnanceGrenadeClass>(VekHash("grenade").Get());
    kinds[2] = std::make_unique<OrdnanceMissileClass>(VekHash("missile").Get());
    kinds[3] = std::make_unique<OrdnanceLaserClass>(VekHash("laser").Get());
    kinds[4] = std::make_unique<OrdnanceStickyClass>(VekHash("sticky").Get());
    // Damage: the soldiers stay standing.
    bullet->SetProperty(0x59E94C40, "0");
    for (auto& kind : kinds) kind->SetProperty(0x59E94C40, "0");
    kinds[3]->SetProperty(0xBA858240, "12");  // LaserLength
    StickInfo::sMemoryPool.SetBlockType<StickInfo>();
    StickInfo::sMemoryPool.SetCount(StickInfo::kPoolBlocks);
    Ordnance::sMemoryPool.SetBlockSize(Ordnance::kPoolBlockSize);
    Ordnance::sMemoryPool.SetCount(kBullets + 16);
  }
  ~Scene() {
    for (Ordnance* b : Bullets()) delete b;
    for (EntitySoldier* s : soldiers) delete s;  // off the turn list, so the field misses them
    bullet.reset();
    for (auto& kind : kinds) kind.reset();
    OrdnanceClass::UnlinkAll();
    field.reset();
    MemoryPool::DestroyAll();
  }
  static std::vector<Ordnance*> Bullets() {
    std::vector<Ordnance*> out;
    for (const Thread::Node* n = Thread::HostTurnList().GetFirstNode();
         n != Thread::HostTurnList().GetSentinel(); n = n->next) {
      if (auto* o = dynamic_cast<Ordnance*>(n->object)) out.push_back(o);
    }
    return out;
  }
  // Fires new rounds from the edge of the field across it until 300 fly: bullets, or with mixed
  // the five kinds in turn, the missiles homing on a soldier.
  void Refill(bool mixed = false) {
    for (size_t n = Bullets().size(); n < kBullets; ++n) {
      OrdnanceDesc d;
      const float x = random.GetFloat(-20.0f, 20.0f);
      d.position = VekVector3(x, random.GetFloat(0.3f, 1.8f), -20.0f);
      VekVector3 to(random.GetFloat(-20.0f, 20.0f), random.GetFloat(0.3f, 1.8f), 20.0f);
      VekVector3 dir = to - d.position;
      d.direction = dir * (1.0f / Length(dir));
      if (!mixed) {
        bullet->Build(d);
        continue;
      }
      const size_t kind = next++ % kinds.size();
      if (kind == 2) d.target = soldiers[next % soldiers.size()];
      kinds[kind]->Build(d);
    }
  }

  // Timed turns of the tasks, the bullets and the ordnance test (the collision step, which is
  // measured on its own, is off), with the bullets refilled between turns outside the timing.
  void RunTurns(benchmark::State& state) {
    CollisionManager::GetInstance()->DeactivateThread();
    for (auto _ : state) {
      state.PauseTiming();
      Refill();
      state.ResumeTiming();
      Thread::UpdateAll(kTurn, false, false);
    }
    state.SetItemsProcessed(state.iterations() * kBullets);
  }

  std::optional<SoldierField> field;
  std::unique_ptr<OrdnanceBulletClass> bullet;
  std::array<std::unique_ptr<OrdnanceClass>, 5> kinds;
  size_t next = 0;
  std::vector<EntitySoldier*> soldiers;
  VekRandom random{12345u};
};

// The bullets' update tasks (-40) and the ordnance test (-60) of one turn.
void BM_OrdnanceUpdateAndTest(benchmark::State& state) {
  Scene scene;
  scene.RunTurns(state);
}
BENCHMARK(BM_OrdnanceUpdateAndTest)->Unit(benchmark::kMicrosecond);

// The same turn with 300 rounds of the five kinds.
void BM_MixedOrdnanceUpdateAndTest(benchmark::State& state) {
  Scene scene;
  CollisionManager::GetInstance()->DeactivateThread();
  for (auto _ : state) {
    state.PauseTiming();
    scene.Refill(true);
    state.ResumeTiming();
    Thread::UpdateAll(kTurn, false, false);
  }
  state.SetItemsProcessed(state.iterations() * kBullets);
}
BENCHMARK(BM_MixedOrdnanceUpdateAndTest)->Unit(benchmark::kMicrosecond);
const bench::Ratio kMixedToBullets("BM_MixedOrdnance", "BM_Ordnance");

// The collision step of the same soldiers, without bullets.
void BM_SoldierCollisionStep(benchmark::State& state) {
  Scene scene;
  CollisionManager* manager = CollisionManager::GetInstance();
  for (auto _ : state) manager->Update(kTurn);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SoldierCollisionStep)->Unit(benchmark::kMicrosecond);

// Every soldier carries a shield of unlimited ammunition whose bubble (radius 1.5, 1 m up)
// stands while it is on; the turn runs the shields' tasks, the bullets and the ordnance test.
void ShieldTurn(benchmark::State& state, bool up) {
  Scene scene;
  WeaponShieldClass root(VekHash("shield").Get());
  std::unique_ptr<WeaponShieldClass> shield(static_cast<WeaponShieldClass*>(root.Derive(VekHash("bubble").Get())));
  shield->SetProperty(0xDA3491BC, "100");     // MaxShield
  shield->SetProperty(0x5A9201B6, "1.5");     // ShieldRadius
  shield->SetProperty(0x1D726313, "0 1 0");   // ShieldOffset
  shield->PostReadInit();
  Weapon::sMemoryPool.SetBlockSize(Weapon::kPoolBlockSize);
  Weapon::sMemoryPool.SetCount(kSoldiers + 8);
  int8_t trigger = 0;
  std::vector<Weapon*> shields;
  for (EntitySoldier* s : scene.soldiers) {
    WeaponDesc desc;
    desc.owner = s;
    desc.trigger = &trigger;
    desc.ammunition = WeaponDesc::kUnlimitedClips;
    shields.push_back(shield->Build(desc));
    shields.back()->Select();
  }
  trigger = up ? 1 : 0;
  for (Weapon* w : shields) w->Update(kTurn);
  trigger = 0;
  int bubbles = 0;
  for (Weapon* w : shields) bubbles += static_cast<WeaponShield*>(w)->IsInCollisionList();
  state.counters["bubbles"] = bubbles;
  scene.RunTurns(state);
  for (Weapon* w : shields) delete w;
}
void BM_OrdnanceTurnShieldsUp(benchmark::State& state) { ShieldTurn(state, true); }
void BM_OrdnanceTurnShieldsDown(benchmark::State& state) { ShieldTurn(state, false); }
BENCHMARK(BM_OrdnanceTurnShieldsUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrdnanceTurnShieldsDown)->Unit(benchmark::kMicrosecond);
bench::Ratio sShieldRatio("ShieldsUp", "ShieldsDown");

}  // namespace
