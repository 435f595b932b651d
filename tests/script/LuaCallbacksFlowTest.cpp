// The mission-flow rows: the row test over each, their edge cases as one table, the player
// list's close rule over frames, and paging a long localized text into a text element.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ai/ProcessedInputs.h"
#include "core/VekHash.h"
#include "rules/PlayerPrefs.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"
#include "tests/ui/elements/FontFixtures.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/text/LocalizeWriter.h"
#include "ui/PauseMenu.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvFont.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvTextElement.h"
#include "view/input/SKInputManager.h"

namespace flow_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;
using Flag = Lua_Callbacks::RuleFlag;

// The globals down to gDifficulty are the program state that the fake services read and write.
// They are globals because the service lambdas capture nothing, and they outlive a test, so SetUp
// has to put them back.
uint32_t gState = Lua_Callbacks::kMissionHash;
std::vector<std::string> gCalls;
// Reading a flag through operator[] inserts it as false, so an emptied map stands for every rule
// flag being off.
std::map<Flag, bool> gFlags;
// Indexed by campaign minus 1, so only campaigns 1 to 16 fit. The services check no range: a row
// has to bring campaign 20 into range before it calls them, or the access would leave the array.
int gProgress[16] = {};
// -1 marks a difficulty that no test has set.
int gDifficulty = -1;

// Records a service call twice, as text for this file's tests and in the harness's effect counter.
// The setters and requests call it and the plain getters do not, so reading an answer leaves
// gCalls as it was.
void Note(const std::string& call) {
  gCalls.push_back(call);
  ++script_rows::EffectCount();
}

Lua_Callbacks::Services FlowServices() {
  Lua_Callbacks::Services s;
  s.currentState = [] { return gState; };
  s.requestState = [](uint32_t hash) { Note("state " + std::to_string(hash)); };
  s.ruleFlag = [](Flag which) { return gFlags[which]; };
  s.setRuleFlag = [](Flag which, bool on) {
    gFlags[which] = on;
    Note("flag");
  };
  s.missionTime = [] { return 12.5f; };
  // Keeps the highest level per campaign: 9 followed by 3 leaves 9. The call is noted even when
  // the level stays, so gCalls counts requests, not changes.
  s.raiseSPProgress = [](int campaign, int level) {
    if (level > gProgress[campaign - 1]) gProgress[campaign - 1] = level;
    Note("progress");
  };
  s.spProgress = [](int campaign) { return gProgress[campaign - 1]; };
  s.profileDifficulty = [] { return gDifficulty; };
  s.setProfileDifficulty = [](int d) {
    gDifficulty = d;
    Note("difficulty");
  };
  s.setAddOnMap = [](uint32_t map) { Note("map " + std::to_string(map)); };
  s.setNextMission = [](const char* name) { Note(std::string("next ") + name); };
  return s;
}

