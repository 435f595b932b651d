// How a network client's game ends, through the program's own frame: this process is a client
// in slot 1 of a session whose host is the test's UDP socket. The host sends the Load and then an
// update a frame, as a host does; the tests end the game the ways a player meets: the host falls
// silent, the player quits, the host quits. Each time the player must come back to his shell,
// and there see why (the error's box) and be able to leave by himself.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "DemoMissionFixture.h"
#include "DemoNetSession.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GuiManager.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "platform/PlatformEvents.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/net/game/UpdateImage.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"

namespace {

constexpr int kOwn = 1;               // this machine's player slot
constexpr uint32_t kHostKey = 0x7A11u;  // the key of the link with the host
constexpr uint64_t kFrameMicros = 50000;  // a frame of one turn (20 turns a second)

class AppDemoNetClientEnds : public DemoMissionTest {
 protected:
  void TearDown() override {
    // The mission's end (a test that failed in it) takes leave of the host on the test's clock.
    DemoMissionTest::TearDown();
    if (savedWait != nullptr) NetLobby::sWaitHook = savedWait;
    sRunning = nullptr;
    netsession::EndSession();
    isInSession = false;
    netFrameLock = frameLock;
  }

  // The session as a joining lobby leaves a client that the host admitted and launched: the
  // host at destination 50 (the test's socket), this machine's player in slot 1, the next
  // mission networked.
  void ClientSession() {
    DemoNetLobby();
    netIsHost = false;
    netIsDedicated = false;
    netHostIndex = -1;
    NetCommP::Connect(NetComm::kHostBase, host.Addr());
    NetGameP::SetKey(NetComm::kHostBase, kHostKey);
    NetGameP::SetPlayerName(0, "host");
    NetGameP::SetPlayerName(kOwn, "client");
    NetCommP::GetLocalIndex(0) = kOwn;
    NetCommP::GetConnected(kOwn) = true;
    UpdateCurMaxPlayers(0b11, false);
    isInSession = true;
    // The shell had its first visit before the session: when it comes back its countdown
    // ends the demo.
    gCommandLine.ShellLoop.sLegalShowtype = 2;
    // The leave-taking of a session object waits between its steps: here the wait moves the
    // clock, during which the host sends its updates as it does every frame.
    savedWait = NetLobby::sWaitHook;
    sRunning = this;
    NetLobby::sWaitHook = [](uint64_t micros) {
      sRunning->clock.Advance(micros);
      sRunning->waited += micros;
      if (sRunning->hostSends && sRunning->waited >= kFrameMicros) {
        sRunning->waited = 0;
        sRunning->HostUpdate();
      }
    };
  }

  // Enters the demo mission as that client and plays the load: the host's Load says that every
  // player has loaded. Then the host's updates come for a second.
  void PlayTheMission() {
    ASSERT_NO_FATAL_FAILURE(EnterDemo());
    ASSERT_TRUE(netEnabled);
    ASSERT_NE(NetLobby::postLoadJoinGame, nullptr);
    NetPktGroup load;
    load.BeginWrite();
    netlobby::WriteLoad(load, 0b11, 0b11, 1);
    HostSends(kPktLoad, netsession::Payload(load));
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_TRUE(NetGame::IsReadyToPlay()) << "the host's updates started the play";
  }

  // A message of the host's, in a lone packet scrambled with the link's key as stored.
  void HostSends(uint8_t kind, const std::vector<uint8_t>& payload) {
    const uint32_t key = NetGame::GetKey(NetComm::kHostBase);
    NetCommP::RecvBytes(netsession::WireImage(kind, groupId++, payload, key), host.Addr());
  }
  void HostUpdate() { HostSends(kPktUpdate, netupdate::EmptyUpdate(kOwn, ++hostTurn, nullptr, ends)); }
  // One frame of the program: the host's update first (while it sends them), what this machine
  // sent the host counted.
  void Frame(uint64_t micros = kFrameMicros) {
    if (hostSends) HostUpdate();
    clock.Advance(micros);
    if (eventsOpen) quitPosted = quitPosted || !bxProcessEvents();
    GameState::Update();
    heard += host.Drain(0).size();
  }
  // Frames until the shell's state runs, at most the limit; the network seconds they took.
  double FramesUntilTheShell(int limit) {
    const double start = NetComm::GetClockSeconds();
    for (int i = 0; i < limit && GameState::GetState() != GameState::kShellHash; ++i) Frame();
    return NetComm::GetClockSeconds() - start;
  }

  static AppDemoNetClientEnds* sRunning;
  const bool frameLock = netFrameLock;
  void (*savedWait)(uint64_t) = nullptr;
  netsession::Peer host;
  uint16_t groupId = 0;
  uint32_t hostTurn = 1;
  bool hostSends = true;
  netupdate::Ends ends;
  uint64_t waited = 0;
  size_t heard = 0;  // datagrams the host received from this machine
  bool eventsOpen = false;
  bool quitPosted = false;
};

AppDemoNetClientEnds* AppDemoNetClientEnds::sRunning = nullptr;

// The host falls silent (killed, its link cut): 15 s later the client's player loses the game,
// sees why in the mission's error box, which closes by itself, and is back in his shell, which
// shows the error again.
TEST_F(AppDemoNetClientEnds, ALostHostBringsThePlayerBackToHisShell) {
  ClientSession();
  ASSERT_NO_FATAL_FAILURE(PlayTheMission());
  LogCapture log;
  hostSends = false;
  const double took = FramesUntilTheShell(800);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash) << "in the mission " << took << " s on";
  // The 15 s of silence, then the box's 2 s.
  EXPECT_GE(took, 15.0);
  EXPECT_LE(took, 18.5);
  EXPECT_TRUE(log.Contains("nothing from the host for 15 s; the game is lost"));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(log.Contains("shell: network error: The connection to the host was lost."));
}

