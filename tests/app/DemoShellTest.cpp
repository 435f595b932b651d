// The demo's shell as the program runs it: the shell level's interface script builds the start
// screen (title, the mission's localized name, a turning soldier, a masked badge, "Play",
// "Options", "Local Network" and "Quit" buttons on bitmaps with hot spots, a countdown line and
// the keys' line), the screen manager shows it on the full interface screen, and the player's
// keys reach it through the program's event pump and input chain: Down moves the selection (and
// stops the countdown), Return on "Quit" (or Escape anywhere on the screen) asks in a popup that
// Escape closes, Up selects "Play", and Return starts the demo mission. "Options" leads to the
// options screen, whose volumes, mouse sensitivity and keys go into the player's profile.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "DemoMissionFixture.h"
#include "app/CommandLineSettings.h"
#include "app/GameMain.h"
#include "app/PlayerProfile.h"
#include "app/SaveGameManager.h"
#include "app/GuiManager.h"
#include "app/GameState.h"
#include "core/VekHash.h"
#include "platform/PlatformEvent.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "anim/ZephyrAnimBank.h"
#include "render/InterfaceScreenArea.h"
#include "render/VuvAnimation.h"
#include "render/SKRenderer.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "view/input/GUIInputs.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvKeyboard.h"
#include "ui/elements/VuvBitmapElement.h"
#include "ui/elements/VuvHotSpot.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"

