// The demo played by a person, through the program's own loop and event pump, drawn on a window
// of the test's own X server: "Play" on the shell's start screen starts the demo mission, whose
// interface script builds the spawn screen; a click on a class and on "Ok" there shows the
// countdown, and the player's soldier spawns with the chase camera behind him (at the post a
// click on the screen's map chose). Escape opens the
// pause menu, which stops the game clock until "Resume" (or hands the view to the free camera);
// the end of the match puts up the
// victory banner, then the statistics screen, whose pages list every soldier and whose "Done"
// goes on from the mission.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DemoMissionFixture.h"
#include "ai/AIUtil.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GuiManager.h"
#include "app/Skarnel.h"
#include "app/detail/GameHooksSetup.h"
#include "effects/ScopeBlurEffect.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "platform/PlatformWindow.h"
#include "port/BXMouse.h"
#include "port/BXWindow.h"
#include "support/ElementRuns.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/CommandPostManager.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "entity/EntitySoldierClass.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "ui/EndDisplay.h"
#include "ui/MapDisplay.h"
#include "ui/PauseMenu.h"
#include "ui/ReticuleDisplay.h"
#include "ui/ScopeDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/TeamDisplay.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvTextElement.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/FirstPersonHooks.h"
#include "view/input/GUIInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvMouse.h"

namespace {

using AppDemoScreens = DemoMissionTest;

class AppDemoScreensDrawn : public DrawnDemo<AppDemoScreens> {
 protected:
  // Program frames: the event pump, then the state machine's frame (of microseconds each; the
  // game takes at most 0.1 s from one).
  void Frames(int count, int64_t micros = 33333) {
    for (int i = 0; i < count; ++i) {
      clock.Advance(micros);
      ASSERT_TRUE(bxProcessEvents());
      GameState::Update();
    }
  }
  // Frames of 0.1 s until the condition holds or the limit of frames has passed.
  template <class Condition>
  bool FramesUntil(Condition done, int limit) {
    for (int i = 0; i < limit && !done(); ++i) {
      clock.Advance(100000);
      if (!bxProcessEvents()) return false;
      GameState::Update();
    }
    return done();
  }
  static const char* Screen() { return GuiManager::Get(0).GetCurrentScreenName(); }
  // A screen point inside the element's hot spot (as its last drawing placed it) and, when
  // given, outside another's: the middle of the points found on a grid of 4 pixels.
  static bool PointOn(const VuvInterfaceElement* element, int& x, int& y,
                      const VuvInterfaceElement* not_ = nullptr) {
    if (element == nullptr || element->mHotSpot == nullptr) return false;
    long sx = 0, sy = 0, n = 0;
    for (int py = 0; py < int(VuvInterfaceScreen::GetScreenHeight()); py += 4) {
      for (int px = 0; px < int(VuvInterfaceScreen::GetScreenWidth()); px += 4) {
        if (!element->mHotSpot->IsPointInside(float(px), float(py))) continue;
        if (not_ && not_->mHotSpot && not_->mHotSpot->IsPointInside(float(px), float(py))) continue;
        sx += px;
        sy += py;
        ++n;
      }
    }
    if (n == 0) return false;
    x = int(sx / n);
    y = int(sy / n);
    return element->mHotSpot->IsPointInside(float(x), float(y));
  }
  // The mouse moved onto the point through the platform's queue, then one left click.
  void ClickAt(int x, int y) {
    const GUIInputs* gui = SKInputManager::GetPlayerGuiInputs(0);
    ASSERT_TRUE(PlatformEvents::PostMouseMotion(x - gui->mouseX, y - gui->mouseY));
    Frames(2);
    ASSERT_EQ(gui->mouseX, x);
    ASSERT_EQ(gui->mouseY, y);
    ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
    Frames(1);
    ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
    Frames(1);
  }
  void ClickOn(const char* name, const char* not_ = nullptr) {
    int x = 0, y = 0;
    ASSERT_TRUE(PointOn(VuvInterfaceElement::Find(name), x, y,
                        not_ ? VuvInterfaceElement::Find(not_) : nullptr))
        << name << " has no hot spot on the screen";
    ClickAt(x, y);
  }
  void Press(uint16_t key) {
    ASSERT_TRUE(PlatformEvents::PostKey(key, true));
    Frames(2);
    ASSERT_TRUE(PlatformEvents::PostKey(key, false));
    Frames(2);
  }
  // Every text shown on the screens (the full screen's and each view's groups, hidden subtrees
  // passed over as the drawing passes them): none reads "[NULL]" or a raw dotted key, which is
  // what a player sees of a text the table lacks.
  static void CollectShownTexts(const VuvInterfaceElement& element, std::vector<std::u16string>& out) {
    if (!element.mVisible) return;
    if (element.IsText()) out.push_back(static_cast<const VuvTextElement&>(element).GetText());
    if (!element.IsGroup()) return;
    for (const VuvInterfaceElement* child : static_cast<const VuvGroupElement&>(element).GetChildren()) {
      CollectShownTexts(*child, out);
    }
  }
  static bool LooksLikeAKey(const std::u16string& text) {
    if (text.find(u'.') == std::u16string::npos || text.front() == u'.' || text.back() == u'.') return false;
    for (char16_t c : text) {
      if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.')) return false;
    }
    return true;
  }
  static void ExpectReadableTexts(const char* where, bool someText = true) {
    std::vector<std::u16string> texts;
    std::vector<const VuvInterfaceScreen*> screens = {&VuvInterfaceScreen::s_screenFull};
    for (uint32_t v = 0; v < VuvInterfaceScreen::kMaxViews; ++v) {
      if (const VuvInterfaceScreen* view = VuvInterfaceScreen::ForView(v)) screens.push_back(view);
    }
    for (const VuvInterfaceScreen* screen : screens) {
      for (const VuvInterfaceElement* group : screen->GetGroups()) CollectShownTexts(*group, texts);
    }
    if (someText) {
      EXPECT_FALSE(texts.empty()) << where;
    }
    for (const std::u16string& text : texts) {
      const std::string narrow(text.begin(), text.end());
      EXPECT_EQ(text.find(u"[NULL]"), std::u16string::npos) << where << ": \"" << narrow << "\"";
      EXPECT_FALSE(LooksLikeAKey(text)) << where << ": the raw key \"" << narrow << "\"";
    }
  }
  static Rgba Pixel(int x, int y) {
    return D3DDeviceFixture::ReadPixel(VuvRenderer::pcGetDevice()->GetBackBufferSurface(), x, y);
  }
  // The whole back buffer in one read, RGBA rows from the bottom (as GL keeps them).
  struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // (x, y) with y from the top.
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(height - 1 - y) * width + x) * 4]; }
  };
  static Picture ReadBackBuffer() {
    const BXIDirect3DSurface* surface = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    Picture picture;
    picture.width = int(surface->GetWidth());
    picture.height = int(surface->GetHeight());
    picture.rgba.resize(size_t(picture.width) * picture.height * 4);
    GLint previous = 0;
    gGL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, D3DDeviceFixture::FramebufferOf(surface));
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gGL.ReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return picture;
  }
};

}  // namespace

