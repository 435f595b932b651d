// Rumble regions: built from "rumble <class> <effect>" region types, counting down random
// intervals of their class, and firing for a player inside on the frame a countdown runs out:
// his pad's envelope, his chase camera's shake and the class's sound.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "render/VuvRegionFactory.h"
#include "sound/GameSound.h"
#include "support/LogCapture.h"
#include "view/ChaseCamera.h"
#include "view/rumble/RumbleEffect.h"
#include "view/rumble/RumbleEffectClass.h"
#include "view/rumble/RumbleRegionManager.h"

namespace {

using C = RumbleEffectClass;

// Property keys of the first and second bound of each range, as the level data gives them.
constexpr uint32_t kLightStrength[2] = {0x5A4042B1, 0x569C3E43};
constexpr uint32_t kHeavyStrength[2] = {0x4456E84A, 0x25779A5C};
constexpr uint32_t kLightDuration[2] = {0x4104158D, 0x931A6A3B};
constexpr uint32_t kInterval[2] = {0xF8C69A26, 0x8B37CAB4};
constexpr uint32_t kShakeAmplitude[2] = {0x4FB4269F, 0xC3E9C081};
constexpr uint32_t kShakeDuration[2] = {0xCFF18812, 0x626EEBA0};

struct Fired {
  int player;
  float envelope[8];
};
std::vector<Fired> gFired;
std::vector<uint32_t> gSounds;

class ViewRumbleRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    EntityClass::UnlinkAll();
    RumbleRegionManager::Reset();
    root = new C(VekHash("rumbleeffect").Get());
    gFired.clear();
    gSounds.clear();
    GameHooks::rumbleEnvelope = [](int player, const float (&v)[8]) {
      Fired f{player, {}};
      for (int i = 0; i < 8; ++i) f.envelope[i] = v[i];
      gFired.push_back(f);
    };
    GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                  const Snd::VoiceVirtual*) {
      gSounds.push_back(sound.GetID());
    };
  }
  void TearDown() override {
    RumbleRegionManager::Reset();
    EntityClass::UnlinkAll();
    GameHooks::Reset();
    GameSound::sPlayObserver = nullptr;
  }

  // A class derived from the root with an interval of `interval` seconds (both bounds).
  C* Class(const char* name, float interval) {
    C* c = static_cast<C*>(root->Derive(VekHash(name).Get()));
    if (c == nullptr) return nullptr;
    const std::string text = std::to_string(interval);
    c->SetProperty(kInterval[0], text.c_str());
    c->SetProperty(kInterval[1], text.c_str());
    return c;
  }
  // A box region of half size 5 centred at x.
  static int Region(const char* type, float x = 0.0f) {
    VuvRegionDesc desc;
    desc.matrix.SetTranslation({x, 0.0f, 0.0f});
    desc.size = {5.0f, 5.0f, 5.0f, 8.66f};
    desc.typeHash = VekHash(type).Get();
    return RumbleRegionManager::Instance().Create(desc, type);
  }

  C* root = nullptr;
  ChaseCamera camera{nullptr, 0};
  const VekVector3 inside{1.0f, 0.0f, 0.0f};
  const VekVector3 outside{50.0f, 0.0f, 0.0f};
};

