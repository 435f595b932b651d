// Drawing an emitter: the replay of its bursts into the particle renderer's caches.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Thread.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterObject.h"
#include "tests/effects/ParticleDrawFixture.h"

namespace {

using particle_test::Caches;
using particle_test::Submitted;

// A definition of opaque billboards drawn straight to the particle renderer in build order,
// whose size grows by 1 per second of age (size 0.3 + age), so a record tells its age.
std::unique_ptr<ParticleEmitterClass> Definition(float start, float delay, float count, float budget, float life,
                                                 int type = ParticleGeometry::kBillboard) {
  auto d = std::make_unique<ParticleEmitterClass>();
  d->seed = 4242;
  d->startDelay = RandomRange::Fixed(start);
  d->burstDelay = RandomRange::Fixed(delay);
  d->burstCount = RandomRange::Fixed(count);
  d->maxParticles = RandomRange::Fixed(budget);
  d->transformer.lifetime = life;
  auto grow = std::make_unique<ParticleTransformer::SizeTransformer>();
  grow->SetLifetime(1000.0f);
  grow->value = 1000.0f;
  grow->mode = ParticleTransformer::kScalarMove;
  d->transformer.sizeLists[0] = std::move(grow);
  d->transformer.sizeCount = 1;
  for (RandomRange& c : d->spawner.color) c = RandomRange::Fixed(1.0f);
  d->geometry.type = type;
  d->geometry.nameHash = VekHash("fx_replay").Get();
  d->geometry.blendMode = ParticleGeometry::kAdditive;
  return d;
}

class ParticleReplay : public particle_test::DrawFixture {
 protected:
  void TearDown() override {
    ParticleEmitter::Cleanup();
    Thread::Reset();
    EXPECT_EQ(ParticleEmitterObject::sMemoryPool.GetInUse(), 0u);
    EXPECT_EQ(ParticleEmitter::sMemoryPool.GetInUse(), 0u);
    EXPECT_EQ(ParticleEmitterInfoData::sMemoryPool.GetInUse(), 0u);
    DrawFixture::TearDown();
  }

  // An instance placed at `at`, stepped by its own frame task up to the clock `until`.
  ParticleEmitterObject* Run(const ParticleEmitterClass& d, float until, float dt = 0.1f) {
    auto* o = static_cast<ParticleEmitterObject*>(d.BuildEffect());
    if (o == nullptr) return nullptr;
    o->AttachEffectToVector(&mAt, true);
    while (o->GetTime() < until - 1e-4f) Thread::UpdateAll(dt, true, false);
    return o;
  }
  // Draws the first emitter of the instance at its clock (or at `now`), 10 m in front.
  static std::vector<Submitted> Draw(const ParticleEmitterObject& o, float now = -1.0f, float distance = 10.0f) {
    VuvParticleRenderer::RenderAll();
    EXPECT_TRUE(PrepareAt(distance));
    o.GetEmitter()->Render(now < 0.0f ? o.GetTime() : now);
    ParticleSystem::FlushParticleCache();
    return Caches();
  }
  static float Age(const Submitted& s) { return s.info.size / ParticleSystem::GetSizeMultiplier() - 0.3f; }

  VekVector3 mAt{0.0f, 0.0f, -10.0f};
};

}  // namespace

// Bursts every second, no budget, particles living 0.5 s: 0.3 s after the burst born at 1.0
// two are drawn, the real one at age 0.3 and the next burst of the sequence at age 0 at the
// owner's present position.
TEST_F(ParticleReplay, ParticleEmitterRenderShowsTheNextBurst) {
  auto d = Definition(0.0f, 1.0f, 1, -1, 0.5f);
  mAt = {0.0f, 0.0f, -10.0f};
  ParticleEmitterObject* o = Run(*d, 1.0f);
  ASSERT_NE(o, nullptr);
  // The owner stands from 1.0 on, 2 m further along x.
  mAt.x = 2.0f;
  while (o->GetTime() < 1.3f - 1e-4f) Thread::UpdateAll(0.1f, true, false);
  const std::vector<Submitted> got = Draw(*o);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(Age(got[0]), 0.3f, 1e-3f);
  EXPECT_NEAR(Age(got[1]), 0.0f, 1e-3f);
  EXPECT_NEAR(got[1].info.position.x, 2.0f, 1e-4f);
}

