// The conquest record: its bytes from the Lua tables, the way back, the lobby's state and vote
// packets, the vote tally, the local players' teams, the bonus row and the six rows that
// forward to the record.

#include "script/callbacks/MetagameCallbacks.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "net/game/NetGame.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/PlayerPrefs.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "tests/script/ScriptRowHarness.h"

namespace {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;

// Every field of the tables set to a value of its own. Planet i (1..10) is "planet<i>".
const char* const kFullState = R"(
metagame_state = {
  team1 = { teamname = string.rep("n", 70), teamname2 = "Second", shortname = "ABCDEFGHIJ",
            icon = "icon_one", char = "XY", ColorR = 10, ColorG = 20, ColorB = -3,
            lastattack = "planet3", aicontrol = 1 },
  team2 = { teamname = "Blue", teamname2 = "Blue2", shortname = "BL", icon = "icon_two",
            char = "Z", ColorR = 7.9, ColorG = "x", ColorB = 255, lastattack = "planet4",
            bSetsBlockade = 1 },
  planets = {},
  ShowedTurn0Intro = 1, CurTime = 1.5, MaxTurn = 12, MaxTime = -7, era = "ry",
  pickteam = 2, pickplanet = "planet5", bSneakAttack = 1, TimePerTurn = 30.25,
  charge_meter_team1 = 4, charge_meter_team2 = 5, applyingbonus = 1, team2_charged = 1,
  teamsAreBackwards = 1, mWonMaps1 = 1, mWonMaps3 = 1,
}
for i = 1, 10 do
  metagame_state.planets["planet" .. i] = {
    owner1 = i, owner2 = 100 + i, charge = 3 * i, pickorder = i - 1,
    destroyed = (i % 2 == 0) or nil, activatedthisturn = (i == 3) or nil, bBlockaded = 1,
    AttackVotes = 1000 + i, SecretBaseVotes = 2000 + i, Bonus1Votes = 3000 + i,
    Bonus2Votes = -i }
end
metagame_host_state = { gAttackPlanet = "planet7", gBonusPlanet = "planet8", gBonus1 = 64,
                        gBonus2 = 2 }
metagame_state_local = { mIsSplitscreen = 1, mJoystickTeams = { 2, 1, 2 } }
metagame_vote_state = {}
)";

class ScriptMetagame : public ::testing::Test {
 protected:
  void SetUp() override {
    MetagameCallbacks::Reset();
    NetPacket::Create();
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
    for (int slot = 0; slot < MetagameCallbacks::kVoteSlots; ++slot) NetGame::SetStartTeam(slot, 2);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    MetagameCallbacks::Reset();
    PlanetaryBonusManager::ClearBonus(1);
    PlanetaryBonusManager::ClearBonus(2);
    PlayerPrefs::InitAll();
  }
  bool Run(const std::string& text) {
    const bool ok = LuaHelper::DoString(L, text.c_str()) == 0;
    lua_settop(L, 0);
    return ok;
  }
  // The value of a Lua expression as text ("nil" for nil).
  std::string Eval(const std::string& expression) {
    EXPECT_TRUE(Run("eval_result = tostring(" + expression + ")")) << expression;
    lua_getglobal(L, "eval_result");
    std::string s = lua_tostring(L, -1);
    lua_pop(L, 1);
    return s;
  }
  std::vector<uint8_t> Record() {
    const auto* p = static_cast<const uint8_t*>(MetagameCallbacks::GetCurrentMetagameData());
    return {p, p + MetagameCallbacks::GetCurrentMetagameSize()};
  }
  void Save() { ASSERT_TRUE(Run(std::string(kFullState) + "ScriptCB_SaveMetagameState()")); }

  lua_State* L = nullptr;
};

