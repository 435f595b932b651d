#include "platform/PlatformWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/PlatformEvents.h"
#include "platform/PlatformPads.h"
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

// Once a window has its GL context the heap keeps the top it frees rather than handing it
// back to the system at each free, as the software driver's storage for every draw's vertices
// would otherwise be. The sanitizers' allocator takes no such settings.
TEST(PlatformWindow, TheHeapKeepsWhatADrawFreesOnceTheContextIsMade) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the C library's own heap is not the one in use";
#else
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(320, 240, false);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->MakeContextCurrent());
  // Blocks under the size the library maps on its own, freed from the top down.
  constexpr size_t kBlock = 100 << 10, kBlocks = 40;
  std::vector<void*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks.push_back(std::malloc(kBlock));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), 1, kBlock);
  }
  for (size_t i = kBlocks; i-- > 0;) std::free(blocks[i]);
  EXPECT_GE(mallinfo2().keepcost, kBlock * kBlocks / 2);
#endif
}

// A window shown and closed again: the focus loss its closing leaves in the window system's
// queue, which the pads keep open, is that window's, and the foreground stays as it was (a
// later screen that reads the keyboard without a window of its own still hears it).
TEST(PlatformWindow, AClosedWindowsFocusLossLeavesTheForegroundAlone) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  ASSERT_TRUE(PlatformEvents::Init());
  ASSERT_TRUE(PlatformPads::Init());
  PlatformEvent e;
  {
    std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(320, 240, false);
    ASSERT_NE(window, nullptr);
    window->Show(true);
    while (PlatformEvents::Poll(&e)) {}
  }
  ASSERT_TRUE(PlatformEvents::PostActivate(true));
  int activates = 0;
  while (PlatformEvents::Poll(&e)) activates += e.type == PlatformEventType::kActivate ? 1 : 0;
  EXPECT_EQ(activates, 1);
  EXPECT_TRUE(PlatformEvents::IsAppActive());
  PlatformPads::Shutdown();
  PlatformEvents::Shutdown();
}

// The program's own move of the pointer: the window's system reports it as motion, which the
// queue does not hand out.
TEST(PlatformWindow, AWarpOfThePointerMakesNoMotionEvent) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  ASSERT_TRUE(PlatformEvents::Init());
  PlatformEvent e;
  std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(320, 240, false);
  ASSERT_NE(window, nullptr);
  window->Show(true);
  while (PlatformEvents::Poll(&e)) {}
  const auto motions = [&] {
    std::vector<std::pair<int32_t, int32_t>> at;
    while (PlatformEvents::Poll(&e)) {
      if (e.type == PlatformEventType::kMouseMotion) at.emplace_back(e.x, e.y);
    }
    return at;
  };
  for (const auto& [x, y] : {std::pair{100, 80}, std::pair{200, 150}, std::pair{40, 30}}) {
    window->WarpMouse(x, y);
    EXPECT_TRUE(motions().empty()) << x << "," << y;
  }
  PlatformEvents::Shutdown();
}


// The display going away under a running window (its server ended) ends the program as a
// fatal error does, with its message and status 1 and without the static objects'
// destructors, rather than by the window system's library calling exit() from inside a swap.
// The program that loses it is a fresh copy of this one, on a server of its own.
TEST(PlatformWindowDeathTest, LosingTheDisplayEndsTheProgramAsAFatalError) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto server = std::make_unique<XvfbServer>();
        if (!server->Running()) std::_Exit(3);
        std::unique_ptr<PlatformWindow> window = PlatformWindow::Create(320, 240, false);
        if (window == nullptr || !window->MakeContextCurrent()) std::_Exit(4);
        window->Show(true);
        window->SwapBuffers();
        server.reset();
        for (int frame = 0; frame < 100000; ++frame) window->SwapBuffers();
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(1), "The connection to the display was lost");
}

}  // namespace
