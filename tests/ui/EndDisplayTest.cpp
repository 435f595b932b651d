// The end-of-match banner: the outcome per local view, the recorded result, the toggle, the
// dedicated host, the end music that keeps the banner up, and voice chat opened to both sides.

#include <gtest/gtest.h>

#include <string>

#include "core/Thread.h"
#include "net/game/NetGame.h"
#include "rules/VoiceOverManager.h"
#include "sound/ChatMessages.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "sound/snd/SndBus.h"
#include "support/LogCapture.h"
#include "ui/EndDisplay.h"
#include "ui/HudFrame.h"
#include "ui/UIHooks.h"

namespace {

// Runs the end of a match with its surroundings replaced by file-level variables: hooks report
// each view's team and whether music plays, and note the music started and the result recorded.
// Show takes a mask of the losing teams and a delay, Update lets the delay run, and IsFinished
// tells when the banner's time is over. The hooks are static, so SetUp installs them before the
// display is created and TearDown clears them again.
int gTeamOfView[2] = {1, 2};
bool gMusicPlaying = false;
uint32_t gMusicPlayed = 0;
bool gTeam1Won = false;
int gResults = 0;

class EndDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gTeamOfView[0] = 1;
    gTeamOfView[1] = 2;
    gMusicPlaying = false;
    gMusicPlayed = 0;
    gResults = 0;
    // The lambdas capture nothing, so what they report or note has to live in the variables above.
    // A view other than 0 or 1 has no team and yields -1.
    VoiceOverManager::sLocalPlayerTeam = [](int view) { return view >= 0 && view < 2 ? gTeamOfView[view] : -1; };
    VoiceOverManager::sMusicPlay = [](uint32_t music) { gMusicPlayed = music; };
    EndDisplay::sMusicPlaying = [](uint32_t) { return gMusicPlaying; };
    UIHooks::recordResult = [](bool team1Won) {
      gTeam1Won = team1Won;
      ++gResults;
    };
    EndDisplay::Create(2);
    EndDisplay::Init();
  }
  void TearDown() override {
    EndDisplay::Destroy();
    GameChat::Destroy();
    GameSoundHooks::Reset();
    Chat::ConfigTransport::canSchedule = nullptr;
    VoiceOverManager::sLocalPlayerTeam = nullptr;
    VoiceOverManager::sMusicPlay = nullptr;
    EndDisplay::sMusicPlaying = nullptr;
    UIHooks::Reset();
    // Buses made with new in a test hang below the root bus and no test deletes them. Destroying
    // the root's children keeps them from reaching the next test.
    Snd::Bus::smRootBus->DestroySubBuses();
    netEnabled = false;
    HudFrame::sDedicated = false;
    Thread::Reset();
  }
  static bool SameColor(const VuvColor& a, const VuvColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
  }
};

TEST_F(EndDisplayTest, MaskGivesEachViewItsHalfAndColour) {
  struct Case {
    int mask;
    bool view0Wins;  // team 1
    bool view1Wins;  // team 2
    bool team1Won;
  };
  // Bit n of the mask stands for team n having run out: 4 is 1 << 2, 2 is 1 << 1 and 6 is both. A
  // view wins when its own team's bit is clear, so with 6 neither view wins and team 1 is not
  // recorded as the winner.
  const Case cases[] = {
      {4, true, false, true},   // team 2 ran out
      {2, false, true, false},  // team 1 ran out
      {6, false, false, false}, // both
  };
  for (const Case& c : cases) {
    // Another Show would take down the banner left by the previous row, so each row starts on a
    // new display.
    EndDisplay::Destroy();
    EndDisplay::Create(2);
    EndDisplay::Init();
    EndDisplay::Show(c.mask, 5.0f);
    EXPECT_TRUE(EndDisplay::IsShown());
    EXPECT_EQ(gTeam1Won, c.team1Won) << c.mask;
    const bool wins[2] = {c.view0Wins, c.view1Wins};
    for (int v = 0; v < 2; ++v) {
      VuvBitmapElement& banner = EndDisplay::sInstance->GetBanner(v);
      EXPECT_TRUE(banner.mVisible);
      const int result = wins[v] ? 1 : 0;
      EXPECT_TRUE(SameColor(banner.mColor, wins[v] ? VuvColor(64, 192, 64, 255) : VuvColor(192, 64, 64, 255)))
          << "mask " << c.mask << " view " << v;
      float u0, v0, u1, v1;
      banner.GetTexCoords(u0, v0, u1, v1);
      EXPECT_FLOAT_EQ(v0, result ? 0.0f : 0.5f) << "victory: the upper half";
      EXPECT_FLOAT_EQ(v1, result ? 0.5f : 1.0f);
    }
  }
}