// The record's bytes written by hand from the layout, most significant byte first.
struct Golden {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1156, 0);
  void Int(unsigned at, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + unsigned(i)] = uint8_t(uint32_t(v) >> (24 - 8 * i));
  }
  void Float(unsigned at, float f) {
    int32_t v = 0;
    std::memcpy(&v, &f, 4);
    Int(at, v);
  }
  void Text(unsigned at, const std::string& s) { std::memcpy(&bytes[at], s.data(), s.size()); }
};

TEST_F(ScriptMetagame, TablesBecomeTheGoldenBigEndianRecord) {
  Save();
  // Reserved bytes of a team block are zeroed even when something lay there.
  static_cast<uint8_t*>(MetagameCallbacks::GetCurrentMetagameData())[184 + 5] = 0xAB;
  ASSERT_TRUE(Run("ScriptCB_SaveMetagameState()"));

  Golden g;
  g.Text(0, std::string(63, 'n'));
  g.Text(64, "Second");
  g.Text(128, "ABCDEFG");
  g.Text(136, "icon_one");
  g.Text(168, "X");
  g.Int(172, 10);
  g.Int(176, 20);
  g.Int(180, -3);
  g.Text(312, "planet3");
  g.bytes[328] = 1;
  g.Text(332 + 0, "Blue");
  g.Text(332 + 64, "Blue2");
  g.Text(332 + 128, "BL");
  g.Text(332 + 136, "icon_two");
  g.Text(332 + 168, "Z");
  g.Int(332 + 172, 7);
  g.Int(332 + 180, 255);
  g.Text(332 + 312, "planet4");
  g.bytes[332 + 329] = 1;
  for (int i = 1; i <= 10; ++i) {
    const unsigned p = 664 + unsigned(i - 1) * 36;
    g.Int(p, i);
    g.Int(p + 4, 100 + i);
    g.Int(p + 8, 3 * i);
    g.Int(p + 12, i - 1);
    g.bytes[p + 16] = i % 2 == 0;
    g.bytes[p + 17] = i == 3;
    g.bytes[p + 18] = 1;
    g.Int(p + 20, 1000 + i);
    g.Int(p + 24, 2000 + i);
    g.Int(p + 28, 3000 + i);
    g.Int(p + 32, -i);
  }
  g.bytes[1024] = 1;
  g.Float(1028, 1.5f);
  g.Int(1032, 12);
  g.Int(1036, -7);
  g.Text(1040, "ry");
  g.Int(1056, 2);
  g.Text(1060, "planet5");
  g.bytes[1076] = 1;
  g.Float(1080, 30.25f);
  g.Int(1084, 4);
  g.Int(1088, 5);
  g.bytes[1092] = 1;
  g.bytes[1094] = 1;
  // The host's state is not part of a save's tables.
  g.Int(1136, 2);
  g.Int(1140, 1);
  g.Int(1144, 2);
  g.bytes[1148] = 1;
  g.bytes[1150] = 1;
  g.bytes[1152] = 1;
  const std::vector<uint8_t> record = Record();
  for (size_t i = 0; i < record.size(); ++i) EXPECT_EQ(record[i], g.bytes[i]) << "byte " << i;
  EXPECT_EQ(Eval("ScriptCB_IsMetagameStateSaved()"), "1");
}

