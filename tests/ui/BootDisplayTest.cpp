// The kick-vote display: the line's colours by time and own vote, the cases that show nothing,
// the bounded filling of the localized format, and the layouts of the spawn screen and lobby.

#include "ui/BootDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/VekMemChunk.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "support/LogCapture.h"
#include "tests/ui/MapDisplayFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/elements/LocalizeDB.h"

namespace {

// Drives display 0 from a fixed network clock and a localized text written in memory, then reads
// back the line's text, colour, visibility and place. The time left follows from turn numbers: the
// client stays at turn 100 with 0.05 s a turn, so a vote does not run down between two updates.
// The vote, the player name and the text table are static state, which TearDown clears so that no
// later test meets them.
class UiBootDisplay : public MapDisplayFixture {
 protected:
  void SetUp() override {
    MapDisplayFixture::SetUp();
    MapPost(1, -20.0f, 0.0f);
    MapPost(2, 20.0f, 0.0f);
    Start();
    LoadBootText("Kick %s? %d votes, %d s left");
    NetGameP::SetPlayerName(3, "Vex");
    NetTurns().clientTurnNumber = 100;
    netSecondsPerTurn = 0.05f;
    netTime = 10.0f;
    BootDisplay::Create();
    BootDisplay::InitBoth();
    BootDisplay::Bind(0);
    boot = BootDisplay::Instance(0);
    Spawn();
  }
  void TearDown() override {
    BootDisplay::Destroy();
    NetGame::SetClientBootVote(-1, 0, 0);
    NetGameP::SetPlayerName(3, "");
    NetTurns().clientTurnNumber = 0;
    netTime = 0.0f;
    LocalizeDB::Reset();
    LocalizeDB::ResetLanguage();
    MapDisplayFixture::TearDown();
  }
  // Builds a table with one English entry in memory and reads it back as the display's text
  // source. The Reset comes first so that a second call replaces the format loaded by SetUp, and
  // bytes is a named local so that the data lives through Read.
  static void LoadBootText(const std::string& text) {
    LocalizeDB::Reset();
    ChunkWriter w;
    WriteLocalize(w, {{"english", {MakeLocalizeRecord("game.infomsg.bootplayer", text)}}});
    const std::vector<uint8_t> bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    LocalizeDB::ForceLanguageID(0);
    LocalizeDB::Read(chunk);
  }
  // A vote on slot 3 with that many votes and seconds left (20 turns a second).
  static void Vote(int votes, float seconds) {
    // Adding 0.5 before the cast rounds to the nearest turn: 3.5 s makes 70 turns, so the vote
    // ends at turn 170. The 100 has to match the client turn set in SetUp.
    NetGame::SetClientBootVote(3, 100 + static_cast<uint32_t>(seconds * 20.0f + 0.5f), votes);
  }
  bool Shown() const { return boot->mText.mVisible; }

  BootDisplay* boot = nullptr;
};

}  // namespace

