// The shell's profile and login rows: the row test over each, the name template, memory-only
// profiles, profile loads, saves and deletes with their completions, the login list, the saved
// conquest list, unlockables and the attract demo, over a small store of two profile records
// and a list of files.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <set>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "net/transport/MissionPlayList.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "tests/script/ScriptRowHarness.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/elements/LocalizeDB.h"

namespace login_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;

// One slot of the fake profile store. An empty name means that no profile is loaded there:
// profileName and profileUnlockables then answer null, and the tests unload a slot by clearing it.
// The order of the fields matters, since LoginRecord{name, 1} sets the dirty byte and leaves the
// unlockables and the sanity count at 0.
struct LoginRecord {
  std::u16string name;
  uint8_t dirty = 0;
  uint32_t unlockables = 0;
  // Counts the sanity checks since the record was last replaced. A load or a new profile starts it
  // at 0 again, so 1 after a load means exactly one check.
  int sanity = 0;
};
LoginRecord gRecords[2];
// Indexes gRecords without a bounds check in profileUnlockables, so it must stay -1 (nobody) or be
// 0 or 1.
int gCurrent = -1;
int gUsers[2] = {-1, -1};  // the record each local user's preferences point at
bool gMemoryMode = false;
int gMemoryProfiles = 0;
// The login list tests fill type 1 and the saved conquest test fills type 2.
std::vector<std::u16string> gFiles[4];  // by file type
// One cursor serves every file type, so two listings cannot be interleaved. SetUp leaves it alone:
// a listing has to rewind it through resetSaveFiles, or a second one in the same test would go on
// where the first stopped.
size_t gNext = 0;
std::vector<std::string> gLoginCalls;
bool gOpSucceeds = true;
uint32_t gLoginState = Lua_Callbacks::kShellHash;

// Logs the call and raises the harness's effect counter. Services that change the store without
// coming through here, such as setProfileName and setMemoryProfiles, show up only in the globals
// themselves.
void NoteLoginCall(const std::string& call) {
  gLoginCalls.push_back(call);
  ++script_rows::EffectCount();
}

// Copies unit by unit up to the terminating zero. Null gives an empty string, the same as an empty
// name.
std::u16string Text(const uint16_t* p) {
  std::u16string text;
  for (; p && *p; ++p) text += char16_t(*p);
  return text;
}