// The table has one line per row: its name, its arguments, and the number of results where it
// returns something. It is a function-local static, built on the first call and then shared by
// reference.
const std::vector<RowSpec>& FlowRows() {
  const ArgSpec flag{Arg::kAny, Answer::kTaken, Answer::kTaken};
  const ArgSpec integer = Required(Arg::kInteger);
  // ScriptCB_IsSPStateSaved is listed with one result, which fits a state that was never saved or
  // was cleared; once saved it returns three values, as the edge cases show. Unpause pairs kTaken
  // with kNothing because a call without an argument still closes view 0's screen, while view 2 is
  // refused.
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_RestartMission", {}},
      {"ScriptCB_GetMissionTime", {}, 1},
      {"ScriptCB_SkipToPlayerList", {}, 1},
      {"ScriptCB_ResetSkipToPlayerList", {}},
      {"ScriptCB_CheckPlayerListDone", {}, 1},
      {"ScriptCB_GetDifficulty", {}, 1},
      {"ScriptCB_SetDifficulty", {{Arg::kTeam, Answer::kNothing, Answer::kNothing}}, 0,
       Answer::kNothing},
      {"ScriptCB_SetPlayerSide",
       {Required(Arg::kTeam), {Arg::kTeam, Answer::kTaken, Answer::kNothing}}},
      {"ScriptCB_SetAIDifficulty", {flag}},
      {"ScriptCB_SetCanSwitchSides", {flag}},
      {"ScriptCB_SetHistoricalRulesOn", {flag}},
      {"ScriptCB_SetMetagameRulesOn", {flag}},
      {"ScriptCB_AreHistoricalRulesOn", {}, 1},
      {"ScriptCB_AreMetagameRulesOn", {}, 1},
      {"ScriptCB_SetLastBattleVictoryValid", {flag}},
      {"ScriptCB_GetLastBattleVictory", {}, 1},
      {"ScriptCB_SetSPProgress", {integer, integer}},
      {"ScriptCB_GetSPProgress", {integer}, 1},
      {"ScriptCB_SaveSPState", {{Arg::kAny, Answer::kTaken, Answer::kTaken}}},
      {"ScriptCB_IsSPStateSaved", {}, 1},
      {"ScriptCB_IndexMultipageText", {Required(Arg::kText), Required(Arg::kText)}, 1},
      {"ScriptCB_ShowMultipageText", {Required(Arg::kText), integer}},
      {"ScriptCB_SetMouseMark", {}},
      {"ScriptCB_ResetMouseMark", {}},
      {"ScriptCB_CheckMouseMark", {}, 1},
      {"ScriptCB_SetDCMap", {{Arg::kAny, Answer::kTaken, Answer::kTaken}}},
      {"ScriptCB_HideDownloadableContent", {}, 1},
      {"ScriptCB_ShouldCheckPatch", {}, 1},
      {"ScriptCB_DoneCheckPatch", {}},
      {"ScriptCB_Unpause", {{Arg::kInteger, Answer::kTaken, Answer::kNothing}}},
      {"ScriptCB_Freecamera", {}},
      {"ScriptCB_QuitFromStats", {}},
  };
  return rows;
}

class ScriptFlowRows : public ::testing::Test {
 protected:
  // The services are installed before Init, and the static state of preferences, pause menu and
  // flow rows is cleared first, so a test starts the same whatever ran before it.
  void SetUp() override {
    gState = Lua_Callbacks::kMissionHash;
    gCalls.clear();
    gFlags.clear();
    std::fill(std::begin(gProgress), std::end(gProgress), 0);
    gDifficulty = -1;
    PlayerPrefs::InitAll();
    PauseMenu::Reset();
    Lua_Callbacks::ResetFlowRows();
    Lua_Callbacks::SetServices(FlowServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    // A row or helper that leaves a value on the Lua stack fails the test here, so scripts must be
    // run through Run and Eval or be balanced by hand.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    // The interface is released after the Lua state is closed, while the services are still
    // installed; only then are they replaced by an empty set.
    Lua_Callbacks::ReleaseInterface();
    Lua_Callbacks::SetServices({});
    Lua_Callbacks::ResetFlowRows();
    PlayerPrefs::InitAll();
    PauseMenu::Reset();
  }
  // Returns whether the script ran, which is why callers wrap it in ASSERT_TRUE: reading an
  // expression after a failed script would test nothing.
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  // Gives the value as text, so expectations are strings: \"nil\" for nil, \"12.5\" for a number.
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }

  lua_State* L = nullptr;
};

TEST_F(ScriptFlowRows, EveryRowAnswersTheRowTest) {
  // The reset function is handed over along with the rows and the registration table. The returned
  // count must equal the size of the table, so a row that is not counted fails the test even if
  // nothing else does.
  EXPECT_EQ(script_rows::CheckRowGroup(L, FlowRows(), Lua_Callbacks::GeneralTable(), Lua_Callbacks::ResetFlowRows),
            FlowRows().size());
}

