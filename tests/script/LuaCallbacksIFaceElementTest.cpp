// The interface table's element rows: building screens in brackets, the element argument
// convention over the checked handle table, the generic element rows and the rows of each
// element kind.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"
#include "ui/FlashyTextElement.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvElementHandles.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvTextElement.h"

namespace {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;

// An argument whose two non-standard answers are both kNothing: the row must refuse the call
// instead of falling back to a default. The short constants below keep the big row table readable.
ArgSpec Tested(Arg kind) { return {kind, Answer::kNothing, Answer::kNothing}; }
const ArgSpec H = Tested(Arg::kHandle);
const ArgSpec N = Tested(Arg::kNumber);
const ArgSpec I = Tested(Arg::kInteger);
const ArgSpec T = Tested(Arg::kText);
// Unlike the constants above, this one and Optional expect the row to go ahead in both situations,
// as it does for a flag or a coordinate that has a default.
const ArgSpec Any = {Arg::kAny, Answer::kTaken, Answer::kTaken};
const ArgSpec Optional = {Arg::kNumber, Answer::kTaken, Answer::kTaken};

// The element Handle() answers for in the row test.
VuvInterfaceElement* gTarget = nullptr;
// Returned by the fake guiViewport service; tests change it between scripts to make the screen
// rows act for another viewport.
int gViewport = 0;
float gMouseX = 0.0f, gMouseY = 0.0f;
// Arguments of the handleNetError service in call order, stored as 1 or 0.
std::vector<int> gNetErrors;

// Registered in Lua as Handle(). It looks up gTarget at the time of the call, so one script text
// works for any element under test. A light userdata owns nothing: Lua does not keep the element
// alive.
int PushTargetHandle(lua_State* L) {
  lua_pushlightuserdata(L, VuvElementHandles::Get(gTarget));
  return 1;
}

// Lambdas without captures over the globals above, so a test changes an answer by assigning a
// global. The mouse is always known here, and closing the error box has no effect of its own.
Lua_Callbacks::Services ElementServices() {
  Lua_Callbacks::Services s;
  s.guiViewport = [] { return gViewport; };
  s.guiMousePosition = [](float* x, float* y) {
    *x = gMouseX;
    *y = gMouseY;
    return true;
  };
  s.guiCloseError = [] {};
  s.handleNetError = [](bool flag) { gNetErrors.push_back(flag ? 1 : 0); };
  return s;
}

class ScriptElementRows : public ::testing::Test {
 protected:
  // Handle is registered after Init, on the finished state, and the services are in place before
  // Init runs.
  void SetUp() override {
    gViewport = 0;
    gNetErrors.clear();
    Lua_Callbacks::SetServices(ElementServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
    LuaHelper::Register(L, "Handle", PushTargetHandle);
  }
  // The Lua state goes first, then the elements the rows built, then the remaining interface
  // statics. gTarget is cleared because it may point at elements that were locals of the test body
  // and are gone by now.
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::ReleaseInterface();
    VuvInterfaceElement::Reset();
    Lua_Callbacks::SetServices({});
    gTarget = nullptr;
  }
  // Clearing the stack afterwards drops whatever the script returned, so the balance check in
  // TearDown holds. A script error is reported with its text, but the test goes on.
  void Run(const std::string& text) {
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << text;
    lua_settop(L, 0);
  }
  // Up to four results of an expression, numbers as "%g", anything else as its type.
  std::string Eval(const std::string& expression) {
    // Multiple assignment pads with nil and drops extra values, so the output has four fields: a
    // row with one result reads \"255 nil nil nil\". In a list, a call that is not last is cut to
    // one value.
    const std::string source = "r1, r2, r3, r4 = " + expression;
    EXPECT_EQ(LuaHelper::DoString(L, source.c_str()), 0) << source;
    std::string out;
    for (const char* global : {"r1", "r2", "r3", "r4"}) {
      lua_getglobal(L, global);
      char value[32];
      // lua_isnumber also accepts a string that reads as a number, so a row returning \"3\" and
      // one returning 3 look alike here.
      if (lua_isnumber(L, -1)) {
        std::snprintf(value, sizeof value, "%g", lua_tonumber(L, -1));
      } else {
        std::snprintf(value, sizeof value, "%s", lua_typename(L, lua_type(L, -1)));
      }
      out += out.empty() ? value : std::string(" ") + value;
      lua_pop(L, 1);
    }
    return out;
  }
  template <class T>
  T* Found(const char* name) {
    // Null both when no element has the name and when it is of another kind, so callers that go on
    // to use the pointer rely on the name and the kind being right.
    return dynamic_cast<T*>(VuvInterfaceElement::Find(name));
  }

