#include "effects/ParticleEmitter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "support/LogCapture.h"

namespace {

class ParticleEmitters : public testing::Test {
 protected:
  void SetUp() override {
    for (MemoryPool* pool : {&ParticleEmitter::sMemoryPool, &ParticleEmitterInfoData::sMemoryPool}) {
      if (!pool->IsBuilt() && pool->GetCount() == 0) pool->SetCount(1024);
    }
  }
  void TearDown() override {
    EXPECT_EQ(ParticleEmitter::sMemoryPool.GetInUse(), 0u);
    EXPECT_EQ(ParticleEmitterInfoData::sMemoryPool.GetInUse(), 0u);
  }

  // Fixed timing: start delay, bursts of `count` every `delay`, budget, particle lifetime.
  static void Timing(ParticleEmitterClass& d, float start, float delay, float count, float budget, float life) {
    d.startDelay = RandomRange::Fixed(start);
    d.burstDelay = RandomRange::Fixed(delay);
    d.burstCount = RandomRange::Fixed(count);
    d.maxParticles = RandomRange::Fixed(budget);
    d.transformer.lifetime = life;
  }

  // Lays a record at the time and registers it with the chain; the chain's references keep it.
  static ParticleEmitterInfoData* Lay(ParticleEmitter& chain, ParticleEmitterInfoData* newest, const VekVector3& at,
                                      const VekVector3& velocity, float time) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(at);
    ParticleEmitterInfoData* record = ParticleEmitterInfoData::Append(newest, m, velocity, time);
    chain.Register(record);
    record->Release();
    return record;
  }

  static void DeleteChain(ParticleEmitter* e) {
    while (e != nullptr) e = e->DeleteAndReturnNext();
  }
};

}  // namespace

// Worked by hand: start 0.25, bursts of 5 every 0.25 s, budget 20, lifetime 1 s.
TEST_F(ParticleEmitters, ParticleEmitterBurstsAndRetiring) {
  ParticleEmitterClass d;
  Timing(d, 0.25f, 0.25f, 5, 20, 1.0f);
  d.seed = 1234;
  ParticleEmitter* e = ParticleEmitter::Build(d);
  ASSERT_NE(e, nullptr);
  Lay(*e, nullptr, VekVector3(0, 0, 0), VekVector3(0, 0, 0), 0.0f);
  std::vector<std::pair<int, float>> bursts;
  e->ForEachBurst(5.0f, [&bursts](int index, int size, float offset, const ParticleEmitterInfoData&) {
    bursts.push_back({index, offset});
    EXPECT_EQ(size, 5);
  });
  const std::vector<std::pair<int, float>> want = {{0, 0.25f}, {5, 0.5f}, {10, 0.75f}, {15, 1.0f}};
  EXPECT_EQ(bursts, want);
  struct Step {
    float now;
    bool alive;
    int retired;
  } steps[] = {{1.25f, true, 0}, {1.3f, true, 5}, {2.0f, true, 15}, {2.01f, false, 20}};
  for (const Step& s : steps) {
    EXPECT_EQ(e->Update(s.now), s.alive) << s.now;
    EXPECT_EQ(e->GetRetiredCount(), s.retired) << s.now;
  }
  DeleteChain(e);
}