TEST_F(AppDemoScreensDrawn, APlayerSpawnsPausesAndSeesTheMatchEnd) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  // The window's one-time set-up makes the input devices again: no player slot may keep those
  // of an earlier test until the shell's first frame binds them.
  SKInputManager::Reset();
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  MakeInputDevices(true);
  Frames(2);

  ExpectReadableTexts("the shell");
  // "Play", where the cursor starts.
  const GUIInputs* gui = SKInputManager::GetPlayerGuiInputs(0);
  ClickAt(gui->mouseX, gui->mouseY);
  ASSERT_TRUE(FramesUntil([] { return GameState::GetState() == GameState::kMissionHash; }, 20));
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);

  // The player has not spawned yet: the spawn screen opens for him, his side's classes in its
  // slots (the trooper and the medic), and its hot spots are drawn.
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_pc_SpawnSelect") == 0; }, 30))
      << Screen();
  Frames(2);
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  EXPECT_EQ(me->GetUnit(), nullptr);
  EXPECT_TRUE(spawn->IsShown());
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kSelect);
  const Team* side = TeamManager::GetTeam(me->GetTeamIndex());
  ASSERT_EQ(SpawnDisplay::SelectableCount(side), 2);
  ASSERT_NE(spawn->GetSlotTitle(1), nullptr);
  EXPECT_TRUE(spawn->GetSlotTitle(1)->mVisible);
  EXPECT_EQ(spawn->GetSlotTitle(1)->GetText(), u"Medic");
  EXPECT_FALSE(spawn->GetSlotWindow(2)->mVisible);
  // The chosen class stands in the soldier preview, drawn with a borrowed animator, before the
  // backdrop.
  ASSERT_EQ(spawn->GetCurrentPreview(), &spawn->GetSoldierPreview());
  EXPECT_TRUE(spawn->GetSoldierPreview().mVisible);
  EXPECT_TRUE(spawn->GetPreviewGroup().mVisible);
  EXPECT_EQ(spawn->GetSoldierPreview().GetClass(), side->GetClass(0));
  EXPECT_TRUE(spawn->GetSoldierPreview().OwnsAnimator());
  EXPECT_LT(spawn->GetSoldierPreview().GetPos().z, 0.0f);  // set by its last drawing
  EXPECT_TRUE(spawn->GetBackdrop().mVisible);
  ExpectReadableTexts("the spawn screen");

  // A click on the second class selects it.
  ASSERT_NO_FATAL_FAILURE(ClickOn("ifs_pc_SpawnSelect.Info.SlotWindow1",
                                  "ifs_pc_SpawnSelect.Info.SlotWindow0"));
  EXPECT_EQ(spawn->GetSelectedSlot(), 1);
  EXPECT_EQ(me->GetUnit(), nullptr);
  EXPECT_EQ(spawn->GetSoldierPreview().GetClass(), side->GetClass(1));

  // The screen's map shows the posts: a click on one of his side's posts selects it there.
  // (His side holds the middle post as well, as after a capture.)
  CommandPost* home = CommandPostManager::sInstance->FindPost("tam_post");
  CommandPost* middle = CommandPostManager::sInstance->FindPost("middle_post");
  ASSERT_TRUE(home && middle && middle->GetCarrier());
  middle->GetCarrier()->SetTeam(me->GetTeamIndex());
  middle->GetCarrier()->SetPerceivedTeam(me->GetTeamIndex());
  Frames(2);
  EXPECT_EQ(spawn->GetSelectedPost(), home);
  const MapDisplay* map = MapDisplay::Instance(0);
  ASSERT_NE(map, nullptr);
  int postX = -1, postY = -1;
  for (int y = 0; y < 600 && postX < 0; y += 2) {
    for (int x = 0; x < 800 && postX < 0; x += 2) {
      if (map->GetPost(float(x), float(y)) == middle) postX = x, postY = y;
    }
  }
  ASSERT_GE(postX, 0) << "the middle post is on the spawn screen's map";
  ASSERT_NO_FATAL_FAILURE(ClickAt(postX + 2, postY + 2));
  EXPECT_EQ(spawn->GetSelectedPost(), middle);
  EXPECT_EQ(me->GetSpawnPost(), middle);

  // "Ok" confirms: the ready screen and the countdown.
  int okX = 0, okY = 0;
  ASSERT_TRUE(PointOn(VuvInterfaceElement::Find("ifs_pc_SpawnSelect.Info.Ok.ChunkC"), okX, okY));
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(okX - gui->mouseX, okY - gui->mouseY));
  Frames(2);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  for (int i = 0; i < 5 && spawn->GetMode() != SpawnDisplay::kReady; ++i) Frames(1);
  ASSERT_EQ(spawn->GetMode(), SpawnDisplay::kReady);
  EXPECT_STREQ(Screen(), "ifs_readyselect1");
  EXPECT_TRUE(spawn->GetCountdownText().mVisible);
  EXPECT_FALSE(spawn->GetSoldierPreview().mVisible);  // ready: the countdown replaces it
  EXPECT_FALSE(spawn->GetBackdrop().mVisible);
  const std::u16string countdown = spawn->GetCountdownText().GetText();
  ASSERT_FALSE(countdown.empty());
  for (char16_t c : countdown) EXPECT_TRUE(c >= u'0' && c <= u'9');
  // The countdown is drawn: it has its font, and stands centred on the screen's middle.
  ASSERT_NE(spawn->GetCountdownText().GetFont(), nullptr);
  TextHAlignT h = 0;
  TextVAlignT v = 0;
  spawn->GetCountdownText().GetTextAlign(h, v);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(v, 2);
  ExpectReadableTexts("the ready screen");
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));

  // He spawns as a medic at the middle post; the screen closes and the chase camera stands
  // behind him.
  ASSERT_TRUE(FramesUntil([&] { return me->GetUnit() != nullptr && !spawn->IsShown(); }, 50));
  const GameObject* body = me->GetUnit()->GetGameObject();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->GetGameObjectClass(), side->GetClass(1));
  EXPECT_LT(Length(body->GetMatrix().GetTranslation() -
                   middle->GetCarrier()->GetMatrix().GetTranslation()),
            Length(body->GetMatrix().GetTranslation() -
                   home->GetCarrier()->GetMatrix().GetTranslation()));
  EXPECT_STREQ(Screen(), "");
  Frames(3);
  EXPECT_TRUE(CameraManager::Instance().IsChaseMode(0));
  const VekMatrix camera = CameraManager::Instance().GetViewCamera(0).GetMatrix();
  const VekMatrix& soldier = body->GetMatrix();
  const VekVector3 fromBody = camera.GetTranslation() - soldier.GetTranslation();
  EXPECT_GT(Length(fromBody), 1.0f);
  EXPECT_LT(Length(fromBody), 15.0f);
  // The camera looks at him (forward is the camera's -Z) from behind: on the other side of him
  // than the way he faces.
  const VekVector3 look = -camera.GetZAxis();
  EXPECT_GT(DotProduct(look, soldier.GetTranslation() - camera.GetTranslation()), 0.0f);
  EXPECT_GT(DotProduct(VekVector3{look.x, 0.0f, look.z}, VekVector3{soldier.GetZAxis().x, 0.0f,
                                                                     soldier.GetZAxis().z}),
            0.0f);

  // His HUD once the bar's first flash is over: at the top right the health group's person bar
  // shows its blue (0, 152, 255) along its length (84 pixels, foreshortened by the group's
  // tilt), and his rifle's reticule stands at the view's centre in its colour.
  Frames(20);
  {
    const Picture picture = ReadBackBuffer();
    const auto isBarBlue = [](const uint8_t* p) {
      return p[0] <= 12 && std::abs(p[1] - 152) <= 12 && p[2] >= 243;
    };
    int longest = 0;
    for (int y = 0; y < picture.height / 3; ++y) {
      int count = 0;
      for (int x = picture.width / 2; x < picture.width; ++x) count += isBarBlue(picture.At(x, y));
      longest = std::max(longest, count);
    }
    EXPECT_GT(longest, 55) << "the person bar's blue at the top right";
    EXPECT_LT(longest, 90);

    ReticuleDisplay* reticule = ReticuleDisplay::Instance(0);
    ASSERT_NE(reticule, nullptr);
    ASSERT_TRUE(reticule->IsActive());
    const VuvBitmapElement& mark = reticule->mReticules[0];
    ASSERT_TRUE(mark.mVisible);
    const VuvColor colour = mark.mColor;
    const int cx = picture.width / 2;
    const int cy = int(reticule->GetGroup().mScreenY * float(picture.height));
    EXPECT_NEAR(cy, picture.height / 2, picture.height / 10) << "the reticule near the view's centre";
    int matching = 0;
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        const uint8_t* p = picture.At(cx + dx, cy + dy);
        matching += std::abs(p[0] - colour.r) <= 12 && std::abs(p[1] - colour.g) <= 12 &&
                    std::abs(p[2] - colour.b) <= 12;
      }
    }
    EXPECT_GT(matching, 0) << "the reticule's colour " << int(colour.r) << ", " << int(colour.g) << ", "
                           << int(colour.b) << " at (" << cx << ", " << cy << ") is "
                           << int(picture.At(cx, cy)[0]) << ", " << int(picture.At(cx, cy)[1]) << ", "
                           << int(picture.At(cx, cy)[2]);
  }

  ExpectReadableTexts("the HUD");

  // Escape opens the pause menu: the game clock stands while it is open.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  EXPECT_STREQ(Screen(), "ifs_pausemenu");
  ExpectReadableTexts("the pause menu");
  const auto* pauseKeys =
      dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find("ifs_pausemenu.footer.keys"));
  ASSERT_NE(pauseKeys, nullptr);
  EXPECT_EQ(pauseKeys->GetText(), u"Up and Down choose - Return takes the choice - Esc resumes");
  EXPECT_TRUE(PauseMenu::IsShowing());
  const float paused = Skarnel::GetMissionTime();
  Frames(10);
  EXPECT_EQ(Skarnel::GetMissionTime(), paused);
  // "Resume" closes it and the clock runs again.
  ASSERT_NO_FATAL_FAILURE(ClickOn("ifs_pausemenu.resume.back"));
  EXPECT_FALSE(PauseMenu::IsShowing());
  EXPECT_STRNE(Screen(), "ifs_pausemenu");
  Frames(10);
  EXPECT_GT(Skarnel::GetMissionTime(), paused + 0.2f);

  // "Free camera": the menu closes and the camera flies free over the standing match, a line
  // at the bottom naming its keys; select (Backspace) lets the match run on under it; Esc
  // leaves it, whether the match stands or runs: the chase camera comes back and the match
  // runs on.
  const auto freeCameraKeys = [] {
    const auto* line = dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find("ifs_freecamera.footer.keys"));
    return line ? line->GetText() : std::u16string(u"(none)");
  };
  for (const bool runFirst : {true, false}) {
    SCOPED_TRACE(runFirst ? "the match run under it" : "the match standing");
    ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
    ASSERT_STREQ(Screen(), "ifs_pausemenu");
    ASSERT_NO_FATAL_FAILURE(ClickOn("ifs_pausemenu.freecam.back"));
    EXPECT_FALSE(PauseMenu::IsShowing());
    EXPECT_TRUE(PauseMenu::Instance(0).IsFreeCameraOn());
    EXPECT_TRUE(CameraManager::Instance().IsFreeLook(0));
    EXPECT_STREQ(Screen(), "ifs_freecamera");
    EXPECT_EQ(freeCameraKeys(), u"Free camera - Backspace runs or stops the match - Esc goes back");
    const float frozen = Skarnel::GetMissionTime();
    Frames(5);
    EXPECT_EQ(Skarnel::GetMissionTime(), frozen);
    if (runFirst) {
      ASSERT_NO_FATAL_FAILURE(Press(kKeyBackspace));
      Frames(5);
      EXPECT_GT(Skarnel::GetMissionTime(), frozen);
    }
    ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
    EXPECT_FALSE(PauseMenu::IsShowing());
    EXPECT_STREQ(Screen(), "");
    EXPECT_FALSE(PauseMenu::Instance(0).IsFreeCameraOn());
    EXPECT_TRUE(CameraManager::Instance().IsChaseMode(0));
    const float running = Skarnel::GetMissionTime();
    Frames(5);
    EXPECT_GT(Skarnel::GetMissionTime(), running);
  }

  // He looks through his rifle's scope (Z), its vignette round the view, as the match ends.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyZ));
  ASSERT_TRUE(FramesUntil([] { return ScopeDisplay::IsScoped(0); }, 20));
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 255u);

  // The second side runs out: the match ends with the first side's victory banner, green over
  // the banner's upper (white) half, in the middle of the screen. (The player's score is one
  // kill, one death and one post point, as the screen will show.)
  PlayerStats* myStats = PlayerStats::Find(me);
  ASSERT_NE(myStats, nullptr);
  myStats->Reset();
  myStats->AddKill(0);
  myStats->AddDeath(0);
  myStats->AddCommandPostPoints(1);
  TeamManager::GetTeam(2)->SetReinforcementCount(0);
  ASSERT_TRUE(FramesUntil([] { return EndDisplay::IsShown(); }, 60));
  Frames(1);
  for (const auto& [x, y] : {std::pair{300, 290}, std::pair{500, 310}}) {
    const Rgba p = Pixel(x, y);
    EXPECT_NEAR(p[0], 64, 8) << x << ", " << y;
    EXPECT_NEAR(p[1], 192, 8) << x << ", " << y;
    EXPECT_NEAR(p[2], 64, 8) << x << ", " << y;
  }
  EXPECT_TRUE(Skarnel::mTeam1WonLastGame);
  // Its word stands in dark capitals across the banner's middle, not over its edges.
  {
    const Picture picture = ReadBackBuffer();
    int dark = 0;
    for (int y = 285; y < 316; ++y) {
      for (int x = 300; x < 500; ++x) {
        const uint8_t* p = picture.At(x, y);
        dark += p[0] < 48 && p[1] < 96 && p[2] < 48;
      }
    }
    EXPECT_GT(dark, 300) << "the word's letters on the banner";
  }
  ExpectReadableTexts("the end of the match", false);  // the banner's word is its picture's

  // Then the statistics screen; its "Done" leaves the mission for the next of the shell's list.
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_teamstats") == 0; }, 150))
      << Screen();
  Frames(2);
  ExpectReadableTexts("the statistics screen");
  // The scope and its vignette went with the match: the screen stands on the plain view, the
  // sky in its corners where the scope's black ring would be.
  EXPECT_FALSE(ScopeDisplay::IsScoped(0));
  EXPECT_EQ(ScopeBlurEffect::m_alpha[0], 0u);
  {
    const Picture picture = ReadBackBuffer();
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{picture.width - 8, 8}, std::pair{8, picture.height - 8},
                               std::pair{picture.width - 8, picture.height - 8}}) {
      const uint8_t* p = picture.At(x, y);
      EXPECT_GT(int(p[0]) + int(p[1]) + int(p[2]), 150)
          << "the corner (" << x << ", " << y << ") is " << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]);
    }
  }
  // The most kills first: the rows' kills never fall short of the next row's, and the first
  // side's list starts with a soldier who has one at least (the player has one).
  const auto rowText = [](const char* list, int i) {
    const std::string path = std::string("ifs_teamstats.") + list + ".Row" + std::to_string(i);
    const auto* row = dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find(path.c_str()));
    return row ? std::string(row->GetText().begin(), row->GetText().end()) : std::string();
  };
  for (const char* list : {"LeftList", "RightList"}) {
    int previous = INT32_MAX;
    for (int i = 1; i <= 8; ++i) {
      const std::string row = rowText(list, i);
      if (row.empty()) continue;
      const int kills = std::atoi(row.substr(row.find("   ") + 3).c_str());
      EXPECT_LE(kills, previous) << list << " row " << i << ": " << row;
      previous = kills;
    }
  }
  {
    const std::string top = rowText("LeftList", 1);
    EXPECT_GE(std::atoi(top.substr(top.find("   ") + 3).c_str()), 1) << top;
  }
  // Left alone the screen goes on by itself after 8 s, and says so, second by second; turning
  // a page starts the count again.
  const auto countdownLine = [] {
    const auto* line = dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find("ifs_teamstats.footer.countdown"));
    return line ? std::string(line->GetText().begin(), line->GetText().end()) : std::string("(none)");
  };
  EXPECT_EQ(countdownLine(), "Done by itself in 8 s");
  Frames(35);
  EXPECT_EQ(countdownLine(), "Done by itself in 7 s");
  // Each side's soldiers a page of eight at a time, Page Down and Page Up turning the pages;
  // a count of one reads in the singular.
  const auto shownNames = [&](const char* list, std::vector<std::string>& names) {
    for (int i = 1; i <= 8; ++i) {
      const std::string path = std::string("ifs_teamstats.") + list + ".Row" + std::to_string(i);
      const auto* row = dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find(path.c_str()));
      ASSERT_NE(row, nullptr) << path;
      const std::u16string text = row->GetText();
      if (text.empty()) continue;
      const std::string narrow(text.begin(), text.end());
      names.push_back(narrow.substr(0, narrow.find("   ")));
      for (const char* plural : {" 1 kills", " 1 deaths", " 1 points"}) {
        EXPECT_EQ(narrow.find(plural), std::string::npos) << narrow;
      }
      if (names.back() == me->GetName()) {
        EXPECT_EQ(narrow, names.back() + "   1 kill  1 death  1 point");
      }
    }
  };
  const Team* first = TeamManager::GetTeam(1);
  ASSERT_GT(first->GetCharacterCount(), 8) << "a side with more soldiers than one page holds";
  const int soldiers = std::max(first->GetCharacterCount(), TeamManager::GetTeam(2)->GetCharacterCount());
  const std::string count = std::to_string(soldiers);
  const auto pageLine = [] {
    const auto* line = dynamic_cast<const VuvTextElement*>(
        VuvInterfaceElement::Find("ifs_teamstats.footer.page"));
    return line ? std::string(line->GetText().begin(), line->GetText().end()) : std::string();
  };
  EXPECT_EQ(pageLine(), "Soldiers 1 to 8 of " + count);
  std::vector<std::string> listed;
  ASSERT_NO_FATAL_FAILURE(shownNames("LeftList", listed));
  EXPECT_EQ(listed.size(), 8u);
  ASSERT_NO_FATAL_FAILURE(Press(kKeyPageDown));
  EXPECT_EQ(pageLine(), "Soldiers 9 to " + std::to_string(std::min(soldiers, 16)) + " of " + count);
  EXPECT_EQ(countdownLine(), "Done by itself in 8 s");
  ASSERT_NO_FATAL_FAILURE(shownNames("LeftList", listed));
  std::vector<std::string> members;
  for (int i = 0; i < first->GetCharacterCount(); ++i) members.push_back(first->GetCharacter(i)->GetName());
  std::sort(listed.begin(), listed.end());
  std::sort(members.begin(), members.end());
  EXPECT_EQ(listed, members) << "every soldier of the first side, each once";
  EXPECT_NE(std::find(listed.begin(), listed.end(), std::string(me->GetName())), listed.end());
  ASSERT_NO_FATAL_FAILURE(Press(kKeyPageUp));
  EXPECT_EQ(pageLine(), "Soldiers 1 to 8 of " + count);
  EXPECT_FALSE(PauseMenu::AllStatsDone());
  ASSERT_NO_FATAL_FAILURE(ClickOn("ifs_teamstats.done.back"));
  EXPECT_TRUE(PauseMenu::AllStatsDone());
  // The shell's list goes on to its second mission (whose end brings the shell back).
  EXPECT_EQ(GameState::mNextStateHash, GameState::kMissionHash);
  EXPECT_STREQ(Skarnel::GetNextMission(), "storm");
}

