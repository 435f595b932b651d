// Lightning bolts: the class scope, the drawn line (segments, taper, seeds and blend, forks), a
// bolt's fade, strands and width by strength, its life, its owner's fire point, and a class
// torn down with bolts alive.

#include "effects/LightningBoltEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHandled.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "effects/SKEffectTarget.h"
#include "render/VuvParticleRenderer.h"
#include "support/LogCapture.h"
#include "world/ClientWorld.h"

namespace {

namespace k = effect_keys;
using Line = LightningBoltEffectObject::Line;

constexpr uint32_t kWidth = 0x95876e1f;
constexpr uint32_t kLifeSpan = 0xa40f930a;
constexpr uint32_t kRegenerateRate = 0x9b2bb6e8;
constexpr uint32_t kForkChance = 0xcec9b326;
constexpr uint32_t kMaxForks = 0xfd127d8d;
constexpr uint32_t kStrandColor = 0x33271ff0;
constexpr uint32_t kStrandWidth = 0x30bb2f27;
constexpr uint32_t kStrandCount = 0xd80bdb3c;

std::vector<Line> sLines;

// A unit that shoots bolts: its first aimer's fire point, while it has one.
class Shooter final : public VekHandled, public SKEffectTarget {
 public:
  const VekHandled& GetEffectHandled() const override { return *this; }
  const VekMatrix& GetEffectMatrix() const override { return gMatrixIdentity; }
  bool GetEffectFirePoint(VekVector3& point) const override {
    if (!hasAimer) return false;
    point = firePoint;
    return true;
  }
  bool hasAimer = true;
  VekVector3 firePoint{1.0f, 2.0f, 3.0f};
};

// A plain line from the origin along +x.
Line Straight(float length, float segmentLength = 2.0f) {
  Line line;
  line.start = VekVector3(0.0f, 0.0f, 0.0f);
  line.end = VekVector3(length, 0.0f, 0.0f);
  line.width = 2.0f;
  line.jitter = 1.0f;
  line.seedA = 11;
  line.seedB = 22;
  line.segmentLength = segmentLength;
  line.textureLength = 5.0f;
  return line;
}

// The streak records one line leaves in the particle renderer.
std::vector<ParticleInfo> Drawn(const Line& line) {
  VuvParticleRenderer::SubmitTexture(0x1234u, VuvBlendMode_Additive);
  LightningBoltEffectObject::Render(line);
  std::vector<ParticleInfo> out;
  if (const VuvParticleRenderer* cache = VuvParticleRenderer::GetCurrentCache()) {
    for (int i = 0; i < cache->GetRecordCount(); ++i) out.push_back(cache->GetRecord(i));
  }
  VuvParticleRenderer::RenderAll();
  return out;
}

// Whether two drawings put every point at the same place (within the tolerance) and size.
bool SamePoints(const std::vector<ParticleInfo>& a, const std::vector<ParticleInfo>& b, float tolerance = 0.0f) {
  if (a.size() != b.size() || a.empty()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i].position.x - b[i].position.x) > tolerance ||
        std::fabs(a[i].position.y - b[i].position.y) > tolerance ||
        std::fabs(a[i].position.z - b[i].position.z) > tolerance || a[i].size != b[i].size) {
      return false;
    }
  }
  return true;
}

class EffectLightningBolts : public testing::Test {
 protected:
  void SetUp() override {
    VekRandom::_Global.SetState(0xC6C104E6u);
    MemoryPool& pool = LightningBoltEffectObject::sMemoryPool;
    if (!pool.IsBuilt() && pool.GetCount() == 0) pool.SetCount(16);
    LightningBoltEffect::Create();
    sLines.clear();
    LightningBoltEffectObject::sLineObserver = [](const Line& line) { sLines.push_back(line); };
  }
  void TearDown() override {
    LightningBoltEffectObject::sLineObserver = nullptr;
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    EXPECT_EQ(LightningBoltEffectObject::sMemoryPool.GetInUse(), 0u);
    LightningBoltEffect::Destroy();
    Thread::Reset();
    ClientWorld::sEnter = ClientWorld::sLeave = nullptr;
  }
  static LightningBoltEffectClass& Class(const std::string& name,
                                         const std::function<void(EffectWriter&)>& items = {}) {
    ReadEffectChunk("bolts", [&](EffectWriter& fx) {
      fx.BeginClass(k::kLightningBolt, name);
      if (items) items(fx);
      fx.EndScope();
    });
    return *static_cast<LightningBoltEffectClass*>(SKEffect::FindEffectClass(VekHash(name.c_str()).Get()));
  }
  static LightningBoltEffectObject* Bolt(const LightningBoltEffectClass& c, float length = 10.0f) {
    auto* bolt = LightningBoltEffectObject::Build(&c);
    if (bolt != nullptr) {
      bolt->AttachEffectToVector(VekVector3(0.0f, 0.0f, 0.0f));
      bolt->SetEndPoint(VekVector3(0.0f, 0.0f, -length));
    }
    return bolt;
  }
  static void Frame(float dt) { Thread::UpdateAll(dt, true, false); }
};

