#include "ai/HintManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AIUnitFixture.h"
#include "ai/BaseHint.h"
#include "collision/TreeGridStack.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "tests/rules/BattleFixture.h"
#include "support/ArenaHeap.h"
#include "support/LogCapture.h"

namespace {

VekMatrix At(float x, float y, float z, const VekVector3& facing = {0, 0, 1}) {
  const VekVector3 zAxis = Normalize(facing);
  const VekVector3 xAxis = Normalize(CrossProduct(VekVector3{0, 1, 0}, zAxis));
  return VekMatrix(xAxis, VekVector3{0, 1, 0}, zAxis, VekVector3{x, y, z});
}

class AiHints : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    arena = std::make_unique<ArenaHeap>(8u << 20);
    TreeGridStack::SizePool();
    HintManager::Initialize();
    now = 100.0f;
    GameHooks::missionTime = [] { return now; };
  }
  void TearDown() override {
    HintManager::Reset();
    BattleFixture::TearDown();
    carriers.clear();  // before the arena their posts were built in
    arena.reset();
  }
  BaseHint* Add(BaseHint::Kind kind, float x, float y, float z,
                std::vector<std::pair<uint32_t, std::string>> props = {}) {
    BaseHint* h = BaseHint::Create(kind, At(x, y, z), 0);
    EXPECT_NE(h, nullptr);
    for (const auto& [key, value] : props) h->SetProperty(key, value.c_str());
    HintManager::AddHint(h);
    return h;
  }
  static inline float now = 0.0f;
  std::unique_ptr<ArenaHeap> arena;
};

// Level properties, one row each on a fresh cover hint: stance and side-step bits, mode, radius,
// and the refusals (a malformed number leaves the field and warns; bits allowing no stance
// stand).
TEST_F(AiHints, PropertiesSetBitsModeAndRadius) {
  struct Case {
    uint32_t key;
    const char* value;
    int primary, secondary, sidestep, mode;
    bool meta;
    float radius;
    bool warns;
  };
  const Case cases[] = {
      {BaseHint::kKeySecondaryStance, "13", 1, 5, 1, 0, false, -1, false},
      {BaseHint::kKeySecondaryStance, "8", 1, 1, 1, 0, false, -1, false},
      {BaseHint::kKeySecondaryStance, "2", 1, 2, 0, 0, false, -1, false},
      {BaseHint::kKeyPrimaryStance, "6", 6, 1, 0, 0, false, -1, false},
      {BaseHint::kKeyPrimaryStance, "0", 1, 1, 0, 0, false, -1, false},
      {BaseHint::kKeyPrimaryStance, "8", 1, 1, 0, 0, false, -1, true},    // allows nothing
      {BaseHint::kKeyPrimaryStance, "12", 4, 1, 0, 0, false, -1, false},  // masked to 4
      {BaseHint::kKeyPrimaryStance, "x2", 1, 1, 0, 0, false, -1, true},
      {BaseHint::kKeyMode, "3", 1, 1, 0, 0, false, -1, false},
      {BaseHint::kKeyMode, "2", 1, 1, 0, 2, false, -1, false},
      {BaseHint::kKeyMode, "2 apples", 1, 1, 0, 0, false, -1, true},
      {BaseHint::kKeyRegionRadius, "10", 1, 1, 0, 0, true, 10, false},
      {BaseHint::kKeyRegionRadius, "-2", 1, 1, 0, 0, false, -2, false},
      {BaseHint::kKeyRegionRadius, "1e99999", 1, 1, 0, 0, false, -1, true},
      {0x12345678u, "junk", 1, 1, 0, 0, false, -1, false},  // unknown key: ignored
  };
  for (const Case& c : cases) {
    BaseHint* h = BaseHint::Create(BaseHint::kCover, At(0, 0, 0), 0);
    ASSERT_NE(h, nullptr);
    LogCapture log;
    h->SetProperty(c.key, c.value);
    EXPECT_EQ(h->GetPrimaryStanceBits(), c.primary) << c.value;
    EXPECT_EQ(h->GetSecondaryStanceBits(), c.secondary) << c.value;
    EXPECT_EQ(h->GetSidestepBits(), c.sidestep) << c.value;
    EXPECT_EQ(h->GetMode(), c.mode) << c.value;
    EXPECT_EQ(h->IsMetaHint(), c.meta) << c.value;
    EXPECT_FLOAT_EQ(h->GetMetaRadius(), c.radius) << c.value;
    EXPECT_EQ(log.Count() > 0, c.warns) << c.value;
    // Whatever the data, the draws end with an allowed stance.
    for (int i = 0; i < 20; ++i) {
      const int s = h->GetRandomPrimaryStance();
      EXPECT_TRUE(h->GetPrimaryStanceBits() & (1 << s)) << c.value;
    }
    BaseHint::Destroy(h);
  }
}