namespace {

class AppDemoShell : public DemoMissionTest {
 protected:
  // Program frames of 1/30 s: the event pump, then the state machine's frame.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      clock.Advance(33333);
      ASSERT_TRUE(bxProcessEvents());
      GameState::Update();
    }
  }
  void Press(uint16_t key) {
    ASSERT_TRUE(PlatformEvents::PostKey(key, true));
    Frames(2);
    ASSERT_TRUE(PlatformEvents::PostKey(key, false));
    Frames(2);
  }
  template <class T>
  T* Element(const char* name) {
    return dynamic_cast<T*>(VuvInterfaceElement::Find(name));
  }
  std::u16string Text(const char* name) {
    VuvTextElement* text = Element<VuvTextElement>(name);
    return text ? text->GetText() : u"<none>";
  }
  static const char* Screen() { return GuiManager::Get(0).GetCurrentScreenName(); }
  // The middle of an element's hot spot on the screen.
  static bool PointOn(const VuvInterfaceElement* element, int& x, int& y) {
    if (element == nullptr || element->mHotSpot == nullptr) return false;
    long sx = 0, sy = 0, n = 0;
    for (int py = 0; py < int(VuvInterfaceScreen::GetScreenHeight()); py += 2) {
      for (int px = 0; px < int(VuvInterfaceScreen::GetScreenWidth()); px += 2) {
        if (!element->mHotSpot->IsPointInside(float(px), float(py))) continue;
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
  uint8_t ButtonAlpha(const char* name) {
    VuvBitmapElement* back = Element<VuvBitmapElement>(name);
    return back ? back->mColor.a : 0;
  }
  // Player slot 0's controls made unlike any profile's, so that only an applied profile
  // gives them back.
  static void SpoilSlotControls() {
    RawControllerInputs* live = SKInputManager::GetPlayerJoystick(0);
    std::memset(live->mBindings, 0x5a, sizeof live->mBindings);
    for (int k = 0; k < PlayerProfile::kBindingSets; ++k) {
      live->mMouseSensitivity[k] = 7.0f;
      live->mPadSensitivity[k] = 7.0f;
      live->mFlipPitch[k] = !live->mFlipPitch[k];
    }
  }
  // Slot 0 holds the profile's bindings, sensitivities and flip flags.
  static void ExpectSlotControlsOf(const PlayerProfile::tProfile& profile) {
    const RawControllerInputs* live = SKInputManager::GetPlayerJoystick(0);
    static_assert(sizeof live->mBindings == sizeof profile.game.bindings);
    EXPECT_EQ(std::memcmp(live->mBindings, profile.game.bindings, sizeof live->mBindings), 0);
    for (int k = 0; k < PlayerProfile::kBindingSets; ++k) {
      SCOPED_TRACE(k);
      EXPECT_FLOAT_EQ(live->mMouseSensitivity[k],
                      std::exp2((profile.game.mouseSensitivity[k] - 5.0f) / 5.0f));
      EXPECT_FLOAT_EQ(live->mPadSensitivity[k],
                      std::exp2((profile.game.joystickSensitivity[k] - 5.0f) / 5.0f));
      EXPECT_EQ(live->mFlipPitch[k], profile.game.yFlip[k] != 0);
    }
  }
};

TEST_F(AppDemoShell, TheStartScreenShowsAndReturnOnPlayStartsTheMission) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  // The keyboard of a program with a display (the headless start-up gave silent devices).
  MakeInputDevices(true);

  // The tree, read through the interface's search table.
  EXPECT_EQ(Text("ifs_start.header.title"), u"Korvalen");
  EXPECT_EQ(Text("ifs_start.header.mission"), u"Mission Demo Mission");
  EXPECT_EQ(Text("ifs_start.play.label"), u"Play");
  EXPECT_EQ(Text("ifs_start.options.label"), u"Options");
  EXPECT_EQ(Text("ifs_start.network.label"), u"Local Network");
  EXPECT_EQ(Text("ifs_start.quit.label"), u"Quit");
  EXPECT_EQ(Text("ifs_start.footer.keys"), u"Up and Down choose - Return takes the choice - Esc quits");
  EXPECT_EQ(Text("ifs_start.footer.countdown").rfind(u"Starting in 00:", 0), 0u)
      << std::string(Text("ifs_start.footer.countdown").begin(),
                     Text("ifs_start.footer.countdown").end());
  Vuv3DModelElement* soldier = Element<Vuv3DModelElement>("ifs_start.soldier");
  ASSERT_NE(soldier, nullptr);
  EXPECT_EQ(soldier->mModelHash, VekHash("soldier_rig").Get());
  EXPECT_FLOAT_EQ(soldier->mDepth, 0.009f);
  EXPECT_EQ(soldier->mSpinRate, 2.0f);
  // His idle clip, found in the soldier rig's banks by the key the row stored.
  ASSERT_EQ(soldier->mAnimation, VekTEMPHash("human_rifle_stand_idle_emote"));
  const VuvAnimation* bank = VuvAnimation::Find(soldier->mBanks[0]);
  ASSERT_TRUE(bank && bank->GetBank());
  EXPECT_NE(bank->GetBank()->Find(soldier->mAnimation), nullptr);
  VuvMaskedBitmapElement* badge = Element<VuvMaskedBitmapElement>("ifs_start.badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->GetMaskTextureHash(), VekHash("shell_badge_mask").Get());
  VuvBitmapElement* play = Element<VuvBitmapElement>("ifs_start.play.back");
  ASSERT_NE(play, nullptr);
  EXPECT_NE(play->mHotSpot, nullptr);
  // The buttons' groups are on the full interface screen: the screen manager showed the screen.
  VuvInterfaceElement* playGroup = VuvInterfaceElement::Find("ifs_start.play");
  ASSERT_NE(playGroup, nullptr);
  EXPECT_EQ(playGroup->GetParentList(), &VuvInterfaceScreen::s_screenFull.GetGroups());

  // The first visit selects "Play"; the keys move the selection one button at a time.
  const char* const backs[] = {"ifs_start.play.back", "ifs_start.options.back",
                               "ifs_start.network.back", "ifs_start.quit.back"};
  auto expectSelected = [&](int index) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ButtonAlpha(backs[i]), i == index ? 255 : 127) << backs[i];
  };
  expectSelected(0);
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  expectSelected(1);
  // The player took over: the countdown's line goes and it chooses nothing any more.
  EXPECT_FALSE(Element<VuvTextElement>("ifs_start.footer.countdown")->mVisible);
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  expectSelected(3);
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  expectSelected(3);

  // "Quit" asks first in its popup, which names its keys; Escape closes it and the shell stays.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  EXPECT_STREQ(GuiManager::Get(0).GetPopupName(), "ifs_start_quit");
  VuvInterfaceElement* popup = VuvInterfaceElement::Find("ifs_start_quit");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->GetParentList(), &VuvInterfaceScreen::s_screenFull.GetGroups());
  EXPECT_EQ(Text("ifs_start_quit.question"), u"Quit the demo?");
  EXPECT_EQ(Text("ifs_start_quit.keys"), u"Return quits - Esc stays");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  EXPECT_STREQ(GuiManager::Get(0).GetPopupName(), "");
  EXPECT_EQ(popup->GetParentList(), nullptr);
  // Escape on the start screen asks the same, and leads nowhere else (not to the network
  // screens); a second Escape keeps the shell.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  EXPECT_STREQ(GuiManager::Get(0).GetPopupName(), "ifs_start_quit");
  EXPECT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_start");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  EXPECT_STREQ(GuiManager::Get(0).GetPopupName(), "");
  EXPECT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_start");
  Frames(400);  // past the countdown's 10 s
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);

  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Press(kKeyUp));
  expectSelected(0);
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);

  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  for (int i = 0; i < 10 && GameState::GetState() != GameState::kMissionHash; ++i) Frames(1);
  EXPECT_EQ(GameState::GetState(), GameState::kMissionHash);
  // The shell's screen went with its state.
  EXPECT_EQ(VuvInterfaceElement::Find("ifs_start.play"), nullptr);
}