TEST_F(ScriptMetagame, SaveThenLoadRestoresEveryFieldButTheReservedBytes) {
  Save();
  const std::vector<uint8_t> saved = Record();
  ASSERT_TRUE(Run(R"(
    metagame_state = { team1 = {}, team2 = {}, planets = {} }
    for i = 1, 10 do metagame_state.planets["planet" .. i] = {} end
    metagame_state_local = { mJoystickTeams = {} }
    ScriptCB_LoadMetagameState())"));
  EXPECT_EQ(Eval("metagame_state.team1.teamname"), std::string(63, 'n'));
  EXPECT_EQ(Eval("metagame_state.team2.bSetsBlockade"), "1");
  EXPECT_EQ(Eval("metagame_state.team2.aicontrol"), "nil");
  EXPECT_EQ(Eval("metagame_state.planets.planet10.Bonus2Votes"), "-10");
  EXPECT_EQ(Eval("metagame_state.TimePerTurn"), "30.25");
  EXPECT_EQ(Eval("metagame_state_local.mJoystickTeams[3]"), "2");
  EXPECT_EQ(Eval("metagame_state_local.mIsSplitscreen"), "1");
  // Saving the loaded tables gives the same bytes.
  MetagameCallbacks::Reset();
  ASSERT_TRUE(Run("ScriptCB_SaveMetagameState()"));
  EXPECT_EQ(Record(), saved);
}

TEST_F(ScriptMetagame, MissingTablesAreScriptErrors) {
  ASSERT_TRUE(Run(kFullState));
  for (const char* text :
       {"metagame_state = nil ScriptCB_SaveMetagameState()",
        "metagame_state.team2 = nil ScriptCB_SaveMetagameState()",
        "metagame_state_local = nil ScriptCB_SaveMetagameState()",
        "metagame_state_local.mJoystickTeams = {1} ScriptCB_SaveMetagameState()",
        "metagame_state = nil ScriptCB_SetMetagameTeams()"}) {
    ASSERT_TRUE(Run(kFullState));
    EXPECT_FALSE(Run(text)) << text;
  }
  // Loading with a saved state needs the local table too.
  ASSERT_TRUE(Run(std::string(kFullState) + "ScriptCB_SaveMetagameState()"));
  EXPECT_FALSE(Run("metagame_state_local = {} ScriptCB_LoadMetagameState()"));
  // Without a saved state loading does nothing at all.
  MetagameCallbacks::Reset();
  EXPECT_TRUE(Run("metagame_state = nil ScriptCB_LoadMetagameState()"));
}

// A save that meets a missing table half way keeps the record it had, whole, and its validity:
// neither the names and owners read before the gap nor the controllers reach the record.
TEST_F(ScriptMetagame, AFailedSaveLeavesTheRecordAsItWas) {
  LuaHelper::Register(L, "HostSave", &MetagameCallbacks::SaveMetagameHostState);
  struct Case {
    const char* gap;
    const char* save;
  };
  const Case cases[] = {
      {"metagame_state.planets.planet10 = nil", "ScriptCB_SaveMetagameState()"},  // after nine planets
      {"metagame_state_local = nil", "ScriptCB_SaveMetagameState()"},  // after the whole state
      {"metagame_state_local.mJoystickTeams = { 1 }", "ScriptCB_SaveMetagameState()"},  // one controller
      {"metagame_host_state = nil", "HostSave()"},  // the host's save, after the planets
  };
  const std::string changes = " metagame_state.team1.teamname = 'Changed'"
                              " metagame_state.planets.planet1.owner1 = 77"
                              " metagame_state.planets.planet1.AttackVotes = 5"
                              " metagame_state_local.mJoystickTeams[1] = 1 ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    // Nothing saved yet: the failed save leaves no state.
    MetagameCallbacks::Reset();
    ASSERT_TRUE(Run(kFullState));
    EXPECT_FALSE(Run(changes + c.gap + " " + c.save));
    EXPECT_FALSE(MetagameCallbacks::IsSaveInfoValid());
    EXPECT_EQ(Record(), std::vector<uint8_t>(MetagameCallbacks::kRecordSize, 0));
    // A saved state: the failed save changes none of its bytes.
    Save();
    const std::vector<uint8_t> saved = Record();
    EXPECT_FALSE(Run(changes + c.gap + " " + c.save));
    EXPECT_TRUE(MetagameCallbacks::IsSaveInfoValid());
    EXPECT_EQ(Record(), saved);
  }
}