// The kinds by their level order: type bits, and a post link only for patrol, minefield and
// land hints, and only while the post's carrier is alive. The pool holds 350 hints.
TEST_F(AiHints, KindsPostLinksAndThePool) {
  CommandPost& post = Post(1, 20.0f);
  const int32_t bits[] = {1, 2, 4, 8, 16, 32};
  const bool linked[] = {false, true, false, false, true, true};
  for (int k = BaseHint::kSnipe; k <= BaseHint::kLand; ++k) {
    BaseHint* h = BaseHint::Create(BaseHint::Kind(k), At(0, 0, 0), 7);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->GetType(), bits[k]);
    h->SetLinkedPost(&post);
    EXPECT_EQ(h->GetCommandPost() != nullptr, linked[k]) << k;
    BaseHint::Destroy(h);
  }
  BaseHint* patrol = Add(BaseHint::kPatrol, 0, 0, 0);
  patrol->SetLinkedPost(&post);
  ASSERT_EQ(patrol->GetCommandPost(), &post);
  static_cast<TestGameObject*>(post.GetCarrier())->SetAlive(false);
  EXPECT_EQ(patrol->GetCommandPost(), nullptr);

  std::vector<BaseHint*> made;
  while (BaseHint* h = BaseHint::Create(BaseHint::kSnipe, At(0, 0, 0), 0)) made.push_back(h);
  EXPECT_EQ(made.size() + 1, size_t(BaseHint::kPoolBlocks));  // the patrol hint holds one
  EXPECT_EQ(BaseHint::FreeBlocks(), 0);
  EXPECT_EQ(patrol->Clone(VekVector3{1, 0, 0}, VekVector3{0, 0, 1}), nullptr);
  for (BaseHint* h : made) BaseHint::Destroy(h);
  EXPECT_EQ(BaseHint::FreeBlocks(), BaseHint::kPoolBlocks - 1);
}

// A clone faces its direction and copies the settings; reserving one hint of a ring reserves
// the ring; a delay keeps one hint reserved until delay + 4 s.
TEST_F(AiHints, RingsReserveTogether) {
  BaseHint* meta = BaseHint::Create(BaseHint::kCover, At(0, 0, 0), 5);
  meta->SetProperty(BaseHint::kKeySecondaryStance, "13");
  meta->SetProperty(BaseHint::kKeyRegionRadius, "10");
  BaseHint* ring[4];
  for (int i = 0; i < 4; ++i) {
    const float s = i == 1 ? 1.0f : i == 3 ? -1.0f : 0.0f;
    const float c = i == 0 ? 1.0f : i == 2 ? -1.0f : 0.0f;
    ring[i] = meta->Clone(VekVector3{10 * s, 0, 10 * c}, VekVector3{-s, 0, -c});
    ASSERT_NE(ring[i], nullptr);
  }
  for (int i = 0; i < 4; ++i) ring[i]->SetNextHint(ring[(i + 1) % 4]);
  BaseHint::Destroy(meta);
  const VekVector3 f = ring[1]->GetForward();
  EXPECT_NEAR(f.x, -1.0f, 1e-6f);
  EXPECT_NEAR(f.z, 0.0f, 1e-6f);
  EXPECT_NEAR(ring[1]->GetMatrix().GetXAxis().z, 1.0f, 1e-6f);  // up x forward
  EXPECT_EQ(ring[2]->GetSecondaryStanceBits(), 5);
  EXPECT_EQ(ring[2]->GetNameHash(), 5u);

  TestGameObject unit;
  EXPECT_FALSE(ring[0]->IsReserved(1));
  ring[2]->Reserve(&unit);
  for (BaseHint* h : ring) EXPECT_TRUE(h->IsReserved(1));
  now = 103.9f;
  EXPECT_TRUE(ring[0]->IsReserved(1));
  now = 104.0f;
  EXPECT_FALSE(ring[0]->IsReserved(1));
  ring[3]->SetReserveDelay(&unit, 10.0f);
  now = 117.9f;
  EXPECT_TRUE(ring[3]->IsReserved(1));
  EXPECT_FALSE(ring[0]->IsReserved(1));
  now = 118.0f;
  EXPECT_FALSE(ring[3]->IsReserved(1));
  ring[0]->Reserve(&unit);
  ring[1]->Unreserve(&unit);
  for (BaseHint* h : ring) EXPECT_FALSE(h->IsReserved(1));
}