// The mouse through the same pump: the cursor over a button selects it (the screen's hot spots
// answer "MouseOver"), and a left click chooses the selected button.
TEST_F(AppDemoShell, AClickOnPlayStartsTheMission) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  SKRenderer::EnableCursor(false);  // as a script before may have left it
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  MakeInputDevices(true);
  Frames(2);

  // The cursor starts in the middle of the screen, on "Play"; "Options" lies 10% of the
  // screen's height lower (less inside the safe zone), and its button is 32 pixels high.
  const GUIInputs* gui = SKInputManager::GetPlayerGuiInputs(0);
  ASSERT_NE(gui, nullptr);
  const int32_t startY = gui->mouseY;
  EXPECT_EQ(startY, int32_t(VuvInterfaceScreen::GetScreenHeight() / 2));
  VuvBitmapElement* options = Element<VuvBitmapElement>("ifs_start.options.back");
  VuvBitmapElement* play = Element<VuvBitmapElement>("ifs_start.play.back");
  ASSERT_TRUE(options && options->mHotSpot && play && play->mHotSpot);
  const int32_t down = int32_t(0.096f * float(VuvInterfaceScreen::GetScreenHeight()));
  ASSERT_TRUE(options->mHotSpot->IsPointInside(float(gui->mouseX), float(startY + down)));
  ASSERT_TRUE(play->mHotSpot->IsPointInside(float(gui->mouseX), float(startY)));

  EXPECT_TRUE(SKRenderer::IsCursorEnabled());  // the screen shows the pointer
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(0, down));
  Frames(2);
  EXPECT_EQ(gui->mouseY, startY + down);
  EXPECT_EQ(SKRenderer::GetCursorY(), float(startY + down));
  EXPECT_EQ(ButtonAlpha("ifs_start.options.back"), 255);
  EXPECT_EQ(ButtonAlpha("ifs_start.play.back"), 127);
  EXPECT_FALSE(Element<VuvTextElement>("ifs_start.footer.countdown")->mVisible);

  ASSERT_TRUE(PlatformEvents::PostMouseMotion(0, -down));
  Frames(2);
  EXPECT_EQ(ButtonAlpha("ifs_start.play.back"), 255);
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);

  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frames(2);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  for (int i = 0; i < 10 && GameState::GetState() != GameState::kMissionHash; ++i) Frames(1);
  EXPECT_EQ(GameState::GetState(), GameState::kMissionHash);
}