// The edge cases of the flow rows, one script each, with what it leaves behind.
TEST_F(ScriptFlowRows, EdgeCasesLeaveWhatTheyShould) {
  struct Case {
    const char* name;
    uint32_t state;
    const char* script;
    const char* expression;  // read after the script
    // Compared as text. An expected \"12\" from side(0) .. side(1) is therefore two teams side by
    // side, 1 for the first player and 2 for the second, not the number twelve.
    const char* expected;
  } const kCases[] = {
      {"restart in the shell does nothing", Lua_Callbacks::kShellHash,
       "ScriptCB_RestartMission()", "getn(calls)", "0"},
      {"restart in a mission enters it again", Lua_Callbacks::kMissionHash,
       "ScriptCB_RestartMission()", "getn(calls)", "1"},
      {"progress of campaign 20 goes to campaign 1, clamped", Lua_Callbacks::kShellHash,
       "ScriptCB_SetSPProgress(20, 300)", "ScriptCB_GetSPProgress(1)", "255"},
      {"progress never goes down", Lua_Callbacks::kShellHash,
       "ScriptCB_SetSPProgress(4, 9) ScriptCB_SetSPProgress(4, 3)", "ScriptCB_GetSPProgress(4)",
       "9"},
      {"side 3 is refused", Lua_Callbacks::kShellHash, "ScriptCB_SetPlayerSide(3)",
       "side(0) .. side(1)", "11"},
      {"side 2 of the second player", Lua_Callbacks::kShellHash, "ScriptCB_SetPlayerSide(2, 1)",
       "side(0) .. side(1)", "12"},
      {"no last battle yet", Lua_Callbacks::kShellHash, "", "ScriptCB_GetLastBattleVictory()",
       "-1"},
      {"switching sides with no argument sets the flag", Lua_Callbacks::kShellHash,
       "ScriptCB_SetCanSwitchSides()", "flag(0)", "1"},
      {"and nil clears it", Lua_Callbacks::kShellHash,
       "ScriptCB_SetCanSwitchSides() ScriptCB_SetCanSwitchSides(nil)", "flag(0)", "0"},
      {"historical rules", Lua_Callbacks::kShellHash, "ScriptCB_SetHistoricalRulesOn(1)",
       "ScriptCB_AreHistoricalRulesOn()", "1"},
      {"difficulty 4 is refused", Lua_Callbacks::kShellHash, "ScriptCB_SetDifficulty(4)",
       "ScriptCB_GetDifficulty()", "2"},
      {"difficulty 3 reaches the profile", Lua_Callbacks::kShellHash, "ScriptCB_SetDifficulty(3)",
       "ScriptCB_GetDifficulty()", "3"},
      {"campaign state kept", Lua_Callbacks::kShellHash, "ScriptCB_SaveSPState(1, 5, 1, 7)",
       "format('%d %s %d', ScriptCB_IsSPStateSaved())", "5 1 7"},
      {"campaign state cleared", Lua_Callbacks::kShellHash, "ScriptCB_SaveSPState(nil, 5, 1, 7)",
       "ScriptCB_IsSPStateSaved()", "nil"},
      {"campaign state with the last-mission flag left out", Lua_Callbacks::kShellHash,
       "ScriptCB_SaveSPState(1, 5) c, last, m = ScriptCB_IsSPStateSaved()",
       "c .. ' ' .. tostring(last) .. ' ' .. m", "5 1 0"},
      {"campaign state with the last-mission flag nil", Lua_Callbacks::kShellHash,
       "ScriptCB_SaveSPState(1, 5, nil, 7) c, last, m = ScriptCB_IsSPStateSaved()",
       "c .. ' ' .. tostring(last) .. ' ' .. m", "5 nil 7"},
      {"the mission time", Lua_Callbacks::kMissionHash, "", "ScriptCB_GetMissionTime()", "12.5"},
      {"leaving the statistics queues no next mission", Lua_Callbacks::kMissionHash,
       "ScriptCB_QuitFromStats()", "getn(calls)", "1"},
      {"unpausing in the shell does nothing", Lua_Callbacks::kShellHash,
       "ScriptCB_Unpause(0)", "paused(0)", "1"},
      {"unpausing a view closes its pause screen", Lua_Callbacks::kMissionHash,
       "ScriptCB_Unpause(0)", "paused(0)", "0"},
      {"unpausing without an argument closes view 0's", Lua_Callbacks::kMissionHash,
       "ScriptCB_Unpause()", "paused(0)", "0"},
      {"a view outside the two is refused", Lua_Callbacks::kMissionHash, "ScriptCB_Unpause(2)",
       "paused(0)", "1"},
  };
  // These three helpers let an expression look straight at C++ state instead of going through
  // another row, so a setter is checked without relying on its getter.
  LuaHelper::Register(L, "side", [](lua_State* S) {
    lua_pushnumber(S, PlayerPrefs::mAllUserPrefs[int(lua_tonumber(S, 1))].team);
    return 1;
  });
  LuaHelper::Register(L, "paused", [](lua_State* S) {
    lua_pushnumber(S, PauseMenu::IsPaused(int(lua_tonumber(S, 1))) ? 1 : 0);
    return 1;
  });
  // Takes the numeric value of the enum; the cases use flag(0) for the flag that
  // ScriptCB_SetCanSwitchSides writes.
  LuaHelper::Register(L, "flag", [](lua_State* S) {
    lua_pushnumber(S, gFlags[Flag(int(lua_tonumber(S, 1)))] ? 1 : 0);
    return 1;
  });
  // The cases share one Lua state and the flow rows' own static state, so their order matters.
  // \"Campaign state cleared\" starts from the 5, 1, 7 saved just before it, and \"no last battle
  // yet\" holds because no case sets a victory.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gState = c.state;
    gCalls.clear();
    gFlags.clear();
    std::fill(std::begin(gProgress), std::end(gProgress), 0);
    // A known start value of 2 makes a refusal visible: difficulty 4 must leave 2, while
    // difficulty 3 must replace it.
    gDifficulty = 2;
    PlayerPrefs::InitAll();
    // View 0 starts paused in every case, so paused(0) tells a screen that was closed (0) from a
    // call that was ignored (1).
    PauseMenu::Instance(0)._SetPaused(true);
    ASSERT_TRUE(Run(c.script));
    // Copies the number of service calls into a Lua table so that an expression can use
    // getn(calls). It has to run after the script; with no calls the loop body is skipped and getn
    // gives 0.
    ASSERT_TRUE(Run("calls = {} for i = 1, " + std::to_string(gCalls.size()) +
                    " do tinsert(calls, i) end"));
    EXPECT_EQ(Eval(c.expression), c.expected);
  }
}

