/*
 * Checks alerts when no message box can be shown: the text goes to standard error and a default
 * value is returned. The dummy and offscreen drivers, the lack of a named display and the headless
 * setting each rule the box out.
 */
#include "platform/PlatformAlert.h"

#include <gtest/gtest.h>

#include "tests/platform/ScopedEnvironment.h"

namespace {

TEST(PlatformAlert, WithoutDisplayTheTextGoesToStandardErrorAndTheDefaultIsTaken) {
  ScopedEnvironment env;
  env.Set("SDL_VIDEODRIVER", "dummy");
  ASSERT_FALSE(PlatformAlert::DisplayAvailable());
  const PlatformAlertButton buttons[] = {{"Retry", 7}, {"Give up", 9}};
  testing::internal::CaptureStderr();
  // Both 9 and 7 belong to buttons, so the result shows which one counts as the default.
  int pressed = PlatformAlert::Show("Sound", "No sound device.", buttons, 2, 9, 7);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(pressed, 9);
  EXPECT_NE(err.find("[Sound] No sound device."), std::string::npos) << err;
}

TEST(PlatformAlert, NoDisplayNamedOrHeadlessMeansNoMessageBox) {
  ScopedEnvironment env;
  env.Unset("SDL_VIDEODRIVER");
  env.Unset("DISPLAY");
  env.Unset("WAYLAND_DISPLAY");
  EXPECT_FALSE(PlatformAlert::DisplayAvailable());

  env.Set("DISPLAY", ":99");
  EXPECT_TRUE(PlatformAlert::DisplayAvailable());
  PlatformAlert::SetHeadless(true);
  EXPECT_FALSE(PlatformAlert::DisplayAvailable());
  // Cleared so that the offscreen driver alone explains the next refusal.
  PlatformAlert::SetHeadless(false);
  env.Set("SDL_VIDEODRIVER", "offscreen");
  EXPECT_FALSE(PlatformAlert::DisplayAvailable());
}

}  // namespace