// Started by the matchmaking client, "Local Network" leads to the multiplayer main screen, which
// posts the quit event as it is pushed: the program's loop ends at its next pass, and nothing
// left the process inside the script call.
TEST_F(AppDemoShell, AMatchmakingLaunchEndsAtTheMultiplayerScreen) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  MakeInputDevices(true);
  Frames(6);  // past the screen manager's first collections, which it ignores
  gCommandLine.gbGameRangerEnabled = true;
  struct Restore {
    ~Restore() { gCommandLine.gbGameRangerEnabled = false; }
  } restore;

  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, true));
  int passes = 0;
  for (; passes < 10; ++passes) {
    clock.Advance(33333);
    if (!bxProcessEvents()) break;
    GameState::Update();
    if (strcmp(GuiManager::Get(0).GetCurrentScreenName(), "ifs_mp_main") == 0) {
      EXPECT_TRUE(bxProcessEvents() == false) << "the pass after the push ends the loop";
      break;
    }
  }
  EXPECT_LT(passes, 10);
  EXPECT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_mp_main");
  EXPECT_EQ(Text("ifs_mp_main.footer.keys"),
            u"Up and Down choose - Return takes the choice - Esc goes back");
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
  // It was the posted event, used up by that pass, and not a standing quit request. The key
  // comes up again, as a keyboard's does: a key left down would be held into the next test.
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyReturn, false));
  EXPECT_TRUE(bxProcessEvents());
}

// The start screen asks what the options screens show: the developer menu's commands, the
// keyboard bindings of the first controller (42 rows on foot) and the display's usability.
TEST_F(AppDemoShell, TheStartScreenFillsTheOptionsLists) {
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  lua_State* L = GuiManager::sState;
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_dostring(L, "return getn(ifs_opt_pckeyboard_listbox_contents), "
                             "type(gConsoleCmdList), ifs_start.videoModeUsable, "
                             "ifs_start.multisampling"),
            0);
  EXPECT_EQ(lua_tonumber(L, -4), 42);
  EXPECT_STREQ(lua_tostring(L, -3), "table");
  EXPECT_EQ(lua_tonumber(L, -2), 1);  // no known configuration restricts the adapter
  EXPECT_STREQ(lua_tostring(L, -1), "None");
  lua_pop(L, 4);
}

