#include "effects/ParticleEmitterObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "core/Thread.h"
#include "core/VekHandled.h"
#include "effects/EffectHooks.h"
#include "effects/EffectLodData.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterClass.h"
#include "effects/ParticleEmitterInfo.h"
#include "effects/SKEffectTarget.h"
#include "effects/EffectKeys.h"
#include "effects/SKEffect.h"
#include "tests/effects/EffectChunkFile.h"
#include "tests/effects/ParticleDrawFixture.h"

namespace {

// A followed game object: a handle part and the matrix it is drawn with.
struct Target : VekHandled, SKEffectTarget {
  const VekHandled& GetEffectHandled() const override { return *this; }
  const VekMatrix& GetEffectMatrix() const override { return matrix; }
  VekMatrix matrix = gMatrixIdentity;
};

// Bursts of `count` every `delay` seconds from the start, `budget` particles at most (-1 none),
// each living `life` seconds.
std::unique_ptr<ParticleEmitterClass> Definition(float delay, float count, float budget, float life) {
  auto d = std::make_unique<ParticleEmitterClass>();
  d->seed = 77;
  d->startDelay = RandomRange::Fixed(0.0f);
  d->burstDelay = RandomRange::Fixed(delay);
  d->burstCount = RandomRange::Fixed(count);
  d->maxParticles = RandomRange::Fixed(budget);
  d->transformer.lifetime = life;
  return d;
}

int RecordCount(const ParticleEmitterObject& o) {
  int n = 0;
  for (const ParticleEmitterInfoData* r = o.GetNewestRecord(); r != nullptr; r = r->mOlder) ++n;
  return n;
}

void Frame(float dt) { Thread::UpdateAll(dt, true, false); }

class ParticleInstances : public particle_test::DrawFixture {
 protected:
  void TearDown() override {
    ParticleEmitter::Cleanup();
    Thread::Reset();
    EffectHooks::isNetworkPlay = nullptr;
    EffectHooks::isClientWorld = nullptr;
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
    EXPECT_EQ(ParticleEmitterObject::sMemoryPool.GetInUse(), 0u);
    EXPECT_EQ(ParticleEmitter::sMemoryPool.GetInUse(), 0u);
    EXPECT_EQ(ParticleEmitterInfoData::sMemoryPool.GetInUse(), 0u);
    DrawFixture::TearDown();
  }

  // A new instance of the definition following a position.
  ParticleEmitterObject* Follow(const ParticleEmitterClass& d, const VekVector3* at) {
    auto* o = static_cast<ParticleEmitterObject*>(d.BuildEffect());
    if (o != nullptr) o->AttachEffectToVector(at, true);
    return o;
  }
};

}  // namespace

// Single play builds an active instance in the frame list with the definition's radius and
// LOD record; a network host's world and a full pool build none.
TEST_F(ParticleInstances, ParticleEmitterObjectBuildEffect) {
  auto d = Definition(0.1f, 1, -1, 1.0f);
  d->boundingRadius = 30.0f;
  d->lodSize = ParticleEmitterClass::kLodLarge;
  SKEffectObject* made = d->BuildEffect();
  ASSERT_NE(made, nullptr);
  auto* o = static_cast<ParticleEmitterObject*>(made);
  EXPECT_TRUE(o->IsEffectActive());
  EXPECT_TRUE(o->IsThreadActive());
  EXPECT_TRUE(o->IsReflected());
  EXPECT_EQ(o->GetLodData(), &largeEffectLodData);
  EXPECT_EQ(o->GetRadiusPad(), 30.0f);

  EffectHooks::isNetworkPlay = [] { return true; };
  EffectHooks::isClientWorld = [] { return false; };
  EXPECT_EQ(d->BuildEffect(), nullptr);
  EffectHooks::isClientWorld = [] { return true; };
  SKEffectObject* client = d->BuildEffect();
  EXPECT_NE(client, nullptr);
  EffectHooks::isNetworkPlay = nullptr;

  std::vector<SKEffectObject*> all;
  while (ParticleEmitterObject::sMemoryPool.GetInUse() < ParticleEmitterObject::sMemoryPool.GetCount()) {
    all.push_back(d->BuildEffect());
    ASSERT_NE(all.back(), nullptr);
  }
  EXPECT_EQ(d->BuildEffect(), nullptr);
  EXPECT_EQ(ParticleEmitterObject::sMemoryPool.GetCount(), 192u);
}

