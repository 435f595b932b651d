// The demo's lights in the sky, in process and headless: the mission's level file brings a lens
// flare definition, live at once over the field, and the sun, low ahead of the demo camera,
// each in its manager's list as the program's own effect reader leaves them; a headless run
// makes nothing on the device for them.

#include <gtest/gtest.h>

#include <cmath>

#include "DemoMissionFixture.h"
#include "core/VekHash.h"
#include "effects/LensFlare.h"
#include "effects/SunFlare.h"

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
  // 78 degrees from straight down, turned towards -z: 12 degrees below the horizon, ahead.
  EXPECT_NEAR(sun->mSunDirection.y, -std::cos(78.0f * 0.0174533f), 1e-3f);
  EXPECT_NEAR(sun->mSunDirection.z, -std::sin(78.0f * 0.0174533f), 1e-3f);
  EXPECT_EQ(sun->mFlareOutCount, 6);
  EXPECT_EQ(sun->GetFlareTexture(), nullptr);
  EXPECT_EQ(SunFlareEffect::s_pInstance->GetIntensityTexture(), nullptr);
}

}  // namespace