// The spawn screen names its keys at the bottom, the ready screen its own. A click on the other
// side's icon takes the player over whole at once: his side's list holds him (the statistics
// list him there), the screen shows the new side's classes, and while the side he joined holds
// no post the countdown over the screen says that his side holds none.
TEST_F(AppDemoScreensDrawn, TheOtherSidesIconTakesThePlayerOverWhole) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  SKInputManager::Reset();
  Skarnel::mbCanSwitchSides = true;  // as the shell leaves its missions
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  MakeInputDevices(true);
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_pc_SpawnSelect") == 0; }, 30)) << Screen();
  Frames(2);
  const auto text = [](const char* path) {
    const auto* element = dynamic_cast<const VuvTextElement*>(VuvInterfaceElement::Find(path));
    return element ? std::string(element->GetText().begin(), element->GetText().end()) : std::string("(none)");
  };
  EXPECT_EQ(text("ifs_pc_SpawnSelect.Info.keys"),
            "Up and Down choose the class - Return is Ok - Esc pauses");
  ExpectReadableTexts("the spawn screen");

  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  ASSERT_EQ(me->GetTeamIndex(), 1);
  const auto listed = [me](int side) {
    const Team* team = TeamManager::GetTeam(side);
    for (int i = 0; i < team->GetCharacterCount(); ++i) {
      if (team->GetCharacter(i) == me) return true;
    }
    return false;
  };
  ASSERT_NO_FATAL_FAILURE(ClickOn("ifs_pc_SpawnSelect.Info.SideIcon1.ChunkC"));
  EXPECT_EQ(spawn->GetSelectedTeam(), 2);
  EXPECT_EQ(me->GetTeamIndex(), 2);
  EXPECT_TRUE(listed(2));
  EXPECT_FALSE(listed(1));
  EXPECT_EQ(spawn->GetSoldierPreview().GetClass(), TeamManager::GetTeam(2)->GetClass(0));

  // The first side takes every post: the countdown runs against the side he joined.
  for (const char* name : {"tam_post", "middle_post", "dru_post"}) {
    GameObject* carrier = CommandPostManager::sInstance->FindPost(name)->GetCarrier();
    carrier->SetTeam(1);
    carrier->SetPerceivedTeam(1);
  }
  TeamDisplay* strip = TeamDisplay::Instance(0);
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(FramesUntil([strip] { return strip->mMessage.mVisible && strip->mTimerGroup.mVisible; }, 20));
  EXPECT_EQ(strip->mMessage.GetText(), u"Your side holds no post");
  EXPECT_GT(strip->mTimerGroup.mColor.r, strip->mTimerGroup.mColor.g) << "the line is in the other side's red";

  // His new side takes its own post back: Return is "Ok", and the ready screen, while the
  // countdown runs, names the key that goes back to the choice.
  GameObject* own = CommandPostManager::sInstance->FindPost("dru_post")->GetCarrier();
  own->SetTeam(2);
  own->SetPerceivedTeam(2);
  Frames(2);
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, true));
  Frames(1);
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kReady);
  EXPECT_STREQ(Screen(), "ifs_readyselect1");
  EXPECT_EQ(text("ifs_readyselect1.footer.keys"), "Esc or a click on Back goes back to the choice");
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, false));
  Frames(1);
  Skarnel::mbCanSwitchSides = false;
}