TEST_F(UiBootDisplay, TheLineIsWhiteThenRedInTheLastFifteenSecondsAndGreenOnceVoted) {
  struct Case {
    const char* name;
    float seconds;
    bool voted;
    VuvColor colour;
    std::u16string text;
  };
  // The edge belongs to the last stretch: at exactly 15 s the line is no longer white. The last
  // row checks two rules at once: the own vote's green wins over the late colour, and the seconds
  // are cut, not rounded, so 3.5 reads as 3.
  const Case cases[] = {
      {"20 s left", 20.0f, false, VuvColor::WHITE, u"Kick Vex? 2 votes, 20 s left"},
      {"15 s left", 15.0f, false, VuvColor::VUV, u"Kick Vex? 2 votes, 15 s left"},
      {"voted, 20 s left", 20.0f, true, VuvColor::GREEN, u"Kick Vex? 2 votes, 20 s left"},
      {"voted, 3.5 s left", 3.5f, true, VuvColor::GREEN, u"Kick Vex? 2 votes, 3 s left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vote(2, c.seconds);
    if (c.voted) NetGame::ConfirmBootPlayer();
    boot->Update(0.05f);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(boot->mText.mColor, c.colour);
    EXPECT_EQ(boot->mText.GetText(), c.text);
    NetGame::SetClientBootVote(-1, 0, 0);  // also forgets the own vote
  }
}

TEST_F(UiBootDisplay, NoVoteAnEndedVoteOrAPlayerWithoutAUnitShowNothing) {
  boot->Update(0.05f);
  EXPECT_FALSE(Shown()) << "no vote";
  NetGame::SetClientBootVote(3, 100, 1);  // ends this turn: no time left
  boot->Update(0.05f);
  EXPECT_FALSE(Shown());
  Vote(1, 30.0f);
  boot->Update(0.0f);
  EXPECT_FALSE(Shown()) << "a frame time of 0";
  boot->Update(0.05f);
  EXPECT_TRUE(Shown());

  player->SetUnit(nullptr);  // neither a unit nor the spawn screen: unbound
  boot->Update(0.05f);
  EXPECT_FALSE(Shown());
  EXPECT_EQ(boot->GetOwner(), nullptr);
  // The 30 s vote is still running, as the turn number has not moved, so spawn mode alone brings
  // the line back without a unit.
  boot->SetSpawnMode(true);
  boot->Update(0.05f);
  EXPECT_TRUE(Shown()) << "the spawn screen is up";
}

TEST_F(UiBootDisplay, OnlyAFormatOfExactlyAStringAndTwoNumbersIsFilled) {
  struct Case {
    const char* format;
    bool filled;
  };
  // The %s must come first and be followed by exactly two %d. An extra, missing or misplaced
  // specifier is refused, and so is a lone % or even the escaped %%.
  const Case cases[] = {{"%s: %d/%d", true},   {"%s %n %d", false}, {"%s %s %d %d", false},
                        {"%d %s %d", false},   {"%s %d", false},    {"%s %d %d %", false},
                        {"%s %d %d %%", false}};
  const std::u16string name = u"Vex";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::u16string format(c.format, c.format + std::char_traits<char>::length(c.format));
    uint16_t line[BootDisplay::kMaxLine];
    LogCapture warnings;
    EXPECT_EQ(BootDisplay::FormatVote(reinterpret_cast<const uint16_t*>(format.c_str()),
                                      reinterpret_cast<const uint16_t*>(name.c_str()), 4, 12, line),
              c.filled);
    EXPECT_EQ(warnings.Count() > 0, !c.filled);
    if (c.filled) {
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(line)), u"Vex: 4/12");
    }
  }

  LoadBootText("Kick %s %n");  // the data's format is refused: nothing is shown
  // The same vote shows a line with a good format, so only the refused text can be what hides it
  // here.
  Vote(2, 20.0f);
  LogCapture warnings;
  boot->Update(0.05f);
  EXPECT_FALSE(Shown());
}

TEST_F(UiBootDisplay, TheLineMovesAsideForTheSpawnScreenAndDownForTheLobby) {
  boot->SetSpawnMode(true);
  EXPECT_FLOAT_EQ(boot->mText.mMatrix.GetTranslation().x, 0.3f * 800.0f + 20.0f);
  EXPECT_FLOAT_EQ(boot->mText.mMatrix.GetTranslation().y, 100.0f);
  // Spawn mode is still on, so this also checks that the lobby's place wins over it: x goes from
  // 260 to 10 and y from 100 to -100.
  boot->SetLobbyMode(true);
  EXPECT_FLOAT_EQ(boot->GetGroup().mScreenY, 1.0f);
  EXPECT_FLOAT_EQ(boot->mText.mMatrix.GetTranslation().x, 10.0f);
  EXPECT_FLOAT_EQ(boot->mText.mMatrix.GetTranslation().y, -100.0f);
  boot->SetLobbyMode(false);
  boot->SetSpawnMode(false);
  EXPECT_FLOAT_EQ(boot->GetGroup().mScreenY, 0.0f);
  EXPECT_FLOAT_EQ(boot->mText.mMatrix.GetTranslation().y, 70.0f);
}