TEST_F(ViewRumbleRegions, RegionsComeFromRumbleTypesNamingAKnownClass) {
  RumbleRegionManager::Instance().Register();
  EXPECT_EQ(VuvRegionFactory::Find("rumble quake marker"), &RumbleRegionManager::Instance());
  VuvRegionFactory::UnlinkAll();
  ASSERT_NE(Class("quake", 1.0f), nullptr);
  LogCapture log;
  struct Case {
    const char* type;
    int made;
    const char* warning;
  };
  const Case cases[] = {
      {"rumble quake marker", 1, nullptr},
      {"rumble quake - sphere", 1, nullptr},
      {"rumble tremor marker", 0, "no rumble effect class \"tremor\""},
      {"rumble quake", 0, "expected \"rumble <class> <effect>\""},
      {"rumble", 0, "expected"},
      {"rumble quake xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
       0, "expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    log.Clear();
    const int before = RumbleRegionManager::GetRegionCount();
    EXPECT_EQ(Region(c.type), c.made);
    EXPECT_EQ(RumbleRegionManager::GetRegionCount(), before + c.made);
    if (c.warning != nullptr) {
      EXPECT_TRUE(log.Contains(c.warning));
    }
  }
}

TEST_F(ViewRumbleRegions, FullListsRefuseTheNinthRegionTheSeventeenthClassAndThe33rdMarker) {
  LogCapture log;
  for (int i = 0; i < C::kMaxClasses; ++i) {
    ASSERT_NE(Class(("c" + std::to_string(i)).c_str(), 1.0f), nullptr);
  }
  EXPECT_EQ(Class("extra", 1.0f), nullptr);
  EXPECT_TRUE(log.Contains("more than 16"));
  EXPECT_EQ(C::GetClassCount(), 16);

  for (int i = 0; i < RumbleRegionManager::kMaxRegions; ++i) {
    ASSERT_EQ(Region("rumble c0 m", 20.0f * static_cast<float>(i)), 1);
  }
  EXPECT_EQ(Region("rumble c0 m", 500.0f), 0);
  EXPECT_TRUE(log.Contains("more than 8"));

  EntityDesc desc;
  for (int i = 0; i < C::kMaxInstances; ++i) ASSERT_NE(C::GetClass(0)->Build(desc), nullptr);
  EXPECT_EQ(C::GetClass(0)->Build(desc), nullptr);
  EXPECT_TRUE(log.Contains("more than 32"));
  EXPECT_EQ(C::GetInstanceCount(), 32);
  for (int i = 0; i < C::GetInstanceCount(); ++i) delete C::GetInstance(i);
}

// Countdown of 1 s in frames of 0.3 s: the first update draws it, the fifth frame crosses zero
// and fires for the player inside, the next draws a new one.
TEST_F(ViewRumbleRegions, ARegionFiresOnTheFrameItsCountdownCrossesZero) {
  ASSERT_NE(Class("quake", 1.0f), nullptr);
  ASSERT_EQ(Region("rumble quake -"), 1);
  std::vector<int> firedFrames;
  for (int frame = 0; frame < 10; ++frame) {
    RumbleRegionManager::Update(0.3f);
    const size_t before = gFired.size();
    RumbleRegionManager::CheckForRumble(2, inside, &camera, 0.0f);
    if (gFired.size() > before) firedFrames.push_back(frame);
  }
  // Frames 0 (draw 1.0), 1 (0.7), 2 (0.4), 3 (0.1), 4 (-0.2: fires), 5 (draws 1.0 again), 6,
  // 7, 8, 9 (fires).
  EXPECT_EQ(firedFrames, (std::vector<int>{4, 9}));
  EXPECT_EQ(gFired[0].player, 2);
  EXPECT_EQ(gSounds.size(), 2u);
}

// A countdown that lands exactly on zero fires on that frame only: the next frame draws anew.
TEST_F(ViewRumbleRegions, ACountdownLandingOnZeroFiresOnce) {
  ASSERT_NE(Class("quake", 1.0f), nullptr);
  ASSERT_EQ(Region("rumble quake -"), 1);
  std::vector<int> firedFrames;
  for (int frame = 0; frame < 7; ++frame) {
    RumbleRegionManager::Update(0.25f);
    const size_t before = gFired.size();
    RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
    if (gFired.size() > before) firedFrames.push_back(frame);
  }
  EXPECT_EQ(firedFrames, (std::vector<int>{4}));
}

TEST_F(ViewRumbleRegions, APlayerOutsideAtTheCrossingIsNotRumbledLater) {
  ASSERT_NE(Class("quake", 1.0f), nullptr);
  ASSERT_EQ(Region("rumble quake -"), 1);
  for (int frame = 0; frame < 5; ++frame) {
    RumbleRegionManager::Update(0.3f);
    RumbleRegionManager::CheckForRumble(0, outside, &camera, 0.0f);
  }
  EXPECT_LT(RumbleRegionManager::GetCountdown(0), 0.0f);  // ran out with nobody inside
  RumbleRegionManager::Update(0.3f);
  RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
  EXPECT_TRUE(gFired.empty());
  EXPECT_FLOAT_EQ(RumbleRegionManager::GetCountdown(0), 1.0f);
}

TEST_F(ViewRumbleRegions, OfTwoDueRegionsOnlyTheFirstFiresAndPicksWithOneDraw) {
  C* quake = Class("quake", 1.0f);
  ASSERT_NE(quake, nullptr);
  quake->SetProperty(kLightStrength[0], "0.2");
  quake->SetProperty(kLightStrength[1], "0.6");
  quake->SetProperty(kHeavyStrength[0], "1.0");
  quake->SetProperty(kHeavyStrength[1], "0.0");
  quake->SetProperty(kLightDuration[0], "2");
  quake->SetProperty(kLightDuration[1], "2");
  quake->SetProperty(kShakeAmplitude[0], "0.5");
  quake->SetProperty(kShakeAmplitude[1], "0.5");
  quake->SetProperty(kShakeDuration[0], "0.25");
  quake->SetProperty(kShakeDuration[1], "0.25");
  quake->SetProperty(C::kSoundKey, "quake_rumble");
  ASSERT_NE(Class("quake2", 1.0f), nullptr);
  ASSERT_EQ(Region("rumble quake -"), 1);
  ASSERT_EQ(Region("rumble quake2 -", 2.0f), 1);
  for (int frame = 0; frame < 4; ++frame) {
    RumbleRegionManager::Update(0.3f);
    RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
  }
  ASSERT_TRUE(gFired.empty());
  RumbleRegionManager::Update(0.3f);
  VekRandom predicted = RumbleRegionManager::GetRandom();
  const float t = predicted.GetFloat();
  const uint32_t global = VekRandom::_Global.GetState();
  RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
  ASSERT_EQ(gFired.size(), 1u);
  EXPECT_EQ(VekRandom::_Global.GetState(), global);  // the regions draw from their own
  const float* e = gFired[0].envelope;
  EXPECT_FLOAT_EQ(e[0], 0.2f * t + (1.0f - t) * 0.6f);  // light strength
  EXPECT_FLOAT_EQ(e[1], t);                             // heavy strength: 1 x t + 0
  EXPECT_FLOAT_EQ(e[7], 2.0f);                          // light duration
  EXPECT_EQ(camera.GetShakeCount(), 1);
  ASSERT_EQ(gSounds.size(), 1u);
  EXPECT_EQ(gSounds[0], VekHash("quake_rumble").Get());
  // The second region stays due this frame but is not fired; the next update reloads it.
  RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
  EXPECT_EQ(gFired.size(), 2u);  // the first still counts as due within the same frame
  RumbleRegionManager::Update(0.3f);
  RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
  EXPECT_EQ(gFired.size(), 2u);
}

TEST_F(ViewRumbleRegions, WithFourShakesPendingARegionStillRumblesAndSoundsButAddsNone) {
  C* quake = Class("quake", 1.0f);
  ASSERT_NE(quake, nullptr);
  quake->SetProperty(C::kSoundKey, "quake_rumble");
  ASSERT_EQ(Region("rumble quake -"), 1);
  for (int i = 0; i < 4; ++i) camera.AddShake(1.0f, 10.0f);
  for (int frame = 0; frame < 5; ++frame) {
    RumbleRegionManager::Update(0.3f);
    RumbleRegionManager::CheckForRumble(0, inside, &camera, 0.0f);
  }
  EXPECT_EQ(gFired.size(), 1u);
  EXPECT_EQ(gSounds.size(), 1u);
  EXPECT_EQ(camera.GetShakeCount(), 4);
}

// Level data whose numbers are no finite numbers leaves each bound as it was, with a warning:
// the region still fires on time and its camera shake dies away.
TEST_F(ViewRumbleRegions, ABoundThatIsNoFiniteNumberKeepsItsValue) {
  const char* texts[] = {"nan", "inf", "-inf", "1e39", "-nan(1)"};
  int n = 0;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    RumbleRegionManager::Reset();
    gFired.clear();
    const std::string name = "quake" + std::to_string(n++);
    C* quake = Class(name.c_str(), 1.0f);
    ASSERT_NE(quake, nullptr);
    for (const uint32_t* range : {kShakeAmplitude, kShakeDuration, kLightStrength}) {
      quake->SetProperty(range[0], "2.0");
      quake->SetProperty(range[1], "2.0");
    }
    LogCapture log;
    for (const uint32_t* range : {kInterval, kShakeAmplitude, kShakeDuration, kLightStrength}) {
      quake->SetProperty(range[0], text);
    }
    EXPECT_TRUE(log.Contains("is not a finite number"));
    EXPECT_FLOAT_EQ(quake->GetBound(C::kRegionInterval, 0), 1.0f);
    EXPECT_FLOAT_EQ(quake->GetBound(C::kShakeAmplitude, 0), 2.0f);
    EXPECT_FLOAT_EQ(quake->GetBound(C::kShakeDuration, 0), 2.0f);
    EXPECT_FLOAT_EQ(quake->GetBound(C::kLightStrength, 0), 2.0f);

    ASSERT_EQ(Region(("rumble " + name + " -").c_str()), 1);
    ChaseCamera view{nullptr, 0};
    for (int frame = 0; frame < 5; ++frame) {
      RumbleRegionManager::Update(0.3f);
      RumbleRegionManager::CheckForRumble(0, inside, &view, 0.0f);
      view.Update(0.3f);
    }
    ASSERT_EQ(gFired.size(), 1u);
    EXPECT_FLOAT_EQ(gFired[0].envelope[0], 2.0f);
    ASSERT_EQ(view.GetShakeCount(), 1);
    for (int frame = 0; frame < 10; ++frame) view.Update(0.3f);
    EXPECT_EQ(view.GetShakeCount(), 0);  // 2.0 at 1.0 a second: gone after 2 s
    EXPECT_EQ(view.GetShakeAmount(), 0.0f);
  }
}

TEST_F(ViewRumbleRegions, ResetForgetsRegionsClassesAndMarkers) {
  ASSERT_NE(Class("quake", 1.0f), nullptr);
  ASSERT_EQ(Region("rumble quake -"), 1);
  RumbleRegionManager::Reset();
  EXPECT_EQ(RumbleRegionManager::GetRegionCount(), 0);
  EXPECT_EQ(C::GetClassCount(), 0);
  EXPECT_EQ(C::FindClass(VekHash("quake").Get()), nullptr);
}

}  // namespace

// The regions' generator starts as a default-made generator does: from a draw of the global
// generator (one of its first, counted from its start state) mixed with the seeding constant.
TEST(RumbleRegionSeed, TheRegionsGeneratorStartsFromAGlobalDrawMixedWithTheSeedingConstant) {
  VekRandom global(0xC6C104E6u);  // the global generator's start state
  const uint32_t seed = RumbleRegionManager::GetStartState() ^ 0xC71C2830u;
  bool found = false;
  for (int draw = 0; draw < 64 && !found; ++draw) found = global.GetUInt32() == seed;
  EXPECT_TRUE(found);
}