// The program at two frames a second, as on a loaded machine: a click and a key press that go
// down and up between two frames each take effect, once; a key held through the change of
// screen it caused does nothing on the next screen until released.
TEST_F(AppDemoScreensDrawn, PressesWithinOneSlowFrameTakeEffectOnce) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  SKInputManager::Reset();
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  MakeInputDevices(true);
  Frames(2);
  constexpr int64_t kSlowFrame = 500000;

  // "Play", where the cursor starts: down and up before one slow frame.
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frames(1, kSlowFrame);
  ASSERT_TRUE(FramesUntil([] { return GameState::GetState() == GameState::kMissionHash; }, 20));
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_pc_SpawnSelect") == 0; }, 30))
      << Screen();
  Frames(2);
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);

  // The second class, clicked within one slow frame.
  int x = 0, y = 0;
  ASSERT_TRUE(PointOn(VuvInterfaceElement::Find("ifs_pc_SpawnSelect.Info.SlotWindow1"), x, y,
                      VuvInterfaceElement::Find("ifs_pc_SpawnSelect.Info.SlotWindow0")));
  const GUIInputs* gui = SKInputManager::GetPlayerGuiInputs(0);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(x - gui->mouseX, y - gui->mouseY));
  Frames(1, kSlowFrame);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frames(1, kSlowFrame);
  Frames(1, kSlowFrame);
  EXPECT_EQ(spawn->GetSelectedSlot(), 1);

  // "Ok" the same way: the ready screen, and the soldier spawns.
  ASSERT_TRUE(PointOn(VuvInterfaceElement::Find("ifs_pc_SpawnSelect.Info.Ok.ChunkC"), x, y));
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(x - gui->mouseX, y - gui->mouseY));
  Frames(1, kSlowFrame);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frames(1, kSlowFrame);
  Frames(1, kSlowFrame);
  EXPECT_EQ(spawn->GetMode(), SpawnDisplay::kReady);
  Character* me = SpawnManager::Instance()->FindPlayer(0);
  ASSERT_NE(me, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return me->GetUnit() != nullptr && !spawn->IsShown(); }, 50));
  Frames(3);

  // Escape down and up within one slow frame opens the pause menu, once: it stays open.
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyEscape, true));
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyEscape, false));
  Frames(1, kSlowFrame);
  Frames(1, kSlowFrame);
  EXPECT_STREQ(Screen(), "ifs_pausemenu");
  Frames(3, kSlowFrame);
  EXPECT_TRUE(PauseMenu::IsShowing());

  // "Resume" clicked within one slow frame closes it, once.
  ASSERT_TRUE(PointOn(VuvInterfaceElement::Find("ifs_pausemenu.resume.back"), x, y));
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(x - gui->mouseX, y - gui->mouseY));
  Frames(1, kSlowFrame);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frames(1, kSlowFrame);
  Frames(2, kSlowFrame);
  EXPECT_FALSE(PauseMenu::IsShowing());

  // Escape held for two seconds: the menu opens and stays open, though the key repeats and the
  // menu's own Escape would close it; once released, a new press closes it.
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyEscape, true));
  Frames(20);
  EXPECT_TRUE(PauseMenu::IsShowing());
  EXPECT_STREQ(Screen(), "ifs_pausemenu");
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyEscape, false));
  Frames(2);
  EXPECT_TRUE(PauseMenu::IsShowing());

  // Back in play, the window loses the focus: the pause menu opens. The focus comes back with
  // the system pointer moved onto "Resume" in the same slow frame (a remote desktop, a
  // scripted pointer): the menu's cursor goes there, and a click closes the menu. The mouse
  // holds the test's window, as the program's holds its own, so play captures the pointer.
  BXMouse::SetWindow(drawn.window.get());
  Press(kKeyEscape);
  ASSERT_FALSE(PauseMenu::IsShowing());
  ASSERT_TRUE(PlatformEvents::PostActivate(false));
  Frames(4, kSlowFrame);  // past the frames in which a pushed screen takes no input
  ASSERT_TRUE(PauseMenu::IsShowing());
  ASSERT_TRUE(PointOn(VuvInterfaceElement::Find("ifs_pausemenu.resume.back"), x, y));
  // The pointer's positions are pixels of the window's content area, which the server may have
  // made larger than the picture.
  const PlatformWindow* system = drawn.window->GetWindowPtr();
  const int windowWidth = int(system->Width()), windowHeight = int(system->Height());
  const int screenWidth = int(VuvInterfaceScreen::GetScreenWidth());
  const int screenHeight = int(VuvInterfaceScreen::GetScreenHeight());
  const int wx = x * windowWidth / screenWidth, wy = y * windowHeight / screenHeight;
  ASSERT_TRUE(PlatformEvents::PostActivate(true));
  ASSERT_TRUE(PlatformEvents::PostMousePosition(wx, wy));
  Frames(1, kSlowFrame);
  EXPECT_EQ(gui->mouseX, wx * screenWidth / windowWidth);
  EXPECT_EQ(gui->mouseY, wy * screenHeight / windowHeight);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frames(3, kSlowFrame);
  EXPECT_FALSE(PauseMenu::IsShowing());
  BXMouse::SetMode(kBXMouseAbsolute);  // the pointer is the X server's again
}