// The recorded path: a still owner commits nothing after its second record; a turn commits at
// the next 0.1 s tick and not sooner; a jump with no time elapsed at a tick commits. Steps of
// 1/32 s put the ticks at steps 6, 10, 14, ...
TEST_F(ParticleInstances, ParticleEmitterObjectPathRecords) {
  auto d = Definition(0.1f, 1, -1, 1.0f);
  VekVector3 at{0.0f, 0.0f, -10.0f};
  ParticleEmitterObject* o = Follow(*d, &at);
  ASSERT_NE(o, nullptr);
  const float dt = 1.0f / 32.0f;
  struct Step {
    int step;
    float moveX;  // owner's x before the step
    int records;
  } steps[] = {
      {1, 0.0f, 1},  {2, 0.0f, 2},   {3, 0.0f, 2},   {6, 0.0f, 2},   {10, 0.0f, 2},  {11, 0.3f, 2},
      {12, 0.6f, 2}, {13, 0.9f, 2},  {14, 1.2f, 3},  {15, 1.5f, 3},  {17, 2.1f, 3},
  };
  int done = 0;
  for (const Step& s : steps) {
    while (done < s.step) {
      ++done;
      // The owner stands until step 10, then runs along x at 9.6 m/s.
      at.x = done > 10 ? 0.3f * float(done - 10) : 0.0f;
      Frame(dt);
    }
    EXPECT_EQ(RecordCount(*o), s.records) << "step " << s.step;
  }
  // A jump without time, where the velocity test alone would extend (the owner stood still):
  // the record step runs out its countdown itself.
  VekVector3 still{0.0f, 0.0f, -20.0f};
  ParticleEmitterObject* jumper = Follow(*d, &still);
  ASSERT_NE(jumper, nullptr);
  for (int i = 0; i < 4; ++i) Frame(dt);
  ASSERT_EQ(RecordCount(*jumper), 2);
  jumper->RegisterStep(0.2f);  // a tick without a move: the newest record moves
  EXPECT_EQ(RecordCount(*jumper), 2);
  still.x += 5.0f;
  jumper->AttachEffectToVector(&still, true);
  jumper->RegisterStep(0.0f);  // a move without a tick
  EXPECT_EQ(RecordCount(*jumper), 2);
  still.x += 5.0f;
  jumper->AttachEffectToVector(&still, true);
  jumper->RegisterStep(0.2f);
  EXPECT_EQ(RecordCount(*jumper), 3);
}

// The scene sphere: the box round the recorded path plus the margin, never below the margin.
TEST_F(ParticleInstances, ParticleEmitterObjectSceneRadius) {
  auto d = Definition(0.1f, 1, -1, 5.0f);
  VekVector3 at{0.0f, 0.0f, -10.0f};
  ParticleEmitterObject* o = Follow(*d, &at);
  ASSERT_NE(o, nullptr);
  for (int i = 0; i < 5; ++i) Frame(0.1f);
  EXPECT_FLOAT_EQ(o->GetRenderRadius(), 5.0f);
  // Running along x, then up along y, lays a path 8 wide and 2 high.
  for (int i = 0; i < 8; ++i) {
    at.x += 1.0f;
    Frame(0.1f);
  }
  for (int i = 0; i < 2; ++i) {
    at.y += 1.0f;
    Frame(0.1f);
  }
  Frame(0.1f);
  EXPECT_FLOAT_EQ(o->GetBoundsHalfExtent().x, 4.0f);
  EXPECT_FLOAT_EQ(o->GetRenderRadius(), 5.0f + 4.0f);
  EXPECT_FLOAT_EQ(o->GetRenderPos().x, 4.0f);
  EXPECT_TRUE(o->IsSceneActive());
}