// Requests: the kind, availability (only with a controller) and the maximum (the first met).
TEST_F(AiHints, RequestsFilterByKindAvailabilityAndMaximum) {
  std::vector<BaseHint*> cover;
  for (int i = 0; i < 5; ++i) cover.push_back(Add(BaseHint::kCover, float(i), 0, 0));
  Add(BaseHint::kJetJump, 2, 0, 0);
  Add(BaseHint::kCover, 200, 0, 0);  // out of range
  AIUnit unit;
  const BaseHint* out[10];
  EXPECT_EQ(HintManager::RequestCoverHints(nullptr, VekVector3{}, 40, 10, out), 5);
  EXPECT_EQ(HintManager::RequestJetJumpHints(nullptr, VekVector3{}, 40, 10, out), 1);
  const BaseHint* all[10];
  HintManager::RequestCoverHints(nullptr, VekVector3{}, 40, 10, all);
  ASSERT_EQ(HintManager::RequestCoverHints(nullptr, VekVector3{}, 40, 3, out), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], all[i]);
  cover[1]->Reserve(&unit);
  cover[3]->Reserve(&unit);
  EXPECT_EQ(HintManager::RequestCoverHints(nullptr, VekVector3{}, 40, 10, out), 5);
  EXPECT_EQ(HintManager::RequestCoverHints(unit.controller.get(), VekVector3{}, 40, 10, out), 3);
  now += 4.0f;
  EXPECT_EQ(HintManager::RequestCoverHints(unit.controller.get(), VekVector3{}, 40, 10, out), 5);
}

// Snipe hints by mode and the side: mode 0 only with the any-mode flag, 1 for the attacking
// side's allies, 2 for the others, other modes for everyone.
TEST_F(AiHints, SnipeModesFollowTheAttackingTeam) {
  for (const char* mode : {"0", "1", "2", "5"}) {
    Add(BaseHint::kSnipe, 0, 0, 0, {{BaseHint::kKeyMode, mode}});
  }
  Side(1).SetAffiliation(1, 1);
  Side(2).SetAffiliation(1, -1);
  AIUnit unit;
  const BaseHint* out[10];
  auto modes = [&](int team, bool any) {
    unit.SetTeam(team);
    const int n =
        HintManager::RequestSnipeHints(unit.controller.get(), VekVector3{}, 50, 10, any, out);
    int mask = 0;
    for (int i = 0; i < n; ++i) mask |= 1 << out[i]->GetMode();
    return mask;
  };
  HintManager::SetAttackingTeam(1);
  EXPECT_EQ(modes(1, false), (1 << 1) | (1 << 5));
  EXPECT_EQ(modes(2, false), (1 << 2) | (1 << 5));
  EXPECT_EQ(modes(2, true), (1 << 0) | (1 << 2) | (1 << 5));
  EXPECT_EQ(modes(1, true), (1 << 0) | (1 << 1) | (1 << 5));
}

// Patrol hints by post; minefields by spawn rights (postless fields kept); land hints by spawn
// rights, never above the centre; a land hint filed without a post takes the nearest one.
TEST_F(AiHints, PostsAndSpawnRightsFilterFieldsPatrolsAndLandings) {
  CommandPost& ours = Post(1, 0.0f);
  CommandPost& theirs = Post(2, 60.0f);
  BaseHint* p1 = Add(BaseHint::kPatrol, 5, 0, 0);
  p1->SetLinkedPost(&ours);
  Add(BaseHint::kPatrol, 6, 0, 0)->SetLinkedPost(&theirs);
  Add(BaseHint::kPatrol, 7, 0, 0);
  BaseHint* p2 = Add(BaseHint::kPatrol, 250, 0, 0);  // within 300 of the post
  p2->SetLinkedPost(&ours);
  AIUnit unit;
  unit.SetTeam(1);
  const BaseHint* out[10];
  ASSERT_EQ(HintManager::RequestPatrolHints(nullptr, &ours, 10, out), 2);
  EXPECT_EQ(HintManager::RequestPatrolHints(nullptr, &ours, 1, out), 1);

  Add(BaseHint::kMinefield, 0, 0, 5)->SetLinkedPost(&ours);
  Add(BaseHint::kMinefield, 0, 0, 6)->SetLinkedPost(&theirs);
  Add(BaseHint::kMinefield, 0, 0, 7);
  EXPECT_EQ(HintManager::RequestMinefieldHints(unit.controller.get(), VekVector3{}, 90, 10, out),
            2);

  BaseHint* low = Add(BaseHint::kLand, 2, 0, 0);      // nearest post: ours
  BaseHint* high = Add(BaseHint::kLand, 3, 5, 0);     // ours, above the centre
  BaseHint* far = Add(BaseHint::kLand, 55, 0, 0);     // theirs
  EXPECT_EQ(low->GetLinkedPost(), &ours);
  EXPECT_EQ(high->GetLinkedPost(), &ours);
  EXPECT_EQ(far->GetLinkedPost(), &theirs);
  ASSERT_EQ(HintManager::RequestLandHints(unit.controller.get(), VekVector3{0, 1, 0}, 90, 10,
                                          out, false),
            1);
  EXPECT_EQ(out[0], low);
  ASSERT_EQ(HintManager::RequestLandHints(unit.controller.get(), VekVector3{0, 1, 0}, 90, 10,
                                          out, true),
            1);
  EXPECT_EQ(out[0], far);
}

}  // namespace