// A client writes the host's state back into its tables: planets whose pick order is 0 keep
// their own values, a turn of 0 leaves the table's turn, and an empty planet name or a zero
// bonus of the host's choices becomes nil; everything else takes the record's value.
TEST_F(ScriptMetagame, TheHostStateWriteBackSkipsWhatTheHostLeftOpen) {
  LuaHelper::Register(L, "HostSave", &MetagameCallbacks::SaveMetagameHostState);
  LuaHelper::Register(L, "HostLoad", &MetagameCallbacks::LoadMetagameHostState);
  const char* const scribble =
      "for i = 1, 10 do metagame_state.planets['planet' .. i].owner1 = -5 end "
      "metagame_state.pickteam = 9 "
      "metagame_host_state = { gAttackPlanet = 'x', gBonusPlanet = 'y', gBonus1 = 3, gBonus2 = 4 } ";
  Save();  // planet1 has pick order 0; the turn is 2; the host chose planets 7 and 8, 64 and 2
  ASSERT_TRUE(Run("HostSave()"));
  ASSERT_TRUE(Run(std::string(scribble) + "HostLoad()"));
  EXPECT_EQ(Eval("metagame_state.planets.planet1.owner1"), "-5");
  EXPECT_EQ(Eval("metagame_state.planets.planet2.owner1"), "2");
  EXPECT_EQ(Eval("metagame_state.planets.planet10.owner1"), "10");
  EXPECT_EQ(Eval("metagame_state.pickteam"), "2");
  EXPECT_EQ(Eval("metagame_host_state.gAttackPlanet"), "planet7");
  EXPECT_EQ(Eval("metagame_host_state.gBonusPlanet"), "planet8");
  EXPECT_EQ(Eval("metagame_host_state.gBonus1"), "64");
  EXPECT_EQ(Eval("metagame_host_state.gBonus2"), "2");
  // The host's turn 0 and its open choices.
  ASSERT_TRUE(Run("metagame_state.pickteam = 0 metagame_host_state = { gBonus2 = 2 } HostSave()"));
  ASSERT_TRUE(Run(std::string(scribble) + "HostLoad()"));
  EXPECT_EQ(Eval("metagame_state.pickteam"), "9");
  EXPECT_EQ(Eval("metagame_host_state.gAttackPlanet"), "nil");
  EXPECT_EQ(Eval("metagame_host_state.gBonusPlanet"), "nil");
  EXPECT_EQ(Eval("metagame_host_state.gBonus1"), "nil");
  EXPECT_EQ(Eval("metagame_host_state.gBonus2"), "2");
}

TEST_F(ScriptMetagame, StatePacketCarriesTheSentFieldsIntoASecondRecord) {
  Save();
  ASSERT_TRUE(Run("ScriptCB_SaveMetagameState()"));
  MetagameCallbacks::SaveMetagameHostState(L);
  const std::vector<uint8_t> sent = Record();
  NetPktGroup group;
  group.BeginWrite();
  MetagameCallbacks::SendMetaGameState(group);
  EXPECT_EQ(group.GetBitCount(), MetagameCallbacks::kStatePacketBits);
  // The first planet's owners lead the packet, least significant bit first.
  group.EndWrite();
  group.BeginRead();
  EXPECT_EQ(group.ReadBits(32), 1u);
  EXPECT_EQ(group.ReadBits(32), 101u);
  EXPECT_EQ(group.ReadBits(32), 0u);     // pickorder
  EXPECT_EQ(group.ReadBits(32), 1001u);  // AttackVotes

  MetagameCallbacks::Reset();
  group.BeginRead();
  ASSERT_TRUE(MetagameCallbacks::ReadMetaGameState(group));
  const std::vector<uint8_t> got = Record();
  // Team blocks, "teamsAreBackwards", the won maps and the local teams are not sent.
  std::vector<uint8_t> expected = sent;
  std::fill(expected.begin(), expected.begin() + 664, 0);
  std::fill(expected.begin() + 1136, expected.end(), 0);
  EXPECT_EQ(got, expected);
  EXPECT_STREQ(MetagameCallbacks::GetEra(), "ry");

  // A packet cut short changes nothing.
  std::vector<uint8_t> bytes = group.Bytes();
  bytes.resize(100);
  NetPktGroup shortGroup(bytes);
  shortGroup.BeginRead();
  EXPECT_FALSE(MetagameCallbacks::ReadMetaGameState(shortGroup));
  EXPECT_EQ(Record(), got);
}