// Cuts each 16-bit unit to a char, so it is only right for the ASCII names these tests use.
std::string NarrowLogin(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The lambdas capture nothing and share the globals above. The asynchronous services call done
// before they return, so a script's completion has already run when Run comes back and the tests
// need no waiting.
Lua_Callbacks::Services LoginServices() {
  Lua_Callbacks::Services s;
  s.currentState = [] { return gLoginState; };
  // The pointer leads into the record's own string. It goes stale as soon as that record is
  // renamed, copied over, swapped or reset.
  s.profileName = [](int index) -> const uint16_t* {
    if (index < 0 || index > 1 || gRecords[index].name.empty()) return nullptr;
    return reinterpret_cast<const uint16_t*>(gRecords[index].name.c_str());
  };
  s.currentProfile = [] { return gCurrent; };
  // A negative user changes only the current profile and leaves both users' preferences where they
  // were. A user of 0 or 1 also has gUsers pointed at the record.
  s.selectProfile = [](int index, int user) {
    gCurrent = index;
    if (user >= 0) gUsers[user] = index;
    NoteLoginCall("select " + std::to_string(index) + " " + std::to_string(user));
  };
  // Hands out the address, so a row cleans the profile by writing through it and nothing is
  // logged. Only the index is checked, not the name: the byte of an unloaded record is reachable
  // here, and refusing such a profile is up to the row.
  s.profileDirty = [](int index) -> uint8_t* {
    return index >= 0 && index < 2 ? &gRecords[index].dirty : nullptr;
  };
  s.refreshProfileCRC = [](int index) { NoteLoginCall("crc " + std::to_string(index)); };
  s.copyProfile = [](int from, int to) {
    gRecords[to] = gRecords[from];
    NoteLoginCall("copy " + std::to_string(from) + " " + std::to_string(to));
  };
  // Whole records change places, so dirty bytes and unlockables travel with the names. gCurrent
  // and gUsers keep their indices and therefore end up at the other profile.
  s.swapProfiles = [] {
    std::swap(gRecords[0], gRecords[1]);
    NoteLoginCall("swap");
  };
  // Leaves slot 0 current, not -1, though its name is now empty. gUsers is not touched.
  s.resetAllProfiles = [] {
    gRecords[0] = gRecords[1] = LoginRecord{};
    gCurrent = 0;
    NoteLoginCall("reset all");
  };
  // A new profile starts dirty, with no unlockables and a sanity count of 0.
  s.newProfile = [](int index, const uint16_t* name) {
    gRecords[index] = LoginRecord{Text(name), 1};
    NoteLoginCall("new " + std::to_string(index) + " " + NarrowLogin(Text(name)));
  };
  s.setProfileName = [](int index, const uint16_t* name) { gRecords[index].name = Text(name); };
  s.sanityCheckProfile = [](int index) { ++gRecords[index].sanity; };
  s.profileUnlockables = []() -> uint32_t* {
    return gCurrent >= 0 && !gRecords[gCurrent].name.empty() ? &gRecords[gCurrent].unlockables
                                                             : nullptr;
  };
  s.memoryMode = [] { return gMemoryMode; };
  s.setMemoryMode = [](bool on) {
    gMemoryMode = on;
    NoteLoginCall("memory mode");
  };
  s.memoryProfiles = [] { return gMemoryProfiles; };
  s.setMemoryProfiles = [](int count) { gMemoryProfiles = count; };
  // Looks at the files only. A name held by a loaded record but by no file counts as unique here.
  s.isUniqueSaveName = [](const uint16_t* name, int type) {
    for (const std::u16string& file : gFiles[type]) {
      if (file == Text(name)) return false;
    }
    return true;
  };
  s.resetSaveFiles = [] { gNext = 0; };
  // Null ends the listing. Each call moves the shared cursor on, and the pointer lives only until
  // gFiles changes.
  s.nextSaveFile = [](int type) -> const uint16_t* {
    if (gNext >= gFiles[type].size()) return nullptr;
    return reinterpret_cast<const uint16_t*>(gFiles[type][gNext++].c_str());
  };
  s.splitMetagameName = [](const uint16_t* file, uint16_t* name, uint16_t* date) {
    // "name|date" in the test's files.
    const std::u16string text = Text(file);
    // "Gus|1" splits into "Gus" and "1". Without a bar the whole text is the name and the date is
    // empty. No terminator is written, so both buffers must arrive zeroed.
    const size_t bar = text.find(u'|');
    const std::u16string a = text.substr(0, bar), b = bar == text.npos ? u"" : text.substr(bar + 1);
    std::copy(a.begin(), a.end(), name);
    std::copy(b.begin(), b.end(), date);
  };
  s.startProfileOp = [](Lua_Callbacks::ProfileOp op, const uint16_t* name0,
                        const uint16_t* name1, int index, void (*done)(bool)) {
    // Indexed by the operation's value, so the order has to match ProfileOp. A null name is logged
    // as "-": a load of the second profile alone reads "load - Cy -1".
    const char* kinds[] = {"save", "load", "delete"};
    NoteLoginCall(std::string(kinds[int(op)]) + " " + (name0 ? NarrowLogin(Text(name0)) : "-") + " " +
         (name1 ? NarrowLogin(Text(name1)) : "-") + " " + std::to_string(index));
    // Only the names given are loaded, and a failed operation leaves both records as they were.
    // Loaded records start dirty, so a clean one afterwards shows that the completion cleared the
    // byte.
    if (op == Lua_Callbacks::ProfileOp::kLoad && gOpSucceeds) {
      if (name0) gRecords[0] = LoginRecord{Text(name0), 1};
      if (name1) gRecords[1] = LoginRecord{Text(name1), 1};
    }
    done(gOpSucceeds);
  };
  s.startInitialMemcardCheck = [](void (*done)(bool)) {
    NoteLoginCall("memcard check");
    done(true);
  };
  // Succeeds at once. The unnamed parameters, the text among them, are not logged, so no
  // expectation can rest on them.
  s.startPreOp = [](void (*done)(bool), bool allowFormat, unsigned bytes, unsigned files,
                    const uint16_t*, bool, bool, bool) {
    NoteLoginCall("preop " + std::to_string(allowFormat) + " " + std::to_string(bytes) + " " +
         std::to_string(files));
    done(true);
  };
  s.setNextMission = [](const char* name) { NoteLoginCall(std::string("next ") + name); };
  s.startAttractDemo = [] { NoteLoginCall("attract"); };
  s.requestState = [](uint32_t hash) { NoteLoginCall("state " + std::to_string(hash)); };
  return s;
}

const std::vector<RowSpec>& LoginRows() {
  const ArgSpec flag{Arg::kAny, Answer::kTaken, Answer::kTaken};
  const ArgSpec name{Arg::kUnicode, Answer::kNothing, Answer::kNothing};
  // Profile numbers use the kTeam kind. The rows that only ask about a profile take this spec;
  // those that act on one, StartSaveProfile and SetProfileNotDirty, take the strict one below.
  const ArgSpec profile{Arg::kTeam, Answer::kTaken, Answer::kTaken};
  const ArgSpec strictProfile{Arg::kTeam, Answer::kNothing, Answer::kNothing};
  const ArgSpec preOpFlag{Arg::kAny, Answer::kNothing, Answer::kTaken};
  const ArgSpec loadName{Arg::kAny, Answer::kNothing, Answer::kTaken};
  // Built on the first call and kept, so the returned reference stays valid for the whole run.
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_IsUniqueLoginName", {{Arg::kUnicode, Answer::kTaken, Answer::kTaken}}, 1},
      {"ScriptCB_GetUniqueLoginName", {}, 1},
      {"ScriptCB_AddProfile", {{Arg::kUnicode, Answer::kTaken, Answer::kTaken}}, 1},
      {"ScriptCB_SwapActiveProfileSlots", {}},
      {"ScriptCB_GetCurrentProfileName", {}, 1},
      {"ScriptCB_GetCurrentProfileNetName", {}, 1},
      {"ScriptCB_GetProfileName", {profile}, 1},
      {"ScriptCB_IsPlayerLoggedIn", {}, 1},
      {"ScriptCB_Logout", {flag}, 0, Answer::kNothing},
      {"ScriptCB_MarkCurrentProfile", {}},
      {"ScriptCB_ReloadMarkedProfile", {}},
      {"ScriptCB_SetMemoryProfileMode", {flag}},
      {"ScriptCB_InMemoryProfileMode", {}, 1},
      {"ScriptCB_CheckIfOkToExitMemoryMode", {}, 1},
      {"ScriptCB_DoesProfileExistOnCard", {profile}, 1},
      {"ScriptCB_CheckMemoryCardMark", {}, 1},
      {"ScriptCB_MarkMemoryCard", {}},
      {"ScriptCB_StartPreOp",
       {preOpFlag, {Arg::kText, Answer::kNothing, Answer::kNothing}, preOpFlag, preOpFlag,
        preOpFlag, preOpFlag},
       0,
       Answer::kNothing},
      {"ScriptCB_StartInitialMemcardCheck", {}},
      {"ScriptCB_StartSaveProfile", {strictProfile}, 0, Answer::kNothing},
      {"ScriptCB_StartLoadProfile", {loadName, {Arg::kAny, Answer::kTaken, Answer::kTaken}}, 0,
       Answer::kNothing},
      {"ScriptCB_StartDeleteProfile", {name}, 0, Answer::kNothing},
      {"ScriptCB_GetSavedMetagameList", {name, flag}},
      {"ScriptCB_GetSavedMetagameListSplitScreen", {name, flag}},
      {"ScriptCB_SetProfileNotDirty", {strictProfile}, 0, Answer::kNothing},
      {"ScriptCB_IsProfileDirty", {profile}, 1},
      {"ScriptCB_IsCurProfileDirty", {}, 1},
      {"ScriptCB_GetLoginList", {name, flag}, 1},
      {"ScriptCB_UnlockUnlockable", {{Arg::kText, Answer::kNothing, Answer::kNothing}}},
      {"ScriptCB_UnlockableState", {{Arg::kText, Answer::kTaken, Answer::kTaken}}, 1},
      {"SetVictoryMovie", {Required(Arg::kInteger), Required(Arg::kText)}},
      {"SetDefeatMovie", {Required(Arg::kInteger), Required(Arg::kText)}},
      {"ScriptCB_GetBuildStr", {}, 1},
      {"ScriptCB_GetPausingViewport", {}, 1},
      {"ScriptCB_LaunchDemo", {{Arg::kUnicode, Answer::kTaken, Answer::kNothing}}, 0,
       Answer::kNothing},
      {"ScriptCB_SetTeamNames", {name, name}, 0, Answer::kNothing},
      {"ScriptCB_WasSplitscreen", {}, 1},
      {"ScriptCB_GetAutoNetScript", {}, 1},
      {"ScriptCB_SetupAutoNetIsLan", {}, 1},
      {"ScriptCB_GetAutoGetPlayerCount", {}, 1},
      // Rows of the start screens built with the mission entry and the lobby.
      {"ScriptCB_TrimLoginName", {{Arg::kText, Answer::kTaken, Answer::kTaken}}, 1},
      {"ScriptCB_SetMissionNames",
       {{Arg::kText, Answer::kNothing, Answer::kNothing}, {Arg::kAny, Answer::kNothing, Answer::kTaken}},
       0,
       Answer::kNothing},
      {"ScriptCB_EnterMission", {}, 0, Answer::kNothing},
      {"ScriptCB_ShouldShowLegal", {}, 1},
      {"ScriptCB_UpdateScreen", {}},
      {"ScriptCB_SetupAutoNetMissions", {}},
      {"ScriptCB_GetAutoNetGameName", {}, 1},
  };
  return rows;
}