// "Options" from the keyboard: the first visit logs in (a new profile, on file), and the options
// screen shows the profile's volumes and mouse sensitivity and the keys of the player on foot,
// with the keys that act named at the bottom. Left and Right change a value, a click on a row's
// arrow does too; on a key's row they choose which of its two keys (in brackets) the next one
// replaces, and Return waits on a screen of its own for the key to bind there (Esc there keeps
// the keys); Page Down turns the keys' page; Escape goes back to the start screen,
// and the profile's file then holds what was set.
TEST_F(AppDemoShell, TheOptionsScreenSetsTheVolumesTheMouseAndTheKeysInTheProfile) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  MakeInputDevices(true);
  Frames(6);
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  for (int i = 0; i < 10 && std::strcmp(Screen(), "ifs_opt") != 0; ++i) Frames(1);
  ASSERT_STREQ(Screen(), "ifs_opt");
  PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->dirty, 0) << "the new profile is on file";

  EXPECT_EQ(Text("ifs_opt.body.title"), u"Options");
  EXPECT_EQ(Text("ifs_opt.body.line1"), u"Master volume 10");
  EXPECT_EQ(Text("ifs_opt.body.line2"), u"Music volume 7");
  EXPECT_EQ(Text("ifs_opt.body.line3"), u"Effects volume 10");
  EXPECT_EQ(Text("ifs_opt.body.line4"), u"Voice volume 8");
  EXPECT_EQ(Text("ifs_opt.body.line5"), u"Mouse sensitivity 5");
  EXPECT_EQ(Text("ifs_opt.body.line6"), u"Reset the keys");
  EXPECT_EQ(Text("ifs_opt.body.line7"), u"Keys 1 to 8 of 42");
  EXPECT_EQ(Text("ifs_opt.body.line8"), u"Fire primary weapon: Left button");
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: SPACE");
  EXPECT_EQ(Text("ifs_opt.footer.help1"),
            u"Up and Down choose - Left and Right change or pick the key - Return sets a key");
  EXPECT_EQ(Text("ifs_opt.footer.help2"),
            u"Page Up and Page Down turn the keys' page - Esc goes back");

  // The music two steps down by key; the master volume one up from its top stays at 10.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyRight));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyLeft));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyLeft));
  EXPECT_EQ(Text("ifs_opt.body.line1"), u"Master volume 10");
  EXPECT_EQ(Text("ifs_opt.body.line2"), u"Music volume 5");
  EXPECT_EQ(profile->sound.volumeB, 5);
  EXPECT_EQ(profile->sound.volumeD, 10);
  EXPECT_NE(profile->dirty, 0);

  // The mouse one step up with a click on its row's ">": the player's slot turns faster.
  int x = 0, y = 0;
  ASSERT_TRUE(PointOn(VuvInterfaceElement::Find("ifs_opt.body.more5"), x, y));
  const GUIInputs* gui = SKInputManager::GetPlayerGuiInputs(0);
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(x - gui->mouseX, y - gui->mouseY));
  Frames(2);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frames(2);
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frames(2);
  EXPECT_EQ(Text("ifs_opt.body.line5"), u"Mouse sensitivity 5.5");
  EXPECT_EQ(profile->game.mouseSensitivity[0], 5.5f);
  EXPECT_FLOAT_EQ(SKInputManager::GetPlayerJoystick(0)->mMouseSensitivity[0], std::exp2(0.1f));

  // Jump's row (the third key), selected, shows both its places, the first in brackets: Return
  // opens the screen that waits, and J takes Space's place.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));  // the click selected the mouse's row
  for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: [SPACE] -");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  ASSERT_STREQ(Screen(), "ifs_opt_bind");
  EXPECT_EQ(Text("ifs_opt_bind.body.prompt"), u"Press the key for Jump");
  EXPECT_EQ(Text("ifs_opt_bind.body.help"), u"Esc keeps the keys as they are");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyJ));
  ASSERT_STREQ(Screen(), "ifs_opt");
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: [J] -");
  const uint16_t jump = 2;  // the action's index
  const uint16_t j = VuvKeyboard::sVuvKeyMap[kKeyJ];
  const uint16_t k = VuvKeyboard::sVuvKeyMap[kKeyK];
  const auto& jumpKeys = SKInputManager::GetPlayerJoystick(0)->mBindings[0][jump];
  EXPECT_EQ(jumpKeys[0], j);
  EXPECT_EQ(jumpKeys[1], 0) << "Space is gone, not kept beside J";
  // Right chooses the second place, which K fills; J stays first.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyRight));
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: J [-]");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  ASSERT_STREQ(Screen(), "ifs_opt_bind");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyK));
  ASSERT_STREQ(Screen(), "ifs_opt");
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: J [K]");
  EXPECT_EQ(jumpKeys[0], j);
  EXPECT_EQ(jumpKeys[1], k);
  // Esc on that screen binds nothing and stays on the options screen.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  ASSERT_STREQ(Screen(), "ifs_opt_bind");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  ASSERT_STREQ(Screen(), "ifs_opt");
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: J [K]");
  // Left chooses the first place again; K bound there leaves the second for it.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyLeft));
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: [J] K");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyK));
  ASSERT_STREQ(Screen(), "ifs_opt");
  EXPECT_EQ(Text("ifs_opt.body.line10"), u"Jump: [K] -");
  EXPECT_EQ(jumpKeys[0], k);
  EXPECT_EQ(jumpKeys[1], 0);

  // The next page of keys.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyPageDown));
  EXPECT_EQ(Text("ifs_opt.body.line7"), u"Keys 9 to 16 of 42");
  EXPECT_EQ(Text("ifs_opt.body.line8"), u"Squad order left: F1");

  // Back to the start screen: the profile goes to its file.
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  EXPECT_STREQ(Screen(), "ifs_start");
  EXPECT_STREQ(GuiManager::Get(0).GetPopupName(), "");
  Frames(3);
  EXPECT_EQ(profile->dirty, 0) << "saved";
  EXPECT_EQ(profile->sound.volumeB, 5);
  EXPECT_EQ(profile->game.mouseSensitivity[0], 5.5f);
  EXPECT_EQ(profile->game.bindings[0][jump * 2], k);
  EXPECT_EQ(profile->game.bindings[0][jump * 2 + 1], 0);
}

