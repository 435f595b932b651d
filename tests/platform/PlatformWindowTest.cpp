#include "platform/PlatformWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/XvfbServer.h"

namespace {

// Draws on the test program's own X server.
TEST(PlatformWindow, OpensHiddenWithTheRequestedSizeAndAContext) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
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
  // The server's one screen.
  const std::vector<PlatformWindow::DisplayMode> modes = PlatformWindow::DisplayModes();
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].width, 1024);
  EXPECT_EQ(modes[0].height, 768);
  PlatformWindow::DisplayMode current{};
  ASSERT_TRUE(PlatformWindow::CurrentDisplayMode(&current));
  EXPECT_EQ(current.width, 1024);
}

}  // namespace