  lua_State* L = nullptr;
};

// ---- the row test ----

struct KindRows {
  // What Handle() answers for while the rows below are checked; null for the group of rows that
  // take no element handle.
  VuvInterfaceElement* target;
  std::vector<RowSpec> rows;
};

// The elements are locals placed in no screen, so the rows are tested on bare elements reached by
// handle alone. They must outlive the loop, since gTarget points at them.
TEST_F(ScriptElementRows, EveryElementRowAnswersTheRowTest) {
  VuvTextElement text;
  FlashyTextElement flashy;
  VuvBitmapElement bitmap;
  VuvMaskedBitmapElement masked;
  Vuv3DModelElement model;
  VuvScreenGroupElement group;
  // Rows are grouped by the kind of element they need, because a row answers nothing for a wrong
  // kind and would then fail for the wrong reason. The number after the arguments is the count of
  // results, such as 3 for a colour and 4 for a rectangle.
  const std::vector<KindRows> kinds = {
      {&text,
       {{"ScriptCB_IFObj_GetVis", {H}, 1, Answer::kNothing},
        // A handle alone shows the element: the flag beyond the arguments is true.
        {"ScriptCB_IFObj_SetVis", {H, Any}},
        {"ScriptCB_IFObj_IsEnabled", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFObj_Enable", {H, I}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_IsGroup", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFObj_GetZOrder", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFObj_SetZOrder", {H, I}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_BringToFront", {H}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_SendToBack", {H}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_GetColor", {H}, 3, Answer::kNothing},
        {"ScriptCB_IFObj_SetColor", {H, I, I, I}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_GetAlpha", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFObj_SetAlpha", {H, N}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_GetPos", {H}, 2, Answer::kNothing},
        // x and y fall back to 0, z is optional.
        {"ScriptCB_IFObj_SetPos", {H, Optional, Optional}},
        {"ScriptCB_IFObj_SetWidthHeight", {H, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_SetRotation", {H, Optional, Optional, Optional}},
        {"ScriptCB_IFObj_SetRelativeRotation", {H, N, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_SetBasicRotation", {H, N}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_GetPosition", {H}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_SetPosition", {H}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_GetWidthHeight", {H}, 0, Answer::kNothing},
        // One more number is a (w, h) rectangle.
        {"ScriptCB_IFObj_CreateHotSpot", {H, N}},
        {"ScriptCB_IFObj_RemoveHotSpot", {H}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_TestHotSpot", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFObj_MouseOver", {H, N, N}, 3, Answer::kNothing},
        {"ScriptCB_IFText_SetString", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFText_SetUString", {H, Tested(Arg::kUnicode)}, 0, Answer::kNothing},
        {"ScriptCB_IFText_SetFont", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFText_SetTextStyle", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFText_SetTextBreak", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFText_SetJustify", {H, Any}},
        {"ScriptCB_IFText_SetTextBox", {H, I, I}, 0, Answer::kNothing},
        {"ScriptCB_IFText_GetTextBox", {H}, 2, Answer::kNothing},
        {"ScriptCB_IFText_SetTextScale", {H, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFText_GetTextScaleX", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFText_GetTextScaleY", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFText_SetLeading", {H, I}, 0, Answer::kNothing},
        {"ScriptCB_IFText_GetLeading", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFText_SetIntercharacterSpacing", {H, I}, 0, Answer::kNothing},
        {"ScriptCB_IFText_GetIntercharacterSpacing", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFText_GetTextExtent", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFText_GetDisplayRect", {H}, 4, Answer::kNothing},
        {"ScriptCB_IFText_SetTextPosition", {H}}}},
      {&flashy,
       {{"ScriptCB_IFFlashyText_Setup", {H, Any, Any, Any, Any, Any}},
        {"ScriptCB_IFFlashyText_SetTextColor", {H, Any, Any, Any}},
        {"ScriptCB_IFFlashyText_SetBackground", {H, Any, Any, Any}},
        {"ScriptCB_IFFlashyText_SetBackgroundSize", {H, Any, Any, Any, Any}},
        {"ScriptCB_IFFlashyText_SetBackgroundRightJustify", {H, Any}},
        {"ScriptCB_IFFlashyText_StartFlashiness", {H}, 0, Answer::kNothing}}},
      {&bitmap,
       {{"ScriptCB_IFImage_SetTexture", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFImage_SetRect", {H, N, N, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFImage_GetRect", {H}, 4, Answer::kNothing},
        {"ScriptCB_IFImage_SetTexCoords", {H, N, N, N, N, Any}, 0, Answer::kNothing},
        {"ScriptCB_IFImage_GetTexCoords", {H}, 4, Answer::kNothing}}},
      {&masked,
       {{"ScriptCB_IFMaskImage_SetMaskTexture", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFMaskImage_SetMaskTexCoords", {H, N, N, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFMaskImage_GetMaskTexCoords", {H}, 4, Answer::kNothing}}},
      {&model,
       {{"ScriptCB_IFModel_SetModel", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_SetAnimation", {H, T}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_SetScale", {H, N}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_GetScale", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFModel_SetDepth", {H, N}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_GetDepth", {H}, 1, Answer::kNothing},
        {"ScriptCB_IFModel_SetOmegaY", {H, N}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_SetRotation", {H, N, N, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_GetRotation", {H}, 4, Answer::kNothing},
        {"ScriptCB_IFModel_SetTranslation", {H, N, N, N}, 0, Answer::kNothing},
        {"ScriptCB_IFModel_GetTranslation", {H}, 3, Answer::kNothing},
        {"ScriptCB_IFModel_SetLighting", {H, I}, 0, Answer::kNothing}}},
      {&group,
       {{"ScriptCB_IFObj_SetUseSafezone", {H, N}, 0, Answer::kNothing},
        {"ScriptCB_IFObj_SetScreenPosition", {H, N, N}, 0, Answer::kNothing}}},
      {nullptr,
       {{"ScriptCB_AddIFScreen", {T}, 0, Answer::kNothing},
        {"ScriptCB_SetIFScreenViewport", {Any, I}, 0, Answer::kNothing},
        {"ScriptCB_EndIFScreen", {{Arg::kAny, Answer::kNothing, Answer::kTaken}}, 0,
         Answer::kNothing},
        {"ScriptCB_IFObj_GetCPointer", {}},  // nothing is being built: no result
        {"ScriptCB_EndIFObj", {Any}}}},
  };
  for (const KindRows& kind : kinds) {
    // Has to be set before the rows are checked, since the scripts resolve Handle() as they run.
    gTarget = kind.target;
    for (const RowSpec& row : kind.rows) {
      SCOPED_TRACE(row.name);
      script_rows::CheckRow(L, row);
    }
  }
}

// A handle whose element went with a state change, a forged light userdata and a number name
// no element: the rows neither answer nor act.
TEST_F(ScriptElementRows, StaleForgedAndNumberHandlesAreRefused) {
  // The handle is taken while the image is being built and is still good after the bracket,
  // because the image found a place in the screen.
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFImage('ifs_t.badge') "
      "badge = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() ScriptCB_EndIFScreen('ifs_t')");
  EXPECT_EQ(Eval("ScriptCB_IFObj_GetAlpha(badge)"), "255 nil nil nil");
  // The address of a local integer has the right Lua type but was never given out as a handle. The
  // row must turn it down by looking it up, without reading what it points to.
  int forged = 0;
  lua_pushlightuserdata(L, &forged);
  lua_setglobal(L, "forged");
  EXPECT_EQ(Eval("ScriptCB_IFObj_GetAlpha(forged)"), "nil nil nil nil");
  EXPECT_EQ(Eval("ScriptCB_IFObj_GetAlpha(7)"), "nil nil nil nil");
  Run("ScriptCB_IFObj_SetAlpha(forged, 0.5) ScriptCB_IFObj_SetAlpha(7, 0.5)");
  // An accepted call with 0.5 would have left 127 here.
  EXPECT_EQ(Found<VuvBitmapElement>("ifs_t.badge")->mColor.a, 255);

  // The Lua state is still open at this point, so the script's variable badge keeps its old value
  // while the element is gone. TearDown calls the same function again, so it has to cope with a
  // second call.
  Lua_Callbacks::ReleaseInterface();  // the state's teardown
  EXPECT_EQ(VuvElementHandles::LiveCount(), 0u);
  EXPECT_EQ(Eval("ScriptCB_IFObj_GetAlpha(badge)"), "nil nil nil nil");
  // No element is left to inspect; the check is that setters given a dead handle run without a Lua
  // error.
  Run("ScriptCB_IFObj_SetAlpha(badge, 0.5) ScriptCB_IFImage_SetRect(badge, 1, 2, 3, 4)");
}

// ---- building ----

TEST_F(ScriptElementRows, ScreensAreBuiltFromDottedPaths) {
  // Each element's bracket is closed before the next one opens, since a second Add inside an open
  // bracket is refused. The panel comes before its title because the parent must exist when the
  // path is resolved.
  Run("ScriptCB_AddIFScreen('ifs_t')"
      " ScriptCB_AddIFContainer('ifs_t.panel') ScriptCB_EndIFObj()"
      " ScriptCB_AddIFText('ifs_t.panel.title') ScriptCB_EndIFObj()"
      " ScriptCB_AddIFImage('ifs_t.badge') ScriptCB_EndIFObj()"
      " ScriptCB_EndIFScreen('ifs_t')");
  IFScreen* screen = IFScreen::Find(VekHash("ifs_t").Get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(IFScreen::spCurrentScreen[0], nullptr);  // the bracket is closed
  // Two groups for three elements: the panel is a screen group itself, the badge gets one made for
  // it, and the title goes into the panel's child list instead.
  ASSERT_EQ(screen->GetGroupCount(), 2);
  VuvScreenGroupElement* panel = Found<VuvScreenGroupElement>("ifs_t.panel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(screen->GetGroup(0), panel);
  EXPECT_TRUE(panel->mUseSafeZone);

  VuvTextElement* title = Found<VuvTextElement>("ifs_t.panel.title");
  ASSERT_NE(title, nullptr);
  // Compared by address: the title must be in this very list, not in one that looks the same.
  EXPECT_EQ(title->GetParentList(), &panel->GetChildren());
  EXPECT_TRUE(title->mVisible);

  // An element directly under a screen sits in a screen group of its own, named alike.
  VuvBitmapElement* badge = Found<VuvBitmapElement>("ifs_t.badge");
  ASSERT_NE(badge, nullptr);
  VuvScreenGroupElement* own = screen->GetGroup(1);
  // The group and the badge share one name hash, yet looking up the name gives the badge, as the
  // successful cast above shows.
  EXPECT_EQ(own->mNameHash, VekHash("ifs_t.badge").Get());
  EXPECT_EQ(badge->GetParentList(), &own->GetChildren());
  float x0, y0, x1, y1;
  badge->GetRect(x0, y0, x1, y1);
  // A fresh image has the rectangle (0, 0) to (100, 100). Comparing vectors shows all four values
  // when one differs.
  EXPECT_EQ(std::vector<float>({x0, y0, x1, y1}), std::vector<float>({0, 0, 100, 100}));
}

// An element that finds no place (no dot, a missing parent, a parent that is no group) stays
// current until its bracket ends and then goes; a second AddIF inside a bracket does nothing.
TEST_F(ScriptElementRows, ElementsWithoutAPlaceGoWhenTheirBracketEnds) {
  // The screen's bracket is left open, so ifs_t.b further down would have a place; only the open
  // element bracket stands in its way.
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFText('ifs_t.a') ScriptCB_EndIFObj()");
  const size_t placed = Lua_Callbacks::BuiltElementCount();  // the text and its screen group
  EXPECT_EQ(placed, 2u);
  // The paths cover the ways to find no place: loose, m and f have no dot, nowhere.x has no
  // parent, and the parent of ifs_t.a.x is a text. The five rows also run through the different
  // element kinds.
  for (const char* row : {"ScriptCB_AddIFText('loose')", "ScriptCB_AddIFImage('nowhere.x')",
                          "ScriptCB_AddIFMaskImage('ifs_t.a.x')", "ScriptCB_AddIFModel('m')",
                          "ScriptCB_AddIFFlashyText('f')"}) {
    SCOPED_TRACE(row);
    Run(row);
    ASSERT_NE(Lua_Callbacks::pCurCreateObject, nullptr);
    EXPECT_EQ(Eval("ScriptCB_IFObj_GetVis()"), "1 nil nil nil");  // current, in no tree
    Run("ScriptCB_AddIFText('ifs_t.b')");  // refused inside the bracket
    EXPECT_EQ(VuvInterfaceElement::Find("ifs_t.b"), nullptr);
    // Only one more than before: the placeless element itself. No screen group was made for it,
    // and the refused text added nothing.
    EXPECT_EQ(Lua_Callbacks::BuiltElementCount(), placed + 1);
    Run("ScriptCB_EndIFObj()");
    EXPECT_EQ(Lua_Callbacks::BuiltElementCount(), placed);
    EXPECT_EQ(Lua_Callbacks::pCurCreateObject, nullptr);
  }
  // The element went with its bracket: the handle the script kept names nothing now.
  const uint32_t live = VuvElementHandles::LiveCount();
  // The handle is saved while the element still lives, so that the same value can be tried before
  // and after the bracket ends.
  Run("ScriptCB_AddIFText('loose') kept = ScriptCB_IFObj_GetCPointer()");
  EXPECT_EQ(VuvElementHandles::LiveCount(), live + 1);
  EXPECT_EQ(Eval("ScriptCB_IFObj_GetVis(kept)"), "1 nil nil nil");
  Run("ScriptCB_EndIFObj()");
  // Ending the bracket deletes the element and takes its handle out of the table, which is why the
  // saved value stops answering.
  EXPECT_EQ(VuvElementHandles::LiveCount(), live);
  EXPECT_EQ(Eval("ScriptCB_IFObj_GetVis(kept)"), "nil nil nil nil");
  Run("ScriptCB_IFObj_SetVis(kept, 0) ScriptCB_IFText_SetString(kept, 'x')");
  // A container under a missing parent is not made at all.
  Run("ScriptCB_AddIFContainer('nowhere.box')");
  EXPECT_EQ(Lua_Callbacks::pCurCreateObject, nullptr);
  EXPECT_EQ(Lua_Callbacks::BuiltElementCount(), placed);
}

TEST_F(ScriptElementRows, AFullScreenAndAnOverlongParentRefuseTheElement) {
  // Fills the screen to its limit. A container directly under the screen is its own screen group,
  // so 256 of them count as 256 built elements, where a text would count as two.
  Run("ScriptCB_AddIFScreen('ifs_t') for i = 1, 256 do ScriptCB_AddIFContainer('ifs_t.g' .. i) "
      "ScriptCB_EndIFObj() end");
  const size_t built = Lua_Callbacks::BuiltElementCount();
  EXPECT_EQ(built, 256u);
  {
    // The capture lives in its own block so that the one further down starts without these
    // messages.
    LogCapture log;
    Run("ScriptCB_AddIFContainer('ifs_t.g257')");  // the group is deleted at once
    EXPECT_EQ(Lua_Callbacks::pCurCreateObject, nullptr);
    EXPECT_EQ(Lua_Callbacks::BuiltElementCount(), built);
    Run("ScriptCB_AddIFText('ifs_t.t')");  // its own screen group is refused: in no tree
    // A text with a place adds two elements; here the group was refused, so just the text is
    // added. It is then treated like any other element without a place and goes when its bracket
    // ends.
    EXPECT_EQ(Lua_Callbacks::BuiltElementCount(), built + 1);
    Run("ScriptCB_EndIFObj()");
    EXPECT_EQ(Lua_Callbacks::BuiltElementCount(), built);
    EXPECT_TRUE(log.Contains("256"));
  }
  LogCapture log;
  // The parent part of the path is 257 characters, one over the limit, and the refusal must be
  // logged, not cut short silently.
  Run("ScriptCB_AddIFContainer(strrep('p', 257) .. '.box')");
  EXPECT_EQ(Lua_Callbacks::pCurCreateObject, nullptr);
  EXPECT_TRUE(log.Contains("longer than 256"));
}

TEST_F(ScriptElementRows, ScreenRowsOutsideTheGuiViewportsDoNothing) {
  // Current screens are kept for viewports 0 and 1, so with the service answering 2 the row must
  // make no screen at all.
  gViewport = 2;
  Run("ScriptCB_AddIFScreen('ifs_v')");
  EXPECT_EQ(IFScreen::Find(VekHash("ifs_v").Get()), nullptr);
  gViewport = 1;
  // Two different viewports are involved: the service's 1 picks the slot in spCurrentScreen, while
  // the 3 is only stored in the screen and does not move it to another slot.
  Run("ScriptCB_AddIFScreen('ifs_v') ScriptCB_SetIFScreenViewport('ifs_v', 3)");
  IFScreen* screen = IFScreen::Find(VekHash("ifs_v").Get());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(IFScreen::spCurrentScreen[1], screen);
  EXPECT_EQ(screen->mViewport, 3);
  gViewport = 2;
  // Both rows are ignored from viewport 2: the stored 3 stays, and the bracket opened for viewport
  // 1 remains open.
  Run("ScriptCB_SetIFScreenViewport('ifs_v', 5) ScriptCB_EndIFScreen('ifs_v')");
  EXPECT_EQ(screen->mViewport, 3);
  EXPECT_EQ(IFScreen::spCurrentScreen[1], screen);
}

// ---- generic properties ----

TEST_F(ScriptElementRows, GenericPropertiesTable) {
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFImage('ifs_t.i') "
      "h = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj()");
  struct Case {
    const char* set;
    const char* get;
    const char* expected;
  };
  // The cases run in order on one image. Bytes wrap: red-green-blue 10, 258, -1 reads back as 10,
  // 2, 255, and z-order 300 becomes 300 - 256 = 44. Alpha 0.5 gives 127, and 0.995 already counts
  // as 255. If x or y is not a number both fall back to 0, so (3, 'x') does not keep the 3.
  const Case cases[] = {
      {"ScriptCB_IFObj_SetAlpha(h, 0.995)", "ScriptCB_IFObj_GetAlpha(h)", "255 nil nil nil"},
      {"ScriptCB_IFObj_SetAlpha(h, 0.5)", "ScriptCB_IFObj_GetAlpha(h)", "127 nil nil nil"},
      {"ScriptCB_IFObj_SetColor(h, 10, 258, -1)", "ScriptCB_IFObj_GetColor(h)", "10 2 255 nil"},
      {"ScriptCB_IFObj_SetVis(h, nil)", "ScriptCB_IFObj_GetVis(h), ScriptCB_IFObj_IsEnabled(h)",
       "nil 0 nil nil"},
      {"ScriptCB_IFObj_SetVis(h)", "ScriptCB_IFObj_GetVis(h), ScriptCB_IFObj_IsEnabled(h)",
       "1 1 nil nil"},
      {"ScriptCB_IFObj_Enable(h, 0)", "ScriptCB_IFObj_GetVis(h), ScriptCB_IFObj_IsEnabled(h)",
       "nil 0 nil nil"},
      {"ScriptCB_IFObj_SetPos(h, 3, 4)", "ScriptCB_IFObj_GetPos(h)", "3 4 nil nil"},
      {"ScriptCB_IFObj_SetPos(h, 3, 'x', 9)", "ScriptCB_IFObj_GetPos(h)", "0 0 nil nil"},
      {"ScriptCB_IFObj_SetZOrder(h, 300)", "ScriptCB_IFObj_GetZOrder(h)", "44 nil nil nil"},
      {"ScriptCB_IFObj_BringToFront(h)", "ScriptCB_IFObj_GetZOrder(h)", "0 nil nil nil"},
      {"ScriptCB_IFObj_SendToBack(h)", "ScriptCB_IFObj_GetZOrder(h)", "255 nil nil nil"},
      {"", "ScriptCB_IFObj_IsGroup(h), ScriptCB_IFObj_IsGroup(ScriptCB_IFObj_GetCPointer())",
       "0 nil nil nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // The last case has an empty script, which is valid Lua and changes nothing. Its second
    // IsGroup call receives no argument, since nothing is being built and GetCPointer returns
    // nothing.
    Run(c.set);
    EXPECT_EQ(Eval(c.get), c.expected);
  }
  VuvBitmapElement* image = Found<VuvBitmapElement>("ifs_t.i");
  EXPECT_EQ(image->mMatrix[3][2], 9.0f);  // the numeric z was taken
}

// The rotation goes before the element's own matrix: a moved element turns in place.
TEST_F(ScriptElementRows, SetRotationTurnsBeforeTheTranslation) {
  // No handle is passed, so the numbers come first and the calls act on the text being built. This
  // row takes degrees; ScriptCB_IFObj_SetBasicRotation takes radians.
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFText('ifs_t.t') "
      "ScriptCB_IFObj_SetPos(30, 40) ScriptCB_IFObj_SetRotation(90, 0, 0) ScriptCB_EndIFObj()");
  // The translation sits in row 3. Turning after the move would swing (30, 40, 0) around the x
  // axis, leaving y near 0 and z near 40 in size; the expected values show that the position is
  // untouched.
  const VekMatrix& m = Found<VuvTextElement>("ifs_t.t")->mMatrix;
  EXPECT_FLOAT_EQ(m[3][0], 30.0f);
  EXPECT_FLOAT_EQ(m[3][1], 40.0f);
  EXPECT_NEAR(m[3][2], 0.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m[0][0], 1.0f);
  EXPECT_NEAR(m[1][1], 0.0f, 1e-6f);  // y turned onto z
  // The absolute value leaves the direction of the turn open: the test asks only that y lies along
  // z.
  EXPECT_NEAR(std::abs(m[1][2]), 1.0f, 1e-6f);
}

// The size and turn rows change the element's own matrix: a scale of its axes, a turn of them
// (radians), and a turn about a point that also moves it by that point.
TEST_F(ScriptElementRows, SizeAndTurnRowsChangeTheElementsMatrix) {
  struct Case {
    const char* row;  // called with the element's handle first
    float x0, x1, y0, y1, tx, ty;  // the matrix's rows 0 and 1 (x, y parts) and its translation
  };
  // In the fourth case the matrix is already scaled by 2 and 3, so the move by (5, 7) is carried
  // along those axes and becomes (10, 21). The last case runs rows that have no effect on the
  // matrix, which stays the identity.
  const Case cases[] = {
      {"ScriptCB_IFObj_SetWidthHeight(h, 2, 3)", 2, 0, 0, 3, 0, 0},
      {"ScriptCB_IFObj_SetBasicRotation(h, 1.5707963267948966)", 0, 1, -1, 0, 0, 0},
      {"ScriptCB_IFObj_SetRelativeRotation(h, 5, 7, 0)", 1, 0, 0, 1, 5, 7},
      {"ScriptCB_IFObj_SetWidthHeight(h, 2, 3) ScriptCB_IFObj_SetRelativeRotation(h, 5, 7, 0)", 2, 0, 0, 3,
       10, 21},
      {"ScriptCB_IFObj_SetPosition(h) ScriptCB_IFObj_GetPosition(h) ScriptCB_IFObj_GetWidthHeight(h)", 1, 0,
       0, 1, 0, 0},
  };
  // Gives each case a screen of its own, so that it starts from an untouched matrix and no result
  // leaks into the next.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string screen = "ifs_t" + std::to_string(n++);
    const std::string name = screen + ".i";
    Run("ScriptCB_AddIFScreen('" + screen + "') ScriptCB_AddIFImage('" + name +
        "') h = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() " + c.row);
    // Read from the element itself, with a small tolerance because the sine and cosine of a
    // quarter turn are not exact in floats.
    const VekMatrix& m = Found<VuvBitmapElement>(name.c_str())->mMatrix;
    EXPECT_NEAR(m[0][0], c.x0, 1e-6f);
    EXPECT_NEAR(m[0][1], c.x1, 1e-6f);
    EXPECT_NEAR(m[1][0], c.y0, 1e-6f);
    EXPECT_NEAR(m[1][1], c.y1, 1e-6f);
    EXPECT_NEAR(m[3][0], c.tx, 1e-5f);
    EXPECT_NEAR(m[3][1], c.ty, 1e-5f);
  }
}

// While an element is being built, its z-order and front/back moves reach its screen group.
TEST_F(ScriptElementRows, ZOrderOfTheElementBeingBuiltReachesItsScreenGroup) {
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFText('ifs_t.t') ScriptCB_IFObj_SetZOrder(40)");
  // Taken while the bracket is open, because this static follows the element being built. The
  // pointer can still be used later, since the group stays with the screen.
  VuvScreenGroupElement* group = Lua_Callbacks::pCurCreateScreenGroup;
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetZOrder(), 40);
  Run("ScriptCB_IFObj_SendToBack()");
  EXPECT_EQ(group->GetZOrder(), 255);
  // With a handle the row addresses the text alone, so 7 reaches the text while its group keeps
  // the 255 set during construction.
  Run("h = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() ScriptCB_IFObj_SetZOrder(h, 7)");
  EXPECT_EQ(Found<VuvTextElement>("ifs_t.t")->GetZOrder(), 7);
  EXPECT_EQ(group->GetZOrder(), 255);  // after the bracket only the element moves
}

TEST_F(ScriptElementRows, HotSpotsAreMadeTestedAndRemoved) {
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFImage('ifs_t.i') "
      "h = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj()");
  VuvBitmapElement* image = Found<VuvBitmapElement>("ifs_t.i");
  // A handle with two numbers is a size and with four numbers a full rectangle; three fit neither
  // form, so no hot spot is made.
  Run("ScriptCB_IFObj_CreateHotSpot(h, 1, 2, 3)");  // four arguments: nothing
  EXPECT_EQ(image->mHotSpot, nullptr);
  Run("ScriptCB_IFObj_CreateHotSpot(h, 1, 2, 30, 40)");
  ASSERT_NE(image->mHotSpot, nullptr);
  EXPECT_EQ(image->mHotSpot->mLeft, 1.0f);
  EXPECT_EQ(image->mHotSpot->mBottom, 40.0f);
  // Replaces the earlier rectangle. The two-number form starts at the origin: left becomes 0 and
  // right 50. The spot is read through the image again, in case it is a new object.
  Run("ScriptCB_IFObj_CreateHotSpot(h, 50, 60)");
  EXPECT_EQ(image->mHotSpot->mLeft, 0.0f);
  EXPECT_EQ(image->mHotSpot->mRight, 50.0f);
  // Without a drawing the plane maps nothing: outside.
  EXPECT_EQ(Eval("ScriptCB_IFObj_TestHotSpot(h)"), "nil nil nil nil");
  Run("ScriptCB_IFObj_RemoveHotSpot(h)");
  EXPECT_EQ(image->mHotSpot, nullptr);
  // Without a hot spot the row still returns three values, nil for the hit and 0, 0 for the
  // position, so a script can always unpack them.
  EXPECT_EQ(Eval("ScriptCB_IFObj_MouseOver(h, 1, 2)"), "nil 0 0 nil");
}

TEST_F(ScriptElementRows, ScreenGroupRowsTakeOnlyScreenGroups) {
  // The safe-zone number works as a switch: 0.05 turns it off and 0.1, used further down, turns it
  // on. Off is the telling result here, since a new container starts with it on.
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFContainer('ifs_t.g') "
      "ScriptCB_IFObj_SetUseSafezone(0.05) ScriptCB_IFObj_SetScreenPosition(0.5, 0.25) "
      "g = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() "
      "ScriptCB_AddIFContainer('ifs_t.g.inner') i = ScriptCB_IFObj_GetCPointer() "
      "ScriptCB_EndIFObj() ScriptCB_IFObj_SetScreenPosition(i, 0.9, 0.9)");
  VuvScreenGroupElement* group = Found<VuvScreenGroupElement>("ifs_t.g");
  EXPECT_FALSE(group->mUseSafeZone);
  EXPECT_EQ(group->mScreenX, 0.5f);
  EXPECT_EQ(group->mScreenY, 0.25f);
  Run("ScriptCB_IFObj_SetUseSafezone(g, 0.1)");
  EXPECT_TRUE(group->mUseSafeZone);
  // A container inside another container is a plain group, so the screen position sent to it by
  // handle had nothing to act on.
  EXPECT_EQ(Found<VuvGroupElement>("ifs_t.g.inner")->IsScreenGroup(), false);
}

// ---- kinds ----

TEST_F(ScriptElementRows, KindRowsOnAnotherKindDoNothing) {
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFImage('ifs_t.i') "
      "i = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() "
      "ScriptCB_AddIFText('ifs_t.t') t = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() "
      "ScriptCB_AddIFModel('ifs_t.m') m = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj()");
  // The first row returns nothing and is padded to nil as part of a list; the second adds no
  // values at all. Both therefore end up as four nils.
  EXPECT_EQ(Eval("ScriptCB_IFText_GetTextScaleX(i), ScriptCB_IFImage_GetRect(t)"),
            "nil nil nil nil");
  EXPECT_EQ(Eval("ScriptCB_IFMaskImage_GetMaskTexCoords(i)"), "nil nil nil nil");
  EXPECT_EQ(Eval("ScriptCB_IFModel_GetDepth(t), ScriptCB_IFFlashyText_Setup(t, 2)"),
            "nil nil nil nil");
  // Each setter is given an element of another kind. The defaults read afterwards, a 100 by 100
  // rectangle, a scale of 1 and a depth of 1, show that none was changed.
  Run("ScriptCB_IFImage_SetRect(t, 1, 2, 3, 4) ScriptCB_IFText_SetTextScale(m, 2, 2) "
      "ScriptCB_IFModel_SetDepth(i, 5)");
  EXPECT_EQ(Eval("ScriptCB_IFImage_GetRect(i)"), "0 0 100 100");
  EXPECT_EQ(Eval("ScriptCB_IFText_GetTextScaleX(t), ScriptCB_IFModel_GetDepth(m)"),
            "1 1 nil nil");
}

TEST_F(ScriptElementRows, TextRowsTable) {
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFText('ifs_t.t') "
      "t = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj()");
  VuvTextElement* text = Found<VuvTextElement>("ifs_t.t");
  TextHAlignT h;
  TextVAlignT v;
  // The words are applied in order and each sets one axis, so the final 'left' replaces the
  // earlier 'right' while 'vcenter' stands.
  Run("ScriptCB_IFText_SetJustify(t, 'right', 'vcenter', 'left')");
  text->GetTextAlign(h, v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 2);
  // Case does not matter, and the unknown word 'sideways' is passed over without disturbing the
  // two alignments before it.
  Run("ScriptCB_IFText_SetJustify(t, 'BASELINE', 'hcenter', 'sideways')");
  text->GetTextAlign(h, v);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 3);

  struct Case {
    const char* style;
    int expected;
  };
  // The styles are tried in order on one text. Case is ignored, and 'big_glow' gives the same
  // style as 'glow', so the word need not stand alone.
  for (const Case& c : {Case{"glow", 1}, Case{"SELECTED", 2}, Case{"bold", 2},
                        Case{"normal", 0}, Case{"big_glow", 1}}) {
    Run(std::string("ScriptCB_IFText_SetTextStyle(t, '") + c.style + "')");
    EXPECT_EQ(text->mTextStyle, c.expected) << c.style;
  }
  // Leading is kept in 16 bits, so 65537 comes back as 1, while the spacing is signed and keeps
  // its -3.
  Run("ScriptCB_IFText_SetTextScale(t, 2, 0.5) ScriptCB_IFText_SetLeading(t, 65537) "
      "ScriptCB_IFText_SetIntercharacterSpacing(t, -3) ScriptCB_IFText_SetTextBox(t, 120, 30)");
  EXPECT_EQ(Eval("ScriptCB_IFText_GetTextScaleX(t), ScriptCB_IFText_GetTextScaleY(t), "
                 "ScriptCB_IFText_GetLeading(t), ScriptCB_IFText_GetIntercharacterSpacing(t)"),
            "2 0.5 1 -3");
  EXPECT_EQ(Eval("ScriptCB_IFText_GetTextBox(t)"), "120 30 nil nil");

  // A key without a localized entry shows itself, cut at 1023 characters.
  Run("ScriptCB_IFText_SetString(t, 'no.such.key')");
  EXPECT_EQ(text->GetText(), u"no.such.key");
  Run("ScriptCB_IFText_SetString(t, strrep('k', 1500))");
  // The name is cut and not refused: 1500 characters go in and the first 1023 are shown.
  EXPECT_EQ(text->GetText().size(), 1023u);
  // UTF-16 from the string's own bytes: an odd last byte is no unit, no zero unit needed.
  Run("ScriptCB_IFText_SetUString(t, 'A\\0B\\0C')");
  // Five bytes make two 16-bit units, low byte first, and the lone 'C' is dropped. The C++ source
  // doubles the backslash so that Lua makes the zero bytes; a real one would end the script text
  // early.
  EXPECT_EQ(text->GetText(), u"AB");
  Run("ScriptCB_IFText_SetUString(t, 'x\\0y\\0')");
  EXPECT_EQ(text->GetText(), u"xy");
  // A UTF-16 text longer than the shared buffer is shown whole.
  Run("ScriptCB_IFText_SetUString(t, strrep('u\\0', 1500) .. 'v\\0\\0\\0')");
  // 1500 units of 'u' and one 'v'; the zero unit after them ends the text and is not counted.
  ASSERT_EQ(text->GetText().size(), 1501u);
  EXPECT_EQ(text->GetText().back(), u'v');
}

TEST_F(ScriptElementRows, ImageAndMaskRows) {
  // The element being built with four numbers: the flag is left out and passes true.
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFImage('ifs_t.i') "
      "ScriptCB_IFImage_SetTexCoords(0, 0.25, 1, 0.75) i = ScriptCB_IFObj_GetCPointer() "
      "ScriptCB_EndIFObj()");
  // With the flag true the corners are exchanged: (0, 0.25, 1, 0.75) is stored as (1, 0.75, 0,
  // 0.25), first with third and second with fourth. Passing nil, as below, stores them as given.
  EXPECT_EQ(Eval("ScriptCB_IFImage_GetTexCoords(i)"), "1 0.75 0 0.25");
  Run("ScriptCB_IFImage_SetTexCoords(i, 0, 0.25, 1, 0.75, nil)");
  EXPECT_EQ(Eval("ScriptCB_IFImage_GetTexCoords(i)"), "0 0.25 1 0.75");
  // A handle and four numbers read as five arguments without a handle: nothing.
  Run("ScriptCB_IFImage_SetTexCoords(i, 0.5, 0.5, 0.5, 0.5)");
  EXPECT_EQ(Eval("ScriptCB_IFImage_GetTexCoords(i)"), "0 0.25 1 0.75");
  Run("ScriptCB_IFImage_SetRect(i, 1, 2, 3, 4) ScriptCB_IFImage_SetTexture(i, 'demo_grid')");
  EXPECT_EQ(Eval("ScriptCB_IFImage_GetRect(i)"), "1 2 3 4");
  // The element keeps the hash of the texture name, so the test needs no texture to be loaded.
  EXPECT_EQ(Found<VuvBitmapElement>("ifs_t.i")->GetTextureHash(), VekHash("demo_grid").Get());

  Run("ScriptCB_AddIFMaskImage('ifs_t.m') m = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() "
      "ScriptCB_IFMaskImage_SetMaskTexture(m, 'badge_mask') "
      "ScriptCB_IFMaskImage_SetMaskTexCoords(m, 0.1, 0.2, 0.3, 0.4)");
  VuvMaskedBitmapElement* masked = Found<VuvMaskedBitmapElement>("ifs_t.m");
  EXPECT_EQ(masked->GetMaskTextureHash(), VekHash("badge_mask").Get());
  // The base coordinates take the values; the mask's keep theirs.
  EXPECT_EQ(Eval("ScriptCB_IFImage_GetTexCoords(m)"), "0.1 0.2 0.3 0.4");
  // The row's answer is compared with what the element itself reports, so the test does not fix
  // the defaults. The cast to int matches the \"%g\" text only as long as they are whole numbers.
  float u0, u1, v0, v1;
  masked->GetMaskTexCoords(u0, u1, v0, v1);
  EXPECT_EQ(Eval("ScriptCB_IFMaskImage_GetMaskTexCoords(m)"),
            std::to_string(int(u0)) + " " + std::to_string(int(u1)) + " " +
                std::to_string(int(v0)) + " " + std::to_string(int(v1)));
}

TEST_F(ScriptElementRows, ModelRows) {
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFModel('ifs_t.m') "
      "m = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj()");
  Vuv3DModelElement* model = Found<Vuv3DModelElement>("ifs_t.m");
  // Scales of 0 and below are ignored, so the depth of 3 set first must survive both calls.
  Run("ScriptCB_IFModel_SetDepth(m, 3) ScriptCB_IFModel_SetScale(m, 0) "
      "ScriptCB_IFModel_SetScale(m, -1)");
  EXPECT_EQ(model->mDepth, 3.0f);
  Run("ScriptCB_IFModel_SetScale(m, 0.5)");
  // Scale and depth share one stored value: a valid scale of 0.5 replaces the depth with 0.009.
  EXPECT_FLOAT_EQ(model->mDepth, 0.009f);
  // Scripts give and receive w first, while the quaternion stores it last. Four different values
  // make any mix-up of the order visible.
  Run("ScriptCB_IFModel_SetRotation(m, 0.5, 1, 2, 3)");
  EXPECT_EQ(model->mRotation.x, 1.0f);
  EXPECT_EQ(model->mRotation.y, 2.0f);
  EXPECT_EQ(model->mRotation.z, 3.0f);
  EXPECT_EQ(model->mRotation.w, 0.5f);
  EXPECT_EQ(Eval("ScriptCB_IFModel_GetRotation(m)"), "0.5 1 2 3");
  Run("ScriptCB_IFModel_SetTranslation(m, 1, -2, 3) ScriptCB_IFModel_SetOmegaY(m, 2) "
      "ScriptCB_IFModel_SetLighting(m, 4) ScriptCB_IFModel_SetModel(m, 'soldier_rig') "
      "ScriptCB_IFModel_SetAnimation(m, 'Stand')");
  EXPECT_EQ(Eval("ScriptCB_IFModel_GetTranslation(m)"), "1 -2 3 nil");
  EXPECT_EQ(model->mSpinRate, 2.0f);
  EXPECT_TRUE(model->mLit);
  EXPECT_EQ(model->mModelHash, VekHash("soldier_rig").Get());
  // The script's 'Stand' has to end up under the hash of the lower-case name, and by a different
  // hash function from the model's.
  EXPECT_EQ(model->mAnimation, VekTEMPHash("stand")) << "the key the banks file clips by";
}

TEST_F(ScriptElementRows, FlashyTextRows) {
  // A nil in the middle of Setup's arguments does not shift the ones after it, so 7 still arrives
  // as the extra width. The colour call gives one usable number; the text 'x' and the missing blue
  // both become 255.
  Run("ScriptCB_AddIFScreen('ifs_t') ScriptCB_AddIFFlashyText('ifs_t.f') "
      "f = ScriptCB_IFObj_GetCPointer() ScriptCB_EndIFObj() "
      "ScriptCB_IFFlashyText_Setup(f, 0.5, 1, 300, nil, 7) "
      "ScriptCB_IFFlashyText_SetTextColor(f, 10, 'x') "
      "ScriptCB_IFFlashyText_SetBackgroundRightJustify(f, 0)");
  FlashyTextElement* flashy = Found<FlashyTextElement>("ifs_t.f");
  ASSERT_NE(flashy, nullptr);
  EXPECT_EQ(flashy->mFirstPhaseTime, 0.5f);
  EXPECT_EQ(flashy->mWidthOverride, 300);
  EXPECT_EQ(flashy->mExtraWidth, 7);
  // The justify flag is set although the script passed 0, because in Lua only nil and false count
  // as false.
  EXPECT_EQ(flashy->mFlags, FlashyTextElement::kFlipRightCap | FlashyTextElement::kRightJustify);
  EXPECT_EQ(flashy->mTextColor, VuvColor(10, 255, 255, 255));
  Run("ScriptCB_IFFlashyText_StartFlashiness(f)");
  EXPECT_TRUE(flashy->IsRunning());
}

TEST_F(ScriptElementRows, ClosingTheErrorBoxHandsItsFlagToTheNetworkLayer) {
  // Here 0 does arrive as false, unlike in the flashy text's justify row, so this row reads its
  // argument as a number and not by Lua's idea of truth.
  Run("ScriptCB_CloseErrorBox(1) ScriptCB_CloseErrorBox(0)");
  EXPECT_EQ(gNetErrors, (std::vector<int>{1, 0}));
}

}  // namespace
