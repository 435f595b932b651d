#include "app/DownloadableContent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>

#include "LevelFixture.h"
#include "app/GameStateSetup.h"
#include "app/LoadUtil.h"
#include "app/Skarnel.h"
#include "core/VekHash.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/LuaScriptFactory.h"
#include "tests/script/ScriptChunkFixture.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tools/level/LevelWriter.h"

namespace {

using level_test::Calls;
using level_test::DataFolder;
using level_test::Recorder;
using level_test::Text;
using level_test::Texts;
using Strings = std::vector<std::string>;

TEST(AppAddOn, RegistryLookupsAndLevelMemory) {
  DownloadableContent::Reset();
  // Without any add-on.
  EXPECT_FALSE(DownloadableContent::IsDownloadableContent());
  EXPECT_EQ(DownloadableContent::GetContentDirectory(), nullptr);
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 0u);

  DownloadableContent::SetCurrentMissionDir("AddOn/first");
  ASSERT_TRUE(DownloadableContent::AddMission("map1", "mis1", 16));
  // The new record is current; 16 units: 16 x 65536 + 2 MiB.
  EXPECT_STREQ(DownloadableContent::GetContentDirectory(), "AddOn/first");
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 3145728u);
  DownloadableContent::SetCurrentMissionDir("AddOn/second");
  ASSERT_TRUE(DownloadableContent::AddMission("map2", "mis1", 0));
  // The same mission twice: the first record wins every lookup.
  EXPECT_STREQ(DownloadableContent::GetContentDirectory(), "AddOn/first");
  DownloadableContent::SetCurrentMap(VekHash("map2").Get());
  EXPECT_STREQ(DownloadableContent::GetContentDirectory(), "AddOn/second");
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 2097152u);
  DownloadableContent::SetCurrentMission(VekHash("mis1").Get());
  EXPECT_STREQ(DownloadableContent::GetContentDirectory(), "AddOn/first");
  EXPECT_EQ(DownloadableContent::GetLevelMemoryOf(VekHash("mis1").Get()), 3145728u);
  EXPECT_TRUE(DownloadableContent::IsMissionDownloaded(VekHash("mis1").Get()));
  EXPECT_FALSE(DownloadableContent::IsMissionDownloaded(VekHash("map1").Get()));
  DownloadableContent::SetCurrentMission(VekHash("other").Get());
  EXPECT_FALSE(DownloadableContent::IsDownloadableContent());

  // Memory numbers that do not fit 32 bits of bytes.
  LogCapture log;
  ASSERT_TRUE(DownloadableContent::AddMission("m", "neg", -5));
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 2097152u);
  ASSERT_TRUE(DownloadableContent::AddMission("m", "huge", 1e12));
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 65503u * 65536u + 2097152u);
  EXPECT_EQ(log.Count(), 2u);
  EXPECT_FALSE(DownloadableContent::AddMission(nullptr, "x", 0));
  DownloadableContent::Reset();
}

TEST(AppAddOn, FiftyMissionsAreTheMost) {
  DownloadableContent::Reset();
  DownloadableContent::SetCurrentMissionDir("AddOn/many");
  LogCapture log;
  for (int i = 0; i < 51; ++i) {
    const std::string name = "mission" + std::to_string(i);
    EXPECT_EQ(DownloadableContent::AddMission("map", name.c_str(), 0), i < 50) << i;
  }
  EXPECT_EQ(DownloadableContent::GetNumMissions(), 50);
  EXPECT_FALSE(DownloadableContent::IsMissionDownloaded(VekHash("mission50").Get()));
  EXPECT_TRUE(log.Contains("refused"));
  DownloadableContent::Reset();
}

// The missions each add-on's "addme" script declares, standing in for the script run so
// that the folder walk is tested on its own.
bool DeclareByFolder(LuaScript*) {
  const std::string folder = DownloadableContent::GetCurrentMissionDir();
  if (folder == "AddOn/pack1") {
    DownloadableContent::AddMission("map1", "mis1", 16);
    DownloadableContent::AddMission("map2", "mis2", 0);
  } else if (folder == "AddOn/pack2") {
    DownloadableContent::AddMission("map3", "mis1", 4);  // declared by pack1 already
  } else {
    ADD_FAILURE() << "registration ran for " << folder;
  }
  return true;
}

