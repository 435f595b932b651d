// Game messages on a network client: the host queues a kill message as the rules decide it, the
// client reads it in the reliable block of an update, and through the hooks the program installs
// the line reaches the client's own message display, in the viewer's colour for the killer's
// side. Chat lines of the same update reach the chat display. One process plays both machines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Skarnel.h"
#include "app/detail/GameHooksSetup.h"
#include "core/Thread.h"
#include "core/VekMemChunk.h"
#include "entity/GameHooks.h"
#include "net/game/NetEvents.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "rules/PlayerPrefs.h"
#include "tests/rules/BattleFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/MessageDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/LocalizeDB.h"
#include "view/CameraHooks.h"

namespace {

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class AppNetMessageLines : public BattleFixture {
 protected:
  void SetUp() override {
    // The battle starts offline in the host world with player 0 on the first side, whatever
    // hooks, world, session and player settings an earlier test left behind.
    Thread::LeaveClient();
    GameHooks::Reset();
    netEnabled = netEnabledNext = false;
    PlayerPrefs::InitAll();
    BattleFixture::SetUp();
    NetGame::Reset();
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Side(2).AddClass(&trooper, 2);
    Side(2).SetUnitCount(2);
    SpawnManager::InitialUpdate();
    Manager().AddPlayer(3);
    viewer = Manager().FindPlayer(0);
    other = Manager().FindPlayer(3);
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(other, nullptr);
    InstallGameHooks();
    ChunkWriter w;
    WriteLocalize(w, {{"english", {MakeLocalizeRecord("game.infomsg.killed", "%s killed %s")}}});
    const std::vector<uint8_t> bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    // The program reads its one text table once: an earlier test's stands in the way.
    LocalizeDB::Reset();
    LocalizeDB::SetSkipCount(0);
    LocalizeDB::ForceLanguageID(0);
    LocalizeDB::Read(chunk);
    MessageDisplay::Create();
    // The host writes to player 0 and is not host-like itself, so nothing shows as it is
    // queued; the same process then reads as that client, whose view 0 is player 0's.
    netEnabled = netEnabledNext = true;
    inShell = netInShell;
    netInShell = false;
    netIsHost = false;
    netHostIndex = -1;
    NetCommP::GetLocalIndex(0) = 0;
    netCurMaxPlayers = 4;
    hostPlayingMask = hostNextPlayingMask = 1;
    NetTurns().hostTurnNumber = 10;
  }
  void TearDown() override {
    netEnabled = netEnabledNext = false;
    netInShell = inShell;
    netIsHost = true;
    NetCommP::GetLocalIndex(0) = -1;
    MessageDisplay::Destroy();
    LocalizeDB::Reset();
    LocalizeDB::ResetLanguage();
    GameHooks::Reset();
    CameraHooks::Reset();
    UIHooks::Reset();
    NetGame::sMessageLineHook = nullptr;
    NetGame::sChatLineHook = nullptr;
    NetGame::Reset();
    BattleFixture::TearDown();
  }

  BattleUnitClass trooper{"trooper"};
  Character* viewer = nullptr;
  Character* other = nullptr;
  bool inShell = false;
};

}  // namespace

// The installed hook gives the character of a view this machine shows, and none for a view at
// or past the number of cameras, whatever slot the transport lists for it.
TEST_F(AppNetMessageLines, TheLocalCharacterOfAViewPastTheCamerasIsNone) {
  NetCommP::GetLocalIndex(1) = 3;
  const int cameras = Skarnel::mNumCameras;
  const struct Case {
    int cameras, view;
    Character* character;
  } cases[] = {{1, 0, viewer}, {1, 1, nullptr}, {2, 1, other}, {2, 2, nullptr}, {2, -1, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cameras << " cameras, view " << c.view);
    Skarnel::mNumCameras = c.cameras;
    EXPECT_EQ(GameHooks::LocalCharacter(c.view), c.character);
  }
  Skarnel::mNumCameras = cameras;
  NetCommP::GetLocalIndex(1) = -1;
}

