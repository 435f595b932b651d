// Lights: the class keys, the colour animations as the frame task runs them, what a dark light
// switches off, the light class table and the pool the lights come from.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityLight.h"
#include "props/EntityLightClass.h"
#include "render/VuvLight.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

using LightKeys = std::vector<std::pair<uint32_t, std::string>>;

class PropsLight : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread::Reset();
    EntityClass::UnlinkAll();
    EntityLightClass::Reset();
    mRandomState = VekRandom::_Global.GetState();
    mRoot = new EntityLightClass(VekHash("light").Get());
  }
  void TearDown() override {
    for (EntityLight* l : mLights) delete l;
    EntityClass::UnlinkAll();
    EntityLightClass::Reset();
    Thread::Reset();
    VekRandom::_Global.SetState(mRandomState);  // later tests draw as if these never ran
  }

  // Reads one "entc" chunk deriving type from "light" with the keys.
  static EntityLightClass* Derive(const std::string& type, const LightKeys& keys) {
    LevelWriter w;
    w.ClassChunk("entc", "light", type, keys);
    const ExactBuffer bytes(w.Finish());
    VekMemChunk file(bytes.data(), bytes.size());
    while (file.HasNextChild()) {
      VekMemChunk child = file.ReadNextChild();
      EntityClass::Read(child);
    }
    return static_cast<EntityLightClass*>(EntityClass::Find(VekHash(type.c_str()).Get()));
  }
  EntityLight* Light(const std::string& type, const LightKeys& keys) {
    Derive(type, keys);
    EntityLight* light = EntityLightClass::Build(VekHash(type.c_str()).Get());
    if (light) mLights.push_back(light);
    return light;
  }
  // Runs the frame list as the mission loop does.
  static void Frame(float dt) { Thread::UpdateAll(dt, true, false); }

  EntityLightClass* mRoot = nullptr;
  std::vector<EntityLight*> mLights;
  uint32_t mRandomState = 0;
};

