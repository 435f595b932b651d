#include "app/ShellLoop.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLineSettings.h"
#include "app/GuiManager.h"
#include "app/Skarnel.h"
#include "core/VekFileZ.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/LuaScriptFactory.h"
#include "tests/script/ScriptChunkFixture.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/LocalizeDB.h"

namespace {

// LC_ALL set for a scope, restored after.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* value) {
    const char* old = std::getenv("LC_ALL");
    mHad = old != nullptr;
    // The text is copied before setenv runs, because changing the environment may invalidate the
    // string getenv pointed to.
    if (old) mOld = old;
    setenv("LC_ALL", value, 1);
  }
  ~ScopedLocale() {
    if (mHad) {
      setenv("LC_ALL", mOld.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  // Keeps a variable that was unset apart from one set to an empty text; the first must be unset
  // again, not restored as empty.
  bool mHad = false;
  std::string mOld;
};

// Records the shell's calls into the subsystems it drives, in order.
class RecordingShell : public ShellLoop::Services {
 public:
  bool ResetMissionRules() override {
    calls.push_back("ResetMissionRules");
    return lastWasSplit;
  }
  const char* LanguageCode() override { return language; }
  void ReadShellLevel(const char* path) override {
    calls.push_back(std::string("ReadShellLevel ") + path);
    // The shell level holds the interface script: an empty one unless the test read its own.
    const LuaScriptFactory::Record* own = LuaScriptFactory::Find(VekHash("shell_interface"));
    // A record without a body counts as missing too. Init purges the body once the script has run,
    // so a second Init in the same test finds such a record and gets the empty script in its
    // place.
    if (!own || !own->body) {
      LuaScriptFactory::Remove("shell_interface");
      script_test::ReadScript(script_test::ScriptChunk("shell_interface", ""), true);
    }
  }
  void AddMissions(LuaScript*) override { calls.push_back("AddMissions"); }
  void PushPlayList() override { calls.push_back("PushPlayList"); }
  void EnterClientWorld() override { calls.push_back("EnterClientWorld"); }
  void LeaveClientWorld() override { calls.push_back("LeaveClientWorld"); }
  void PostLoad() override { calls.push_back("PostLoad"); }
  void UpdateSound(float) override { calls.push_back("UpdateSound"); }
  void UpdateSavesAndInput(float) override { calls.push_back("UpdateSavesAndInput"); }
  void UpdateTasks(float) override { calls.push_back("UpdateTasks"); }
  void UpdateMovie() override { calls.push_back("UpdateMovie"); }
  void Render() override { calls.push_back("Render"); }
  void DrawTimers() override { calls.push_back("DrawTimers"); }
  void CancelOnline() override { calls.push_back("CancelOnline"); }
  void DestroyShadowBlob() override { calls.push_back("DestroyShadowBlob"); }
  const uint16_t* LocalizedText(uint32_t keyHash) override {
    textKeys.push_back(keyHash);
    // Static, so the returned pointer stays valid after the call. The text is the same for every
    // key; tests tell keys apart through textKeys.
    static const uint16_t kText[] = {'c', 'a', 'b', 'l', 'e', 0};
    return kText;
  }

  // Swapping with an empty list hands over the recorded calls and clears the recorder in one step.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::vector<std::string> calls;
  std::vector<uint32_t> textKeys;
  const char* language = "eng";
  // The answer ResetMissionRules gives, which Init is expected to keep in mbLastGameWasSplit.
  bool lastWasSplit = false;
};

// The screens the network-cable test moves between, and an error box that always exists.
class ScreenServices : public GuiManager::Services {
 public:
  ScreenServices() {
    // Screens are filed under the hash of their name because FindScreen is asked by hash. Names
    // other than these two give null.
    for (const char* name : {"ifs_movietrans", "ifs_main"}) {
      screens[VekHash(name)] = std::make_unique<IFScreen>(name);
    }
  }
  IFScreen* FindScreen(uint32_t nameHash) override {
    auto it = screens.find(nameHash);
    return it == screens.end() ? nullptr : it->second.get();
  }
  bool ShowErrorBox(const char*, const uint16_t*) override { return true; }
  void ShowGroup(const char*) override {}
  void HideGroup(const char*) override {}
  bool ReadInputs(int, GUIInputs*) override { return false; }

  std::map<uint32_t, std::unique_ptr<IFScreen>> screens;
};

class AppShellLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellLoop::SetServices(&shell);
    GuiManager::SetServices(&screens);
    GuiManager::InitAll();
    GuiManager::ResetAll();
    gCommandLine = CommandLineSettings{};
    VekStateFolder::Set(folder.Path().c_str());
    VekValues::Reset();
  }
  void TearDown() override {
    // Cleanup comes before the services are taken away, since it calls DestroyShadowBlob and
    // LeaveClientWorld on them.
    ShellLoop::Cleanup();
    ShellLoop::SetServices(nullptr);
    GuiManager::ResetAll();
    GuiManager::SetServices(nullptr);
    // These raw pointers may refer to screens owned by the fixture, which are destroyed with it,
    // so they must not outlive this test.
    IFScreen::spCurrentScreen[0] = IFScreen::spCurrentScreen[1] = nullptr;
    // Script records are global: a shell_interface left here with its body would be picked up by
    // the next test's ReadShellLevel instead of the empty script.
    LuaScriptFactory::Cleanup();
    gCommandLine = CommandLineSettings{};
    VekValues::End();
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
  }

  // Reads back the full value-check stream of the given cycle.
  std::string ReadValues(int cycle) {
    return ReadRecordFile(folder.File("values_f_" + std::to_string(cycle) + ".dat"));
  }

  TempFolder folder;
  RecordingShell shell;
  ScreenServices screens;
};