namespace {

// The screens of a battle frame reach the device in runs: their neighbouring icons and texts
// that share their states go in one draw, and the frame is the same to the pixel as with every
// element drawn alone. The frames are drawn at one time of the mission; a pixel two frames
// drawn alone do not agree on (the world's own flicker) is left out of the comparison.
TEST_F(AppDemoScreensDrawn, TheScreensNeighboursGoInRunsAndTheFrameKeepsItsPixels) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  // The battle before the player spawns: the spawn screen over the HUD.
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_pc_SpawnSelect") == 0; }, 30)) << Screen();
  Frames(2);
  struct Drawn : ElementRunCounts {
    Picture picture;
  };
  const auto frame = [&](bool runs) {
    Drawn d;
    // The clock stands: the same mission time drawn again.
    static_cast<ElementRunCounts&>(d) = CountElementRuns(runs, [] { GameState::Update(); });
    d.picture = ReadBackBuffer();
    return d;
  };
  const Drawn alone = frame(false);
  const Drawn gathered = frame(true);
  const Drawn aloneAgain = frame(false);
  EXPECT_EQ(alone.runs, 0u);
  // Each run of n elements saves n - 1 draws at least (three times that with shadows): here
  // the pair of the screen's texts in one font and the pair of its icons.
  EXPECT_GE(int64_t(gathered.elements - gathered.runs), 2)
      << gathered.elements << " elements in " << gathered.runs << " runs";
  EXPECT_GE(std::min(alone.draws, aloneAgain.draws) - gathered.draws, int(gathered.elements - gathered.runs));
  ASSERT_EQ(alone.picture.rgba.size(), gathered.picture.rgba.size());
  ASSERT_EQ(alone.picture.rgba.size(), aloneAgain.picture.rgba.size());
  int differ = 0, flicker = 0;
  for (size_t i = 0; i < alone.picture.rgba.size(); i += 4) {
    if (std::memcmp(&alone.picture.rgba[i], &aloneAgain.picture.rgba[i], 4) != 0) {
      ++flicker;
      continue;
    }
    differ += std::memcmp(&alone.picture.rgba[i], &gathered.picture.rgba[i], 4) != 0;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_LT(flicker, 200);
}

// The reinforcement counts at the top of the view, the viewer's side in green and the other in
// red, carry a drop shadow that lies behind them: drawn without the text, with the text and no
// shadow, and with both, the shadow changes no pixel the text touches (a shadow seen through
// the filtered edges of the thin, translucent strokes doubled them), and lies right of and
// below the text within its offset.
TEST_F(AppDemoScreensDrawn, TheReinforcementCountsShadowsShowOnlyBesideTheirStrokes) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  // A still view: the frames differ only by what the test changes.
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  const auto frame = [&] {
    clock.Advance(33333);
    GameState::Update();
    clock.Advance(33333);
    GameState::Update();
    return ReadBackBuffer();
  };
  frame();
  TeamDisplay* team = TeamDisplay::Instance(0);
  ASSERT_NE(team, nullptr);
  ASSERT_TRUE(team->IsShown());
  for (TeamDisplay::TeamElements& side : team->mTeams) {
    VuvTextElement& count = side.count;
    SCOPED_TRACE(std::string(count.GetText().begin(), count.GetText().end()));
    ASSERT_TRUE(count.mVisible);
    ASSERT_EQ(count.mTextStyle, 1);
    count.mVisible = false;
    const Picture without = frame();
    count.mVisible = true;
    count.mTextStyle = 0;
    const Picture text = frame();
    count.mTextStyle = 1;
    const Picture shadowed = frame();
    const auto same = [](const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
    // The strip at the top of the view, where the counts stand.
    const int w = text.width, h = text.height / 6;
    std::vector<uint8_t> touched(size_t(w) * h, 0);
    int strokes = 0, under = 0, shadow = 0, leftOrAbove = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (!same(text.At(x, y), without.At(x, y))) touched[size_t(y) * w + x] = 1, ++strokes;
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (same(shadowed.At(x, y), text.At(x, y))) continue;
        if (touched[size_t(y) * w + x]) {
          ++under;
          continue;
        }
        ++shadow;
        // A text pixel up and to the left within the shadow's offset (2 pixels, and the
        // filtered edge beyond it).
        bool source = false;
        for (int dy = 0; dy <= 3; ++dy) {
          for (int dx = 0; dx <= 3; ++dx) {
            const int sx = x - dx, sy = y - dy;
            source = source || (sx >= 0 && sy >= 0 && touched[size_t(sy) * w + sx]);
          }
        }
        leftOrAbove += source ? 0 : 1;
      }
    }
    EXPECT_GT(strokes, 20);
    EXPECT_EQ(under, 0) << "of " << strokes << " text pixels";
    EXPECT_GT(shadow, strokes / 4);
    EXPECT_EQ(leftOrAbove, 0) << "of " << shadow << " shadow pixels";
  }
}