// A streak needs three particles; an `Animated` particle runs frames 0 to 4, then 1 to 4 over
// and over (time per frame 2, four frames), and a definition without frames or frame time
// stays at frame 0; a burst of 128 draws 127.
TEST_F(ParticleReplay, ParticleEmitterRenderTypes) {
  for (int count : {2, 3}) {
    auto streak = Definition(0.0f, 10.0f, float(count), float(count), 5.0f, ParticleGeometry::kStreak);
    ParticleEmitterObject* o = Run(*streak, 0.2f);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Draw(*o).size(), count == 2 ? 0u : 3u) << count;
    o->StopNow();
  }

  struct Case {
    float timePerFrame, totalFrames;
    std::vector<int> frames;  // at ages 0.5, 2.5, ..., 18.5
  } cases[] = {
      {2.0f, 4.0f, {0, 1, 2, 3, 4, 1, 2, 3, 4, 1}},
      {2.0f, 0.5f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0.0f, 4.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto animated = Definition(0.0f, 100.0f, 1, 1, 100.0f, ParticleGeometry::kAnimated);
    animated->geometry.timePerFrame = c.timePerFrame;
    animated->geometry.totalFrames = c.totalFrames;
    ParticleEmitterObject* o = Run(*animated, 0.1f);
    ASSERT_NE(o, nullptr);
    for (int i = 0; i < 10; ++i) {
      const std::vector<Submitted> got = Draw(*o, 0.5f + 2.0f * float(i));
      ASSERT_EQ(got.size(), 1u);
      // The atlas cell of frame f: u from (f & 3) / 4, v from (f >> 2) / 4.
      const int f = c.frames[size_t(i)];
      EXPECT_FLOAT_EQ(got[0].info.uMin, 0.25f * float(f & 3)) << i;
      EXPECT_FLOAT_EQ(got[0].info.vMin, 0.25f * float(f >> 2)) << i;
    }
    o->StopNow();
  }

  auto many = Definition(0.0f, 10.0f, 128, 128, 5.0f);
  ParticleEmitterObject* o = Run(*many, 0.1f);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Draw(*o).size(), 127u);
}

// At level 3 only spawn indices divisible by 4 are built, each where the spawner puts that
// index, so a particle looks the same at every level.
TEST_F(ParticleReplay, ParticleEmitterRenderLevelThreeKeepsIndices) {
  auto d = Definition(0.0f, 10.0f, 8, 8, 5.0f);
  d->spawner.offset.x = RandomRange::Between(-1.0f, 1.0f);
  ParticleEmitterObject* o = Run(*d, 0.2f);
  ASSERT_NE(o, nullptr);
  const std::vector<Submitted> near = Draw(*o, -1.0f, 10.0f);
  ASSERT_EQ(near.size(), 8u);
  const std::vector<Submitted> far = Draw(*o, -1.0f, 43.0f);
  ASSERT_EQ(ParticleSystem::GetCurrentLod(), 3);
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(far[0].info.position.x, near[0].info.position.x);
  EXPECT_EQ(far[1].info.position.x, near[4].info.position.x);
  EXPECT_NE(near[4].info.position.x, near[0].info.position.x);
}

// FadeInTime 2 s: the burst born at 0.5 s is drawn at a quarter of its alpha for its whole
// life; the one born at 2.0 s is not dimmed.
TEST_F(ParticleReplay, ParticleEmitterRenderFadeInByBirth) {
  auto d = Definition(0.5f, 1.5f, 1, 2, 10.0f);
  d->spawner.fadeInTime = 2.0f;
  ParticleEmitterObject* o = Run(*d, 3.0f);
  ASSERT_NE(o, nullptr);
  const std::vector<Submitted> got = Draw(*o);
  ASSERT_EQ(got.size(), 2u);
  // Alpha 0.25 drawn as (3a - a^2) / 2 = 0.34375; alpha 1 as 1.
  EXPECT_EQ(got[0].info.colour.a, 87);
  EXPECT_NEAR(Age(got[0]), 2.5f, 1e-3f);
  EXPECT_EQ(got[1].info.colour.a, 255);
}

// Sub-emitters: an `Emitter` definition without a per-particle definition draws nothing; with
// one, only the first 31 particles ever emitted carry one.
TEST_F(ParticleReplay, ParticleEmitterRenderSubEmitters) {
  auto parent = Definition(0.0f, 10.0f, 40, 40, 5.0f, ParticleGeometry::kEmitter);
  ParticleEmitterObject* o = Run(*parent, 0.5f);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(Draw(*o).empty());

  parent->geometry.perParticleEmitter = Definition(0.0f, 10.0f, 1, 1, 5.0f);
  const std::vector<Submitted> got = Draw(*o);
  EXPECT_EQ(got.size(), 31u);
  // The shared instance's records and emitters stay until the end of the state.
  ParticleEmitter::Cleanup();
  EXPECT_EQ(ParticleEmitter::sMemoryPool.GetInUse(), 0u);
}