// A state packet whose turn clock or time per turn is no finite number changes nothing on the
// client: the scripts never see such a time. Finite times, however large, pass.
TEST_F(ScriptMetagame, StatePacketTimesThatAreNoNumberChangeNothing) {
  struct Case {
    const char* lua;
    bool taken;
  };
  const Case cases[] = {
      {"metagame_state.CurTime = 0/0", false},
      {"metagame_state.CurTime = 1/0", false},
      {"metagame_state.TimePerTurn = -1/0", false},
      {"metagame_state.TimePerTurn = 0/0", false},
      {"metagame_state.CurTime = -3.0e38 metagame_state.TimePerTurn = 1e-40", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lua);
    MetagameCallbacks::Reset();
    ASSERT_TRUE(Run(std::string(kFullState) + c.lua));
    MetagameCallbacks::SaveMetagameHostState(L);
    NetPktGroup group;
    group.BeginWrite();
    MetagameCallbacks::SendMetaGameState(group);
    group.EndWrite();
    const std::vector<uint8_t> sent = Record();
    MetagameCallbacks::Reset();
    const std::vector<uint8_t> before = Record();
    group.BeginRead();
    EXPECT_EQ(MetagameCallbacks::ReadMetaGameState(group), c.taken);
    const std::vector<uint8_t> got = Record();
    if (c.taken) {
      EXPECT_TRUE(std::equal(got.begin() + 1028, got.begin() + 1032, sent.begin() + 1028));  // "CurTime"
      EXPECT_TRUE(std::equal(got.begin() + 1080, got.begin() + 1084, sent.begin() + 1080));  // "TimePerTurn"
    } else {
      EXPECT_EQ(got, before);
    }
  }
}

// A vote packet: the index, then the same name four times (16 bytes each, terminated or not).
NetPktGroup VotePacket(int32_t index, const char* text, bool terminated = true) {
  NetPktGroup group;
  group.BeginWrite();
  group.WriteBits(uint32_t(index), 32);
  for (int n = 0; n < 4; ++n) {
    char name[16] = {};
    std::strncpy(name, text, 15);
    if (!terminated) std::memset(name, 'q', 16);
    for (char c : name) group.WriteBits(uint8_t(c), 8);
  }
  group.EndWrite();
  group.BeginRead();
  return group;
}

TEST_F(ScriptMetagame, VotePacketsSpeakOnlyForTheirSender) {
  // Outside a network session the local player is slot 0.
  struct Case {
    int32_t index;
    int sender;
    bool taken;
  };
  for (const Case& c : {Case{0, 0, false}, Case{5, 4, false}, Case{40, 40, false},
                        Case{-1, -1, false}, Case{5, 5, true}}) {
    NetPktGroup group = VotePacket(c.index, "planet1");
    EXPECT_EQ(MetagameCallbacks::ReadMetaGameVoteInfo(group, c.sender), c.taken) << c.index;
  }
  EXPECT_STREQ(MetagameCallbacks::GetVote(0, 0), "");
  EXPECT_STREQ(MetagameCallbacks::GetVote(4, 0), "");
  EXPECT_STREQ(MetagameCallbacks::GetVote(5, 3), "planet1");
  // The same record again changes nothing.
  NetPktGroup again = VotePacket(5, "planet1");
  EXPECT_FALSE(MetagameCallbacks::ReadMetaGameVoteInfo(again, 5));

  NetPktGroup unterminated = VotePacket(6, "", false);
  EXPECT_TRUE(MetagameCallbacks::ReadMetaGameVoteInfo(unterminated, 6));
  EXPECT_EQ(std::string(MetagameCallbacks::GetVote(6, 3)), std::string(15, 'q'));

  // The local player's own votes go out from its table.
  ASSERT_TRUE(Run(kFullState));
  ASSERT_TRUE(Run("metagame_vote_state = { gAttackPlanetVote = 'planet9', gBonus2Vote = 'planet1' }"));
  EXPECT_TRUE(MetagameCallbacks::SaveMetagameVoteState(L));
  EXPECT_FALSE(MetagameCallbacks::SaveMetagameVoteState(L));
  NetPktGroup mine;
  mine.BeginWrite();
  MetagameCallbacks::SendMetaGameVoteInfo(mine);
  EXPECT_EQ(mine.GetBitCount(), 32 + 4 * 128);
}