// The strokes a text is drawn with, against the frame drawn without it: per pixel that the text
// touches, how much of the text's combined colour it took (0 to 1, on the colour channel that
// differs most from what lies behind). A crisp stroke one pixel wide takes nearly all of it; a
// stroke laid between pixels and filtered across two takes half or less in each.
struct Strokes {
  int width = 0, height = 0;
  std::vector<float> cover;  // 0 where the text leaves the pixel as it was
  float At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? cover[size_t(y) * width + x] : 0.0f;
  }
};

template <class Picture>
Strokes StrokesOf(const Picture& text, const Picture& without, VuvColor colour, int rows) {
  Strokes s;
  s.width = text.width;
  s.height = rows;
  s.cover.assign(size_t(s.width) * rows, 0.0f);
  const uint8_t full[3] = {colour.r, colour.g, colour.b};
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const uint8_t* t = text.At(x, y);
      const uint8_t* w = without.At(x, y);
      int c = 0;
      for (int k = 1; k < 3; ++k) {
        if (std::abs(full[k] - w[k]) > std::abs(full[c] - w[c])) c = k;
      }
      if (t[0] == w[0] && t[1] == w[1] && t[2] == w[2]) continue;
      if (std::abs(full[c] - w[c]) < 40) continue;
      s.cover[size_t(y) * s.width + x] = float(t[c] - w[c]) / float(full[c] - w[c]);
    }
  }
  return s;
}