TEST(AppAddOn, ScanRegistersEachAddOnAndReadsItsShellData) {
  DataFolder data({Recorder("scr_"), Recorder("tex_")});
  for (const char* pack : {"pack1", "pack2"}) {
    LevelWriter addme;
    addme.Script("addme", std::string("AddDownloadableContent(\"map\", \"") + pack + "\", 0)");
    data.Write(std::string("AddOn/") + pack + "/addme.script", addme);
    LevelWriter shell;
    shell.Chunk("tex_", Text(std::string("shell of ") + pack));
    data.Write(std::string("AddOn/") + pack + "/Data/_lvl_pc/shell/eng/shell.lvl", shell);
  }
  data.MakeFolder("AddOn/empty");                       // no addme.script: skipped
  data.MakeFolder(std::string("AddOn/bad\x01name"));    // a name with a control character
  std::ofstream(data.Root() + "AddOn/readme.txt") << "not a folder";

  DownloadableContent::SetRegistrationRunner(&DeclareByFolder);
  LogCapture log;
  DownloadableContent::AddMissions(nullptr);

  ASSERT_EQ(DownloadableContent::GetNumMissions(), 3);
  // Folder order is the system's: find each record by its map.
  for (const auto& [map, folder, memory] :
       {std::tuple{"map1", "AddOn/pack1", 3145728u}, std::tuple{"map2", "AddOn/pack1", 2097152u},
        std::tuple{"map3", "AddOn/pack2", 2359296u}}) {
    DownloadableContent::SetCurrentMap(VekHash(map).Get());
    EXPECT_STREQ(DownloadableContent::GetContentDirectory(), folder) << map;
    EXPECT_EQ(DownloadableContent::GetLevelMemory(), memory) << map;
  }
  // After the scan: no current record, no folder being registered.
  DownloadableContent::SetCurrentMission(0);
  EXPECT_FALSE(DownloadableContent::IsDownloadableContent());
  EXPECT_STREQ(DownloadableContent::GetCurrentMissionDir(), "");

  // Each add-on's script chunk was read as untrusted, and each its own shell data, even
  // pack2's, whose only mission made pack1's record current.
  Strings scripts, shells;
  for (const level_test::Call& c : Calls()) {
    EXPECT_FALSE(c.trusted);
    (c.tag == vek::chunk::MakeTag("scr_") ? scripts : shells).push_back(c.text);
  }
  EXPECT_EQ(scripts, (Strings{"addme", "addme"}));
  std::sort(shells.begin(), shells.end());
  EXPECT_EQ(shells, (Strings{"shell of pack1", "shell of pack2"}));
  EXPECT_TRUE(log.Contains("add-on folder name refused"));
  EXPECT_TRUE(log.Contains("AddOn/empty"));
}

TEST(AppAddOn, ScanWithoutAnAddOnFolderFindsNothing) {
  DataFolder data({});
  DownloadableContent::SetCurrentMissionDir("AddOn/stale");
  DownloadableContent::AddMission("m", "stale", 0);
  DownloadableContent::AddMissions(nullptr);
  EXPECT_EQ(DownloadableContent::GetNumMissions(), 0);
  EXPECT_FALSE(DownloadableContent::IsDownloadableContent());
}

}  // namespace