TEST_F(ScriptMetagame, TallyCountsVotesByStartTeamAndTurn) {
  // Slot 1 plays on team 1 and votes every name for planet2; slot 2, on team 2, for planet3.
  NetGame::SetStartTeam(1, 1);
  for (int slot : {1, 2}) {
    NetPktGroup group = VotePacket(slot, slot == 1 ? "PLANET2" : "planet3");
    ASSERT_TRUE(MetagameCallbacks::ReadMetaGameVoteInfo(group, slot));
  }
  struct Case {
    int pickteam;
    const char* planet;
    int attack, secret, bonus1, bonus2;
  };
  for (const Case& c : {Case{1, "planet2", 1, 1, 1, 0}, Case{1, "planet3", 0, 0, 0, 1},
                        Case{2, "planet2", 1, 1, 0, 1}, Case{2, "planet3", 0, 0, 1, 0}}) {
    const std::string where = std::string("metagame_state.planets.") + c.planet;
    SCOPED_TRACE(where + " pickteam " + std::to_string(c.pickteam));
    ASSERT_TRUE(Run(std::string(kFullState) + "metagame_state.pickteam = " +
                    std::to_string(c.pickteam) + " ScriptCB_SaveMetagameState()"));
    EXPECT_TRUE(MetagameCallbacks::LoadMetagameVoteTallies());
    EXPECT_FALSE(MetagameCallbacks::LoadMetagameVoteTallies());
    ASSERT_TRUE(Run(where + " = {}"));
    MetagameCallbacks::WriteMetagameVoteTallies(L);
    EXPECT_EQ(Eval(where + ".AttackVotes"), std::to_string(c.attack));
    EXPECT_EQ(Eval(where + ".SecretBaseVotes"), std::to_string(c.secret));
    EXPECT_EQ(Eval(where + ".Bonus1Votes"), std::to_string(c.bonus1));
    EXPECT_EQ(Eval(where + ".Bonus2Votes"), std::to_string(c.bonus2));
    // planet1's "pickorder" is 0: its counts stay as the script left them.
    EXPECT_EQ(Eval("metagame_state.planets.planet1.Bonus2Votes"), "-1");
  }
}

TEST_F(ScriptMetagame, TeamsFollowTheTurnAndTheBackwardsFlag) {
  // Controller 1 stored team 2, controller 2 team 1.
  struct Case {
    int pickteam;
    bool backwards;
    int first, second;
  };
  for (const Case& c : {Case{1, false, 2, 1}, Case{2, false, 1, 2}, Case{2, true, 2, 1},
                        Case{1, true, 1, 2}}) {
    SCOPED_TRACE(std::to_string(c.pickteam) + (c.backwards ? " backwards" : ""));
    ASSERT_TRUE(Run(std::string(kFullState) + "ScriptCB_SaveMetagameState()"));
    ASSERT_TRUE(Run("metagame_state.pickteam = " + std::to_string(c.pickteam) +
                    " metagame_state.teamsAreBackwards = " + (c.backwards ? "1" : "nil") +
                    " ScriptCB_SetMetagameTeams()"));
    EXPECT_EQ(NetGame::GetStartTeam(0), c.first);
    EXPECT_EQ(NetGame::GetStartTeam(1), c.second);
    EXPECT_EQ(PlayerPrefs::mAllUserPrefs[0].team, c.first);
    EXPECT_EQ(PlayerPrefs::mAllUserPrefs[1].team, c.second);
  }
}