// The scope: defaults, colours of three and four values, the fork limit cut to 10 after all
// items, integer fields truncated; the class's kind lets the bolt builder take it.
TEST_F(EffectLightningBolts, ClassScope) {
  const LightningBoltEffectClass& plain = Class("plain");
  EXPECT_EQ(plain.texture, VekHash("Lightning").Get());
  EXPECT_EQ(plain.forkLimit, 5);
  EXPECT_EQ(plain.strandCount, 3);
  EXPECT_EQ(plain.width, 2.0f);
  EXPECT_EQ(plain.GetKind(), SKEffectClass::kKindLightningBolt);
  EXPECT_TRUE(plain.IsThreadActive());
  EXPECT_EQ(LightningBoltEffect::s_pInstance->GetClasses().GetCount(), 1);

  const LightningBoltEffectClass& set = Class("set", [](EffectWriter& fx) {
    fx.Item(k::kColor, {300.0f, 20.5f, -4.0f});
    fx.Item(kStrandColor, {1.0f, 2.0f, 3.0f, 40.0f});
    fx.Item(kMaxForks, {25.0f});
    fx.Item(kStrandCount, {2.9f});
    fx.Item(k::kTexture, {"bolt"});
    fx.Item(kWidth, {3.5f});
  });
  EXPECT_EQ(set.color, (VuvColor{255, 20, 0, 255}));
  EXPECT_EQ(set.strandColor, (VuvColor{1, 2, 3, 40}));
  EXPECT_EQ(set.forkLimit, LightningBoltEffectClass::kForkLimitMax);
  EXPECT_EQ(set.strandCount, 2);
  EXPECT_EQ(set.texture, VekHash("bolt").Get());
  EXPECT_EQ(set.width, 3.5f);
}

// Segments: at least 3, at most 100; a line needing more, one of no length and a segment
// length of 0 or less draw nothing. Width tapers by W / (n + 1) a joint, both ends clear.
TEST_F(EffectLightningBolts, SegmentsOfALine) {
  struct Case {
    float length, segmentLength;
    size_t records;  // start, n - 1 joints, end
  };
  const Case cases[] = {
      {1.0f, 2.0f, 4},      // 3 segments at least
      {10.0f, 2.0f, 6},     // 5 segments
      {201.0f, 2.0f, 101},  // 100 segments
      {202.0f, 2.0f, 0},    // 101 would be needed
      {0.0f, 2.0f, 0},      // no length
      {10.0f, 0.0f, 0},     // no segment length
      {10.0f, -1.0f, 0},
  };
  for (const Case& c : cases) {
    const std::vector<ParticleInfo> drawn = Drawn(Straight(c.length, c.segmentLength));
    ASSERT_EQ(drawn.size(), c.records) << c.length << " / " << c.segmentLength;
    if (drawn.empty()) continue;
    const size_t n = drawn.size() - 1;
    EXPECT_EQ(drawn.front().kind, PARTICLE_STREAK_START);
    EXPECT_EQ(drawn.back().kind, PARTICLE_STREAK_END);
    EXPECT_EQ(drawn.front().colour.a, 0);
    EXPECT_EQ(drawn.back().colour.a, 0);
    EXPECT_EQ(drawn[1].colour.a, 255);
    EXPECT_FLOAT_EQ(drawn.front().size, 2.0f);
    EXPECT_NEAR(drawn.back().size, 2.0f * 2.0f / float(n + 1), 1e-4f);
    // The texture coordinate runs seg / T a segment.
    EXPECT_NEAR(drawn.back().rotation, c.length / 5.0f, 1e-3f);
    for (size_t i = 1; i < n; ++i) {
      // Joints lie on their plane across the line, the jitter only across it.
      EXPECT_NEAR(drawn[i].position.x, c.length * float(i) / float(n), 1e-3f);
      EXPECT_LE(std::fabs(drawn[i].position.y), 0.5f);
    }
  }
}