// StopNow ends the instance at its next update; StopAndFinish lets the bursts in the air live
// out their lifetime (0.5 s) and then ends it. A followed object that goes is the same as a
// StopAndFinish.
TEST_F(ParticleInstances, ParticleEmitterObjectStopping) {
  auto d = Definition(0.1f, 1, -1, 0.5f);
  VekVector3 at{0.0f, 0.0f, -10.0f};
  ParticleEmitterObject* now = Follow(*d, &at);
  ParticleEmitterObject* finish = Follow(*d, &at);
  auto target = std::make_unique<Target>();
  auto* follower = static_cast<ParticleEmitterObject*>(d->BuildEffect());
  ASSERT_TRUE(now && finish && follower);
  follower->AttachEffectToObject(target.get(), nullptr, true);
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 3);

  now->StopNow();
  finish->StopAndFinish();
  target.reset();
  Frame(0.1f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 2);
  EXPECT_TRUE(follower->IsFinishing());
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 2);
  for (int i = 0; i < 4; ++i) Frame(0.1f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
}

// A level's particle definition whose start delay is damaged (not a number) is read as if the
// item were absent: its instance, told to finish, ends once its last burst has expired, where
// a delay that is no number kept it (and its pool blocks) for the rest of the state.
TEST_F(ParticleInstances, ParticleEmitterObjectFromDamagedDataStillEnds) {
  namespace k = effect_keys;
  SKEffect::InitAll(false);
  ReadEffectChunk("sparks", [](EffectWriter& fx) {
    fx.BeginParticleEmitter();
    fx.Item(k::kStartDelay, {std::numeric_limits<float>::quiet_NaN()});
    fx.Item(k::kBurstDelay, {0.1f});
    fx.Item(k::kBurstCount, {1});
    fx.Item(k::kMaxParticles, {-1});
    fx.BeginScope(k::kTransformer);
    fx.Item(k::kLifeTime, {0.5f});
    fx.EndScope();
    fx.EndScope();
  });
  const SKEffectClass* sparks = SKEffect::FindEffectClass(VekHash("sparks").Get());
  ASSERT_NE(sparks, nullptr);
  VekVector3 at{0.0f, 0.0f, -10.0f};
  auto* o = static_cast<ParticleEmitterObject*>(sparks->BuildEffect());
  ASSERT_NE(o, nullptr);
  o->AttachEffectToVector(&at, true);
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 1);
  o->StopAndFinish();
  for (int i = 0; i < 10; ++i) Frame(0.1f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
  SKEffect::CleanupAll();
}

// The end of a game state in the middle of a burst deletes every instance, and every pool it
// used is empty again.
TEST_F(ParticleInstances, ParticleEmitterObjectCleanupMidBurst) {
  auto d = Definition(0.05f, 10, -1, 2.0f);
  d->next = Definition(0.05f, 5, -1, 2.0f);
  VekVector3 at{0.0f, 0.0f, -10.0f};
  for (int i = 0; i < 5; ++i) ASSERT_NE(Follow(*d, &at), nullptr);
  for (int i = 0; i < 10; ++i) {
    at.x += 1.0f;
    Frame(0.1f);
  }
  EXPECT_GT(ParticleEmitterInfoData::sMemoryPool.GetInUse(), 5u);
  EXPECT_EQ(ParticleEmitter::sMemoryPool.GetInUse(), 10u);
  ParticleEmitter::Cleanup();
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
  EXPECT_EQ(ParticleEmitterInfoData::sMemoryPool.GetInUse(), 0u);
}

// A flash chained with smoke on a still owner: the smoke keeps the oldest record while the
// flash, bursting every 5 s and living 0.2 s, moves on to the newest. The flash's bursts stay
// where they were timed (0, 5 and 10 s), and the records the flash leaves behind are let go
// once the smoke has passed them too.
TEST_F(ParticleInstances, ParticleEmitterObjectChainedEmittersKeepTheirPace) {
  auto flash = Definition(5.0f, 1, -1, 0.2f);
  flash->next = Definition(0.1f, 1, -1, 1.0f);
  VekVector3 at{0.0f, 0.0f, -10.0f};
  ParticleEmitterObject* o = Follow(*flash, &at);
  ASSERT_NE(o, nullptr);
  const float dt = 1.0f / 32.0f;
  for (int i = 0; i < 12 * 32; ++i) Frame(dt);  // 12 s
  const ParticleEmitter* first = o->GetEmitter();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRetiredCount(), 3);
  // The next burst is the one at 15 s, 3 s ahead, not a moment ahead of every step.
  EXPECT_NEAR(first->GetFirstRecord()->mStartTime + first->GetBurstOffset(), 15.0f, 0.05f);
  EXPECT_LE(RecordCount(*o), 4);
}