namespace {

// The real scan: each add-on's "addme" script runs in the shell's script state and declares
// its missions through "AddDownloadableContent".
class AppAddOnScript : public ::testing::Test {
 protected:
  void TearDown() override { LuaScriptFactory::Cleanup(); }
};

void WriteAddOn(level_test::DataFolder& data, const std::string& pack, const std::string& body) {
  LevelWriter addme;
  addme.Script("addme", body);
  data.Write("AddOn/" + pack + "/addme.script", addme);
}

TEST_F(AppAddOnScript, AddMeScriptsDeclareMissionsAndTheFirstDeclarationWins) {
  level_test::DataFolder data({});  // the game's own reader table
  WriteAddOn(data, "pack1", "AddDownloadableContent(\"map1\", \"mis1\", 16)\n"
                            "AddDownloadableContent(\"map2\", \"mis2\", 0)");
  WriteAddOn(data, "pack2", "AddDownloadableContent(\"map3\", \"mis1\", 4)");
  // An add-on whose registration is precompiled: add-on files run only as source text.
  WriteAddOn(data, "pack3", script_test::Compile("AddDownloadableContent(\"map4\", \"mis4\", 0)"));
  LevelWriter shell;
  shell.Script("pack2_shell", "x = 1");
  data.Write("AddOn/pack2/Data/_lvl_pc/shell/eng/shell.lvl", shell);

  LogCapture log;
  {
    LuaScript script;
    DownloadableContent::AddMissions(&script);
  }
  ASSERT_EQ(DownloadableContent::GetNumMissions(), 3);
  EXPECT_FALSE(DownloadableContent::IsDownloadableContent());
  EXPECT_FALSE(DownloadableContent::IsMissionDownloaded(VekHash("mis4").Get()));
  // Two add-ons declare "mis1": whichever was scanned first wins every lookup.
  DownloadableContent::SetCurrentMission(VekHash("mis1").Get());
  const std::string first = DownloadableContent::GetContentDirectory();
  EXPECT_TRUE(first == "AddOn/pack1" || first == "AddOn/pack2") << first;
  DownloadableContent::SetCurrentMap(VekHash("map2").Get());
  EXPECT_STREQ(DownloadableContent::GetContentDirectory(), "AddOn/pack1");
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 2097152u);
  DownloadableContent::SetCurrentMap(VekHash("map3").Get());
  EXPECT_STREQ(DownloadableContent::GetContentDirectory(), "AddOn/pack2");
  EXPECT_EQ(DownloadableContent::GetLevelMemory(), 4u * 65536u + 2097152u);
  // The script host's level memory query answers for add-on missions.
  EXPECT_EQ(LuaHelper::GetLevelMemory(VekHash("mis2").Get(), true), 2097152u);
  // pack2's shell data was read (its script chunk is held).
  EXPECT_NE(LuaScriptFactory::Find(VekHash("pack2_shell").Get()), nullptr);
}

TEST_F(AppAddOnScript, FiftyOneDeclarationsStopAtFifty) {
  level_test::DataFolder data({});
  WriteAddOn(data, "many",
             "for i = 1, 51 do AddDownloadableContent(\"map\", \"mission\" .. i, 0) end");
  LogCapture log;
  {
    LuaScript script;
    DownloadableContent::AddMissions(&script);
  }
  EXPECT_EQ(DownloadableContent::GetNumMissions(), 50);
  EXPECT_TRUE(DownloadableContent::IsMissionDownloaded(VekHash("mission50").Get()));
  EXPECT_FALSE(DownloadableContent::IsMissionDownloaded(VekHash("mission51").Get()));
  EXPECT_TRUE(log.Contains("refused"));
}

}  // namespace

namespace {

// An add-on whose registration never ends is stopped with a warning naming it; the next
// add-on still registers.
TEST_F(AppAddOnScript, RegistrationThatNeverEndsIsStopped) {
  level_test::DataFolder data({});
  WriteAddOn(data, "aaa_forever", "AddDownloadableContent(\"map1\", \"early\", 0)\n"
                                  "while true do end");
  WriteAddOn(data, "zzz_good", "AddDownloadableContent(\"map2\", \"good\", 0)");
  LogCapture log;
  {
    LuaScript script;
    DownloadableContent::AddMissions(&script);
    // The registration's budget ends with it: the shell's own script gets each call's whole
    // budget again (some four million instructions here).
    EXPECT_EQ(LuaHelper::DoString(script.GetState(), "for i = 1, 2000000 do end"), 0);
  }
  EXPECT_TRUE(log.Contains("add-on \"AddOn/aaa_forever\": its addme.script ran past"));
  EXPECT_TRUE(DownloadableContent::IsMissionDownloaded(VekHash("good").Get()));
  EXPECT_TRUE(DownloadableContent::IsMissionDownloaded(VekHash("early").Get()));
}

// After the scan the shell's script can still call "AddDownloadableContent": refused, since
// no add-on folder is being scanned, so no path leaves an add-on's folder.
TEST_F(AppAddOnScript, RegistrationAfterTheScanIsRefused) {
  level_test::DataFolder data({});
  WriteAddOn(data, "pack", "AddDownloadableContent(\"map1\", \"mis1\", 0)");
  LogCapture log;
  LuaScript script;
  DownloadableContent::AddMissions(&script);
  ASSERT_EQ(DownloadableContent::GetNumMissions(), 1);
  EXPECT_EQ(LuaHelper::DoString(script.GetState(), "AddDownloadableContent(\"m\", \"late\", 0)"),
            0);
  EXPECT_EQ(DownloadableContent::GetNumMissions(), 1);
  EXPECT_TRUE(log.Contains("add-on mission \"late\" refused: no add-on folder is being scanned"));

  // Nor can a record without a folder (as an older registry held) lead to the root.
  DownloadableContent::Mission* m = const_cast<DownloadableContent::Mission*>(
      DownloadableContent::GetMission(0));
  m->contentDir[0] = 0;
  DownloadableContent::SetCurrentMission(VekHash("mis1").Get());
  EXPECT_FALSE(LoadUtil::ReadDataFile("dc:shell.lvl", nullptr, 0, nullptr, 0));
  char path[256];
  EXPECT_FALSE(LoadUtil::MakeFullName("core.lvl", LoadUtil::kFilePlain, path, sizeof path, true));
}

// Two machines of a session: the host lists its rotation's add-on missions in its lobby
// update and launches the add-on's mission. With the program's lobby questions, a joining
// machine that holds the add-on takes that Launch though its shell has no add-on record current;
// one without the add-on fails the join as missing a mission.
class AppAddOnLobby : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    Lobby();
    gNetLobbyHooks = {};
  }
  void TearDown() override {
    gNetLobbyHooks = {};
    MissionPlayList::ClearEntries();
    netJoinFailedMissingDC = false;
    LuaScriptFactory::Cleanup();
    NetSession::TearDown();
  }
};

