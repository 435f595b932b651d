// The hosting lobby with the program's lobby questions: a split-screen host plays with two
// views, the second player a guest of its own slot.

#include <gtest/gtest.h>

#include "app/GameStateSetup.h"
#include "app/Skarnel.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/NetComm.h"
#include "support/NetSession.h"

namespace {

class AppHostLobby : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    Lobby();
    ApplyNetSetupSettings(gCommandLine);  // the program's lobby questions
  }
  void TearDown() override {
    gNetLobbyHooks = {};
    netIsSplit = false;
    Skarnel::mNumCameras = 1;
    NetCommP::GetLocalIndex(1) = -1;  // no guest plays at this machine in the next test
    NetSession::TearDown();
  }
};

// A host that plays split screen opens its lobby with two views, whatever count the shell last
// left: its second player joins as the guest of slot 0. A host alone keeps its one view.
TEST_F(AppHostLobby, ASplitScreenHostPlaysWithTwoViewsAndAGuest) {
  struct Case {
    bool split;
    int cameras;
  } cases[] = {{false, 1}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    netIsHost = true;
    netIsDedicated = false;
    netIsSplit = c.split;
    Skarnel::mNumCameras = 1;
    NetHostGame* host = NetLobby::HostGame();
    EXPECT_EQ(Skarnel::mNumCameras, c.cameras);
    EXPECT_EQ(NetComm::IsConnected(1), c.split);
    EXPECT_EQ(NetGame::GetGuestOf(1), c.split ? 0 : -1);
    host->Cancel();
    delete host;
  }
}

}  // namespace