TEST_F(AppNetMessageLines, AKillMessageFromTheHostReachesTheClientsMessageLines) {
  MessageDisplay* lines = MessageDisplay::Instance(0, 0);
  MessageDisplay* chat = MessageDisplay::Instance(0, 1);
  ASSERT_NE(lines, nullptr);
  ASSERT_NE(chat, nullptr);
  // The host, whose own view is none of the players, queues the message and a chat line for
  // player 0 and writes his update.
  NetCommP::GetLocalIndex(0) = -1;
  NetGame::CreateEvent_Message(NetGame::kMessageKilled, viewer, other, nullptr, nullptr, &Side(2), nullptr);
  NetGame::AddChatMessageToQue(true, 3, 0, reinterpret_cast<const uint16_t*>(u"hi"), 0);
  EXPECT_EQ(lines->GetCount(), 0) << "shown before it reached the client";
  NetPktGroup g;
  g.BeginWrite();
  NetUpdate::WriteUpdate(g, 0, nullptr, 0, 800);
  const std::vector<uint8_t> bytes = g.Bytes();
  EXPECT_EQ(lines->GetCount(), 0);

  NetCommP::GetLocalIndex(0) = 0;  // the client, player 0, reads it
  ASSERT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(lines->GetCount(), 1);
  EXPECT_EQ(lines->Line(0).GetText(), Wide(other->GetName()) + u" killed " + Wide(viewer->GetName()));
  const VuvColor colour = viewer->GetTeam()->GetColor(2);
  EXPECT_EQ(lines->Line(0).mColor.r, colour.r);
  EXPECT_EQ(lines->Line(0).mColor.g, colour.g);
  EXPECT_EQ(lines->Line(0).mColor.b, colour.b);
  ASSERT_EQ(chat->GetCount(), 1);
  EXPECT_EQ(chat->Line(0).GetText(), Wide(other->GetName()) + u": hi");
  NetUpdate::ResetClient();
}

// Names are UTF-8: a kill message shows a name's letters beyond ASCII as the letters they are.
TEST_F(AppNetMessageLines, AKillMessageShowsNamesWithLettersBeyondAscii) {
  MessageDisplay* lines = MessageDisplay::Instance(0, 0);
  ASSERT_NE(lines, nullptr);
  other->SetName(reinterpret_cast<const uint16_t*>(u"Zo\u00eb \u0141ucja \u4e2d"));
  viewer->SetName(reinterpret_cast<const uint16_t*>(u"Ren\u00e9"));
  netEnabled = netEnabledNext = false;  // shown at once on this machine
  netIsHost = true;
  NetCommP::GetLocalIndex(0) = 0;
  NetGame::CreateEvent_Message(NetGame::kMessageKilled, viewer, other, nullptr, nullptr, &Side(2), nullptr);
  ASSERT_EQ(lines->GetCount(), 1);
  EXPECT_EQ(lines->Line(0).GetText(), u"Zo\u00eb \u0141ucja \u4e2d killed Ren\u00e9");
}

// A chat line of the longest text a player may send reaches the client's chat display whole,
// after the sender's name: nothing of its tail is lost on the way to the screen.
TEST_F(AppNetMessageLines, ALongestChatLineReachesTheChatDisplayWhole) {
  MessageDisplay* chat = MessageDisplay::Instance(0, 1);
  ASSERT_NE(chat, nullptr);
  NetCommP::GetLocalIndex(0) = -1;
  std::u16string said(NetGame::kMaxChatCharacters - 1, u'a');
  said += u'z';  // the tail shows whether the line was cut
  NetGame::AddChatMessageToQue(true, 3, 0, reinterpret_cast<const uint16_t*>(said.c_str()), 0);
  NetPktGroup g;
  g.BeginWrite();
  NetUpdate::WriteUpdate(g, 0, nullptr, 0, 800);
  const std::vector<uint8_t> bytes = g.Bytes();

  NetCommP::GetLocalIndex(0) = 0;
  ASSERT_EQ(NetUpdate::ReadUpdateBytes(bytes), NetUpdate::ReadResult::kRead);
  ASSERT_EQ(chat->GetCount(), 1);
  const std::u16string expected = Wide(other->GetName()) + u": " + said;
  ASSERT_GT(expected.size(), 64u);
  EXPECT_EQ(chat->Line(0).GetText(), expected);
  NetUpdate::ResetClient();
}