// A fixture explosion placed once 10 m in front of the camera: one burst of 40 particles
// living 1.5 s under gravity. Every frame until 1.5 s the instance submits all 40; at 0.5 s the
// particles of spawn indices 0 and 39 sit where the spawner and the transformers put them
// evaluated directly; after 1.5 s the instance ends and all three pools are empty.
TEST_F(ParticleReplay, ParticleEmitterObjectFixtureExplosion) {
  auto d = Definition(0.0f, 10.0f, 40, 40, 1.5f);
  d->seed = 99;
  d->spawner.shape = ParticleSpawner::kSpread;
  d->spawner.shapeBlock.entry[0] = RandomRange::Between(-1.0f, 1.0f);
  d->spawner.shapeBlock.entry[1] = RandomRange::Between(0.0f, 1.0f);
  d->spawner.shapeBlock.entry[2] = RandomRange::Between(-1.0f, 1.0f);
  d->spawner.positionScale = RandomRange::Fixed(0.5f);
  d->spawner.velocityScale = RandomRange::Fixed(4.0f);
  d->transformer.position = std::make_unique<ParticleTransformer::PositionTransformer>();
  d->transformer.position->SetLifetime(1.5f);
  d->transformer.position->mode = ParticleTransformer::kPositionAccelerate;
  d->transformer.position->vector = {0.0f, -9.8f, 0.0f};

  static std::vector<int> perFrame;
  static std::vector<Submitted> atHalf;
  static float clock;
  perFrame.clear();
  atHalf.clear();
  ParticleEmitterObject::sRenderObserver = [](const ParticleEmitterObject& instance) {
    const std::vector<Submitted> got = Caches();
    perFrame.push_back(int(got.size()));
    clock = instance.GetTime();
    if (std::fabs(clock - 0.5f) < 1e-4f) atHalf = got;
  };
  auto* o = static_cast<ParticleEmitterObject*>(d->BuildEffect());
  ASSERT_NE(o, nullptr);
  const VekVector3 place{0.0f, 0.0f, -10.0f};
  o->AttachEffectToVector(&place, false);
  const uint32_t spawnerSeed = o->GetEmitter()->GetSpawnerSeed();
  int frames = 0;
  while (ParticleEmitterObject::LiveCount() > 0 && frames < 100) {
    Thread::UpdateAll(0.1f, true, false);
    ++frames;
    if (ParticleEmitterObject::LiveCount() > 0) o->Render(0, 1.0f, 0);
  }
  ParticleEmitterObject::sRenderObserver = nullptr;
  EXPECT_EQ(frames, 15);
  ASSERT_EQ(perFrame.size(), 14u);
  for (int n : perFrame) EXPECT_EQ(n, 40);
  ASSERT_EQ(atHalf.size(), 40u);
  for (int index : {0, 39}) {
    Particle p;
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(place);
    d->spawner.SetupParticle(p, m, spawnerSeed, index, 0.5f, 1.0f, gVectorZero, 0.0f);
    ASSERT_TRUE(d->transformer.Update(p, 1.0f));
    EXPECT_NEAR(atHalf[size_t(index)].info.position.x, p.position.x, 1e-4f) << index;
    EXPECT_NEAR(atHalf[size_t(index)].info.position.y, p.position.y, 1e-4f) << index;
    EXPECT_NEAR(atHalf[size_t(index)].info.position.z, p.position.z, 1e-4f) << index;
  }
  EXPECT_EQ(ParticleEmitterObject::sMemoryPool.GetInUse(), 0u);
  EXPECT_EQ(ParticleEmitter::sMemoryPool.GetInUse(), 0u);
  EXPECT_EQ(ParticleEmitterInfoData::sMemoryPool.GetInUse(), 0u);
}

// An owner running along x at 4 m/s: the replay walks the spawn point along his recorded path,
// so bursts born 0.25 s apart stand 1 m apart (the particles themselves do not move).
TEST_F(ParticleReplay, ParticleEmitterRenderSpawnsAlongAMovingOwnersPath) {
  auto d = Definition(0.0f, 0.25f, 1, -1, 5.0f);
  mAt = {0.0f, 0.0f, -10.0f};
  auto* o = static_cast<ParticleEmitterObject*>(d->BuildEffect());
  ASSERT_NE(o, nullptr);
  o->AttachEffectToVector(&mAt, true);
  while (o->GetTime() < 2.0f - 1e-4f) {
    mAt.x += 0.4f;
    Thread::UpdateAll(0.1f, true, false);
  }
  std::vector<Submitted> got = Draw(*o);
  ASSERT_GE(got.size(), 9u);
  std::sort(got.begin(), got.end(), [](const Submitted& a, const Submitted& b) { return Age(a) > Age(b); });
  // From 0.75 s on (the first records still measure the start of the run).
  for (size_t i = 4; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(Age(got[i - 1]) - Age(got[i]), 0.25f, 1e-3f);
    EXPECT_NEAR(got[i].info.position.x - got[i - 1].info.position.x, 1.0f, 0.02f);
  }
}