// Equal non-zero seeds give equal emitters and burst sequences; seed 0 draws fresh ones.
TEST_F(ParticleEmitters, ParticleEmitterSeedsRepeat) {
  ParticleEmitterClass d;
  Timing(d, 0, 0, 0, 0, 1.0f);
  d.startDelay = RandomRange::Between(0.0f, 1.0f);
  d.burstDelay = RandomRange::Between(0.1f, 0.5f);
  d.burstCount = RandomRange::Between(1.0f, 9.0f);
  d.maxParticles = RandomRange::Between(10.0f, 100.0f);
  d.color[1] = RandomRange::Between(0.0f, 1.0f);
  d.size = RandomRange::Between(1.0f, 2.0f);
  auto sequence = [&d](const ParticleEmitter& e) {
    std::vector<float> values = {float(e.GetMaxParticles()), e.GetBurstOffset(), e.GetColor().g, e.GetScale()};
    uint32_t seed = e.GetBurstSeed();
    for (int i = 0; i < 8; ++i) {
      const ParticleEmitter::Burst b = ParticleEmitter::DeriveBurst(seed, d);
      values.push_back(b.interval);
      values.push_back(float(b.size));
      seed = b.nextSeed;
    }
    return values;
  };
  d.seed = 77;
  ParticleEmitter* a = ParticleEmitter::Build(d);
  ParticleEmitter* b = ParticleEmitter::Build(d);
  EXPECT_EQ(sequence(*a), sequence(*b));
  d.seed = 0;
  ParticleEmitter* c = ParticleEmitter::Build(d);
  ParticleEmitter* f = ParticleEmitter::Build(d);
  EXPECT_NE(c->GetBurstSeed(), f->GetBurstSeed());
  for (ParticleEmitter* e : {a, b, c, f}) DeleteChain(e);
}

// Budgets and burst sizes are rounded and capped at 128.
TEST_F(ParticleEmitters, ParticleEmitterCaps) {
  struct Case {
    float budget, count;
    int wantBudget, wantSize;
  } cases[] = {{300, 200.7f, 128, 128}, {-1, 2.5f, -1, 3}, {40.9f, 2.49f, 40, 2}, {10, -3, 10, 0}};
  for (const Case& c : cases) {
    ParticleEmitterClass d;
    Timing(d, 0, 0.1f, c.count, c.budget, 1.0f);
    d.seed = 5;
    ParticleEmitter* e = ParticleEmitter::Build(d);
    EXPECT_EQ(e->GetMaxParticles(), c.wantBudget) << c.budget;
    EXPECT_EQ(ParticleEmitter::DeriveBurst(e->GetBurstSeed(), d).size, c.wantSize) << c.count;
    DeleteChain(e);
  }
}

// Chain-wide settings walk every emitter; spawner seeds step by 5 per link; a second stop
// keeps the earlier time.
TEST_F(ParticleEmitters, ParticleEmitterChainSettings) {
  ParticleEmitterClass d;
  d.next = std::make_unique<ParticleEmitterClass>();
  d.next->next = std::make_unique<ParticleEmitterClass>();
  ParticleEmitter* e = ParticleEmitter::Build(d);
  e->SetSpawnerSeed(100);
  e->ScaleSet(2.0f);
  e->ScaleMultiply(1.5f);
  e->StopAndFinish(4.0f);
  e->StopAndFinish(6.0f);
  std::vector<uint32_t> seeds;
  for (const ParticleEmitter* x = e; x != nullptr; x = x->GetNext()) {
    seeds.push_back(x->GetSpawnerSeed());
    EXPECT_EQ(x->GetScale(), 3.0f);
    EXPECT_EQ(x->GetStopTime(), 4.0f);
  }
  EXPECT_EQ(seeds, (std::vector<uint32_t>{100, 105, 110}));
  DeleteChain(e);
}

