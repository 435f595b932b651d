// The demo's lights in the sky, in process and headless: the mission's level file brings a lens
// flare definition, live at once over the field, and the sun, low ahead of the demo camera (in view),
// each in its manager's list as the program's own effect reader leaves them; a headless run
// makes nothing on the device for them. God rays stand round the floor, placed by the world's
// instances of a god-ray class; the manager picks one the camera sees and, as nothing draws it
// headless, lets it go at the next update.

#include <gtest/gtest.h>

#include <cmath>

#include "DemoMissionFixture.h"
#include "core/VekHash.h"
#include "effects/GodrayManager.h"
#include "effects/LensFlare.h"
#include "effects/SunFlare.h"
#include "effects/entities/GodrayClass.h"
#include "entity/EntityClass.h"

namespace {

using AppDemoFlares = DemoMissionTest;

TEST_F(AppDemoFlares, TheMissionsSkyHasAFlareAndTheSun) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(LensFlareEffect::s_pInstance, nullptr);
  const auto* flare = static_cast<const LensFlare*>(SKEffect::FindEffectClass(VekHash("demo_lamp_flare").Get()));
  ASSERT_NE(flare, nullptr);
  EXPECT_TRUE(flare->IsEffectActive());
  EXPECT_EQ(flare->GetPosition(), VekVector3(-16.0f, 7.0f, -10.0f));
  EXPECT_EQ(flare->GetColor(), VuvColor(255, 200, 120, 255));
  bool listed = false;
  const VekList<LensFlare>& flares = LensFlareEffect::s_pInstance->GetList();
  for (auto it = flares.Begin(); it != flares.End(); ++it) listed = listed || it == flare;
  EXPECT_TRUE(listed);
  // Headless: no device textures for the visibility passes.
  EXPECT_EQ(LensFlareEffect::s_pInstance->GetIntensityTexture(), nullptr);

  ASSERT_NE(SunFlareEffect::s_pInstance, nullptr);
  ASSERT_EQ(SunFlareEffect::s_pInstance->GetFlares().GetCount(), 1);
  const SunFlare* sun = SunFlareEffect::s_pInstance->GetFlares().First();
  // 92 degrees from straight down, turned towards -z: 2 degrees above the horizon, ahead.
  EXPECT_NEAR(sun->mSunDirection.y, -std::cos(92.0f * 0.0174533f), 1e-3f);
  EXPECT_NEAR(sun->mSunDirection.z, -std::sin(92.0f * 0.0174533f), 1e-3f);
  EXPECT_EQ(sun->mHaloRadius[2], 10.0f);
  EXPECT_EQ(sun->mFlareOutCount, 6);
  EXPECT_EQ(sun->GetFlareTexture(), nullptr);
  EXPECT_EQ(SunFlareEffect::s_pInstance->GetIntensityTexture(), nullptr);
}

TEST_F(AppDemoFlares, GodRaysStandRoundTheFloorAndComeIntoView) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  GodrayManager* rays = GodrayManager::s_pInstance;
  ASSERT_NE(rays, nullptr);
  EXPECT_TRUE(rays->IsEnabled());
  EXPECT_EQ(rays->GetVisibleCapacity(), 3u);
  const EntityClass* found = EntityClass::Find(VekHash("demo_godray").Get());
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->IsRtti(GodrayClass::rttiHashGodrayClass));
  const auto* godrayClass = static_cast<const GodrayClass*>(found);
  EXPECT_EQ(godrayClass->mSettings.radius, 1.5f);
  EXPECT_EQ(godrayClass->mSettings.color, VuvColor(255, 214, 140, 255));
  EXPECT_EQ(godrayClass->mSettings.minRayIntensity, 0.2f);
  EXPECT_EQ(godrayClass->mSettings.maxRayIntensity, 0.4f);
  // The four instances, at their points (no placement spread).
  ASSERT_EQ(rays->GetActiveCount(), 4u);
  int placed = 0;
  for (const GodrayManager::Godray& g : rays->GetGodrays()) {
    if (!g.active) continue;
    ++placed;
    EXPECT_EQ(g.position.y, 16.0f);
    EXPECT_EQ(g.radius, 1.5f);
  }
  EXPECT_EQ(placed, 4);

  // Within the first seconds one is chosen, measured down to the ground, kept through the
  // next update (its choice counts as drawn) and dropped at the one after (nothing drew it).
  int chosenAt = -1;
  for (int frame = 0; frame < 120 && chosenAt < 0; ++frame) {
    clock.Advance(33333);
    GameState::Update();
    if (rays->GetVisibleCount() > 0) chosenAt = frame;
  }
  ASSERT_GE(chosenAt, 0);
  const GodrayManager::Godray& shown = rays->GetGodrays()[size_t(rays->GetVisible()[0].godray)];
  EXPECT_GT(shown.length, 0.0f);
  EXPECT_LE(shown.length, 30.0f);
  EXPECT_LT(shown.end.y, shown.position.y);
  EXPECT_GE(rays->GetVisible()[0].rayCount, 1u);
  clock.Advance(33333);
  GameState::Update();
  EXPECT_EQ(rays->GetVisibleCount(), 1u);
  clock.Advance(33333);
  GameState::Update();
  EXPECT_EQ(rays->GetVisibleCount(), 0u);
}

}  // namespace