// Phase 0 is seed A's shape whatever seed B is; phase 1 is seed B's, so when seed A takes seed
// B's value at the switch the line does not move. The same seeds give the same line whatever
// else draws from the global generator.
TEST_F(EffectLightningBolts, SeedsAndBlend) {
  Line a = Straight(20.0f);
  a.seedA = 5, a.seedB = 6, a.blend = 0.0f;
  Line otherB = a;
  otherB.seedB = 99;
  EXPECT_TRUE(SamePoints(Drawn(a), Drawn(otherB)));

  Line atOne = a;
  atOne.blend = 1.0f;
  Line switched = a;
  switched.seedA = 6, switched.seedB = 1234, switched.blend = 0.0f;
  EXPECT_TRUE(SamePoints(Drawn(atOne), Drawn(switched), 1e-6f));
  EXPECT_FALSE(SamePoints(Drawn(a), Drawn(atOne), 1e-3f));

  const std::vector<ParticleInfo> first = Drawn(a);
  for (int i = 0; i < 17; ++i) VekRandom::GetGlobalFloat();
  EXPECT_TRUE(SamePoints(first, Drawn(a)));

  // The bolt's own switch: past phase 1 seed A takes seed B's value and a new seed B comes.
  LightningBoltEffectClass& c = Class("switch", [](EffectWriter& fx) { fx.Item(kRegenerateRate, {10.0f}); });
  LightningBoltEffectObject* bolt = Bolt(c);
  ASSERT_NE(bolt, nullptr);
  bolt->SetSeeds(5, 6, 0.95f);
  Frame(0.01f);
  EXPECT_NEAR(bolt->GetPhase(), 0.05f, 1e-5f);
  EXPECT_EQ(bolt->GetSeedA(), 6u);
  EXPECT_NE(bolt->GetSeedB(), 6u);
}

// Forks: a fork limit of 0 gives none; 25 gives 10 at most. Forks are drawn last to first with
// seeds a + k + 1, half the chance and length, and no forks of their own.
TEST_F(EffectLightningBolts, ForkLimits) {
  Line line = Straight(60.0f);
  line.forkChance = 1.0f;  // every joint would fork
  line.forkLength = 4.0f;
  line.forkBend = 0.8f;
  struct Case {
    int32_t limit;
    size_t lines;
  };
  for (const Case& c : {Case{0, 1}, Case{3, 4}, Case{25, 11}}) {
    line.forkLimit = c.limit;
    sLines.clear();
    Drawn(line);
    ASSERT_EQ(sLines.size(), c.lines) << c.limit;
    for (size_t i = 1; i < sLines.size(); ++i) {
      const Line& fork = sLines[i];
      const uint32_t k = uint32_t(sLines.size() - 1 - i);  // recording order
      EXPECT_EQ(fork.seedA, line.seedA + k + 1);
      EXPECT_EQ(fork.seedB, line.seedB + k + 1);
      EXPECT_EQ(fork.forkLimit, 0);
      EXPECT_EQ(fork.forkChance, 0.5f);
      EXPECT_NEAR(Length(fork.end - fork.start), 4.0f, 1e-4f);
      EXPECT_EQ(fork.forkLength, 2.0f);
    }
  }
}