// Each key reads into its field as the level data gives it; the beam keys first give an unset
// fade fraction 0.2 (beam keys) or 0.5 (halo keys); unreadable values leave their field.
TEST_F(PropsLight, ClassKeysReadTheirValues) {
  using C = EntityLightClass;
  struct Case {
    const char* name;
    LightKeys keys;
    std::function<void(const C&)> check;
  };
  auto color = [](int r, int g, int b, int a) {
    return [=](const C& c) {
      EXPECT_EQ(c.color[0], r);
      EXPECT_EQ(c.color[1], g);
      EXPECT_EQ(c.color[2], b);
      EXPECT_EQ(c.color[3], a);
    };
  };
  auto finalWidth = [](float w, float h, float fade) {
    return [=](const C& c) {
      EXPECT_EQ(c.beamFinalWidth[0], w);
      EXPECT_EQ(c.beamFinalWidth[1], h);
      EXPECT_EQ(c.fadeFraction, fade);
    };
  };
  auto animation = [](int mode) { return [=](const C& c) { EXPECT_EQ(c.animation, mode); }; };
  const Case cases[] = {
      {"premultiplied", {{C::kColor, "200 100 50 128"}}, color(100, 50, 25, 255)},
      // Components outside 0..255 are clamped, never wrapped.
      {"three", {{C::kColor, "10 20 300"}}, color(10, 20, 255, 255)},
      {"negative", {{C::kColor, "-5 20 30"}}, color(0, 20, 30, 255)},
      {"overScaled", {{C::kColor, "400 100 50 510"}}, color(255, 100, 50, 255)},
      {"two", {{C::kColor, "10 20"}}, color(255, 255, 255, 255)},
      {"width20", {{C::kBeamFinalWidth, "2 0"}}, finalWidth(0.0f, 0.0f, 0.2f)},
      {"widthm3", {{C::kBeamFinalWidth, "-3"}}, finalWidth(3.0f, 3.0f, 0.2f)},
      {"width45", {{C::kBeamFinalWidth, "4 -5"}}, finalWidth(4.0f, 5.0f, 0.2f)},
      {"halo", {{C::kHaloRadius, "-1.5"}}, finalWidth(1.5f, 1.5f, 0.5f)},
      {"haloNone", {{C::kHaloRadius, "x"}}, finalWidth(0.0f, 0.0f, 0.5f)},
      {"fadeKept", {{C::kHaloFadeFraction, "0.7"}, {C::kBeamLength, "3"}},
       finalWidth(0.0f, 0.0f, 0.7f)},
      {"fadeClamp", {{C::kBeamFadeFraction, "4"}}, finalWidth(0.0f, 0.0f, 1.0f)},
      {"initial", {{C::kBeamInitialWidth, "-1 2"}},
       [](const C& c) {
         EXPECT_EQ(c.beamInitialWidth[0], 1.0f);
         EXPECT_EQ(c.beamInitialWidth[1], 2.0f);
       }},
      {"length", {{C::kBeamLength, "-2"}},
       [](const C& c) {
         EXPECT_EQ(c.beamLength, 0.0f);
         EXPECT_EQ(c.fadeFraction, 0.2f);
       }},
      {"inner", {{C::kHaloInnerAlpha, "2"}},
       [](const C& c) {
         EXPECT_EQ(c.innerAlphaFactor, 1.0f);
         EXPECT_EQ(c.fadeFraction, 0.5f);
       }},
      {"flare", {{C::kFlareIntensity, "-1"}, {C::kHaloIntensity, "0.25"}},
       [](const C& c) {
         EXPECT_EQ(c.flareIntensity, 0.0f);
         EXPECT_EQ(c.haloIntensity, 0.25f);
       }},
      {"static", {{C::kStaticKey, "1"}}, [](const C& c) { EXPECT_EQ(c.flags, C::kStatic); }},
      {"staticBad", {{C::kStaticKey, "1"}, {C::kStaticKey, "yes"}},
       [](const C& c) { EXPECT_EQ(c.flags, 0u); }},
      {"anim7", {{C::kAnimationKey, "7"}}, animation(0)},
      {"anim3x", {{C::kAnimationKey, "3x"}}, animation(3)},
      {"strobe", {{C::kAnimationKey, "strobe"}}, animation(1)},
      {"stroberandom", {{C::kAnimationKey, "StrobeRandom"}}, animation(2)},
      {"strobefade", {{C::kAnimationKey, "strobefade"}}, animation(3)},
      {"pulse", {{C::kAnimationKey, "pulse"}}, animation(4)},
      {"flicker", {{C::kAnimationKey, "flicker"}}, animation(5)},
      {"glow", {{C::kAnimationKey, "pulse"}, {C::kAnimationKey, "glow"}}, animation(0)},
      {"radius", {{C::kOmniRadius, "4.5"}, {C::kAnimationPeriod, "2"}},
       [](const C& c) {
         EXPECT_EQ(c.omniRadius, 4.5f);
         EXPECT_EQ(c.animationPeriod, 2.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EntityLightClass* light = Derive(c.name, c.keys);
    ASSERT_NE(light, nullptr);
    c.check(*light);
  }
}

// Flash and fade with period 5: full at each period's start, falling to 0 at 2 s, dark until
// the period ends; pulse with period 2 rises and falls linearly; a period of 0 stays full.
TEST_F(PropsLight, AnimationsSampledAtKnownTimes) {
  using C = EntityLightClass;
  struct Case {
    const char* name;
    int mode;
    const char* period;
    std::vector<std::pair<float, float>> steps;  // dt, intensity after it
  };
  const Case cases[] = {
      {"flashfade", C::kFlashFade, "5",
       {{0.5f, 0.75f}, {0.5f, 0.5f}, {1.5f, 0.0f}, {2.5f, 0.0f}, {0.5f, 1.0f}, {0.5f, 0.5f}}},
      {"pulse", C::kPulse, "2",
       {{0.5f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {0.5f, 0.0f}, {0.5f, 0.5f}}},
      {"flashfade0", C::kFlashFade, "0", {{0.5f, 1.0f}, {3.0f, 1.0f}}},
      {"pulse0", C::kPulse, "0", {{0.5f, 1.0f}, {1.0f, 1.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntityLight* light = Light(c.name, {{C::kColor, "200 100 40"},
                                        {C::kAnimationKey, std::to_string(c.mode)},
                                        {C::kAnimationPeriod, c.period}});
    ASSERT_NE(light, nullptr);
    for (auto [dt, intensity] : c.steps) {
      light->Update(dt);
      EXPECT_FLOAT_EQ(light->GetIntensity(), intensity);
      // The parts show the colour blended from black; dark at intensity 0.
      EXPECT_EQ(light->GetOmniLight().IsActive(), intensity > 0.0f);
      if (intensity == 0.5f) {
        EXPECT_EQ(light->GetBeam().GetColor(), VuvColor(100, 50, 20, 255));
      }
    }
  }
}

// Flicker draws a new brightness every frame between 0.5 and 1.
TEST_F(PropsLight, FlickerStaysWithinItsRange) {
  EntityLight* light = Light("flicker", {{EntityLightClass::kAnimationKey, "flicker"},
                                         {EntityLightClass::kAnimationPeriod, "0.5"}});
  ASSERT_NE(light, nullptr);
  const uint32_t before = VekRandom::_Global.GetState();
  float lowest = 1.0f, highest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    Frame(0.05f);
    lowest = std::min(lowest, light->GetIntensity());
    highest = std::max(highest, light->GetIntensity());
  }
  EXPECT_GE(lowest, 0.5f);
  EXPECT_LE(highest, 1.0f);
  EXPECT_LT(lowest, highest);
  EXPECT_NE(VekRandom::_Global.GetState(), before);  // drawn from the global generator
}

// Blinking lights toggle every period for good, staying "on"; TurnOn keeps its meaning, and a
// light eliminated in its dark phase comes back lit when turned on again.
TEST_F(PropsLight, BlinkingLightsKeepBlinking) {
  using C = EntityLightClass;
  EntityLight* blink = Light("blink", {{C::kAnimationKey, "strobe"}, {C::kAnimationPeriod, "1"}});
  ASSERT_NE(blink, nullptr);
  std::vector<bool> shown;
  for (int i = 0; i < 12; ++i) {
    Frame(1.0f);
    shown.push_back(blink->GetOmniLight().IsActive());
    EXPECT_TRUE(blink->IsOn());
  }
  const std::vector<bool> toggling = {false, true, false, true, false, true,
                                      false, true, false, true, false, true};
  EXPECT_EQ(shown, toggling);

  Frame(1.0f);  // dark again
  ASSERT_FALSE(blink->GetBeam().IsEffectActive());
  blink->TurnOn();  // already on: nothing changes
  EXPECT_FALSE(blink->GetBeam().IsEffectActive());
  blink->Eliminate();
  EXPECT_FALSE(blink->IsOn());
  EXPECT_FALSE(blink->GetTask().IsThreadActive());
  blink->TurnOn();
  EXPECT_TRUE(blink->GetBeam().IsEffectActive());

  // Random blink: still changing after ten periods.
  EntityLight* random =
      Light("random", {{C::kAnimationKey, "2"}, {C::kAnimationPeriod, "1"}});
  ASSERT_NE(random, nullptr);
  for (int i = 0; i < 10; ++i) Frame(1.0f);
  int changes = 0;
  bool last = random->GetOmniLight().IsActive();
  for (int i = 0; i < 10; ++i) {
    Frame(1.0f);
    changes += random->GetOmniLight().IsActive() != last;
    last = random->GetOmniLight().IsActive();
  }
  EXPECT_GT(changes, 0);
}

// A light from a class starts on with its parts lit and placed; omni radius 0 lights only the
// beam and flare; the static flag hides the omni light in view 0; the beam refresh splits the
// length by the fade fraction.
TEST_F(PropsLight, ClassLightsStartLit) {
  using C = EntityLightClass;
  EntityLight* lamp = Light("lamp", {{C::kColor, "255 128 0 255"},
                                     {C::kBeamLength, "10"},
                                     {C::kBeamFinalWidth, "2 3"},
                                     {C::kFlareIntensity, "0.5"},
                                     {C::kStaticKey, "1"}});
  ASSERT_NE(lamp, nullptr);
  EXPECT_TRUE(lamp->IsOn());
  EXPECT_TRUE(lamp->GetOmniLight().IsActive());
  EXPECT_TRUE(lamp->GetBeam().IsEffectActive());
  EXPECT_EQ(lamp->GetOmniLight().GetViewMask(), 1u);
  EXPECT_EQ(lamp->GetOmniLight().GetRadius(), 10.0f);
  EXPECT_FLOAT_EQ(lamp->GetBeam().GetLength(), 8.0f);
  EXPECT_FLOAT_EQ(lamp->GetBeam().GetFadeLength(), 2.0f);
  EXPECT_EQ(lamp->GetBeam().GetFinalWidth(), 2.0f);
  EXPECT_EQ(lamp->GetBeam().GetFinalHeight(), 3.0f);
  EXPECT_EQ(lamp->GetBeam().GetFlareColor(), VuvColor(255, 128, 0, 127));
  EXPECT_EQ(lamp->GetBeam().GetBeamDistanceLimit(), EntityLight::kDistanceLimit);
  EXPECT_TRUE(lamp->GetTask().IsThreadActive());

  VekMatrix m;
  m.Reset();
  m.SetTranslation(VekVector3{1.0f, 2.0f, 3.0f});
  lamp->SetStoredMatrix(m);
  EXPECT_EQ(lamp->GetOmniLight().GetPosition(), (VekVector3{1.0f, 2.0f, 3.0f}));
  EXPECT_EQ(lamp->GetBeam().GetMatrix().GetTranslation(), (VekVector3{1.0f, 2.0f, 3.0f}));

  EntityLight* beamOnly = Light("beamonly", {{C::kOmniRadius, "0"}});
  ASSERT_NE(beamOnly, nullptr);
  EXPECT_TRUE(beamOnly->GetBeam().IsEffectActive());
  EXPECT_FALSE(beamOnly->GetOmniLight().IsActive());

  // Deleting a light takes its omni light out of the light system.
  const int32_t active = VuvLight::s_List.GetCount();
  mLights.erase(mLights.begin());
  delete lamp;
  EXPECT_EQ(VuvLight::s_List.GetCount(), active - 1);
}

// Default lights start dark with no task; Init resets a light to the default state, dark, with
// its task running.
TEST_F(PropsLight, DefaultAndPlacedLightsStartDark) {
  EntityLight* light = EntityLight::New();
  ASSERT_NE(light, nullptr);
  mLights.push_back(light);
  EXPECT_FALSE(light->IsOn());
  EXPECT_FALSE(light->GetTask().IsThreadActive());
  EXPECT_EQ(light->GetOmniLight().GetRadius(), 10.0f);
  light->SetColor(VuvColor(10, 20, 30, 255));
  light->TurnOn();
  EXPECT_TRUE(light->GetOmniLight().IsActive());
  EXPECT_EQ(light->GetOmniLight().GetColor().r, 10.0f / 255.0f);

  EntityLight* placed = Light("placed", {{EntityLightClass::kColor, "1 2 3"}});
  ASSERT_NE(placed, nullptr);
  placed->Init();
  EXPECT_FALSE(placed->IsOn());
  EXPECT_FALSE(placed->GetOmniLight().IsActive());
  EXPECT_EQ(placed->GetColor(), VuvColor(255, 255, 255, 255));
  EXPECT_TRUE(placed->GetTask().IsThreadActive());
}

// The table files every derived class (not the root), holds 32 and refuses the 33rd with a
// warning, and is empty after Reset; lights come from the pool "EntityLight".
TEST_F(PropsLight, ClassTableHoldsThirtyTwoClasses) {
  EXPECT_EQ(EntityLightClass::Build(VekHash("light").Get()), nullptr);
  for (int i = 0; i < EntityLightClass::kTableClasses; ++i) {
    ASSERT_NE(Derive("l" + std::to_string(i), {}), nullptr);
  }
  EXPECT_EQ(EntityLightClass::GetTableCount(), 32);
  {
    LogCapture log;
    ASSERT_NE(Derive("l32", {}), nullptr);  // the class exists, but not by name
    EXPECT_EQ(log.Count(), 1u);
  }
  EXPECT_EQ(EntityLightClass::Build(VekHash("l32").Get()), nullptr);
  MemoryPool& pool = EntityLightClass::GetPool();
  EXPECT_STREQ(pool.GetName(), "EntityLight");
  const uint32_t inUse = pool.GetInUse();
  EntityLight* light = EntityLightClass::Build(VekHash("l31").Get());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(pool.GetInUse(), inUse + 1);
  delete light;
  EXPECT_EQ(pool.GetInUse(), inUse);

  EntityLightClass::Reset();
  EXPECT_EQ(EntityLightClass::GetTableCount(), 0);
  EXPECT_EQ(EntityLightClass::Build(VekHash("l0").Get()), nullptr);
}

}  // namespace
