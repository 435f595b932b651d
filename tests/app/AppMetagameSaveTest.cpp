// Conquest saves from the script rows through the save manager the program installs, in a
// temporary save folder.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "SaveTestFolder.h"
#include "app/AppScriptServices.h"
#include "app/PlayerProfile.h"
#include "rules/PlayerPrefs.h"
#include "app/SaveFile.h"
#include "app/SaveGameManager.h"
#include "app/Skarnel.h"
#include "core/VekHash.h"
#include "entity/Damageable.h"
#include "port/BXWin32.h"
#include "render/VuvRenderer.h"
#include "script/LuaHelper.h"
#include "sound/snd/SndEngine.h"
#include "ai/ProcessedInputs.h"
#include "view/input/SKInputManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "support/LogCapture.h"

namespace {

void FixedClock(SYSTEMTIME* t) {
  *t = {};
  t->wYear = 2005;
  t->wMonth = 6;
  t->wDay = 7;
  t->wHour = 17;
  t->wMinute = 50;
  t->wSecond = 22;
}

// A UTF-16 text as the Lua source of its string (each unit, little-endian, and the zero).
std::string Utf16Source(const std::string& text) {
  std::string s = "'";
  for (char c : text) s += std::string(1, c) + "\\000";
  return s + "\\000\\000'";
}

class AppMetagameSave : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveGameManager::Init(false);
    SaveGameManager::SetMemoryMode(false);
    SaveFile::SetLocalTimeSource(FixedClock);
    PlayerProfile::ResetAllProfiles();
    std::vector<uint16_t> name = {'B', 'o', 'b', 0};
    PlayerProfile::GetProfile(0)->InitProfile(name.data());
    MetagameCallbacks::Reset();
    AppScriptServices::Install();
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    LuaHelper::SetLuaState(L);
    Lua_Callbacks::Init(L);
    Run(R"(
      done = {}
      function ifs_saveop_SaveMetagameDone(ok) done[#done + 1] = "save " .. tostring(ok) end
      function ifs_saveop_LoadMetagameDone(ok) done[#done + 1] = "load " .. tostring(ok) end
      function ifs_saveop_DeleteMetagameDone(ok) done[#done + 1] = "delete " .. tostring(ok) end
      metagame_state = { team1 = { teamname = "Red", ColorR = 200 }, team2 = { teamname = "Blue" },
                         planets = {}, era = "ry", pickteam = 2, CurTime = 3.5, mWonMaps2 = 1 }
      for i = 1, 10 do metagame_state.planets["planet" .. i] = { owner1 = i, charge = -i } end
      metagame_state_local = { mIsSplitscreen = nil, mJoystickTeams = { 1, 2 } })");
  }
  void TearDown() override {
    for (int i = 0; i < 5; ++i) SaveGameManager::Update(0.016f);
    LuaHelper::SetLuaState(nullptr);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    SaveFile::SetLocalTimeSource(nullptr);
    MetagameCallbacks::Reset();
    PlayerProfile::ResetAllProfiles();
  }
  void Run(const std::string& text) {
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << text;
    lua_settop(L, 0);
  }
  // The completions the script saw, after frames of the save manager; a question the manager
  // asks on a failure is answered as the save screens do.
  std::string Done() {
    for (int i = 0; i < 20; ++i) SaveGameManager::Update(0.016f);
    Run("if #done == 0 then ScriptCB_LoadSavePopupResult(2) end");
    for (int i = 0; i < 20; ++i) SaveGameManager::Update(0.016f);
    lua_getglobal(L, "table");
    lua_getfield(L, -1, "concat");
    lua_getglobal(L, "done");
    lua_pushstring(L, ", ");
    lua_call(L, 2, 1);
    std::string s = lua_tostring(L, -1);
    lua_settop(L, 0);
    Run("done = {}");
    return s;
  }
  // Saves a new profile "Zed" through the login rows and returns its file (check word, then the
  // profile's image).
  std::vector<uint8_t> SaveZed(const std::string& path) {
    Run(R"(
      function ifs_saveop_SaveProfileDone(ok) done[#done + 1] = "save " .. tostring(ok) end
      function ifs_saveop_LoadProfileDone(ok) done[#done + 1] = "load " .. tostring(ok) end)");
    Run("assert(ScriptCB_AddProfile(" + Utf16Source("Zed") + ") == 1) ScriptCB_StartSaveProfile(1)");
    EXPECT_EQ(Done(), "save 1");
    return SaveTestFolder::Read(path);
  }
  // Writes a profile file whose image was edited by hand, its check word made to match.
  static void WriteResigned(const std::string& path, std::vector<uint8_t>& file) {
    const uint32_t check = CalcCRC(file.data() + 4, PlayerProfile::kRecordSize, 0);
    for (int i = 0; i < 4; ++i) file[size_t(i)] = uint8_t(check >> (8 * i));
    SaveTestFolder::Write(path, file);
  }
  std::vector<uint8_t> Record() {
    const auto* p = static_cast<const uint8_t*>(MetagameCallbacks::GetCurrentMetagameData());
    return {p, p + MetagameCallbacks::GetCurrentMetagameSize()};
  }

  SaveTestFolder folder;
  LogCapture log;
  lua_State* L = nullptr;
};

TEST_F(AppMetagameSave, ConquestSavedAndLoadedThroughTheSaveManager) {
  Run("ScriptCB_SaveMetagameState() ScriptCB_StartSaveMetagame(1)");
  EXPECT_EQ(Done(), "save 1");
  EXPECT_TRUE(std::filesystem::exists(folder.Saves() + "Bob0bbd855e.gc"));
  const std::vector<uint8_t> saved = Record();
  const std::string file = Utf16Source("Bob0bbd855e");
  Run("exists = ScriptCB_DoesMetagameExistOnCard(" + file + ") current = ScriptCB_IsCurrentMetagame()");
  Run("assert(exists == 1 and current == 1)");

  MetagameCallbacks::Reset();
  Run("ScriptCB_StartLoadMetagame(" + file + ")");
  EXPECT_EQ(Done(), "load 1");
  EXPECT_EQ(Record(), saved);
  Run("assert(ScriptCB_IsMetagameStateSaved() == 1) assert(ScriptCB_IsCurrentMetagame() == 1)");
  Run("metagame_state.team1.teamname = nil ScriptCB_LoadMetagameState()");
  Run("assert(metagame_state.team1.teamname == 'Red')");
  Run("assert(metagame_state.planets.planet10.charge == -10)");
  Run("assert(metagame_state_local.mJoystickTeams[2] == 2)");

  // A file that is not there fails the load and forgets the state.
  Run("ScriptCB_StartLoadMetagame(" + Utf16Source("Nobody") + ")");
  EXPECT_EQ(Done(), "load nil");
  Run("assert(ScriptCB_IsMetagameStateSaved() == nil)");

  Run("ScriptCB_StartDeleteMetagame(" + file + ")");
  EXPECT_EQ(Done(), "delete 1");
  EXPECT_FALSE(std::filesystem::exists(folder.Saves() + "Bob0bbd855e.gc"));
  Run("ScriptCB_StartNewMetagame() assert(ScriptCB_IsCurrentMetagame() == nil)");
}

TEST_F(AppMetagameSave, HostileNamesFailThroughTheCompletion) {
  Run("ScriptCB_StartDeleteMetagame(" + Utf16Source("../x") + ")");
  EXPECT_EQ(Done(), "delete nil");
  Run("ScriptCB_StartLoadMetagame(" + Utf16Source("../x") + ")");
  EXPECT_EQ(Done(), "load nil");
}

// A save that cannot be written says why, naming the file: its place taken by a folder, or the
// save folder's by a file.
TEST_F(AppMetagameSave, AFailedSaveSaysWhy) {
  std::filesystem::create_directories(folder.Saves() + ".Bob0bbd855e.gc.tmp");
  Run("ScriptCB_SaveMetagameState() ScriptCB_StartSaveMetagame(1)");
  EXPECT_EQ(Done(), "save nil");
  EXPECT_TRUE(log.Contains("save " + folder.Saves() + "Bob0bbd855e.gc cannot be written: Is a directory"));
  EXPECT_FALSE(log.Contains("cannot create the save folder"));

  std::filesystem::remove_all(folder.Saves());
  SaveTestFolder::Write(folder.Root() + "Korvalen", {1});
  Run("ScriptCB_StartSaveMetagame(1)");
  EXPECT_EQ(Done(), "save nil");
  EXPECT_TRUE(log.Contains("save " + folder.Saves() + "Bob0bbd855e.gc cannot be written: Not a directory"));
}

// A save folder that is there but cannot be written is said to be so, not "cannot create": even
// root may not change the mode of a process's folder under /proc.
TEST_F(AppMetagameSave, ASaveFolderThatCannotBeWrittenIsNotSaidToBeMissing) {
  // A profile of its own, whose save no earlier test has put in the device's list: the save
  // is made new, in the folder.
  std::vector<uint16_t> name = {'E', 'v', 'e', 0};
  PlayerProfile::GetProfile(0)->InitProfile(name.data());
  std::filesystem::remove_all(folder.Saves());
  std::filesystem::create_directory_symlink("/proc/self", folder.Root() + "Korvalen");
  Run("ScriptCB_SaveMetagameState() ScriptCB_StartSaveMetagame(1)");
  EXPECT_EQ(Done(), "save nil");
  EXPECT_TRUE(log.Contains("the save folder " + folder.Saves() + " cannot be written: Operation not permitted"));
  EXPECT_FALSE(log.Contains("cannot create the save folder"));
  std::filesystem::remove(folder.Root() + "Korvalen");
}

TEST_F(AppMetagameSave, SplitscreenSetsTheCameraCount) {
  Run("ScriptCB_SetSplitscreen(1)");
  EXPECT_EQ(Skarnel::mNumCameras, 2);
  Run("assert(ScriptCB_IsSplitscreen() == 1) ScriptCB_SetSplitscreen(nil)");
  EXPECT_EQ(Skarnel::mNumCameras, 1);
  Run("assert(ScriptCB_IsSplitscreen() == nil)");
}

}  // namespace

namespace {

// Profiles from the login rows through the save manager: a new profile saved to its file,
// loaded back after the records were reset, and deleted; a hostile name fails the delete.
TEST_F(AppMetagameSave, ProfilesSavedLoadedAndDeletedThroughTheSaveManager) {
  Run(R"(
    function ifs_saveop_SaveProfileDone(ok) done[#done + 1] = "save " .. tostring(ok) end
    function ifs_saveop_LoadProfileDone(ok) done[#done + 1] = "load " .. tostring(ok) end
    function ifs_saveop_DeleteProfileDone(ok) done[#done + 1] = "delete " .. tostring(ok) end)");
  const std::string zed = Utf16Source("Zed");
  Run("assert(ScriptCB_AddProfile(" + zed + ") == 1) ScriptCB_StartSaveProfile(1)");
  EXPECT_EQ(Done(), "save 1");
  EXPECT_EQ(PlayerProfile::GetProfile(0)->dirty, 0);
  Run("assert(ScriptCB_DoesProfileExistOnCard(1) == 1)");
  Run("assert(ScriptCB_IsUniqueLoginName(" + zed + ") == nil)");

  PlayerProfile::ResetAllProfiles();
  Run("ScriptCB_StartLoadProfile(" + zed + ")");
  EXPECT_EQ(Done(), "load 1");
  Run("assert(ScriptCB_ununicode(ScriptCB_GetCurrentProfileName()) == 'Zed')");
  Run("assert(ScriptCB_IsCurProfileDirty() == nil)");

  Run("ScriptCB_StartDeleteProfile(" + Utf16Source("../x") + ")");
  EXPECT_EQ(Done(), "delete nil");
  Run("ScriptCB_StartDeleteProfile(" + zed + ")");
  EXPECT_EQ(Done(), "delete 1");
  Run("assert(ScriptCB_DoesProfileExistOnCard(1) == nil)");

  // A file that is not there fails the load and resets the records: the first local player
  // holds the reset profile, not the name of the one that failed.
  ASSERT_STREQ(PlayerPrefs::GetRecord(0)->profileName, "Zed");
  Run("ScriptCB_StartLoadProfile(" + zed + ")");
  EXPECT_EQ(Done(), "load nil");
  Run("assert(ScriptCB_IsPlayerLoggedIn() == nil)");
  EXPECT_STREQ(PlayerPrefs::GetRecord(0)->profileName, "");
}

// A profile whose stored name is not its file's (a damaged or hand-edited file) loads as the
// file's profile, and its next save goes back to that file, not to a second one under the
// stored name.
TEST_F(AppMetagameSave, AProfileIsSavedBackToTheFileItCameFrom) {
  const std::string zed = Utf16Source("Zed");
  const std::string path = folder.Saves() + "Zed.profile";
  std::vector<uint8_t> file = SaveZed(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  uint8_t* image = file.data() + 4;
  const char stored[] = "Qpz";  // the name's 16 units at offset 2
  for (size_t u = 0; u < sizeof stored; ++u) {
    image[2 + 2 * u] = uint8_t(stored[u]);
    image[3 + 2 * u] = 0;
  }
  WriteResigned(path, file);

  PlayerProfile::ResetAllProfiles();
  Run("ScriptCB_StartLoadProfile(" + zed + ")");
  ASSERT_EQ(Done(), "load 1");
  Run("assert(ScriptCB_ununicode(ScriptCB_GetCurrentProfileName()) == 'Zed')");
  PlayerProfile::GetProfile(0)->dirty = 1;  // the player changed a setting
  Run("ScriptCB_StartSaveProfile(1)");
  ASSERT_EQ(Done(), "save 1");
  EXPECT_FALSE(std::filesystem::exists(folder.Saves() + "Qpz.profile"));
  file = SaveTestFolder::Read(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  EXPECT_EQ(file[4 + 2], 'Z');
}

// A profile file whose volumes read 255 and whose mouse sensitivities are not a number, infinite
// and beyond the range (written by hand or damaged, its check word made to match) loads through
// the login rows with the values the options screen's setters allow: volumes of 10, the
// unscaled 5 for the sensitivity that is no number, the range's ends for the others; so do the
// script's getters, and saving it back writes the clamped values.
TEST_F(AppMetagameSave, AProfileFilesVolumesAndSensitivitiesLoadInTheirRanges) {
  const std::string zed = Utf16Source("Zed");
  const std::string path = folder.Saves() + "Zed.profile";
  std::vector<uint8_t> file = SaveZed(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  uint8_t* image = file.data() + 4;
  // The image's volumes (offsets 620, 621, 622, 626) and mouse sensitivities (568: three floats).
  for (size_t at : {620, 621, 622, 626}) image[at] = 255;
  const float bad[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 25.0f};
  std::memcpy(image + 568, bad, sizeof bad);
  WriteResigned(path, file);

  PlayerProfile::ResetAllProfiles();
  Run("ScriptCB_StartLoadProfile(" + zed + ")");
  ASSERT_EQ(Done(), "load 1");
  const PlayerProfile::tProfile& loaded = *PlayerProfile::GetCurProfile();
  EXPECT_EQ(loaded.sound.volumeA, 10);
  EXPECT_EQ(loaded.sound.volumeB, 10);
  EXPECT_EQ(loaded.sound.volumeC, 10);
  EXPECT_EQ(loaded.sound.volumeD, 10);
  EXPECT_EQ(loaded.game.mouseSensitivity[0], 5.0f);
  EXPECT_EQ(loaded.game.mouseSensitivity[1], Lua_Callbacks::kMaxSensitivity);
  EXPECT_EQ(loaded.game.mouseSensitivity[2], Lua_Callbacks::kMaxSensitivity);
  Run("local music, effects, voice, most, master = ScriptCB_GetVolumes() "
      "assert(music == 10 and effects == 10 and voice == 10 and master == 10)");

  Run("ScriptCB_StartSaveProfile(1)");
  ASSERT_EQ(Done(), "save 1");
  file = SaveTestFolder::Read(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  for (size_t at : {620, 621, 622, 626}) EXPECT_EQ(file[4 + at], 10) << at;
  float saved[3];
  std::memcpy(saved, file.data() + 4 + 568, sizeof saved);
  EXPECT_EQ(saved[0], 5.0f);
  EXPECT_EQ(saved[1], Lua_Callbacks::kMaxSensitivity);
  EXPECT_EQ(saved[2], Lua_Callbacks::kMaxSensitivity);
}

// The pad's control scales of a damaged profile file (offset 596: one byte per control mode)
// load within the options screen's 0 to 10: 200 and 11 read as 10, 7 stays; so the script's
// getter shows 10 and the pad of the player who logged in turns at the scale of 10, not at the
// near-nothing a byte of 200 would give. Saving it back writes the held values.
TEST_F(AppMetagameSave, AProfileFilesPadControlScalesLoadInTheirRange) {
  const std::string zed = Utf16Source("Zed");
  const std::string path = folder.Saves() + "Zed.profile";
  std::vector<uint8_t> file = SaveZed(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  uint8_t* image = file.data() + 4;
  const uint8_t bad[3] = {200, 11, 7};
  std::memcpy(image + 596, bad, sizeof bad);
  WriteResigned(path, file);

  PlayerProfile::ResetAllProfiles();
  Run("ScriptCB_StartLoadProfile(" + zed + ")");
  ASSERT_EQ(Done(), "load 1");
  const PlayerProfile::tProfile& loaded = *PlayerProfile::GetCurProfile();
  EXPECT_EQ(loaded.game.joystickSensitivity[0], 10);
  EXPECT_EQ(loaded.game.joystickSensitivity[1], 10);
  EXPECT_EQ(loaded.game.joystickSensitivity[2], 7);
  Run("local value, low, high = ScriptCB_GetJoySensitivity() "
      "assert(value == 10 and low == 0.5 and high == 10, value)");
  const RawControllerInputs* pad = SKInputManager::GetPlayerJoystick(0);
  EXPECT_FLOAT_EQ(pad->mPadSensitivity[0], ConvertControllerScaleToRawScale(10));
  EXPECT_FLOAT_EQ(pad->mPadSensitivity[2], ConvertControllerScaleToRawScale(7));

  Run("ScriptCB_StartSaveProfile(1)");
  ASSERT_EQ(Done(), "save 1");
  file = SaveTestFolder::Read(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  EXPECT_EQ(file[4 + 596], 10);
  EXPECT_EQ(file[4 + 597], 10);
  EXPECT_EQ(file[4 + 598], 7);
}

}  // namespace

namespace {

// A profile file whose display levels (offset 928: brightness, contrast, near and far scene
// range) are not a number, infinite or beyond 0 to 1 loads through the login rows with levels
// from 0 to 1, 0.5 for a level that is no number: none of them reaches the gamma ramps or the
// view's planes as it stood in the file. Its friendly fire (offset 599), a percentage, loads as
// at most 100: a friend's shot never hurts more than an enemy's; and a speaker configuration no
// engine knows (offset 623) leaves the engine's as it is.
TEST_F(AppMetagameSave, AProfileFilesDisplayLevelsAndFriendlyFireLoadInTheirRanges) {
  const std::string zed = Utf16Source("Zed");
  const std::string path = folder.Saves() + "Zed.profile";
  std::vector<uint8_t> file = SaveZed(path);
  ASSERT_EQ(file.size(), 4 + PlayerProfile::kRecordSize);
  struct Case {
    float stored;
    float loaded;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {nan, 0.5f}, {inf, 1.0f}, {-inf, 0.0f}, {7.0f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}, {0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const float stored[4] = {c.stored, c.stored, c.stored, c.stored};
    std::memcpy(file.data() + 4 + 928, stored, sizeof stored);
    WriteResigned(path, file);

    PlayerProfile::ResetAllProfiles();
    Run("ScriptCB_StartLoadProfile(" + zed + ")");
    ASSERT_EQ(Done(), "load 1");
    for (float level : PlayerProfile::GetCurProfile()->pc.renderOptions.levels) EXPECT_EQ(level, c.loaded);
    // What the renderer was given at the login.
    for (float level : VuvRenderer::pcGetRenderOptions().levels) EXPECT_EQ(level, c.loaded);
  }

  file[4 + 599] = 255;
  file[4 + 623] = 200;
  WriteResigned(path, file);
  PlayerProfile::ResetAllProfiles();
  const uint32_t speakers = Snd::Engine::GetSpeakerConfig();
  Run("ScriptCB_StartLoadProfile(" + zed + ")");
  ASSERT_EQ(Done(), "load 1");
  EXPECT_EQ(PlayerProfile::GetCurProfile()->game.teamDamage, 100);
  EXPECT_EQ(Damageable::GetTeamDamageScale(), 1.0f);
  Run("assert(ScriptCB_GetFriendlyFire() == 100)");
  EXPECT_EQ(Snd::Engine::GetSpeakerConfig(), speakers);
}

}  // namespace
