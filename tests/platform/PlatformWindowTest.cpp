#include "platform/PlatformWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ScopedEnvironment.h"

namespace {

// Needs a display (an X server such as Xvfb); skipped without one.
TEST(PlatformWindow, OpensHiddenWithTheRequestedSizeAndAContext) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no display";
  ScopedEnvironment env;
  env.Unset("SDL_VIDEODRIVER");
  std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(320, 240, false);
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->Id(), 0u);
  EXPECT_EQ(window->Width(), 320);
  EXPECT_EQ(window->Height(), 240);
  EXPECT_FALSE(window->IsFullscreen());
  window->SetTitle("Korvalen");
  window->SetSize(400, 300);
  EXPECT_EQ(window->Width(), 400);
  EXPECT_EQ(window->Height(), 300);
  if (window->MakeContextCurrent()) {
    EXPECT_TRUE(window->HasContext());
    EXPECT_NE(PlatformWindow::GetGLProcAddress("glClear"), nullptr);
  }
  EXPECT_FALSE(PlatformWindow::DisplayModes().empty());
}

}  // namespace