TEST_F(EndDisplayTest, NothingForAnEmptyMaskAndAViewWithoutPlayer) {
  EndDisplay::Show(0, 5.0f);
  EXPECT_FALSE(EndDisplay::IsShown());
  EXPECT_EQ(gResults, 0);
  // A team of -1 marks a view without a player: its banner stays hidden while view 0 still gets
  // its own.
  gTeamOfView[1] = -1;
  EndDisplay::Show(4, 5.0f);
  EXPECT_TRUE(EndDisplay::sInstance->GetBanner(0).mVisible);
  EXPECT_FALSE(EndDisplay::sInstance->GetBanner(1).mVisible);
}

TEST_F(EndDisplayTest, SecondShowWhileShowingTakesItDown) {
  EndDisplay::Show(4, 5.0f);
  EXPECT_TRUE(EndDisplay::IsShown());
  EndDisplay::Show(4, 5.0f);
  EXPECT_FALSE(EndDisplay::IsShown());
}

TEST_F(EndDisplayTest, FinishesAfterTheDelayUnlessTheMusicPlays) {
  // View 0 is on team 1 and mask 4 means that team 2 lost, so the victory music of index 0 is the
  // one to start.
  EndDisplay::sInstance->SetVictoryMusic(0, "end_victory");
  auto* game = new Snd::Bus(Snd::Bus::smRootBus, EndDisplay::kGameBus);
  EndDisplay::Show(4, 5.0f);
  EXPECT_NE(gMusicPlayed, 0u) << "the local side's victory music";
  EXPECT_FALSE(EndDisplay::IsFinished());

  gMusicPlaying = true;
  EndDisplay::sInstance->Update(5.5f);
  EXPECT_FALSE(EndDisplay::IsFinished()) << "the music still plays";
  EXPECT_TRUE(EndDisplay::IsShown());
  EXPECT_TRUE(EndDisplay::sInstance->GetBanner(0).mVisible);

  // A silent "Music" bus counts as over.
  auto* music = new Snd::Bus(Snd::Bus::smRootBus, EndDisplay::kMusicBus);
  music->SetGain(0.0f, true);
  // gMusicPlaying is still true, so the bus gain alone ends the wait. IsFinished sees this at
  // once, while the banner is checked to be down only after the next Update.
  EXPECT_TRUE(EndDisplay::IsFinished());
  EndDisplay::sInstance->Update(0.1f);
  EXPECT_FALSE(EndDisplay::IsShown());
  EXPECT_FALSE(EndDisplay::sInstance->GetBanner(0).mVisible);
  EXPECT_EQ(game->GetGain(), 0.0f) << "the game sounds are silenced";
}

TEST_F(EndDisplayTest, WithoutMusicTheDelayAloneDecides) {
  EndDisplay::Show(2, 5.0f);
  EndDisplay::sInstance->Update(4.0f);
  EXPECT_FALSE(EndDisplay::IsFinished());
  // 4 s and 1 s add up to exactly the delay of 5 s, and reaching it is enough.
  EndDisplay::sInstance->Update(1.0f);
  EXPECT_TRUE(EndDisplay::IsFinished());
  EXPECT_FALSE(EndDisplay::IsShown());
}