// A save whose stored sides are far out of range (a damaged or hand-edited one) sets no side,
// whichever way the turn and the backwards flag turn them.
TEST_F(ScriptMetagame, StoredSidesOutOfRangeSetNoSide) {
  for (const char* stored : {"-2147483647", "2147483647", "0", "3"}) {
    for (const char* turn : {"metagame_state.pickteam = 1 metagame_state.teamsAreBackwards = 1",
                             "metagame_state.pickteam = 2 metagame_state.teamsAreBackwards = nil"}) {
      SCOPED_TRACE(std::string(stored) + " " + turn);
      PlayerPrefs::InitAll();
      const int before = PlayerPrefs::mAllUserPrefs[0].team;
      ASSERT_TRUE(Run(std::string(kFullState) + "metagame_state_local = { mJoystickTeams = { " + stored +
                      ", " + stored + " } } ScriptCB_SaveMetagameState()"));
      ASSERT_TRUE(Run(std::string(turn) + " ScriptCB_SetMetagameTeams()"));
      EXPECT_EQ(NetGame::GetStartTeam(0), 2);
      EXPECT_EQ(NetGame::GetStartTeam(1), 2);
      EXPECT_EQ(PlayerPrefs::mAllUserPrefs[0].team, before);
    }
  }
}

TEST_F(ScriptMetagame, SetBonusClearsThenActivatesTheNamedBit) {
  PlanetaryBonusManager::ActivateBonus(1, 1 | 128);
  ASSERT_TRUE(Run("ScriptCB_MetagameSetBonus(1, 'sNeAkAtTaCk')"));
  EXPECT_TRUE(PlanetaryBonusManager::IsBonusActive(1, 64));
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(1, 1 | 128));
  ASSERT_TRUE(Run("ScriptCB_MetagameSetBonus(1, 'nothing of the kind')"));
  EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(1, 0xFF));
  // Anything but a number and a text changes nothing.
  for (const char* text : {"ScriptCB_MetagameSetBonus(1, 'Hero', 2)", "ScriptCB_MetagameSetBonus('1', 'Hero')",
                           "ScriptCB_MetagameSetBonus(1, 8)", "ScriptCB_MetagameSetBonus(1)"}) {
    ASSERT_TRUE(Run(text));
    EXPECT_FALSE(PlanetaryBonusManager::IsBonusActive(1, 0xFF)) << text;
  }
  ASSERT_TRUE(Run("ScriptCB_MetagameSetBonus(2, 'advancedtraining')"));
  EXPECT_TRUE(PlanetaryBonusManager::IsBonusActive(2, 128));
}

// The six rows forward to the record and return what it returns.
TEST_F(ScriptMetagame, ForwardingRowsAnswerTheRowTest) {
  ASSERT_TRUE(Run(kFullState));
  const ArgSpec team{Arg::kInteger, Answer::kNothing, Answer::kNothing};
  const ArgSpec name{Arg::kUnicode, Answer::kNothing, Answer::kNothing};
  const std::vector<RowSpec> rows = {
      {"ScriptCB_MetagameSetBonus", {team, name}, 0, Answer::kNothing},
      {"ScriptCB_DeleteSavedMetagameState", {}, 0},
      {"ScriptCB_IsMetagameStateSaved", {}, 1},
      {"ScriptCB_SetMetagameTeams", {}, 0},
      {"ScriptCB_SaveMetagameState", {}, 0},
      {"ScriptCB_LoadMetagameState", {}, 0},
  };
  for (const RowSpec& row : rows) {
    SCOPED_TRACE(row.name);
    script_rows::CheckRow(L, row);
  }
  EXPECT_EQ(Eval("select('#', ScriptCB_IsMetagameStateSaved())"), "1");
  EXPECT_EQ(Eval("select('#', ScriptCB_DeleteSavedMetagameState())"), "0");
  EXPECT_EQ(Eval("ScriptCB_IsMetagameStateSaved()"), "nil");
}

}  // namespace