// The drawn bolt by strength and age: width factor 0.3 + 0.7 s, opacity
// min(1, 2 life / span) (0.5 + 0.5 s) saturating at 255, max(1, trunc(count s)) strands while
// the class has any.
TEST_F(EffectLightningBolts, FadeWidthAndStrandsByStrength) {
  LightningBoltEffectClass& c = Class("fade", [](EffectWriter& fx) {
    fx.Item(kForkChance, {0.0f});
    fx.Item(kLifeSpan, {2.0f});
    fx.Item(kStrandWidth, {1.0f});
  });
  LightningBoltEffectClass& bare = Class("bare", [](EffectWriter& fx) {
    fx.Item(kForkChance, {0.0f});
    fx.Item(kStrandCount, {0.0f});
  });
  struct Case {
    const LightningBoltEffectClass* boltClass;
    float strength, age;
    float width;
    uint8_t alpha;
    size_t strands;
  };
  const Case cases[] = {
      {&c, 1.0f, 0.0f, 2.0f, 255, 3},     // full
      {&c, 1.0f, 1.0f, 2.0f, 255, 3},     // half the life left: still full
      {&c, 1.0f, 1.5f, 2.0f, 127, 3},     // a quarter left: half
      {&c, 0.0f, 0.0f, 0.6f, 127, 1},     // strength 0: 0.3 wide, half opaque, one strand
      {&c, 2.0f, 0.0f, 3.4f, 255, 6},     // above 1: the alpha saturates
      {&bare, 1.0f, 0.0f, 2.0f, 255, 0},  // no strands at any strength
  };
  for (const Case& t : cases) {
    LightningBoltEffectObject* bolt = Bolt(*t.boltClass);
    ASSERT_NE(bolt, nullptr);
    bolt->SetStrength(t.strength);
    if (t.age > 0.0f) bolt->UpdateBolt(t.age);
    sLines.clear();
    bolt->Render(0, 1.0f, 0);
    ASSERT_EQ(sLines.size(), 1 + t.strands) << t.strength << " " << t.age;
    EXPECT_NEAR(sLines[0].width, t.width, 1e-5f);
    EXPECT_EQ(sLines[0].colour.a, t.alpha);
    for (size_t i = 1; i < sLines.size(); ++i) {
      EXPECT_EQ(sLines[i].blend, 0.0f);
      EXPECT_NEAR(sLines[i].width, 1.0f * (0.3f + 0.7f * t.strength), 1e-5f);
      EXPECT_EQ(sLines[i].colour.a, t.alpha);
    }
    // Strands take new shapes every frame.
    if (t.strands > 0) {
      const uint32_t seed = sLines[1].seedA;
      sLines.clear();
      bolt->Render(0, 1.0f, 0);
      EXPECT_NE(sLines[1].seedA, seed);
    }
    delete bolt;
  }
}

// A bolt lives for its class's span, enters the scene at its first update around its middle
// and is deleted by its class when the span is over; a full pool gives no bolt.
TEST_F(EffectLightningBolts, LifeSceneAndPool) {
  LightningBoltEffectClass& c = Class("life", [](EffectWriter& fx) { fx.Item(kLifeSpan, {0.5f}); });
  LightningBoltEffectObject* bolt = Bolt(c, 10.0f);
  ASSERT_NE(bolt, nullptr);
  EXPECT_FALSE(bolt->IsSceneActive());
  Frame(0.25f);
  EXPECT_TRUE(bolt->IsSceneActive());
  EXPECT_NEAR(bolt->GetRenderPos().z, -5.0f, 1e-5f);
  EXPECT_NEAR(bolt->GetRenderRadius(), 5.0f, 1e-5f);
  EXPECT_EQ(c.GetBolts().GetCount(), 1);
  Frame(0.25f);
  EXPECT_EQ(c.GetBolts().GetCount(), 0);
  EXPECT_EQ(LightningBoltEffectObject::sMemoryPool.GetInUse(), 0u);

  std::vector<LightningBoltEffectObject*> made;
  while (LightningBoltEffectObject* b = Bolt(c)) made.push_back(b);
  EXPECT_EQ(made.size(), size_t(LightningBoltEffectObject::sMemoryPool.GetCount()));
  EXPECT_EQ(LightningBoltEffectObject::Build(nullptr), nullptr);
  for (LightningBoltEffectObject* b : made) delete b;
}