// A button held through the first half second closes the list at its release; one released
// early must be pressed and released again.
// The mouse mark, the player-list request, the pausing viewport and the conquest rule flag, by
// what the rows answer after a set-up.
bool gMouseKnown = true;
float gMouseX = 10.0f, gMouseY = 20.0f;

TEST_F(ScriptFlowRows, MarksRequestsAndFlagsAnswerWhatWasSet) {
  gMouseKnown = true;
  // SetServices takes a whole set, so the mouse service is added to a fresh copy of the usual
  // fakes rather than installed alone, which would drop the others.
  Lua_Callbacks::Services s = FlowServices();
  // The coordinates are written even when the mouse is unknown, so a row that looked at them
  // without checking the result would give the wrong answer in the \"no mouse\" cases.
  s.guiMousePosition = [](float* x, float* y) {
    *x = gMouseX;
    *y = gMouseY;
    return gMouseKnown;
  };
  Lua_Callbacks::SetServices(s);
  struct Case {
    const char* what;
    // A plain function pointer, so a step can change only globals and statics.
    void (*prepare)();
    const char* script;
    const char* expression;
    const char* expected;
  };
  // The steps build on one another. The mark is set at (10, 20); y = 21 answers 1, y = 20 answers
  // nil, x = 11 answers 1. An unknown mouse answers nil, the same as a mouse resting on the mark.
  const Case cases[] = {
      {"no mark: the mouse is elsewhere", [] { gMouseX = 10, gMouseY = 20; }, "ScriptCB_ResetMouseMark()",
       "ScriptCB_CheckMouseMark()", "1"},
      {"marked here", [] {}, "ScriptCB_SetMouseMark()", "ScriptCB_CheckMouseMark()", "nil"},
      {"moved in y", [] { gMouseY = 21; }, "", "ScriptCB_CheckMouseMark()", "1"},
      {"moved back", [] { gMouseY = 20; }, "", "ScriptCB_CheckMouseMark()", "nil"},
      {"moved in x", [] { gMouseX = 11; }, "", "ScriptCB_CheckMouseMark()", "1"},
      {"no mouse", [] { gMouseKnown = false; }, "", "ScriptCB_CheckMouseMark()", "nil"},
      {"a mark without a mouse keeps the old one", [] { gMouseKnown = false; },
       "ScriptCB_SetMouseMark()", "ScriptCB_CheckMouseMark()", "nil"},
      {"player list asked", [] { gMouseKnown = true, PauseMenu::mSkipToPlayerList = true; }, "",
       "ScriptCB_SkipToPlayerList()", "1"},
      {"player list request cleared", [] {}, "ScriptCB_ResetSkipToPlayerList()",
       "ScriptCB_SkipToPlayerList()", "nil"},
      {"the pausing viewport", [] { PauseMenu::mPausingViewport = 1; }, "",
       "ScriptCB_GetPausingViewport()", "1"},
      {"conquest rules on", [] {}, "ScriptCB_SetMetagameRulesOn(1)", "ScriptCB_AreMetagameRulesOn()", "1"},
      {"conquest rules off", [] {}, "ScriptCB_SetMetagameRulesOn(nil)", "ScriptCB_AreMetagameRulesOn()",
       "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ASSERT_TRUE(Run(c.script));
    EXPECT_EQ(Eval(c.expression), c.expected);
  }
  // The mark taken while no mouse was known stayed at (11, 20).
  gMouseKnown = true, gMouseX = 11, gMouseY = 20;
  EXPECT_EQ(Eval("ScriptCB_CheckMouseMark()"), "1");  // the mark is still (10, 20)
  // Moving only x back to 10 now answers nil, which pins the mark to (10, 20). Had SetMouseMark
  // stored (11, 20) while the mouse was unknown, this answer and the one before it would be
  // swapped.
  gMouseX = 10;
  EXPECT_EQ(Eval("ScriptCB_CheckMouseMark()"), "nil");
}

TEST_F(ScriptFlowRows, PlayerListClosesOnTheFirstReleaseAfterHalfASecond) {
  struct Step {
    float time;
    bool held;
    bool done;
  };
  // The start time is 10.0. The button is still down at 10.6, which is 0.6 seconds in, so the
  // release at 10.7 closes the list.
  const std::vector<Step> heldThrough = {
      {10.0f, true, false}, {10.3f, true, false}, {10.6f, true, false}, {10.7f, false, true}};
  // The release at 10.3 comes after only 0.3 seconds and does not count. At 10.6 the time has
  // passed but no button is down, so the list stays open until the new press at 10.7 is released
  // at 10.8.
  const std::vector<Step> releasedEarly = {{10.0f, true, false}, {10.3f, false, false},
                                           {10.6f, false, false}, {10.7f, true, false},
                                           {10.8f, false, true}};
  for (const auto* steps : {&heldThrough, &releasedEarly}) {
    PauseMenu::gSkipToPlayerListTime = 10.0f;
    // PlayerListDone carries its progress from call to call in these two statics, so both must be
    // put back before the second sequence, and the steps must be fed in time order.
    PauseMenu::gSkipToPlayerListState = 0;
    for (const Step& s : *steps) {
      EXPECT_EQ(Lua_Callbacks::PlayerListDone(s.held, s.time), s.done) << "at " << s.time;
    }
  }
}

// The row reads the pausing viewport's player-list button (bit 19 of its processed-input word)
// at the mission time the program gives; the team chat button beside it is not the list's.
float gListTime = 0.0f;

TEST_F(ScriptFlowRows, PlayerListRowReadsThePausingPlayersListButton) {
  Lua_Callbacks::Services s = FlowServices();
  // Reads the global at each call, so the loop can move the clock without installing the services
  // again.
  s.missionTime = [] { return gListTime; };
  Lua_Callbacks::SetServices(s);
  struct Step {
    float time;
    uint32_t word;
    const char* done;
  };
  // A mask with bit 19 alone; the team chat mask below sits two bits higher, at bit 21.
  constexpr uint32_t kList = 1u << PauseMenu::kPlayerListBit;
  constexpr uint32_t kTeamChat = 1u << (PauseMenu::kPlayerListBit + 2);
  const std::vector<Step> heldThrough = {
      {10.0f, kList, "nil"}, {10.6f, kList, "nil"}, {10.7f, 0, "1"}};
  // At 10.7 the list button is up while team chat is still down. This must count as the release,
  // so the row has to test its own bit: testing for a non-zero word would keep the list open.
  const std::vector<Step> otherButton = {
      {10.0f, kList, "nil"}, {10.6f, kList | kTeamChat, "nil"}, {10.7f, kTeamChat, "1"}};
  for (const auto* steps : {&heldThrough, &otherButton}) {
    // The pausing viewport has to match the player whose inputs are written below, here 0 for
    // both.
    PauseMenu::mPausingViewport = 0;
    PauseMenu::gSkipToPlayerListTime = 10.0f;
    PauseMenu::gSkipToPlayerListState = 0;
    for (const Step& step : *steps) {
      SCOPED_TRACE("at " + std::to_string(step.time));
      SKInputManager::GetPlayerInputs(0)->word = step.word;
      gListTime = step.time;
      EXPECT_EQ(Eval("ScriptCB_CheckPlayerListDone()"), step.done);
    }
  }
  *SKInputManager::GetPlayerInputs(0) = ProcessedInputs{};
}

// A long text pages into a one-line element; a missing key has no pages, page 301 is empty.
TEST_F(ScriptFlowRows, LongTextsPageIntoATextElement) {
  LoadFont(MakeFontDesc("pagefont", 16));
  // Builds \"word0 word1 ... word39\", 269 characters once the last space is dropped. The numbered
  // words let a page be recognised by its first one.
  std::u16string words;
  for (int i = 0; i < 40; ++i) {
    for (char ch : "word" + std::to_string(i) + " ") words += char16_t(ch);
  }
  words.pop_back();
  LocalizeRecord record;
  record.key = VekHash("ifs.pages.long").Get();
  record.text = words;
  ChunkWriter w;
  WriteLocalize(w, {{"english", {record}}});
  // The bytes are kept in a named vector so that the pointer given to the chunk stays valid while
  // the database reads from it.
  const std::vector<uint8_t> bytes = w.Data();
  VekMemChunk chunk(bytes.data(), bytes.size());
  // Language 0 is chosen before the read and stands for the single language written above.
  LocalizeDB::ForceLanguageID(0);
  LocalizeDB::Read(chunk);
  // Rows called without a handle act on the element under construction, so the font, box and break
  // mode are set before ScriptCB_EndIFObj. The handle is saved for the font change made after the
  // bracket has closed.
  ASSERT_TRUE(Run("ScriptCB_AddIFScreen('ifs_pages') ScriptCB_AddIFText('ifs_pages.body') "
                  "ScriptCB_IFText_SetFont('pagefont') ScriptCB_IFText_SetTextBox(120, 20) "
                  "ScriptCB_IFText_SetTextBreak('word') bodyHandle = ScriptCB_IFObj_GetCPointer() "
                  "ScriptCB_EndIFObj() "
                  "ScriptCB_EndIFScreen('ifs_pages')"));
  // The row answers with the page count. std::stoi throws on \"nil\", so a missing answer also
  // fails the test.
  const int pages = std::stoi(Eval("ScriptCB_IndexMultipageText('ifs.pages.long', 'ifs_pages.body')"));
  // Only a lower bound, because the exact count depends on the font's widths; the test needs at
  // least pages 1 and 2.
  EXPECT_GT(pages, 2);
  auto* body = static_cast<VuvTextElement*>(VuvInterfaceElement::Find("ifs_pages.body"));
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(Run("ScriptCB_ShowMultipageText('ifs_pages.body', 1)"));
  // Pages are numbered from 1, so the text's first word must open page 1 and cannot open page 2.
  EXPECT_EQ(body->GetText().substr(0, 5), u"word0");
  ASSERT_TRUE(Run("ScriptCB_ShowMultipageText('ifs_pages.body', 2)"));
  EXPECT_NE(body->GetText().substr(0, 5), u"word0");
  ASSERT_TRUE(Run("ScriptCB_ShowMultipageText('ifs_pages.body', 301)"));
  EXPECT_TRUE(body->GetText().empty());
  // Indexing a missing key also drops the earlier pages: asking for page 1 afterwards shows
  // nothing instead of \"word0\".
  EXPECT_EQ(Eval("ScriptCB_IndexMultipageText('ifs.pages.none', 'ifs_pages.body')"), "0");
  ASSERT_TRUE(Run("ScriptCB_ShowMultipageText('ifs_pages.body', 1)"));
  EXPECT_TRUE(body->GetText().empty());
  // Without its font nothing of the text fits: it is still one page.
  ASSERT_TRUE(Run("ScriptCB_IFText_SetFont(bodyHandle, 'nofont')"));
  EXPECT_EQ(Eval("ScriptCB_IndexMultipageText('ifs.pages.long', 'ifs_pages.body')"), "1");
  ASSERT_TRUE(Run("ScriptCB_ShowMultipageText('ifs_pages.body', 1)"));
  EXPECT_EQ(body->GetText().substr(0, 5), u"word0");
  // Texts, language and fonts are static and the fixture does not touch them, so they are put back
  // here for the tests that follow.
  LocalizeDB::Reset();
  LocalizeDB::ResetLanguage();
  VuvFont::Cleanup();
}

}  // namespace flow_rows_test