// The login through the program's own shell frames: the countdown's "Play" makes a new profile
// from the name template (no profile file yet), the options screen's choices go into it, it is
// saved to its file in the save folder, and the mission starts. Back in the shell the profile
// is loaded again from that file: what was changed in memory only is gone.
TEST_F(AppDemoShell, TheFirstVisitSavesANewProfileAndTheNextLoadsItFromItsFile) {
  SpoilSlotControls();
  GameState::SetState(GameState::kShellHash);
  for (int i = 0; i < 400 && GameState::GetState() != GameState::kMissionHash; ++i) Frames(1);
  ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
  EXPECT_TRUE(std::filesystem::exists(saves.Saves()));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(saves.Saves())) {
    files += entry.path().filename().string().rfind("Player 2", 0) == 0 ? 1 : 0;
  }
  EXPECT_EQ(files, 1) << "the profile's file";
  const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(profile->name)), u"Player 2");
  EXPECT_EQ(profile->dirty, 0) << "saved";
  {
    SCOPED_TRACE("the new profile");
    ExpectSlotControlsOf(*profile);
  }

  // Changed in memory only, then back to the shell.
  PlayerProfile::GetCurProfile()->game.teamDamage = 100;
  PlayerProfile::GetCurProfile()->sound.volumeB = 2;
  PlayerProfile::GetCurProfile()->game.mouseSensitivity[0] = 9.0f;
  PlayerProfile::GetCurProfile()->game.joystickSensitivity[1] = 2;
  PlayerProfile::GetCurProfile()->game.bindings[0][0] ^= 0xff;
  SpoilSlotControls();
  GameState::SetState(GameState::kShellHash);
  Frames(5);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  // Back from the mission the countdown ends the demo, and its line says so.
  EXPECT_EQ(Text("ifs_start.footer.countdown").rfind(u"Closing in 00:", 0), 0u)
      << std::string(Text("ifs_start.footer.countdown").begin(),
                     Text("ifs_start.footer.countdown").end());
  profile = PlayerProfile::GetCurProfile();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(PlayerProfile::GetCurProfileIndex(), 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(profile->name)), u"Player 2");
  // The options screen's choices, as the file holds them.
  EXPECT_EQ(profile->game.teamDamage, 0);
  EXPECT_EQ(profile->game.firstPerson, 0);
  EXPECT_EQ(profile->sound.volumeB, 7);
  EXPECT_EQ(profile->sound.volumeA, 10);
  EXPECT_EQ(profile->sound.volumeC, 8);
  EXPECT_EQ(profile->sound.volumeD, 10);
  EXPECT_EQ(profile->game.mouseSensitivity[0], 5.0f);
  EXPECT_EQ(profile->game.joystickSensitivity[1], 5);
  {
    SCOPED_TRACE("the profile loaded from its file");
    ExpectSlotControlsOf(*profile);
  }
  lua_State* L = GuiManager::sState;
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_dostring(L, "local w, h = ScriptCB_GetScreenInfo() return w, h"), 0);
  EXPECT_EQ(profile->pc.screenWidth, uint16_t(lua_tonumber(L, -2)));
  EXPECT_EQ(profile->pc.screenHeight, uint16_t(lua_tonumber(L, -1)));
  lua_settop(L, 0);
}