// The player quits while the host plays on, sending him updates until it lets him go: he is in
// his shell as soon as the host has, and his machine says nothing more to the host, which
// frees his slot 5 s after his last packet (a leave-taking of a mission's end would keep
// talking for 10 s more, and hold the slot while it does).
TEST_F(AppDemoNetClientEnds, APlayerWhoQuitsIsInHisShellAtOnceAndFallsSilent) {
  ClientSession();
  ASSERT_NO_FATAL_FAILURE(PlayTheMission());
  NetSetup::RequestQuit();
  ends.quit = ends.ownQuit = true;  // the host let him go
  const double took = FramesUntilTheShell(400);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  EXPECT_LE(took, 0.5);
  heard = 0;
  for (int i = 0; i < 100; ++i) Frame();  // five seconds of the host's updates
  EXPECT_EQ(heard, 0u) << "the host heard from him after he left";
  EXPECT_FALSE(NetComm::IsConnected(NetComm::kHostBase));
}

// ---- drawn ----

class AppDemoNetClientEndsDrawn : public DrawnDemo<AppDemoNetClientEnds> {
 protected:
  // The colour of the shell's error box (the "shell_box" texture of the shell level).
  static constexpr std::array<uint8_t, 3> kBoxColour{0x28, 0x30, 0x40};
  // The back buffer's pixels in the lower left quarter of the element's hot spot (where
  // neither its label nor the error's text stands): how many there are (probed) and how many
  // of them have the box's colour.
  static int BoxPixelsOn(const char* name, int& probed) {
    const VuvInterfaceElement* element = VuvInterfaceElement::Find(name);
    probed = 0;
    if (element == nullptr || element->mHotSpot == nullptr) return -1;
    const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    const std::vector<Rgba> pixels = D3DDeviceFixture::ReadSurface(back);
    const int w = int(back->GetWidth());
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < int(VuvInterfaceScreen::GetScreenHeight()); ++y) {
      for (int x = 0; x < int(VuvInterfaceScreen::GetScreenWidth()); ++x) {
        if (!element->mHotSpot->IsPointInside(float(x), float(y))) continue;
        if (top < 0) top = y;
        bottom = y;
        left = left < 0 ? x : std::min(left, x);
        right = std::max(right, x);
      }
    }
    int found = 0;
    const int height = bottom - top;
    for (int y = top + height * 3 / 4; y <= bottom - 2; ++y) {
      for (int x = left + 2; x < left + (right - left) / 4; ++x) {
        const Rgba p = pixels[size_t(y) * size_t(w) + size_t(x)];
        ++probed;
        found += p[0] == kBoxColour[0] && p[1] == kBoxColour[1] && p[2] == kBoxColour[2];
      }
    }
    return found;
  }
};

// The host quits: the client's player sees why in the mission's box and comes back to his
// shell, drawn. There the error stands in its box, which covers the "Play" button it stands
// over, and the countdown under it runs out and ends the program by itself, as a headless
// copy's does.
TEST_F(AppDemoNetClientEndsDrawn, TheShellShowsTheErrorInItsBoxAndEndsByItself) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen open;
  eventsOpen = true;
  ClientSession();
  ASSERT_NO_FATAL_FAILURE(PlayTheMission());
  LogCapture log;
  ends.quit = true;  // the host quits
  Frame();
  hostSends = false;
  FramesUntilTheShell(200);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  for (int i = 0; i < 10 && GuiManager::Get(0).GetErrorBoxName()[0] == '\0'; ++i) Frame(100000);
  ASSERT_STREQ(GuiManager::Get(0).GetErrorBoxName(), "Popup_Error");
  const auto* title =
      dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find("Popup_Error.title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetText(), u"The host has left the game.");
  int probed = 0;
  const int box = BoxPixelsOn("ifs_start.play.back", probed);
  ASSERT_GT(probed, 20);
  EXPECT_GE(box * 10, probed * 9) << "the box's panel over the button: " << box << " of " << probed;
  // The countdown ("Closing in", the shell came back) chooses "Quit" 10 s on.
  const auto* countdown =
      dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find("ifs_start.footer.countdown"));
  ASSERT_NE(countdown, nullptr);
  const std::u16string first = countdown->GetText();
  for (int i = 0; i < 120 && !quitPosted; ++i) Frame(100000);
  EXPECT_NE(countdown->GetText(), first);
  EXPECT_TRUE(log.Contains("shell: the demo is over"));
  EXPECT_TRUE(quitPosted) << "the program was asked to quit";
}

}  // namespace