// Two chained emitters retire at different paces along the records they share. Each burst
// stays where the owner was at its time, however the records are retired, and once the
// chain has ended no record is left in the pool.
TEST_F(ParticleEmitters, ParticleEmitterChainSharesRecords) {
  ParticleEmitterClass d;
  Timing(d, 0, 0.1f, 1, -1, 0.5f);
  d.seed = 3;
  d.next = std::make_unique<ParticleEmitterClass>();
  Timing(*d.next, 0, 0.1f, 1, -1, 3.0f);
  d.next->seed = 4;
  ParticleEmitter* chain = ParticleEmitter::Build(d);
  ASSERT_NE(chain->GetNext(), nullptr);

  // The owner turns every 0.2 s between +x and +z at 10 units per second.
  auto velocityAt = [](int segment) { return segment % 2 == 0 ? VekVector3(10, 0, 0) : VekVector3(0, 0, 10); };
  std::vector<VekVector3> corners = {VekVector3(0, 0, 0)};
  auto where = [&](float t) {
    const int segment = static_cast<int>(t / 0.2f);
    return corners[size_t(segment)] + velocityAt(segment) * (t - 0.2f * float(segment));
  };
  ParticleEmitterInfoData* newest = Lay(*chain, nullptr, corners[0], velocityAt(0), 0.0f);
  std::map<std::pair<int, int>, VekVector3> seen;
  int checked = 0;
  for (int step = 1; step <= 80; ++step) {
    const float now = 0.05f * float(step);
    if (step % 4 == 0) {
      const int segment = step / 4;
      corners.push_back(corners.back() + velocityAt(segment - 1) * 0.2f);
      newest = Lay(*chain, newest, corners.back(), velocityAt(segment), 0.2f * float(segment));
    }
    ASSERT_TRUE(chain->Update(now));
    int which = 0;
    for (const ParticleEmitter* e = chain; e != nullptr; e = e->GetNext(), ++which) {
      e->ForEachBurst(now, [&](int index, int, float offset, const ParticleEmitterInfoData& record) {
        const VekVector3 p = record.PositionAt(offset);
        const VekVector3 truth = where(0.1f * float(index));
        EXPECT_NEAR(Length(p - truth), 0.0f, 1e-3f) << which << " " << index << " at " << now;
        auto [it, fresh] = seen.insert({{which, index}, p});
        if (!fresh) {
          EXPECT_NEAR(Length(it->second - p), 0.0f, 1e-4f);
        }
        ++checked;
      });
    }
  }
  EXPECT_GT(checked, 500);
  // Stop, let every burst expire, and end the chain.
  chain->StopAndFinish(4.0f);
  float now = 4.0f;
  while (chain != nullptr && now < 20.0f) {
    now += 0.25f;
    if (!chain->Update(now)) chain = chain->DeleteAndReturnNext();
  }
  EXPECT_EQ(chain, nullptr);
}

// A definition whose bursts neither wait nor emit cannot reach the present: its emitters end
// in one update, with one warning per definition.
TEST_F(ParticleEmitters, ParticleEmitterWithoutProgressEnds) {
  struct Case {
    float delay, count;
  } cases[] = {{0.0f, 0.4f}, {-1.0f, 0.0f}};
  for (const Case& c : cases) {
    ParticleEmitterClass d;
    Timing(d, 0, c.delay, c.count, 10, 0.5f);
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
      ParticleEmitter* e = ParticleEmitter::Build(d);
      Lay(*e, nullptr, VekVector3(0, 0, 0), VekVector3(0, 0, 0), 0.0f);
      EXPECT_FALSE(e->Update(1.0f));
      DeleteChain(e);
    }
    int warnings = 0;
    for (const auto& entry : log.Entries()) warnings += entry.line.find("no progress") != std::string::npos;
    EXPECT_EQ(warnings, 1) << c.delay;
  }
}

// A long-running emitter without a budget counts its retired particles on past 32,767: the
// live bursts keep their spawn indices, so placed fires do not re-draw their particles.
TEST_F(ParticleEmitters, ParticleEmitterRetiredCountKeepsCounting) {
  ParticleEmitterClass d;
  Timing(d, 0.0f, 0.25f, 100, -1, 1.0f);
  d.seed = 1234;
  ParticleEmitter* e = ParticleEmitter::Build(d);
  ASSERT_NE(e, nullptr);
  Lay(*e, nullptr, VekVector3(0, 0, 0), VekVector3(0, 0, 0), 0.0f);
  // Bursts at 0, 0.25, ...: the one at t retires after t + 1 s.
  for (float now = 1.0f; now <= 120.0f; now += 1.0f) ASSERT_TRUE(e->Update(now + 0.1f));
  const int retired = e->GetRetiredCount();
  EXPECT_EQ(retired, 100 * 477);  // the bursts before 119.1 s: 0 to 119.0 in quarters
  int first = -1;
  e->ForEachBurst(121.0f, [&first](int index, int, float, const ParticleEmitterInfoData&) {
    if (first < 0) first = index;
  });
  EXPECT_EQ(first, retired);
  DeleteChain(e);
}