// Gives each test a fresh Lua state over an emptied store. The store lives in globals that outlast
// a test, so a global added above needs its reset in SetUp as well.
class ScriptLoginRows : public ::testing::Test {
 protected:
  void SetUp() override {
    gRecords[0] = gRecords[1] = LoginRecord{};
    gCurrent = -1;
    gUsers[0] = gUsers[1] = -1;
    gMemoryMode = false;
    gMemoryProfiles = 0;
    for (auto& files : gFiles) files.clear();
    gLoginCalls.clear();
    gOpSucceeds = true;
    gLoginState = Lua_Callbacks::kShellHash;
    MetagameCallbacks::Reset();
    Lua_Callbacks::SetServices(LoginServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    LuaHelper::SetLuaState(L);
    Lua_Callbacks::Init(L);
    // Expected names rest on these two texts: "Player %d" becomes "Player 3" for the next free
    // name, and "New" heads the saved conquest list.
    LoadTexts({{0x3802F15B, u"Player %d"}, {VekHash("ifs.meta.load.saveasnew"), u"New"}});
    // The script side of the completions. Each function appends its kind and tostring(ok), and
    // donelist joins them with semicolons. Success reads "load 1;" and failure "load nil;", so ok
    // reaches the script as 1 or nil rather than as true or false.
    ASSERT_TRUE(Run("done = {} function ifs_saveop_LoadProfileDone(ok) tinsert(done, 'load ' .. "
                    "tostring(ok)) end function ifs_saveop_SaveProfileDone(ok) tinsert(done, "
                    "'save ' .. tostring(ok)) end function ifs_saveop_DeleteProfileDone(ok) "
                    "tinsert(done, 'delete ' .. tostring(ok)) end function donelist() local s = '' "
                    "for i = 1, getn(done) do s = s .. done[i] .. ';' end return s end"));
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    // The global pointer is cleared before the state is closed, so it never refers to a closed
    // state.
    LuaHelper::SetLuaState(nullptr);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    // These hold state outside Lua, such as the last conquest file name one test sets and the
    // texts from LoadTexts. Without the resets it would carry over into the next test.
    MetagameCallbacks::Reset();
    MissionPlayList::ClearEntries();
    LocalizeDB::Reset();
    LocalizeDB::ResetLanguage();
  }
  // Writes the texts as a localization chunk in memory and reads them back through LocalizeDB.
  static void LoadTexts(const std::vector<LocalizeRecord>& records) {
    ChunkWriter w;
    WriteLocalize(w, {{"english", records}});
    // Kept in a named vector because the chunk is given only a pointer and a size; the bytes have
    // to stay alive until Read is done.
    const std::vector<uint8_t> bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    LocalizeDB::ForceLanguageID(0);
    LocalizeDB::Read(chunk);
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }
  // The completions the script saw, in order.
  std::string Done() {
    return Eval("donelist()");
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptLoginRows, EveryRowAnswersTheRowTest) {
  // The count is compared with the size of LoginRows, so this expectation does not notice a row of
  // GeneralTable that the list leaves out.
  EXPECT_EQ(script_rows::CheckRowGroup(L, LoginRows(), Lua_Callbacks::GeneralTable()),
            LoginRows().size());
}

// One "%d" or "%i" (flags and width allowed) takes the number; everything else is text.
TEST_F(ScriptLoginRows, TheNameTemplateTakesOneNumberAndOtherwiseText) {
  // Each format is filled with 7. In "%d%d" only the first takes the number, which gives "7%d".
  // "%s%n" has to stay text: a printf would look for arguments that were never passed, and %n
  // would write through one.
  struct Case {
    std::u16string format;
    std::u16string expected;
  } const kCases[] = {
      {u"Player %d", u"Player 7"}, {u"P%03i", u"P007"},   {u"%-3dx", u"7  x"},
      {u"%s%n", u"%s%n"},          {u"%d%d", u"7%d"},     {u"100%", u"100%"},
      {u"No number", u"No number"}, {u"%x and %d", u"%x and 7"},
  };
  for (const Case& c : kCases) {
    uint16_t out[16] = {};
    Lua_Callbacks::FormatNameTemplate(reinterpret_cast<const uint16_t*>(c.format.c_str()), 7, out,
                                      16);
    EXPECT_EQ(Text(out), c.expected) << NarrowLogin(c.format);
  }
  uint16_t small[4] = {};
  // Four units hold three characters and the terminator, so "Player 7" ends up as "Pla".
  Lua_Callbacks::FormatNameTemplate(reinterpret_cast<const uint16_t*>(u"Player %d"), 7, small, 4);
  EXPECT_EQ(Text(small), u"Pla") << "cut to the buffer, terminated";
}

TEST_F(ScriptLoginRows, MemoryProfilesNameAddAndDelete) {
  gMemoryMode = true;
  gMemoryProfiles = 2;
  gRecords[0].name = u"Player 1";
  gRecords[1].name = u"Player 2";
  // Players 1 and 2 are taken, so the template is filled with 3.
  EXPECT_EQ(Eval("ScriptCB_ununicode(ScriptCB_GetUniqueLoginName())"), "Player 3");
  // No files exist in this test, so the refusal comes from the profiles in memory.
  EXPECT_EQ(Eval("ScriptCB_IsUniqueLoginName(ScriptCB_tounicode('Player 2'))"), "nil");
  EXPECT_EQ(Eval("ScriptCB_IsUniqueLoginName(ScriptCB_tounicode('Player 9'))"), "1");

  // Adding with no memory profile makes one; with one, the first moves to slot 1.
  gMemoryProfiles = 0;
  // The records still hold the names from above, but with the count at 0 they do not matter: Ann
  // goes into slot 0. Bob then finds one profile, so Ann moves to slot 1 and Bob takes slot 0.
  EXPECT_EQ(Eval("ScriptCB_AddProfile(ScriptCB_tounicode('Ann'))"), "1");
  EXPECT_EQ(gMemoryProfiles, 1);
  EXPECT_EQ(NarrowLogin(gRecords[0].name), "Ann");
  EXPECT_EQ(gCurrent, 0);
  EXPECT_EQ(gUsers[0], 0);
  EXPECT_EQ(Eval("ScriptCB_AddProfile(ScriptCB_tounicode('Bob'))"), "1");
  EXPECT_EQ(gMemoryProfiles, 2);
  EXPECT_EQ(NarrowLogin(gRecords[0].name), "Bob");
  EXPECT_EQ(NarrowLogin(gRecords[1].name), "Ann");
  EXPECT_EQ(Eval("ScriptCB_ununicode(ScriptCB_GetCurrentProfileName())"), "Bob");
  EXPECT_EQ(Eval("ScriptCB_IsPlayerLoggedIn()"), "1");

  // Deleting a memory profile answers at once.
  ASSERT_TRUE(Run("ScriptCB_StartDeleteProfile(ScriptCB_tounicode('Bob'))"));
  EXPECT_EQ(Done(), "delete 1;");
  EXPECT_EQ(gMemoryProfiles, 1);
  EXPECT_EQ(NarrowLogin(gRecords[0].name), "Ann") << "slot 1 moved to slot 0";
  EXPECT_EQ(Eval("ScriptCB_GetLoginList('rows', 1)"), "2") << "memory mode shows two rows";
}

TEST_F(ScriptLoginRows, LoadsSavesAndLogoutsReachTheirCompletions) {
  // The nil first name means that only the second local player's profile is wanted. It goes into
  // slot 1 and to user 1, while user 0 keeps -1.
  ASSERT_TRUE(Run("ScriptCB_StartLoadProfile(nil, ScriptCB_tounicode('Cy'))"));
  EXPECT_EQ(gLoginCalls.front(), "load - Cy -1");
  EXPECT_EQ(Done(), "load 1;");
  EXPECT_TRUE(gRecords[0].name.empty()) << "only the second profile was loaded";
  EXPECT_EQ(NarrowLogin(gRecords[1].name), "Cy");
  // The fake loads Cy dirty, so the 0 here is the completion's doing.
  EXPECT_EQ(gRecords[1].dirty, 0);
  EXPECT_EQ(gRecords[1].sanity, 1);
  EXPECT_EQ(gUsers[1], 1);
  EXPECT_EQ(gUsers[0], -1);

  // A failed load resets the profiles, and the one asked for still becomes the first local
  // player's.
  gOpSucceeds = false;
  ASSERT_TRUE(Run("done = {} ScriptCB_StartLoadProfile(ScriptCB_tounicode('Dee'))"));
  EXPECT_EQ(Done(), "load nil;");
  // The fake changes no record when an operation fails, so Cy is gone because of the reset and not
  // because of the load.
  EXPECT_TRUE(gRecords[1].name.empty());
  // Guards the size() - 2 below, which would wrap around on a shorter log.
  ASSERT_GE(gLoginCalls.size(), 2u);
  // The order is pinned: the reset comes first, then the selection that gives user 0 slot 0.
  EXPECT_EQ(gLoginCalls[gLoginCalls.size() - 2], "reset all");
  EXPECT_EQ(gLoginCalls.back(), "select 0 0");

  // Saving clears the saved profile's dirty byte and ends memory mode.
  gOpSucceeds = true;
  gRecords[1] = LoginRecord{u"Cy", 1};
  gMemoryMode = true;
  // Scripts count profiles from 1, so 2 is gRecords[1]. Profile 3 does not exist and its save ends
  // without a completion, which leaves a single "save 1;".
  ASSERT_TRUE(Run("done = {} ScriptCB_StartSaveProfile(2) ScriptCB_StartSaveProfile(3)"));
  EXPECT_EQ(Done(), "save 1;");
  EXPECT_EQ(gRecords[1].dirty, 0);
  EXPECT_FALSE(gMemoryMode) << "a profile on file ends the memory-only mode";

  // Dirty flags: only a loaded profile answers or is cleaned.
  gRecords[1].dirty = 1;
  gCurrent = 1;
  EXPECT_EQ(Eval("ScriptCB_IsProfileDirty(2)"), "1");
  EXPECT_EQ(Eval("ScriptCB_IsCurProfileDirty()"), "1");
  EXPECT_EQ(Eval("ScriptCB_IsProfileDirty(1)"), "nil");
  // The byte is set on a record without a name. The service would hand out its address, so the 1
  // that remains shows the row refusing by itself.
  gRecords[0].dirty = 1;
  ASSERT_TRUE(Run("ScriptCB_SetProfileNotDirty(1)"));
  EXPECT_EQ(gRecords[0].dirty, 1) << "no profile 1: refused";
  ASSERT_TRUE(Run("ScriptCB_SetProfileNotDirty(2)"));
  EXPECT_EQ(gRecords[1].dirty, 0);

  // Logging out with two arguments does nothing; with none, nobody is current.
  gRecords[1].dirty = 1;
  ASSERT_TRUE(Run("ScriptCB_Logout(1, 2)"));
  EXPECT_EQ(gCurrent, 1);
  ASSERT_TRUE(Run("ScriptCB_Logout()"));
  EXPECT_EQ(gCurrent, -1);
  // Logging out also cleans the profile that was current; its byte was 1 just above.
  EXPECT_EQ(gRecords[1].dirty, 0);
  EXPECT_EQ(Eval("ScriptCB_IsPlayerLoggedIn()"), "nil");
  EXPECT_EQ(Eval("ScriptCB_GetCurrentProfileName()"), "");
}

// The login list offers the current profile when no file has its name, and a new profile from
// the template while fewer than two rows and files exist together.
TEST_F(ScriptLoginRows, TheLoginListOffersNewProfilesOnlyWhileFew) {
  gRecords[0].name = u"Eve";
  gCurrent = 0;
  // The answer is not the row count: 7 comes back while the table holds two rows.
  EXPECT_EQ(Eval("ScriptCB_GetLoginList('rows', 1)"), "7");
  EXPECT_EQ(Eval("getn(rows)"), "2");
  EXPECT_EQ(Eval("ScriptCB_ununicode(rows[1].showstr) .. rows[1].memslot"), "Eve1");
  // The name and the slot run together: "Player 2" in slot 2 reads "Player 22".
  EXPECT_EQ(Eval("ScriptCB_ununicode(rows[2].showstr) .. rows[2].memslot"), "Player 22");
  // Asking for the list changes the store. The offered profile is really made in slot 1 and user 1
  // is pointed at it, while slot 0 stays current.
  EXPECT_EQ(NarrowLogin(gRecords[1].name), "Player 2") << "a copy of the current profile";
  EXPECT_EQ(gCurrent, 0);
  EXPECT_EQ(gUsers[1], 1);

  // Two profile files: no new profile, the files follow without a slot.
  gFiles[1] = {u"Eve", u"Fay"};
  EXPECT_EQ(Eval("ScriptCB_GetLoginList('rows', 1)"), "7");
  EXPECT_EQ(Eval("getn(rows)"), "2");
  // Eve now has a file, so the current profile gets no row of its own. The slot is nil and needs
  // tostring, since joining nil to a string is a Lua error.
  EXPECT_EQ(Eval("ScriptCB_ununicode(rows[1].showstr) .. tostring(rows[1].memslot)"), "Evenil");

  // Seven rows show ten at most.
  gFiles[1] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G"};
  EXPECT_EQ(Eval("ScriptCB_GetLoginList('rows')"), "10");

  // Without a current profile the offer is a new profile.
  gFiles[1].clear();
  gRecords[0] = gRecords[1] = LoginRecord{};
  gCurrent = -1;
  gLoginCalls.clear();
  EXPECT_EQ(Eval("ScriptCB_GetLoginList('rows', 1)"), "6");
  EXPECT_EQ(Eval("ScriptCB_ununicode(rows[1].showstr) .. rows[1].memslot"), "Player 22");
  EXPECT_EQ(gLoginCalls[0], "new 1 Player 2");
}

TEST_F(ScriptLoginRows, TheSavedConquestListOffersANewSaveBelowTen) {
  // Makes "Gus|1" to "Gus|9", nine files and so one short of the ten at which the offer of a new
  // save disappears.
  for (int i = 0; i < 9; ++i) gFiles[2].push_back(u"Gus|" + std::u16string(1, char16_t('1' + i)));
  const std::u16string last = gFiles[2].back();
  MetagameCallbacks::SetLastMetagameFilename(reinterpret_cast<const uint16_t*>(last.c_str()));
  ASSERT_TRUE(Run("ScriptCB_GetSavedMetagameList('saves', 1)"));
  EXPECT_EQ(Eval("getn(saves)"), "10");
  // The offer comes first and has no file name, hence "Newnil". The nine files fill rows 2 to 10.
  EXPECT_EQ(Eval("ScriptCB_ununicode(saves[1].namestr) .. tostring(saves[1].filename)"), "Newnil");
  EXPECT_EQ(Eval("ScriptCB_ununicode(saves[2].namestr) .. ScriptCB_ununicode(saves[2].datestr)"),
            "Gus1");
  // "Gus|9" was set as the last file and sits in row 10, so only that one of the two is marked.
  EXPECT_EQ(Eval("tostring(saves[2].isCurrent) .. saves[10].isCurrent"), "nil1");
  gFiles[2].push_back(u"Gus|x");
  ASSERT_TRUE(Run("ScriptCB_GetSavedMetagameList('saves', 1)"));
  EXPECT_EQ(Eval("getn(saves)"), "10");
  // With ten files the list is full: row 1 is the first file and no longer the offer.
  EXPECT_EQ(Eval("ScriptCB_ununicode(saves[1].namestr)"), "Gus");
  EXPECT_EQ(Eval("getn(saves)"), "10");
}

TEST_F(ScriptLoginRows, UnlockablesOutsideTheProfilesBitsAreRefused) {
  gRecords[0].name = u"Hal";
  gCurrent = 0;
  ASSERT_TRUE(Run("ScriptCB_UnlockUnlockable('3') ScriptCB_UnlockUnlockable('0') "
                  "ScriptCB_UnlockUnlockable('9999') ScriptCB_UnlockUnlockable(32)"));
  // Unlockable n is bit n - 1, so 3 sets bit 2 and 32 sets bit 31, the highest in the word. 0 and
  // 9999 have no bit and change nothing; shifting by such an amount would be undefined.
  EXPECT_EQ(gRecords[0].unlockables, (1u << 2) | (1u << 31));
  EXPECT_EQ(Eval("ScriptCB_UnlockableState('3')"), "1");
  EXPECT_EQ(Eval("ScriptCB_UnlockableState('4')"), "nil");
  EXPECT_EQ(Eval("ScriptCB_UnlockableState('0')"), "nil");
  EXPECT_EQ(Eval("ScriptCB_UnlockableState('9999')"), "nil");
  gCurrent = -1;
  // Without a current profile the service answers null and the row says nil, though Hal's record
  // still has the bit.
  EXPECT_EQ(Eval("ScriptCB_UnlockableState('3')"), "nil");
}

TEST_F(ScriptLoginRows, TheAttractDemoStartsFromTheShellOnly) {
  ASSERT_TRUE(Run("ScriptCB_LaunchDemo()"));
  // The mission is named and the demo started before the change of state is requested.
  EXPECT_EQ(gLoginCalls, (std::vector<std::string>{"next demo", "attract",
                                              "state " + std::to_string(Lua_Callbacks::kMissionHash)}));
  gLoginCalls.clear();
  gLoginState = Lua_Callbacks::kMissionHash;
  // Outside the shell neither form of the call reaches a service, so not even the next mission is
  // changed.
  ASSERT_TRUE(Run("ScriptCB_LaunchDemo() ScriptCB_LaunchDemo('storm')"));
  EXPECT_TRUE(gLoginCalls.empty());
}

}  // namespace login_rows_test