TEST_F(AppAddOnLobby, AJoinerHoldingTheAddOnTakesItsMissionAndOneWithoutItFails) {
  level_test::DataFolder data({});
  WriteAddOn(data, "extra", "AddDownloadableContent(\"xtr1\", \"xtr1c_con\", 0)");
  LevelWriter mission;  // the add-on's MISSION.lvl holds its mission's sub-level
  mission.BeginSubLevels();
  mission.BeginSubLevel("xtr1c_con");
  mission.EndSubLevel();
  mission.EndSubLevels();
  data.Write("AddOn/extra/Data/_lvl_pc/MISSION.lvl", mission);
  {
    LuaScript script;
    DownloadableContent::AddMissions(&script);  // the shell's scan
  }
  ASSERT_TRUE(DownloadableContent::IsMissionDownloaded(VekHash("xtr1c_con").Get()));
  ApplyNetSetupSettings(gCommandLine);  // the program's lobby questions

  // The host: a mission of its own data and the add-on's in its rotation.
  MissionPlayList::ClearEntries();
  MissionPlayList::AddEntry("base1c_con", 1, nullptr, nullptr, -1);
  MissionPlayList::AddEntry("xtr1c_con", 2, nullptr, nullptr, -1);
  netIsHost = true;
  netIsDedicated = true;
  NetCommP::Connect(2, NetMakeAddr(0x7F000001u, 5000));
  ShellState state;
  ShellUpdate update;
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellUpdate(g, 2, update, state);
  const std::vector<uint8_t> lobbyUpdate = g.Bytes();
  // Its Launch of the add-on's mission for slot 2.
  char savedMission[sizeof Skarnel::mMissionScript];
  std::memcpy(savedMission, Skarnel::mMissionScript, sizeof savedMission);
  Skarnel::SetNextMission("xtr1c_con");
  NetPktGroup launchGroup;
  launchGroup.BeginWrite();
  netlobby::WriteLaunch(launchGroup, true, 2, false);
  const std::vector<uint8_t> launch = launchGroup.Bytes();
  netIsHost = false;
  netIsDedicated = false;

  for (bool holdsAddOn : {true, false}) {
    SCOPED_TRACE(holdsAddOn);
    if (!holdsAddOn) DownloadableContent::Reset();
    Skarnel::SetNextMission("before");
    netJoinFailedMissingDC = false;
    ShellMove move;
    EXPECT_TRUE(netlobby::ReadShellUpdateBytes(lobbyUpdate, update, move));
    EXPECT_EQ(netJoinFailedMissingDC, !holdsAddOn);
    netJoinFailedMissingDC = false;
    LogCapture log;
    bool acknowledged = false;
    EXPECT_TRUE(netlobby::ReadLaunchBytes(launch, acknowledged));
    EXPECT_EQ(netJoinFailedMissingDC, !holdsAddOn);
    EXPECT_EQ(log.Contains("which is not on this machine"), !holdsAddOn);
    EXPECT_STREQ(Skarnel::mMissionScript, holdsAddOn ? "xtr1c_con" : "before");
    EXPECT_FALSE(DownloadableContent::IsDownloadableContent());  // the shell's record is kept
  }
  Skarnel::SetNextMission(savedMission);
}

}  // namespace