// The red countdown line over the spawn screen (the player's side holds no post) and the
// reinforcement counts above it, each drawn alone, without its shadow and with it: most pixels
// of their strokes take the text's full colour (the glyphs' images are fitted to the pixel
// grid, and a scaled text's glyphs are placed on whole pixels), and the shadow is the same
// crisp strokes again, 2 pixels right and 2 down, at half the text's alpha.
TEST_F(AppDemoScreensDrawn, TheCountdownLineAndCountsDrawCrispStrokesAndAShadowBesideThem) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  for (const char* name : {"tam_post", "middle_post", "dru_post"}) {
    GameObject* carrier = CommandPostManager::sInstance->FindPost(name)->GetCarrier();
    carrier->SetTeam(2);
    carrier->SetPerceivedTeam(2);
  }
  TeamDisplay* strip = TeamDisplay::Instance(0);
  ASSERT_NE(strip, nullptr);
  const auto frame = [&] {
    clock.Advance(33333);
    GameState::Update();
    clock.Advance(33333);
    GameState::Update();
    return ReadBackBuffer();
  };
  for (int i = 0; i < 60 && !(strip->mMessage.mVisible && strip->mTimerGroup.mVisible); ++i) frame();
  ASSERT_TRUE(strip->mMessage.mVisible && strip->mTimerGroup.mVisible);
  EXPECT_EQ(strip->mMessage.GetText(), u"Your side holds no post");
  strip->mTimer.mVisible = false;  // the number changes every second: left out
  frame();

  struct Shown {
    VuvTextElement* text;
    const VuvInterfaceElement* group;
  };
  const Shown shown[] = {{&strip->mMessage, &strip->mTimerGroup},
                         {&strip->mTeams[0].count, &strip->GetGroup()},
                         {&strip->mTeams[1].count, &strip->GetGroup()}};
  for (const Shown& s : shown) {
    VuvTextElement& text = *s.text;
    SCOPED_TRACE(std::string(text.GetText().begin(), text.GetText().end()));
    ASSERT_EQ(text.mTextStyle, 1);
    // The three pictures within one second of the countdown, whose line fades to half alpha
    // after each new second: taken again until they show the line at one colour.
    Picture without, plain, shadowed;
    VuvColor colour;
    for (int tries = 0;; ++tries) {
      ASSERT_LT(tries, 8) << "the countdown never held still for three pictures";
      const std::u16string second = strip->mTimer.GetText();
      text.mVisible = false;
      without = frame();
      colour = text.mColor * s.group->mColor;
      text.mVisible = true;
      text.mTextStyle = 0;
      plain = frame();
      const VuvColor plainColour = text.mColor * s.group->mColor;
      text.mTextStyle = 1;
      shadowed = frame();
      const VuvColor shadowColour = text.mColor * s.group->mColor;
      if (strip->mTimer.GetText() == second && plainColour == colour && shadowColour == colour) break;
    }
    const float alpha = colour.a / 255.0f;
    const int rows = plain.height / 6;  // the top of the view, where the strip stands
    const Strokes strokes = StrokesOf(plain, without, colour, rows);

    int touched = 0, full = 0, shadowSpots = 0, shaded = 0;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < plain.width; ++x) {
        const float c = strokes.At(x, y);
        if (c <= 0.15f * alpha) continue;
        ++touched;
        if (c < 0.85f * alpha) continue;
        ++full;
        // Where a full stroke pixel's shadow falls on a pixel the text leaves alone, the shadow
        // darkens it by half the text's alpha.
        if (strokes.At(x + 2, y + 2) != 0.0f || y + 2 >= rows || x + 2 >= plain.width) continue;
        ++shadowSpots;
        const uint8_t* under = plain.At(x + 2, y + 2);
        const uint8_t* dark = shadowed.At(x + 2, y + 2);
        const int sum = under[0] + under[1] + under[2];
        const float darkened = sum > 0 ? 1.0f - float(dark[0] + dark[1] + dark[2]) / float(sum) : 0.0f;
        if (darkened >= 0.8f * 0.5f * alpha) ++shaded;
      }
    }
    EXPECT_GT(touched, 15);
    // Filtered between pixels, hardly one in five did (none of the counts' digits).
    EXPECT_GE(full * 3, touched) << "of " << touched << " stroke pixels, " << full << " take the full colour";
    EXPECT_GT(shadowSpots, 8);
    EXPECT_GE(shaded * 10, shadowSpots * 9) << "of " << shadowSpots << " shadow pixels";
  }
}

}  // namespace

namespace {

// The free camera opened from the pause menu over the spawn screen shows the world alone, as it
// does once the player has spawned: the drawn frame is the one drawn with every interface group
// hidden but the camera's key line at the bottom (neither the screen's turning soldier nor its
// map box stays in front of the view), and Backspace, which runs the match under the camera,
// does not bring the spawn screen back over it. Esc gives the spawn screen back.
TEST_F(AppDemoScreensDrawn, TheFreeCameraFromTheSpawnScreenShowsTheWorldAlone) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  SKInputManager::Reset();
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  MakeInputDevices(true);
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_pc_SpawnSelect") == 0; }, 30)) << Screen();
  Frames(2);
  ASSERT_TRUE(spawn->IsShown());
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  ASSERT_STREQ(Screen(), "ifs_pausemenu");
  ASSERT_NO_FATAL_FAILURE(ClickOn("ifs_pausemenu.freecam.back"));
  ASSERT_TRUE(PauseMenu::Instance(0).IsFreeCameraOn());
  EXPECT_STREQ(Screen(), "ifs_freecamera");
  Frames(2);

  // The frame as drawn against the same frame drawn without the interface's groups (the
  // match stands: the world does not move between the two).
  const auto frame = [&] {
    clock.Advance(33333);
    GameState::Update();
    return ReadBackBuffer();
  };
  const Picture drawnFrame = frame();
  std::vector<std::pair<VuvInterfaceElement*, bool>> groups;
  std::vector<const VuvInterfaceScreen*> screens = {&VuvInterfaceScreen::s_screenFull};
  for (uint32_t v = 0; v < VuvInterfaceScreen::kMaxViews; ++v) {
    if (const VuvInterfaceScreen* view = VuvInterfaceScreen::ForView(v)) screens.push_back(view);
  }
  for (const VuvInterfaceScreen* screen : screens) {
    for (VuvInterfaceElement* group : screen->GetGroups()) {
      groups.emplace_back(group, group->mVisible);
      group->mVisible = false;
    }
  }
  const Picture world = frame();
  for (auto& [group, visible] : groups) group->mVisible = visible;
  // Above the key line at the bottom, hardly a pixel differs (the pointer's own square at most).
  int differing = 0;
  const int rows = drawnFrame.height * 85 / 100;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < drawnFrame.width; ++x) {
      const uint8_t* a = drawnFrame.At(x, y);
      const uint8_t* b = world.At(x, y);
      differing += std::abs(a[0] - b[0]) > 24 || std::abs(a[1] - b[1]) > 24 || std::abs(a[2] - b[2]) > 24;
    }
  }
  EXPECT_LT(differing, 400) << "pixels over the world, of " << drawnFrame.width * rows;

  // Backspace runs the match under the camera: the camera's screen stays, the spawn screen's
  // groups stay hidden.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyBackspace));
  Frames(10);
  EXPECT_TRUE(PauseMenu::Instance(0).IsFreeCameraOn());
  EXPECT_STREQ(Screen(), "ifs_freecamera");
  EXPECT_FALSE(spawn->GetPreviewGroup().mVisible);
  EXPECT_FALSE(spawn->GetCentreGroup().mVisible);
  EXPECT_FALSE(MapDisplay::Instance(0)->GetGroup().mVisible);

  // Esc leaves the camera: the spawn screen is back, with its soldier and its map.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  Frames(2);
  EXPECT_FALSE(PauseMenu::Instance(0).IsFreeCameraOn());
  EXPECT_STREQ(Screen(), "ifs_pc_SpawnSelect");
  EXPECT_TRUE(spawn->IsShown());
  EXPECT_TRUE(spawn->GetPreviewGroup().mVisible);
  EXPECT_TRUE(spawn->GetSoldierPreview().mVisible);
  EXPECT_TRUE(MapDisplay::Instance(0)->GetGroup().mVisible);
}

}  // namespace

namespace {

// The spawn screen's weapon lines at the size it gives them (a scale of 0.58 in this window of
// 600 rows): each letter of "Rifle" drawn alone in the first slot's line keeps a stroke, the
// one-pixel stems of "i" and "l" among them (rounded edge by edge, their quads had no width and
// the letters vanished: "R f e").
TEST_F(AppDemoScreensDrawn, EachLetterOfTheSpawnScreensWeaponLinesKeepsAStroke) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);
  ASSERT_TRUE(FramesUntil([spawn] { return spawn->IsShown(); }, 30));
  VuvTextElement* line = spawn->GetSlotInfo(0);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->mVisible);
  EXPECT_EQ(line->GetText().substr(0, 5), u"Rifle");
  EXPECT_GT(line->mScaleX, 0.5f);
  EXPECT_LT(line->mScaleX, 0.75f);
  const auto frame = [&] {
    clock.Advance(33333);
    GameState::Update();
    return ReadBackBuffer();
  };
  // The turning soldier left out: the frames differ by the letter alone, counted inside the
  // slot's window.
  spawn->GetPreviewGroup().mVisible = false;
  const VuvInterfaceElement* window = spawn->GetSlotWindow(0);
  ASSERT_TRUE(window && window->mHotSpot);
  for (const char* letter : {"R", "i", "f", "l", "e"}) {
    SCOPED_TRACE(letter);
    line->SetText(letter);
    line->mVisible = false;
    const Picture without = frame();
    line->mVisible = true;
    line->SetText(letter);
    const Picture with = frame();
    int stroke = 0;
    for (int y = 0; y < with.height; ++y) {
      for (int x = 0; x < with.width; ++x) {
        const uint8_t* a = with.At(x, y);
        const uint8_t* b = without.At(x, y);
        if (!window->mHotSpot->IsPointInside(float(x), float(y))) continue;
        stroke += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
      }
    }
    EXPECT_GE(stroke, 4) << "pixels of the letter drawn";
  }
}

}  // namespace