TEST_F(EndDisplayTest, DedicatedHostKeepsTheDelayAndNeverFinishes) {
  netEnabled = true;
  netIsHost = true;
  HudFrame::sDedicated = true;
  EndDisplay::Show(4, 5.0f);
  EXPECT_EQ(gResults, 1) << "the result is recorded all the same";
  EXPECT_FALSE(EndDisplay::IsShown());
  EXPECT_FALSE(EndDisplay::sInstance->GetBanner(0).mVisible);
  EXPECT_FLOAT_EQ(EndDisplay::sInstance->GetDelay(), 5.0f);
  // These 100 s are twenty times the delay, so a countdown running here would have ended long
  // before.
  for (int i = 0; i < 100; ++i) EndDisplay::sInstance->Update(1.0f);
  EXPECT_FALSE(EndDisplay::IsFinished());
}

// Whatever the sides chose before, at the match's end every participant talks to and hears
// everyone, keeps its team and announces it to the others again; a second Show (taking the
// banner down) leaves voice chat alone.
TEST_F(EndDisplayTest, VoiceChatOpensToBothSidesAtTheEnd) {
  static bool scheduling = false;
  // The static's initializer runs only once per process, so a repeated run of the test needs this
  // assignment. The variable is static so that the captureless lambda below can read it.
  scheduling = false;
  GameSoundHooks::networkEnabled = [] { return true; };
  Chat::ConfigTransport::canSchedule = [](int) { return scheduling; };
  PlayerChat* chats[2] = {new PlayerChat(), new PlayerChat()};
  for (int i = 0; i < 2; ++i) {
    chats[i]->SetID(i);
    chats[i]->SetTeam(i + 1, -1, true);
    chats[i]->SetSendPreset(PlayerChat::kOwnTeam);
    chats[i]->SetReceivePreset(PlayerChat::kNobody);
    ASSERT_FALSE(chats[i]->GetTransport().GetPending(Chat::Config::kTeam).Exists(1 - i));
  }
  // Scheduling was off until now, so the SetTeam calls left no team announcement pending. What is
  // pending after Show was therefore queued by it.
  scheduling = true;
  EndDisplay::Show(4, 5.0f);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(chats[i]->GetSendPreset(), PlayerChat::kEveryone) << i;
    EXPECT_EQ(chats[i]->GetReceivePreset(), PlayerChat::kEveryone) << i;
    EXPECT_EQ(chats[i]->GetTeam(), i + 1);
    EXPECT_TRUE(chats[i]->GetTransport().GetPending(Chat::Config::kTeam).Exists(1 - i))
        << "participant " << i << " announces its team to the other";
  }
  chats[0]->SetSendPreset(PlayerChat::kOwnTeam);
  EndDisplay::Show(4, 5.0f);
  EXPECT_EQ(chats[0]->GetSendPreset(), PlayerChat::kOwnTeam);
}

TEST_F(EndDisplayTest, LongMovieNamesAreCutWithAWarning) {
  LogCapture log;
  const std::string name(80, 'm');
  EndDisplay::sInstance->SetVictoryMovie(1, name.c_str());
  EXPECT_EQ(std::string(EndDisplay::sInstance->GetVictoryMovie(1)), std::string(63, 'm'));
  EXPECT_TRUE(log.Contains("cut"));
  EndDisplay::sInstance->SetDefeatMovie(0, "defeat");
  EXPECT_STREQ(EndDisplay::sInstance->GetDefeatMovie(0), "defeat");
  // The display was created for two views, so index 2 is out of range: nothing is stored, and
  // reading it gives an empty string.
  EndDisplay::sInstance->SetDefeatMovie(2, "refused");
  EXPECT_STREQ(EndDisplay::sInstance->GetDefeatMovie(2), "");
}

}  // namespace