using Strings = std::vector<std::string>;

TEST_F(AppShellLoop, FrameRecordsItsCheckpointLettersInOrder) {
  // The cycle number is part of the file name, so it is taken before the stream is opened and kept
  // for ReadValues.
  const int cycle = VekValues::Cycle();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  EXPECT_TRUE(ShellLoop::Update(0.25f));
  VekValues::End();

  // The frame time, the letters g to a, then the global random state.
  const std::string bytes = ReadValues(cycle);
  // 4 bytes of frame time, 7 letters and 4 bytes of random state make 15, which puts the random
  // state at offset 11.
  ASSERT_EQ(bytes.size(), 15u);
  float dt;
  std::memcpy(&dt, bytes.data(), 4);
  EXPECT_EQ(dt, 0.25f);
  EXPECT_EQ(bytes.substr(4, 7), "gfedcba");
  uint32_t random;
  std::memcpy(&random, bytes.data() + 11, 4);
  // Comparing with the present state works only while nothing draws from the global generator
  // between the checkpoint and this line.
  EXPECT_EQ(random, VekRandom::_Global.GetState());

  EXPECT_EQ(shell.Take(), Strings({"UpdateSound", "UpdateSavesAndInput", "UpdateTasks",
                                   "UpdateMovie", "Render", "DrawTimers"}));
  EXPECT_EQ(ShellLoop::sDeltaTime, 0.25f);
}

TEST_F(AppShellLoop, InitReadsTheShellLevelAndRunsTheInterfaceScript) {
  // Read with a body before Init, so ReadShellLevel keeps it. The script copies gFinalBuild and
  // the type of ScriptCB_EnterMission as it runs, so the later asserts show that both existed
  // before the script started.
  ASSERT_TRUE(script_test::ReadScript(
      script_test::ScriptChunk("shell_interface",
                               "ifs_legal = {}\n"
                               "finalBuild = gFinalBuild\n"
                               "registered = type(ScriptCB_EnterMission)\n"),
      true));
  gCommandLine.ShellLoop.sLegalShowtype = 1;  // launched with online-service parameters
  gCommandLine.gGamespyAutoConnectAddr = "127.0.0.1:3658";
  shell.language = "fre";
  shell.lastWasSplit = true;

  ShellLoop::Init();
  EXPECT_EQ(shell.Take(), Strings({"ResetMissionRules", "ReadShellLevel shell/fre/shell.lvl",
                                   "AddMissions", "PushPlayList", "EnterClientWorld"}));
  EXPECT_TRUE(ShellLoop::mbLastGameWasSplit);
  ASSERT_NE(ShellLoop::ifScript, nullptr);
  lua_State* L = ShellLoop::ifScript->GetState();
  EXPECT_EQ(LuaHelper::GetLuaState(), L);
  EXPECT_EQ(GuiManager::sState, L);
  // DoString gives 0 on success; a failed Lua assert raises an error and so makes the result
  // nonzero.
  EXPECT_EQ(LuaHelper::DoString(L, "assert(finalBuild == 1)\n"
                                   "assert(registered == 'function')\n"
                                   "assert(ifs_legal.bEverSkipped == 1)\n"),
            0);
  EXPECT_EQ(LuaScriptFactory::Find(VekHash("shell_interface"))->body, nullptr);  // purged

  ShellLoop::Cleanup();
  EXPECT_EQ(shell.Take(), Strings({"DestroyShadowBlob", "LeaveClientWorld"}));
  EXPECT_EQ(ShellLoop::ifScript, nullptr);
  EXPECT_EQ(GuiManager::sState, nullptr);  // the screens no longer reach the closed state
  EXPECT_EQ(LuaHelper::GetLuaState(), nullptr);
  EXPECT_TRUE(gCommandLine.gGamespyAutoConnectAddr.empty());

  // English level files asked for on the command line; without the legal mark nothing is set.
  gCommandLine.gUseEnglishLVLs = true;
  gCommandLine.ShellLoop.sLegalShowtype = 0;
  ShellLoop::Init();
  // The language is still "fre" here, so the eng path shows the switch winning over it. Index 1 is
  // the call after ResetMissionRules.
  EXPECT_EQ(shell.Take()[1], "ReadShellLevel shell/eng/shell.lvl");
}