// Items holding a value that is no number (a damaged file) are passed over with a warning: a
// life span that is none would keep every bolt of the class, and the pool with them, for good.
// A strand count beyond what the particle renderer holds reads as the most it does.
TEST_F(EffectLightningBolts, DamagedItems) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  LightningBoltEffectClass& c = Class("damaged", [&](EffectWriter& fx) {
    fx.Item(kLifeSpan, {0.5f});
    fx.Item(kLifeSpan, {nan});
    fx.Item(kWidth, {inf});
    fx.Item(kStrandCount, {nan});
  });
  EXPECT_EQ(c.lifeSpan, 0.5f);
  EXPECT_EQ(c.width, 2.0f);
  EXPECT_EQ(c.strandCount, 3);
  EXPECT_TRUE(log.Contains("not a number"));
  const LightningBoltEffectClass& many = Class("many", [](EffectWriter& fx) { fx.Item(kStrandCount, {1e9f}); });
  EXPECT_EQ(many.strandCount, LightningBoltEffectClass::kStrandCountMax);
  EXPECT_TRUE(log.Contains("StrandCount"));
  ASSERT_NE(Bolt(c), nullptr);
  Frame(0.25f);
  Frame(0.25f);
  EXPECT_EQ(c.GetBolts().GetCount(), 0);
  EXPECT_EQ(LightningBoltEffectObject::sMemoryPool.GetInUse(), 0u);
}

// The owner: a null owner and one without an aimer are refused (the creator places the
// start); an owner with one starts the bolt at its fire point, which the bolt follows each
// frame; once the owner is gone the bolt keeps its last start.
TEST_F(EffectLightningBolts, OwnersFirePoint) {
  LightningBoltEffectClass& c = Class("owned", [](EffectWriter& fx) { fx.Item(kLifeSpan, {10.0f}); });
  LightningBoltEffectObject* bolt = Bolt(c);
  ASSERT_NE(bolt, nullptr);
  EXPECT_FALSE(bolt->SetOrdnanceOwner(nullptr));
  auto shooter = std::make_unique<Shooter>();
  shooter->hasAimer = false;
  EXPECT_FALSE(bolt->SetOrdnanceOwner(shooter.get()));
  EXPECT_EQ(bolt->GetOwner(), nullptr);

  shooter->hasAimer = true;
  ASSERT_TRUE(bolt->SetOrdnanceOwner(shooter.get()));
  EXPECT_EQ(bolt->GetStart().z, 3.0f);
  shooter->firePoint = VekVector3(4.0f, 5.0f, 6.0f);
  Frame(0.1f);
  EXPECT_EQ(bolt->GetStart().x, 4.0f);
  shooter.reset();
  Frame(0.1f);
  EXPECT_EQ(bolt->GetOwner(), nullptr);
  EXPECT_EQ(bolt->GetStart().x, 4.0f);
}

// A class torn down with live bolts (in the scene, their class task running) deletes them:
// nothing is left in the pool, and the next frames touch nothing of theirs.
TEST_F(EffectLightningBolts, ClassTornDownWithLiveBolts) {
  const uint32_t name = VekHash("doomed").Get();
  LightningBoltEffectClass& c = Class("doomed");
  for (int i = 0; i < 3; ++i) ASSERT_NE(Bolt(c), nullptr);
  Frame(0.1f);
  EXPECT_EQ(LightningBoltEffectObject::sMemoryPool.GetInUse(), 3u);
  SKEffect::s_EffectClasses.Remove(name);
  delete &c;
  EXPECT_EQ(LightningBoltEffectObject::sMemoryPool.GetInUse(), 0u);
  EXPECT_EQ(LightningBoltEffect::s_pInstance->GetClasses().GetCount(), 0);
  Frame(0.1f);
}

// The client world's set-up moves every class task into the client's frame list.
TEST_F(EffectLightningBolts, CreateClientMovesTheClassTasks) {
  LightningBoltEffectClass& c = Class("client");
  ClientWorld::sEnter = Thread::EnterClient;
  ClientWorld::sLeave = Thread::LeaveClient;
  LightningBoltEffect::CreateClient();
  bool inClient = false;
  const Thread::List& list = Thread::ClientFrameList();
  for (const Thread::Node* n = list.GetFirstNode(); n != list.GetSentinel(); n = n->next) {
    inClient = inClient || n->object == static_cast<Thread*>(&c);
  }
  EXPECT_TRUE(inClient);
}

}  // namespace
