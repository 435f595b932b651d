// The game messages of a session that is not networked: each kind's text reaches the local
// player's view at once, in the colour his side gives the message's team.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "net/game/NetGame.h"
#include "rules/CommandPost.h"
#include "tests/rules/BattleFixture.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace {

struct Line {
  int view;
  std::u16string text;
};
std::vector<Line> gLines;

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The formats of the localized texts the messages read, by key.
const uint16_t* Localized(uint32_t key) {
  struct Text {
    const char* key;
    const char16_t* text;
  };
  static const Text kTexts[] = {
      {"game.infomsg.killed", u"%s killed %s"},     {"game.infomsg.captured", u"%s captured %s"},
      {"game.infomsg.lost", u"%s lost %s"},         {"game.infomsg.joined", u"%s joined"},
      {"game.infomsg.left", u"%s left"},
  };
  for (const Text& t : kTexts) {
    if (VekHash(t.key).Get() == key) return reinterpret_cast<const uint16_t*>(t.text);
  }
  if (key == 0x7e64bc51) return reinterpret_cast<const uint16_t*>(u"a post");
  return nullptr;
}

}  // namespace

class NetGameMessages : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    NetGame::Reset();
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 2);
    Side(1).SetUnitCount(2);
    Side(2).AddClass(&trooper, 2);
    Side(2).SetUnitCount(2);
    Post(1, 0.0f);
    Post(2, 50.0f);
    SpawnManager::InitialUpdate();
    player = Manager().FindPlayer(0);
    ASSERT_NE(player, nullptr);
    gLines.clear();
    GameHooks::localizeOrMarker = Localized;
    NetGame::sMessageLineHook = [](int view, const uint16_t* text, VuvColor) {
      gLines.push_back({view, std::u16string(reinterpret_cast<const char16_t*>(text))});
    };
  }
  void TearDown() override {
    NetGame::sMessageLineHook = nullptr;
    NetGame::Reset();
    BattleFixture::TearDown();
  }
  BattleUnitClass trooper{"trooper"};
  Character* player = nullptr;
};

// Posts captured and lost name the side (or "Undefined" without a name) and the post, which
// reads as the unnamed post; the posts' voice-over kinds show nothing.
TEST_F(NetGameMessages, PostsCapturedAndLostNameTheSideAndThePost) {
  Side(1).SetName("tam");
  struct Case {
    NetGame::MessageType type;
    Team* team;
    const char* shown;  // null: no line
  };
  const Case cases[] = {
      {NetGame::kMessageCaptured, &Side(1), "tam captured a post"},
      {NetGame::kMessageLost, &Side(1), "tam lost a post"},
      {NetGame::kMessageLost, &Side(2), "Undefined lost a post"},
      {NetGame::kMessageCaptured, nullptr, "Undefined captured a post"},
      {NetGame::kMessagePostVoice2, &Side(1), nullptr},
      {NetGame::kMessagePostVoice3, &Side(1), nullptr},
  };
  for (const Case& c : cases) {
    gLines.clear();
    NetGame::CreateEvent_Message(c.type, nullptr, nullptr, nullptr, nullptr, c.team, nullptr);
    if (c.shown == nullptr) {
      EXPECT_TRUE(gLines.empty()) << c.type;
      continue;
    }
    ASSERT_EQ(gLines.size(), 1u) << c.type;
    EXPECT_EQ(gLines[0].view, 0);
    EXPECT_EQ(gLines[0].text, Wide(c.shown)) << c.type;
  }
}

// A post's "Label" names it by the level's localized text "level.<world>.<label>": the capture
// and loss lines name it; a label the texts lack leaves the post unnamed again.
TEST_F(NetGameMessages, APostNamedByItsLabelIsNamedInItsLines) {
  Side(1).SetName("tam");
  GameHooks::worldFileName = [] { return "demo"; };
  GameHooks::localize = [](uint32_t key) -> const uint16_t* {
    if (key == VekHash("level.demo.north").Get()) return reinterpret_cast<const uint16_t*>(u"North Ridge");
    return nullptr;
  };
  CommandPost* post = CommandPost::GetSlot(0);
  ASSERT_NE(post, nullptr);
  post->SetProperty(CommandPost::kLabel, "north");
  ASSERT_NE(post->GetName(), nullptr);
  NetGame::CreateEvent_Message(NetGame::kMessageCaptured, nullptr, nullptr, nullptr, nullptr, &Side(1), post);
  NetGame::CreateEvent_Message(NetGame::kMessageLost, nullptr, nullptr, nullptr, nullptr, &Side(1), post);
  post->SetProperty(CommandPost::kLabel, "south");
  EXPECT_EQ(post->GetName(), nullptr);
  NetGame::CreateEvent_Message(NetGame::kMessageCaptured, nullptr, nullptr, nullptr, nullptr, &Side(1), post);
  GameHooks::worldFileName = nullptr;
  GameHooks::localize = nullptr;
  ASSERT_EQ(gLines.size(), 3u);
  EXPECT_EQ(gLines[0].text, Wide("tam captured North Ridge"));
  EXPECT_EQ(gLines[1].text, Wide("tam lost North Ridge"));
  EXPECT_EQ(gLines[2].text, Wide("tam captured a post"));
}

// A post whose name is an empty text (its label's text is empty) reads as the unnamed post.
TEST_F(NetGameMessages, APostWithAnEmptyNameReadsAsTheUnnamedPost) {
  Side(1).SetName("tam");
  GameHooks::worldFileName = [] { return "demo"; };
  GameHooks::localize = [](uint32_t key) -> const uint16_t* {
    return key == VekHash("level.demo.blank").Get() ? reinterpret_cast<const uint16_t*>(u"") : nullptr;
  };
  CommandPost* post = CommandPost::GetSlot(0);
  ASSERT_NE(post, nullptr);
  post->SetProperty(CommandPost::kLabel, "blank");
  ASSERT_NE(post->GetName(), nullptr);
  NetGame::CreateEvent_Message(NetGame::kMessageLost, nullptr, nullptr, nullptr, nullptr, &Side(1), post);
  GameHooks::worldFileName = nullptr;
  GameHooks::localize = nullptr;
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0].text, Wide("tam lost a post"));
}

// A player joining the running mission is named by his slot; leaving, by the name the slot
// leaves with; each line in the colour of his own side. The leaver's camera lets go.
TEST_F(NetGameMessages, PlayersJoiningAndLeavingAreNamedByTheirSlot) {
  NetGameP::SetPlayerName(3, "Visitor");
  NetGame::AddPlayer(3);
  const Character* visitor = Manager().FindPlayer(3);
  ASSERT_NE(visitor, nullptr);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0].text, Wide("Visitor joined"));
  Trackable seen;  // what his camera followed
  Tracker::SetTrackable(&seen, 3);
  NetGame::RemovePlayer(3);
  ASSERT_EQ(gLines.size(), 2u);
  EXPECT_EQ(gLines[1].text, Wide("Visitor left"));
  EXPECT_STREQ(NetGame::GetPlayerName(3), "");
  EXPECT_EQ(Tracker::GetTracker(3)->GetFollowed(), nullptr);  // his camera let go
}