// The program's own services: the mission rules go back to one view without the metagame,
// and the level files' language is the forced one, else the user's locale's.
TEST(AppShellLoopServices, MissionRulesResetAndTheLanguageIsChosen) {
  ShellLoop::Services real;
  Skarnel::mNumCameras = 2;
  Skarnel::mbMetagameRules = true;
  EXPECT_TRUE(real.ResetMissionRules());
  EXPECT_EQ(Skarnel::mNumCameras, 1);
  EXPECT_FALSE(Skarnel::mbMetagameRules);
  // The first call already left one camera and no metagame rules, so the second has nothing to
  // report.
  EXPECT_FALSE(real.ResetMissionRules());

  struct Case {
    int forced;          // -1: none
    const char* locale;  // LC_ALL
    const char* name;
  };
  // A valid forced id wins over the locale: 3 gives french under de_DE. With -1 or 9 the locale
  // decides, so 9 under fr_FR gives french as well.
  const Case cases[] = {
      {-1, "de_DE.UTF-8", "german"},
      {-1, "fr_CA", "french"},
      {-1, "C", "english"},
      {3, "de_DE", "french"},
      {8, "C", "polish"},
      {9, "fr_FR", "french"},  // an id beyond the table is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the language of the previous row so that it cannot decide this one.
    LocalizeDB::ResetLanguage();
    ScopedLocale locale(c.locale);
    LocalizeDB::ForceLanguageID(c.forced);
    EXPECT_STREQ(real.LanguageCode(), c.name);
  }
  LocalizeDB::ResetLanguage();
}

TEST_F(AppShellLoop, MissionTimeCountsFromInit) {
  // With an empty time stamp the mission time is 0, not the time since the system clock began.
  ShellLoop::sMissionTime = GameState::TimeStamp{};
  EXPECT_EQ(ShellLoop::GetMissionTime(), 0.0f);
  ShellLoop::Init();
  GameState::_SystemTimeBase.AdvanceTime(2.0f);
  EXPECT_NEAR(ShellLoop::GetMissionTime(), 2.0f, 0.001f);
}

TEST_F(AppShellLoop, NetCableErrorWaitsForAStableScreenPastTheTransition) {
  GuiManager& gui = GuiManager::Get(0);
  gui.SetCurrentScreen("ifs_movietrans", true);
  // Null selects the default message key checked below; a given name is hashed instead, as the end
  // of the test shows. Online play is cancelled at once, long before the box appears.
  ShellLoop::SetNetCableErrorOnEnter(nullptr);
  EXPECT_TRUE(ShellLoop::GetNetCableErrorOnEnter());
  EXPECT_EQ(ShellLoop::mpNoCableMessageHash, 0x38715F66u);
  EXPECT_EQ(shell.Take(), Strings({"CancelOnline"}));

  // Ten frames are more than the wait needed on ifs_main, so it is the transition screen that
  // holds the error back, not a count still running.
  for (int frame = 0; frame < 10; ++frame) ShellLoop::Update(0.1f);
  EXPECT_EQ(gui.GetErrorSeverity(), 0);  // never on the transition screen

  gui.ChangeToScreen("ifs_main", true);
  // Updates 1 to 6 on ifs_main leave the severity at 0 and the seventh raises it.
  for (int frame = 1; frame <= 6; ++frame) {
    ShellLoop::Update(0.1f);
    ASSERT_STREQ(gui.GetCurrentScreenName(), "ifs_main");
    EXPECT_EQ(gui.GetErrorSeverity(), 0) << frame;
  }
  ShellLoop::Update(0.1f);  // six frames stayed on the new screen
  EXPECT_EQ(gui.GetErrorSeverity(), ShellLoop::kNetCableErrorSeverity);
  EXPECT_FALSE(ShellLoop::GetNetCableErrorOnEnter());
  // Exactly one lookup: the text is fetched when the box is shown, not in each waiting frame.
  EXPECT_EQ(shell.textKeys, std::vector<uint32_t>({0x38715F66u}));

  ShellLoop::SetNetCableErrorOnEnter("xlive.errors.nocable");
  EXPECT_EQ(ShellLoop::mpNoCableMessageHash, uint32_t(VekHash("xlive.errors.nocable")));
}

}  // namespace