namespace {

// The statistics screen's lists stand on an even ground: where their rows are drawn, the frame
// drawn without the rows' text shows one dark colour, not the world behind the screen (the
// posts' light beams ran across the small text, and the sky and the field under it). The
// mission is entered with a new profile current, as a player who has not logged in plays it:
// its display mode (1024 by 768) and the options detected for the device go to the renderer,
// and the lists stay on the panel at that size too.
TEST_F(AppDemoScreensDrawn, TheStatisticsListsStandOnAnEvenGround) {
  PlayerProfile::ResetAllProfiles();
  ASSERT_EQ(PlayerProfile::GetCurProfileIndex(), 0);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_EQ(VuvRenderer::pcGetDevice()->GetBackBufferSurface()->GetWidth(), 1024u) << "the new profile's display mode";
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  Frames(3);
  TeamManager::GetTeam(2)->SetReinforcementCount(0);
  ASSERT_TRUE(FramesUntil([] { return std::strcmp(Screen(), "ifs_teamstats") == 0; }, 300)) << Screen();
  Frames(2);
  std::vector<VuvInterfaceElement*> texts;
  for (const char* list : {"LeftList", "RightList"}) {
    texts.push_back(VuvInterfaceElement::Find((std::string("ifs_teamstats.") + list + ".Title").c_str()));
    for (int i = 1; i <= 8; ++i) {
      texts.push_back(VuvInterfaceElement::Find((std::string("ifs_teamstats.") + list + ".Row" + std::to_string(i)).c_str()));
    }
  }
  for (VuvInterfaceElement* text : texts) ASSERT_NE(text, nullptr);
  const auto frame = [&] {
    clock.Advance(33333);
    GameState::Update();
    return ReadBackBuffer();
  };
  const Picture with = frame();
  for (VuvInterfaceElement* text : texts) text->mVisible = false;
  const Picture ground = frame();
  for (VuvInterfaceElement* text : texts) text->mVisible = true;
  // The box round the lists' text, each half of the screen on its own.
  for (const bool left : {true, false}) {
    SCOPED_TRACE(left ? "the first side's list" : "the second side's list");
    int x0 = with.width, y0 = with.height, x1 = -1, y1 = -1;
    const int from = left ? 0 : with.width / 2, to = left ? with.width / 2 : with.width;
    for (int y = 0; y < with.height * 2 / 3; ++y) {
      for (int x = from; x < to; ++x) {
        const uint8_t* a = with.At(x, y);
        const uint8_t* b = ground.At(x, y);
        if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 60) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
    ASSERT_GT(x1 - x0, 100) << "the list's text";
    ASSERT_GT(y1 - y0, 50) << "the list's text";
    // The pointer, drawn over the screen, is not its ground.
    const int cx = int(SKRenderer::GetCursorX()), cy = int(SKRenderer::GetCursorY());
    const bool pointer = SKRenderer::IsCursorEnabled();
    int low = 255 * 3, high = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        if (pointer && x >= cx && x < cx + 32 && y >= cy && y < cy + 32) continue;
        const uint8_t* p = ground.At(x, y);
        low = std::min(low, p[0] + p[1] + p[2]);
        high = std::max(high, p[0] + p[1] + p[2]);
      }
    }
    EXPECT_LT(high - low, 60) << "the ground under the text, from " << low << " to " << high << " (of 765)";
    EXPECT_LT(high, 150) << "a dark ground for the light text";
  }
}

}  // namespace

namespace {

// The drawn pointer over the spawn screen, which puts it at the screen's middle over its text:
// an arrow that changes a part of its 32 pixels square only, and leaves the rest of what lies
// under it (the text of a box, a button's label) as it was drawn; a white square hid it all.
TEST_F(AppDemoScreensDrawn, ThePointerLeavesMostOfWhatLiesUnderItsSquare) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  SpawnDisplay* spawn = SpawnDisplay::Instance(0);
  ASSERT_NE(spawn, nullptr);
  ASSERT_TRUE(FramesUntil([spawn] { return spawn->IsShown(); }, 30));
  Frames(2);
  ASSERT_TRUE(SKRenderer::IsCursorEnabled());
  const auto frame = [&] {
    clock.Advance(33333);
    GameState::Update();
    return ReadBackBuffer();
  };
  const Picture with = frame();
  const int cx = int(SKRenderer::GetCursorX()), cy = int(SKRenderer::GetCursorY());
  SKRenderer::EnableCursor(false);
  const Picture without = frame();
  SKRenderer::EnableCursor(true);
  ASSERT_TRUE(cx >= 0 && cy >= 0 && cx + 32 <= with.width && cy + 32 <= with.height) << cx << ", " << cy;
  int covered = 0;
  for (int y = cy; y < cy + 32; ++y) {
    for (int x = cx; x < cx + 32; ++x) {
      const uint8_t* a = with.At(x, y);
      const uint8_t* b = without.At(x, y);
      covered += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    }
  }
  EXPECT_GT(covered, 100) << "the pointer is drawn";
  EXPECT_LT(covered, 32 * 32 * 3 / 10) << "pixels of its square that the pointer hides";
}

}  // namespace

namespace {

// A mission played at another size than the shell's 800 x 600 (a new profile's 1024 x 768)
// starts its pointer where the spawn screen centres it: the middle of the screen the player
// has, for the drawn pointer, the mouse and the menus' inputs alike.
TEST_F(AppDemoScreens, ThePointerStartsInTheMiddleOfTheMissionsScreen) {
  PlayerProfile::ResetAllProfiles();
  ASSERT_EQ(PlayerProfile::GetCurProfileIndex(), 0);
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  EXPECT_EQ(VuvInterfaceScreen::GetScreenWidth(), 1024u) << "the new profile's display mode";
  EXPECT_EQ(VuvInterfaceScreen::GetScreenHeight(), 768u);
  clock.Advance(33333);
  GameState::Update();
  ASSERT_TRUE(SpawnDisplay::Instance(0) && SpawnDisplay::Instance(0)->IsShown());
  EXPECT_EQ(SKRenderer::GetCursorX(), 512.0f);
  EXPECT_EQ(SKRenderer::GetCursorY(), 384.0f);
  const VuvMouse* mouse = VuvInputManager::GetMouse(0);
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->mCursorX, 512);
  EXPECT_EQ(mouse->mCursorY, 384);
  const GUIInputs* gui = SKInputManager::GetPlayerGuiInputs(0);
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->mouseX, 512);
  EXPECT_EQ(gui->mouseY, 384);
}

}  // namespace
