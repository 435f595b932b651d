/*
 * Checks the statistics gathered for each player and the challenge and response that authenticate
 * a player's record. The fixture rebuilds the static team and statistics state and two player
 * records before each test, then clears the hooks, because all of it outlives a single test.
 * Packets are written into one group and read back through a second group built from its bytes, as
 * host and client would do. The leaderboard calls are checked for ending without data.
 */
#include "rules/StatsManager.h"

#include <gtest/gtest.h>

#include <string>

#include "entity/GameHooks.h"
#include "net/transport/NetPktGroup.h"
#include "rules/CharacterRoster.h"
#include "rules/PlayerStats.h"
#include "rules/TeamManager.h"
#include "support/TestGameObject.h"

namespace {

class RulesStatsManager : public ::testing::Test {
 protected:
  void SetUp() override {
    TeamManager::Init();
    StatsManager::Init();
    PlayerStats::CreateAll(2);
    // Player i is on team i + 1, so player 1 reports under the prefix of team 2.
    CharacterRoster::team = [](int i) { return i + 1; };
  }
  void TearDown() override {
    PlayerStats::DestroyAll();
    CharacterRoster::Reset();
    StatsManager::sIsLAN = nullptr;
    GameHooks::Reset();
    TeamManager::Init();
  }
  // Joins the pairs in the order they were compiled, so a comparison checks key order and number
  // format as well as values.
  static std::string Keys(int player) {
    std::string out;
    for (const auto& [key, value] : StatsManager::CompileBucketStats(player)) out += key + "=" + value + " ";
    return out;
  }
};

TEST_F(RulesStatsManager, KeysCarryTheSidePrefixOfEachTeam) {
  TeamManager::GetTeam(1)->SetName("tam");
  TeamManager::GetTeam(2)->SetName("dru");
  TestObjectClass soldier(VekHash("stats_keys_soldier").Get());
  PlayerStats::Get(1)->AddTimePlayedAsClass(&soldier, 30.0f);  // team 2: slot 1
  PlayerStats::Get(1)->AddShot();
  PlayerStats::Get(1)->AddShot();
  // One hit from two shots gives the accuracy of 0.5 expected below.
  PlayerStats::Get(1)->AddHit();
  EXPECT_EQ(Keys(1),
            "tam_timePlayed=0 dru_timePlayed=30 dru_accuracy=0.5 dru_shotsFired=2 dru_shotsHit=1 "
            "dru_headShots=0 dru_favClassName=None dru_favClassTime=30 dru_favWeapName=None "
            "dru_favWeapTime=0 dru_favVehName=None dru_favVehTime=0 dru_livingStreak=30 "
            "dru_narrowEscapes=0 dru_kills=0 dru_deaths=0 dru_captures=0 ");
  // Only records 0 and 1 were created, so player 5 yields no keys.
  EXPECT_EQ(Keys(5), "");
}

TEST_F(RulesStatsManager, ChallengeKeeps18BytesAndTheResponseMarksTheRecord) {
  StatsManager::sIsLAN = [] { return false; };
  NetPktGroup host;
  StatsManager::WriteStatsChallenge(0, host);  // the first challenge is due at once
  NetPktGroup atClient(host.Bytes());
  ASSERT_TRUE(StatsManager::ReadStatsChallenge(atClient));
  EXPECT_TRUE(StatsManager::IsChallengePending());

  NetPktGroup peer;  // a peer's challenge of 40 bytes
  const std::string text(40, 'x');
  // The layout is a one-bit flag, an 8-bit length, then that many bytes.
  peer.WriteBits(1, 1);
  peer.WriteBits(40, 8);
  peer.WriteBytes(text.data(), text.size());
  NetPktGroup in(peer.Bytes());
  ASSERT_TRUE(StatsManager::ReadStatsChallenge(in));
  EXPECT_EQ(std::string(StatsManager::GetChallenge()), std::string(18, 'x'));

  NetPktGroup shortPeer;  // announces 40 bytes, sends 3
  shortPeer.WriteBits(1, 1);
  shortPeer.WriteBits(40, 8);
  shortPeer.WriteBytes("abc", 3);
  NetPktGroup shortIn(shortPeer.Bytes());
  EXPECT_FALSE(StatsManager::ReadStatsChallenge(shortIn));
  // The failed read leaves the earlier challenge in place instead of a partial one.
  EXPECT_EQ(std::string(StatsManager::GetChallenge()), std::string(18, 'x'));

  NetPktGroup response;
  StatsManager::WriteStatsResponse(response);
  // Writing the response uses up the pending challenge.
  EXPECT_FALSE(StatsManager::IsChallengePending());
  NetPktGroup atHost(response.Bytes());
  ASSERT_TRUE(StatsManager::ReadStatsResponse(0, atHost));
  EXPECT_FALSE(PlayerStats::Get(0)->ShouldSendAuthentication());  // authenticated: no more

  NetPktGroup quiet;
  StatsManager::WriteStatsChallenge(0, quiet);
  // With the record authenticated, just the flag bit is written.
  EXPECT_EQ(quiet.BitsWritten(), 1u);
}

TEST_F(RulesStatsManager, LeaderboardsNeverHaveData) {
  StatsManager::LeaderBoardPlayerStatsT records[2];
  // A planted non-zero value shows that the failed fetch clears the caller's records rather than
  // leaving them untouched.
  records[0].blocks[2].wins = 7;
  StatsManager::ReadStats(2, nullptr);
  EXPECT_EQ(StatsManager::GetState(), StatsManager::kBusy);
  EXPECT_FALSE(StatsManager::ReadStatsGetResults(2, records));
  EXPECT_EQ(records[0].blocks[2].wins, 0);
  EXPECT_EQ(records[0].blocks[2].losses, 0);
  StatsManager::Stop();
  EXPECT_EQ(StatsManager::GetState(), StatsManager::kIdle);
}

}  // namespace