// A later run of the program, with the profile's file from an earlier one holding controls
// unlike the defaults: "Play" logs in through the login list (which offers a new profile in
// record 1 beside the file and selects record 1, then record 0), the file is loaded into record
// 0, and its bindings and sensitivities reach the first player's input slot.
TEST_F(AppDemoShell, ALoginFromAProfileFileGivesTheFirstPlayerItsControls) {
  GameState::SetState(GameState::kShellHash);
  for (int i = 0; i < 400 && GameState::GetState() != GameState::kMissionHash; ++i) Frames(1);
  ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
  PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(0);
  profile->game.mouseSensitivity[0] = 9.0f;
  profile->game.joystickSensitivity[1] = 2;
  profile->game.yFlip[0] = 1;
  profile->game.bindings[0][0] ^= 0xff;
  profile->UpdateProfCRC();
  ASSERT_TRUE(SaveGameManager::StartSaveProfile([] {}, 0));
  const PlayerProfile::tProfile onFile = *profile;

  // As a new run starts: no profile in memory, the first visit, the slot's controls spoiled.
  PlayerProfile::ResetAllProfiles();
  PlayerProfile::SetCurProfile(-1);
  gCommandLine.ShellLoop.sLegalShowtype = 0;
  SpoilSlotControls();
  GameState::SetState(GameState::kShellHash);
  Frames(2);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  for (int i = 0; i < 400 && GameState::GetState() != GameState::kMissionHash; ++i) Frames(1);
  ASSERT_EQ(GameState::GetState(), GameState::kMissionHash);
  ASSERT_EQ(PlayerProfile::GetCurProfileIndex(), 0);
  profile = PlayerProfile::GetProfile(0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(profile->name)), u"Player 2");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(PlayerProfile::GetProfile(1)->name)),
            u"Player 3")
      << "the login list's offer";
  EXPECT_EQ(profile->game.mouseSensitivity[0], 9.0f);
  EXPECT_EQ(profile->game.joystickSensitivity[1], 2);
  EXPECT_EQ(profile->game.yFlip[0], 1);
  EXPECT_EQ(std::memcmp(profile->game.bindings, onFile.game.bindings, sizeof onFile.game.bindings), 0);
  ExpectSlotControlsOf(*profile);
}

}  // namespace

namespace {

// "Local Network" and its first choice, "Join", show the session list: while no host has
// answered, its first line says that the local network is being searched, rather than an empty
// list; Esc goes back.
TEST_F(AppDemoShell, TheEmptySessionListSaysItIsSearching) {
  ASSERT_TRUE(PlatformEvents::Init());
  const PlatformEventsOpen eventsOpen;
  GameState::SetState(GameState::kShellHash);
  Frames(3);
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  MakeInputDevices(true);
  Frames(6);  // past the screen manager's first collections, which it ignores
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyDown));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  ASSERT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_mp_main");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyReturn));
  ASSERT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_mp_sessionlist");
  Frames(10);
  EXPECT_EQ(Text("ifs_mp_sessionlist.body.line1"), u"Searching the local network for sessions...");
  EXPECT_EQ(Text("ifs_mp_sessionlist.body.line2"), u"");
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  ASSERT_NO_FATAL_FAILURE(Press(kKeyEscape));
  EXPECT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_start");
}

}  // namespace
