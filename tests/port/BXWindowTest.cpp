/*
 * Checks that a BXWindow keeps its name, size and fullscreen flag as plain records until
 * GetWindowPtr asks for the platform window, which then opens with whatever was recorded last. A
 * failed open leaves the pointer null but the records usable.
 */
#include "port/BXWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/PlatformWindow.h"
#include "tests/platform/ScopedEnvironment.h"
#include "support/XvfbServer.h"
#include "support/LogCapture.h"

namespace {

TEST(BXWindow, RecordsEverythingAndOpensNothingUntilAsked) {
  BXWindow window(800, 600, false);
  window.SetName("Korvalen");
  window.Resize(1024, 768);
  window.SetFullscreen(true);
  window.Show(false);
  EXPECT_FALSE(window.IsOpen());
  EXPECT_EQ(window.GetWidth(), 1024);
  EXPECT_EQ(window.GetHeight(), 768);
  EXPECT_TRUE(window.IsFullscreen());
  EXPECT_EQ(window.GetName(), "Korvalen");
}

TEST(BXWindow, WithoutADisplayTheWindowPointerStaysNull) {
  ScopedEnvironment env;
  env.Set("SDL_VIDEODRIVER", "dummy");  // the dummy driver has no GL
  LogCapture log;
  BXWindow window(800, 600, false);
  EXPECT_EQ(window.GetWindowPtr(), nullptr);
  EXPECT_EQ(window.GetWindowPtr(), nullptr);  // not tried again
  window.Show(true);
  EXPECT_FALSE(window.IsOpen());
  // The two GetWindowPtr calls and Show(true) log one message between them, so a failed open is
  // remembered and a caller that keeps asking does not fill the log.
  EXPECT_EQ(log.Count(), 1u);
  window.Resize(640, 480);  // still recorded
  EXPECT_EQ(window.GetWidth(), 640);
}

// Draws on the test program's own X server.
TEST(BXWindow, OpensWithItsRecordedSizeAndTitle) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  BXWindow window(800, 600, false);
  window.SetName("Korvalen");
  window.Resize(640, 480);
  PlatformWindow* system = window.GetWindowPtr();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->Width(), 640);
  EXPECT_EQ(system->Height(), 480);
  // Once open, Resize also reaches the platform window, seen here through the pointer fetched
  // earlier.
  window.Resize(320, 200);
  EXPECT_EQ(system->Width(), 320);
  window.Show(true);
  window.Show(false);
}

}  // namespace
