/*
 * Fills the script library's service table with functions that reach the program's own state: the
 * GUI manager, the player profiles, the session rules, the save manager and the command line.
 * Install takes the library's table, lets one helper per subject write its entries into it, and
 * hands it back, then sets the hooks of the automatic session's screen driver. Profile entries
 * work either on the current profile or on the record numbered by the pausing viewport, and look
 * it up at each call. Entries that return a pointer into a record leave the checksum and the
 * applying of the change to a separate call. Save and profile operations share one reply slot,
 * sOpDone, filled before the start and emptied at the end.
 */
#include "app/AppScriptServices.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "app/CommandLineSettings.h"
#include "app/DownloadableContent.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "app/GuiManager.h"
#include "app/LoadUtil.h"
#include "app/PlayerProfile.h"
#include "app/SaveFile.h"
#include "app/SaveGameManager.h"
#include "app/ShellLoop.h"
#include "app/Skarnel.h"
#include "core/VekFile.h"
#include "core/VekUnicode.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetMatch.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSetup.h"
#include "render/VuvAutoSettings.h"
#include "rules/PlayerPrefs.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/NetScreenDriver.h"
#include "ui/PauseMenu.h"
#include "ui/VuvMovie.h"
#include "view/input/GUIInputs.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"

namespace {

// The service takes a name alone, so the loader's other arguments are fixed here: no buffer, no
// callback and no sizes are passed on from the script's side.
void ReadDataFileInGame(const char* name) {
  LoadUtil::ReadDataFileOnHeap(name, -1, nullptr, 0, nullptr, 0);
}

uint32_t CurrentState() { return GameState::GetState(); }

// The save manager's completion comes without arguments: the library's completion is kept
// here and handed the manager's success. One operation runs at a time.
void (*sOpDone)(bool) = nullptr;
void OpDone() {
  // The slot is emptied before the reply runs, so a reply that starts the next operation fills it
  // anew without losing it on return. Success is read before the reply is entered, for the same
  // reason. With an empty slot a completion does nothing.
  if (auto done = std::exchange(sOpDone, nullptr)) done(SaveGameManager::GetSuccess());
}

void StartMetagameOp(Lua_Callbacks::MetagameOp op, const uint16_t* name, int type,
                     void (*done)(bool)) {
  // The slot is filled before the manager is called, so that a completion arriving inside the
  // start call would already find its reply.
  sOpDone = done;
  switch (op) {
    case Lua_Callbacks::MetagameOp::kSave:
      SaveGameManager::StartSaveMetagame(OpDone, name, unsigned(type));
      break;
    case Lua_Callbacks::MetagameOp::kLoad:
      SaveGameManager::StartLoadMetagame(OpDone, name, unsigned(type));
      break;
    case Lua_Callbacks::MetagameOp::kDelete:
      SaveGameManager::StartDeleteMetagame(OpDone, name, unsigned(type));
      break;
  }
}

// A refused start fails the operation at once.
void StartProfileOp(Lua_Callbacks::ProfileOp op, const uint16_t* name0, const uint16_t* name1,
                    int index, void (*done)(bool)) {
  sOpDone = done;
  bool started = false;
  switch (op) {
    case Lua_Callbacks::ProfileOp::kSave:
      started = SaveGameManager::StartSaveProfile(OpDone, index);
      break;
    case Lua_Callbacks::ProfileOp::kLoad:
      started = SaveGameManager::StartLoadProfile(OpDone, name0, name1);
      break;
    case Lua_Callbacks::ProfileOp::kDelete:
      started = SaveGameManager::StartDeleteProfile(OpDone, name0);
      break;
  }
  // The order matters here too: the slot is cleared first, so OperationPending is false while the
  // reply runs and the reply may start another operation. The reply gets false directly, without
  // passing through OpDone.
  if (!started) {
    sOpDone = nullptr;
    done(false);
  }
}

// The legal screen shows once per run: "/nointro" or a first answer mark it shown.
bool ShouldShowLegal() {
  // Asking is also what marks the screen as shown: the first call stores 2 and returns true, and a
  // second call finds the 2 and returns false. Call it only when the answer will be acted on.
  if (gCommandLine.ShellLoop.sLegalShowtype == 2) return false;
  gCommandLine.ShellLoop.sLegalShowtype = 2;
  return true;
}

// Gathers the network state and the command line's mission list into the library's own types and
// lets the library work out the two counts. The return value and what is written to counts are the
// library's.
bool CurrentAutoNetReinforcements(int counts[2]) {
  Lua_Callbacks::AutoNetSession session;
  session.networked = NetGameNetworkingEnabled();
  session.host = netIsHost || netHostIndex >= 0;
  session.dedicated = !netIsClient;
  session.missionIndex = MissionPlayList::GetIdxAutoNetMission();
  Lua_Callbacks::AutoNetCounts missions[Lua_Callbacks::kMaxAutoNetMissions];
  // The array on the stack has a fixed length, so a longer command line list is cut to it and the
  // missions past the limit are not passed on. The copy keeps the order, so entry i of the array
  // is mission i of the command line.
  const size_t listed = std::min(gCommandLine.autoNetMissions.size(),
                                 size_t(Lua_Callbacks::kMaxAutoNetMissions));
  for (size_t i = 0; i < listed; ++i) {
    missions[i] = {gCommandLine.autoNetMissions[i].first, gCommandLine.autoNetMissions[i].second};
  }
  return Lua_Callbacks::AutoNetReinforcements(session, {missions, listed}, counts);
}

// Each viewport has its own manager. It is looked up afresh at each call rather than kept, so the
// entries follow mCurViewport when it changes.
GuiManager& Gui() { return GuiManager::Get(GuiManager::mCurViewport); }

// The last argument of MakeFullName chooses the add-on's folder; false here means that a file
// present only in an add-on is not found. The path is looked at only when the name could be built.
bool DataFileExists(const char* name) {
  char path[256];
  return LoadUtil::MakeFullName(name, LoadUtil::kFilePlain, path, sizeof path, false) &&
         VekFile::Exists(path);
}

// The player closed the box of a login error: a lost cable in a mission leaves it for the
// shell with the network off from then on; the pending login error goes in any state. The
// login-error mode ends with it, so that the next game error's box ends that game error.
void HandleLoginError() {
  // Error number 1 during a mission runs this block and then the two calls after it. The same
  // number in the shell, or another number in any state, runs only those two calls.
  if (NetSetup::GetLoginErrorNumber() == 1 && GameState::GetState() != GameState::kShellHash) {
    NetSetup::RequestQuit();
    GameState::gDisableNetworkOnCleanup = true;
    netEnabledNext = false;
    NetSetup::SetInNetGame(false);
    NetSetup::mNoticeNoCable = false;
  }
  NetMatch::CancelLogin();
  NetSetup::SetErrorMode(false);
}

// The player closed the error box of a network error. A login error is handled alone; a game
// error in a mission makes the lobby's during-play object (the host's, else the joiner's)
// cancel and brings the shell back; the pending game error goes in any state.
void HandleNetError(bool) {
  // The login mode is tested first because HandleLoginError switches it off. The return leaves a
  // pending game error as it is, so that it can still be answered by a later call, which then
  // takes the path below.
  if (NetSetup::IsLoginErrorMode()) {
    HandleLoginError();
    return;
  }
  // In the shell there is no mission to leave, so only the pending error is cleared. Elsewhere the
  // lobby is cancelled before the state change is asked for.
  if (GameState::GetState() != GameState::kShellHash) {
    NetLobby::CancelPostLoad();
    GameState::SetState(GameState::kShellHash);
  }
  NetSetup::ClearGameError();
}

void SetGuiServices(Lua_Callbacks::Services& s) {
  s.guiViewport = [] { return int(GuiManager::mCurViewport); };
  s.guiSetScreen = [](const char* name) {
    // The popup is closed before the screen changes, so that it is not left standing over the new
    // screen. Pushing a screen does the same; popping one does not.
    Gui().ClosePopup(false);
    Gui().ChangeToScreen(name, true);
  };
  s.guiPushScreen = [](const char* name) {
    Gui().ClosePopup(false);
    Gui().PushScreen(name, -1, -1);
  };
  s.guiPopScreen = [](const char* name) { Gui().PopScreen(name); };
  s.guiOpenPopup = [](const char* name) { Gui().OpenPopup(name); };
  s.guiClosePopup = [] { Gui().ClosePopup(false); };
  // An empty popup name means that no popup is open. The error box below and the screen driver's
  // popup hook use the same convention.
  s.guiIsPopupOpen = [] { return Gui().GetPopupName()[0] != 0; };
  s.guiOpenError = [](int level, const uint16_t* text) {
    Gui().OpenError(level, text, nullptr, [] {});
  };
  s.guiCloseError = [] { Gui().CloseError(true); };
  s.handleNetError = HandleNetError;
  s.guiIsErrorBoxOpen = [] { return Gui().GetErrorBoxName()[0] != 0; };
  s.guiErrorLevel = [] { return int(Gui().GetErrorSeverity()); };
  s.guiSetIgnoreInputs = [](int count) { Gui().SetIgnoreInputs(count); };
  s.launchedByMatchmaking = [] { return gCommandLine.gbGameRangerEnabled; };
  // The host command's count went to the players supported when the command was read.
  s.matchmakingPlayers = [] {
    // Both conditions are needed: a host launched with 8 supported players gives 8, while a joiner
    // launched the same way gives 0, as does a program started without matchmaking.
    return gCommandLine.gbGameRangerEnabled && gCommandLine.gbGameRangerIsHost ? int(gCommandLine.netMaxPlayersSupported)
                                                                                 : 0;
  };
  s.dataFileExists = DataFileExists;
  s.guiMousePosition = [](float* x, float* y) {
    const GUIInputs* inputs = SKInputManager::GetPlayerGuiInputs(0);
    // The position is that of player 0's inputs. On false neither x nor y has been written, so the
    // caller must test the result before reading them.
    if (!inputs) return false;
    *x = float(inputs->mouseX);
    *y = float(inputs->mouseY);
    return true;
  };
}

// The current profile's two options the options screens write directly.
void SetProfileServices(Lua_Callbacks::Services& s) {
  s.setProfileJoinAddress = [](const char* address) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    char* field = profile->pc.joinAddress;
    // The whole field is cleared and at most its size less one is copied, so the last byte stays
    // zero as the terminator and nothing of a longer, older address remains behind a shorter one.
    std::memset(field, 0, sizeof profile->pc.joinAddress);
    std::strncpy(field, address, sizeof profile->pc.joinAddress - 1);
    profile->UpdateProfCRC();
  };
  s.profileJoinAddress = [](char* out, size_t size) {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile || size == 0) return;
    // At most 31 characters are read from the record, and fewer are written when size is smaller;
    // the text is terminated in both cases. Without a profile out is left untouched, so the caller
    // should set it beforehand.
    std::snprintf(out, size, "%.31s", profile->pc.joinAddress);
  };
  s.setProfileAllMaps = [](bool on) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    // The stored byte is compared as a yes or no, so any nonzero value counts as on and is left as
    // it stands. The checksum is redone only on a real change, while the settings are applied
    // either way.
    if ((profile->game.metagameAllMaps != 0) != on) {
      profile->game.metagameAllMaps = on ? 1 : 0;
      profile->UpdateProfCRC();
    }
    profile->ApplySettings();
  };
  s.guiController = [] {
    const int controller = GuiManager::GetJoystickFromViewport(GuiManager::mCurViewport);
    // A viewport without a controller gives a negative number, which becomes controller 0 so that
    // callers can use the result as an index.
    return controller >= 0 ? controller : 0;
  };
  // Returns the record's own binding array, not a copy. A caller that writes through it must call
  // profileBindingsChanged afterwards, since nothing here renews the checksum or applies the
  // bindings. Null stands for no profile or a set outside 0 to kBindingSets - 1.
  s.profileBindings = [](int set) -> uint16_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile || set < 0 || set >= PlayerProfile::kBindingSets) return nullptr;
    return profile->game.bindings[set];
  };
  s.profileMouseSensitivity = [](int set) -> float* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile || set < 0 || set >= PlayerProfile::kBindingSets) return nullptr;
    return &profile->game.mouseSensitivity[set];
  };
  s.profileJoySensitivity = [](int set) -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile || set < 0 || set >= PlayerProfile::kBindingSets) return nullptr;
    return &profile->game.joystickSensitivity[set];
  };
  // Closes a write made through one of the pointers above, such as a sensitivity: it renews the
  // checksum and puts the settings into effect. Changed bindings have their own entry below, which
  // also notes the change.
  s.currentProfileStored = [] {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    profile->UpdateProfCRC();
    profile->ApplySettings();
  };
  s.profileBindingsChanged = [] {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    profile->NoteBindingChange();
    profile->ApplySettings();
    // The checksum comes last so that it takes in whatever the two calls before it may write into
    // the record.
    profile->UpdateProfCRC();
  };
  s.resetProfileBindings = [](int set) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) {
      // With no profile to reset, the mode of player 0's live controller is reset instead, if
      // there is one, so the choice still has an effect.
      if (RawControllerInputs* live = SKInputManager::GetPlayerJoystick(0)) live->ResetMode(set);
      return;
    }
    profile->game.ResetBindings(set);
    profile->ApplySettings();
    profile->UpdateProfCRC();
  };
  // The online options lie in the option bytes 132 to 140: the two flags, the five option
  // bytes, the third flag (the voice chat switch) and the level.
  s.profileOnlineOpts = [](Lua_Callbacks::OnlineOpts* out) {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return false;
    // b[0] is option byte 132, so the five plain bytes b[2] to b[6] are 134 to 138, the third flag
    // b[7] is 139 and the level b[8] is 140. The setter below must keep the same layout.
    const uint8_t* b = profile->online.bytes132;
    out->flag1 = b[0] != 0;
    out->flag2 = b[1] != 0;
    for (int i = 0; i < 5; ++i) out->bytes[i] = b[2 + i];
    out->flag3 = b[7] != 0;
    out->level = b[8];
    return true;
  };
  s.setProfileOnlineOpts = [](const Lua_Callbacks::OnlineOpts& opts) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    uint8_t* b = profile->online.bytes132;
    // Flags are stored as exactly 0 or 1. The plain bytes and the level are narrowed to eight
    // bits, so 300 would be stored as 44; callers should stay within 0 to 255.
    b[0] = opts.flag1 ? 1 : 0;
    b[1] = opts.flag2 ? 1 : 0;
    for (int i = 0; i < 5; ++i) b[2 + i] = static_cast<uint8_t>(opts.bytes[i]);
    b[7] = opts.flag3 ? 1 : 0;
    b[8] = static_cast<uint8_t>(opts.level);
    profile->ApplySettings();
    profile->UpdateProfCRC();
  };
  // The login memory: nick and e-mail in the first two account texts, the remember and second
  // levels in option bytes 0 and 1. The third account text (a password) stays zeros.
  s.profileLoginMemory = [](Lua_Callbacks::LoginMemory* out) {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return false;
    std::snprintf(out->nick, sizeof out->nick, "%.31s", profile->online.accountText1);
    std::snprintf(out->email, sizeof out->email, "%.63s", profile->online.accountText2);
    out->remember = profile->online.bytes0[0];
    out->level = profile->online.bytes0[1];
    return true;
  };
  s.setProfileLoginMemory = [](const Lua_Callbacks::LoginMemory& memory) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    PlayerProfile::tOnlineOpt& online = profile->online;
    // All three texts are cleared to their full length before two are written, so no tail of a
    // longer old nick or e-mail stays in the record. Texts too long for their field are cut and
    // still terminated.
    std::memset(online.accountText1, 0, sizeof online.accountText1);
    std::memset(online.accountText2, 0, sizeof online.accountText2);
    std::memset(online.accountText3, 0, sizeof online.accountText3);
    std::snprintf(online.accountText1, sizeof online.accountText1, "%s", memory.nick);
    std::snprintf(online.accountText2, sizeof online.accountText2, "%s", memory.email);
    online.bytes0[0] = static_cast<uint8_t>(memory.remember);
    online.bytes0[1] = static_cast<uint8_t>(memory.level);
    profile->UpdateProfCRC();
  };
  s.profileAllMaps = [] {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    // Three answers: -1 for no profile, else 0 or 1. A caller that tests only for nonzero would
    // take a missing profile for on.
    return profile ? int(profile->game.metagameAllMaps != 0) : -1;
  };
}

// The session's rules, the campaign progress and the difficulty in the profiles.
void SetRuleServices(Lua_Callbacks::Services& s) {
  using Flag = Lua_Callbacks::RuleFlag;
  s.ruleFlag = [](Flag which) {
    switch (which) {
      case Flag::kCanSwitchSides: return Skarnel::mbCanSwitchSides;
      case Flag::kHistoricalRules: return Skarnel::mbHistoricalRules;
      case Flag::kMetagameRules: return Skarnel::mbMetagameRules;
      case Flag::kLastResultValid: return Skarnel::mLastGameResultsValid;
      case Flag::kTeam1WonLast: return Skarnel::mTeam1WonLastGame;
    }
    return false;
  };
  s.setRuleFlag = [](Flag which, bool on) {
    switch (which) {
      case Flag::kCanSwitchSides: Skarnel::mbCanSwitchSides = on; break;
      case Flag::kHistoricalRules: Skarnel::mbHistoricalRules = on; break;
      case Flag::kMetagameRules: Skarnel::mbMetagameRules = on; break;
      case Flag::kLastResultValid: Skarnel::mLastGameResultsValid = on; break;
      // This flag can be read by scripts but not set: a write is dropped without any sign to the
      // caller.
      case Flag::kTeam1WonLast: break;
    }
  };
  s.missionTime = [] {
    // The shell and the running mission each keep a mission time, and the game state decides which
    // one answers.
    return GameState::GetState() == GameState::kShellHash ? ShellLoop::GetMissionTime()
                                                          : Skarnel::GetMissionTime();
  };
  // Raises the progress in the profiles in use, not just the current one. Campaigns count from 1,
  // so campaign 1 is progress[0] and 0 must not be passed. The byte only goes up: with 3 stored,
  // level 5 makes it 5 and level 2 leaves it at 3.
  s.raiseSPProgress = [](int campaign, int level) {
    for (int i = 0; i < PlayerProfile::kProfileCount; ++i) {
      PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(i);
      if (!profile || !profile->inUse) continue;
      uint8_t& byte = profile->game.progress[campaign - 1];
      if (level > byte) byte = uint8_t(level);
      profile->UpdateProfCRC();
    }
  };
  s.spProgress = [](int campaign) {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    // No profile and no progress both give 0 here. The campaign counts from 1, as in
    // raiseSPProgress.
    return profile ? int(profile->game.progress[campaign - 1]) : 0;
  };
  // The difficulty is the pausing viewport's profile's; a record holding no profile gives -1
  // (the row then reads the first local player's preference).
  s.profileDifficulty = [] {
    // The viewport number serves directly as the record number. A record whose name is empty holds
    // no profile, even though the pointer to it is not null.
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    return profile && profile->name[0] ? int(profile->game.difficulty) : -1;
  };
  s.setProfileDifficulty = [](int difficulty) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return;
    profile->game.difficulty = uint8_t(difficulty);
    profile->UpdateProfCRC();
  };
  s.setAddOnMap = DownloadableContent::SetCurrentMap;
  // Gives the address of the option's byte in the pausing viewport's record, so one entry serves
  // for both reading and writing. After a write the caller finishes with pausingProfileStored,
  // which renews the checksum and applies the settings as told. The two tool tip switches lie
  // among the online options, the others among the game options.
  s.pausingGameOption = [](Lua_Callbacks::GameOption which) -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return nullptr;
    switch (which) {
      case Lua_Callbacks::GameOption::kHeroes: return &profile->game.heroes;
      case Lua_Callbacks::GameOption::kAutoAim: return &profile->game.autoAim;
      case Lua_Callbacks::GameOption::kRumble: return &profile->game.rumble;
      case Lua_Callbacks::GameOption::kFriendlyFire: return &profile->game.teamDamage;
      case Lua_Callbacks::GameOption::kToolTipsOn: return &profile->online.toolTipsOn;
      case Lua_Callbacks::GameOption::kToolTipsAutomatic: return &profile->online.toolTipsAutomatic;
      case Lua_Callbacks::GameOption::kFirstPerson: return &profile->game.firstPerson;
    }
    return nullptr;
  };
  s.pausingToolTipsSeen = []() -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    return profile ? profile->online.toolTipsSeen : nullptr;
  };
  s.pausingSoundOption = [](Lua_Callbacks::SoundOption which) -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return nullptr;
    PlayerProfile::tSoundOpt& sound = profile->sound;
    switch (which) {
      // The volume letters do not follow the order of the choices: music is B, effects A,
      // voice-over C and master D. Swapping two of them would move the wrong slider.
      case Lua_Callbacks::SoundOption::kMusic: return &sound.volumeB;
      case Lua_Callbacks::SoundOption::kEffects: return &sound.volumeA;
      case Lua_Callbacks::SoundOption::kVoiceOver: return &sound.volumeC;
      case Lua_Callbacks::SoundOption::kSpeakers: return &sound.speakerConfig;
      case Lua_Callbacks::SoundOption::kMixer: return &sound.mixerConfig;
      case Lua_Callbacks::SoundOption::kEffectsOn: return &sound.effectsOn;
      case Lua_Callbacks::SoundOption::kMaster: return &sound.volumeD;
      case Lua_Callbacks::SoundOption::kBassManagement: return &sound.bassManagement;
      case Lua_Callbacks::SoundOption::kVoiceChat:
        // The voice chat switch lies outside the sound options, in the same online option bytes
        // that profileOnlineOpts reads, so both screens see one value.
        return &profile->online.bytes132[PlayerProfile::tOnlineOpt::kVoiceChat];
    }
    return nullptr;
  };
  s.pausingSoundStored = [](bool apply) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return;
    profile->UpdateProfCRC();
    // The checksum is renewed at each call; apply decides only whether the change is also heard at
    // once.
    if (apply) profile->ApplySoundSettings();
  };
  s.resetPausingSound = [] {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return;
    profile->sound.ResetToDefault();
    profile->ApplySoundSettings();
    profile->UpdateProfCRC();
  };
  s.pausingProfileStored = [](bool changed, bool apply) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return;
    // The two flags are independent: a change can be stored without being applied, and settings
    // can be applied again with nothing changed.
    if (changed) profile->UpdateProfCRC();
    if (apply) profile->ApplySettings();
  };
}

// The options screens' controls and display rows: the pausing viewport's bindings through the
// mission's binding functions, its profile's control scales and resets, the current
// profile's joystick switch and display options.
void SetControlServices(Lua_Callbacks::Services& s) {
  s.joystickYFlip = Skarnel::GetJoystickYFlip;
  s.setJoystickYFlip = Skarnel::SetJoystickYFlip;
  s.buttonFunction = Skarnel::GetFunctionIdForButtonId;
  s.setButtonFunction = Skarnel::SetFunctionIdForButtonId;
  s.analogFunction = Skarnel::GetFunctionIdForAnalog;
  s.setAnalogFunction = Skarnel::SetFunctionIdForAnalog;
  s.pausingBindingsChanged = [] {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return;
    profile->NoteBindingChange();
    profile->UpdateProfCRC();
  };
  s.pausingControlScale = [](int set) -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile || set < 0 || set >= PlayerProfile::kBindingSets) return nullptr;
    // The same field that profileJoySensitivity gives, but in the pausing viewport's record
    // instead of the current profile's. The two are different bytes whenever those records differ.
    return &profile->game.joystickSensitivity[set];
  };
  s.resetPausingControls = [](int set) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) {
      if (RawControllerInputs* live = SKInputManager::GetPlayerJoystick(0)) live->ResetMode(set);
      return;
    }
    profile->game.ResetBindings(set);
    profile->ApplySettings();
    profile->UpdateProfCRC();
  };
  s.resetPausingGameOptions = [] {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(PauseMenu::mPausingViewport);
    if (!profile) return;
    profile->game.ResetToDefault();
    profile->ApplySettings();
    profile->UpdateProfCRC();
  };
  s.profileJoystickEnabled = []() -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile ? &profile->pc.joystickEnabled : nullptr;
  };
  s.viewportController = GuiManager::GetJoystickFromViewport;
  s.setReadAllControllers = [](bool on) { GuiManager::mReadAllControllers = on; };
  s.profileVideoOptions = [](Lua_Callbacks::PCVideoOptions* out) {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return false;
    const PlayerProfile::tPCOpt& pc = profile->pc;
    out->width = pc.screenWidth;
    out->height = pc.screenHeight;
    out->multisampleType = pc.multisampleType;
    out->multisampleQuality = pc.multisampleQuality;
    std::copy(std::begin(pc.renderOptions.values), std::end(pc.renderOptions.values), out->words);
    std::copy(std::begin(pc.renderOptions.flags), std::end(pc.renderOptions.flags), out->bytes);
    // The record's flags take bytes 0 to 2, and the windowed and vsync switches, kept apart in the
    // record, follow as bytes 3 and 4. setProfileVideoOptions splits the five in the same way, so
    // a change to one needs the same change in the other.
    out->bytes[3] = pc.windowed;
    out->bytes[4] = pc.vsync;
    std::copy(std::begin(pc.renderOptions.levels), std::end(pc.renderOptions.levels), out->levels);
    return true;
  };
  s.setProfileVideoOptions = [](const Lua_Callbacks::PCVideoOptions& o, bool apply) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    if (!profile) return;
    PlayerProfile::tPCOpt& pc = profile->pc;
    // The record holds the screen size in 16 bits, so a width or height above 65535 would lose its
    // upper part.
    pc.screenWidth = static_cast<uint16_t>(o.width);
    pc.screenHeight = static_cast<uint16_t>(o.height);
    pc.multisampleType = o.multisampleType;
    pc.multisampleQuality = o.multisampleQuality;
    std::copy(std::begin(o.words), std::end(o.words), pc.renderOptions.values);
    std::copy(o.bytes, o.bytes + 3, pc.renderOptions.flags);
    pc.windowed = o.bytes[3];
    pc.vsync = o.bytes[4];
    std::copy(std::begin(o.levels), std::end(o.levels), pc.renderOptions.levels);
    profile->UpdateProfCRC();
    // The choice is in the record with its checksum renewed before this point; apply only adds
    // putting it into effect now.
    if (apply) pc.ApplyPostLoadSettings();
  };
  s.setNextMission = Skarnel::SetNextMission;
}

// The two local profiles, their files and the save manager's memory-only mode.
PlayerProfile::tProfile sMarkedProfile;  // a copy of record 0 kept aside

void SetLoginServices(Lua_Callbacks::Services& s) {
  s.startProfileOp = StartProfileOp;
  s.profileName = [](int index) -> const uint16_t* {
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index);
    return profile && profile->name[0] ? profile->name : nullptr;
  };
  s.currentProfile = PlayerProfile::GetCurProfileIndex;
  s.selectProfile = [](int index, int localUser) {
    // The selection happens first and stands even when the rest is skipped: a localUser outside
    // the preference records, such as -1, selects the profile without writing its name there.
    PlayerProfile::SetCurProfile(index);
    const PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index);
    if (!profile || localUser < 0 || localUser >= PlayerPrefs::kRecordCount) return;
    // The buffer starts as zeros and the conversion is given one less than its size, so the
    // narrowed name always ends with a zero.
    char name[PlayerPrefs::kProfileNameSize] = {};
    VekUnicode::ustrncnv(name, profile->name, sizeof name - 1);
    PlayerPrefs::SetProfile(localUser, name);
  };
  s.profileDirty = [](int index) -> uint8_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index);
    return profile ? &profile->dirty : nullptr;
  };
  s.refreshProfileCRC = [](int index) {
    if (PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index)) profile->UpdateProfCRC();
  };
  s.copyProfile = [](int from, int to) {
    const PlayerProfile::tProfile* source = PlayerProfile::GetProfile(from);
    PlayerProfile::tProfile* target = PlayerProfile::GetProfile(to);
    // Copies the whole record, checksum and dirty mark included. An index without a record, or the
    // same index twice, changes nothing.
    if (source && target && source != target) *target = *source;
  };
  // The records change places while the current index stays, so the current profile afterwards has
  // the other record's contents. Pointers obtained earlier into a record then point at the other
  // profile's values.
  s.swapProfiles = [] { std::swap(PlayerProfile::mProfiles[0], PlayerProfile::mProfiles[1]); };
  s.resetAllProfiles = PlayerProfile::ResetAllProfiles;
  s.newProfile = [](int index, const uint16_t* name) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index);
    if (!profile) return;
    // The steps build on each other: the reset clears the record, the name is set up on the clean
    // record, the render options found for this machine replace those left by the two calls, and
    // the checksum is taken over the result.
    profile->ResetProfile();
    profile->InitProfile(name);
    profile->pc.renderOptions = VuvAutoSettings::GetRenderOptions();
    profile->UpdateProfCRC();
  };
  s.setProfileName = [](int index, const uint16_t* name) {
    PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index);
    if (!profile) return;
    profile->SetTrueProfileName(name);
    profile->UpdateProfCRC();
  };
  s.sanityCheckProfile = [](int index) {
    if (PlayerProfile::tProfile* profile = PlayerProfile::GetProfile(index)) profile->SanityCheck();
  };
  // The whole word of unlockables by address, or null when there is no current profile or it has
  // no name. A caller that changes it must renew the checksum itself, for example through
  // refreshProfileCRC.
  s.profileUnlockables = []() -> uint32_t* {
    PlayerProfile::tProfile* profile = PlayerProfile::GetCurProfile();
    return profile && profile->name[0] ? &profile->game.unlockables : nullptr;
  };
  s.markProfile = [] { sMarkedProfile = PlayerProfile::mProfiles[0]; };
  // Brings record 0 back to its state at the last markProfile. Without an earlier mark it would
  // receive sMarkedProfile as constructed, so the mark has to come first.
  s.reloadMarkedProfile = [] { PlayerProfile::mProfiles[0] = sMarkedProfile; };
  s.memoryMode = SaveGameManager::InMemoryMode;
  s.setMemoryMode = SaveGameManager::SetMemoryMode;
  s.memoryProfiles = PlayerProfile::GetNumMemoryProfiles;
  s.setMemoryProfiles = PlayerProfile::SetNumMemoryProfiles;
  s.okToExitMemoryMode = SaveGameManager::CheckIfOkToExitMemoryMode;
  s.memoryCardMark = SaveGameManager::CheckMemoryCardMark;
  s.markMemoryCard = SaveGameManager::MarkMemoryCard;
  s.resetSaveFiles = SaveGameManager::ResetFileList;
  s.nextSaveFile = SaveGameManager::GetNextFileName;
  s.startInitialMemcardCheck = [](void (*done)(bool)) {
    // The card check and the pre-operation use the same slot as the saves and loads, so
    // OperationPending covers them as well.
    sOpDone = done;
    SaveGameManager::StartInitialMemcardCheck(OpDone);
  };
  s.startPreOp = [](void (*done)(bool), bool allowFormat, unsigned bytesNeeded,
                    unsigned filesNeeded, const uint16_t* name, bool quiet, bool skipFileCheck,
                    bool offerFreeSpace) {
    sOpDone = done;
    SaveGameManager::StartPreOp(OpDone, allowFormat, bytesNeeded, filesNeeded, name, quiet,
                                skipFileCheck, offerFreeSpace);
  };
  s.splitMetagameName = SaveFile::SplitMetagameFilename;
  s.startAttractDemo = [] {
    gAttractMode = true;
    gDemoMode = true;
    // Gui() looks the manager up by this number, so the screen is changed only for a valid
    // viewport. The two mode flags are set regardless.
    if (GuiManager::mCurViewport >= 0 && GuiManager::mCurViewport < Lua_Callbacks::kGuiViewports) {
      Gui().ChangeToScreen("", true);
    }
  };
  s.lastGameWasSplit = [] { return ShellLoop::mbLastGameWasSplit; };
}

// "/nomovies" takes the movie rows away (a program that draws nothing opens no movie either:
// VuvMovie::Open refuses).
VuvMovie* StateMovie() { return gCommandLine.gUseMovies ? gVuvMovie : nullptr; }

// A script names a movie file by its path under the data folder (or, for an add-on's movie,
// under the add-on's data folder), extension included.
bool MovieFullName(const char* name, bool addOn, char* out, size_t size) {
  return LoadUtil::MakeFullName(name, LoadUtil::kFilePlain, out, size, addOn);
}

bool DataFileFullName(const char* name, bool addOn, char* out, size_t size) {
  return LoadUtil::MakeFullName(name, LoadUtil::kFilePlain, out, size, addOn);
}

}  // namespace

// The slot is full from the start of an operation until just before its reply runs. Test this
// before starting another one, because a new start overwrites the waiting reply.
bool AppScriptServices::OperationPending() { return sOpDone != nullptr; }

// Starts from the library's own table, so an entry not set here keeps the library's version.
// Running it again builds the same table anew, which restores entries and hooks that a test
// replaced.
void AppScriptServices::Install() {
  Lua_Callbacks::Services services = Lua_Callbacks::GameServices();
  services.readDataFile = ShellLoop::ReadLevelFile;
  services.readDataFileInGame = ReadDataFileInGame;
  services.currentState = CurrentState;
  services.requestState = Skarnel::RequestStateFromScript;
  // A one-mission rotation plays on the side the local user chose (the shell's side screens
  // write it); a record that names no main side gives side 1.
  services.teamPreference = [](int localUser) {
    const PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(localUser);
    return prefs && (prefs->team == 1 || prefs->team == 2) ? prefs->team : 1;
  };
  services.shouldShowLegal = ShouldShowLegal;
  services.requestQuit = bxRequestQuit;
  services.autoNetReinforcements = CurrentAutoNetReinforcements;
  services.startMetagameOp = StartMetagameOp;
  services.answerSavePrompt = SaveGameManager::Input_Accept;
  services.isUniqueSaveName = [](const uint16_t* name, int type) {
    SaveGameManager::ResetFileList();  // the folder as it is now
    return SaveGameManager::IsUniqueFilename(name, type);
  };
  services.cameraCount = [] { return int(Skarnel::mNumCameras); };
  services.setCameraCount = [](int count) { Skarnel::mNumCameras = count; };
  // The helpers write into the local table, each its own entries, so their order among themselves
  // does not matter. They must all run before SetServices, which hands the table over.
  SetGuiServices(services);
  SetProfileServices(services);
  SetRuleServices(services);
  SetControlServices(services);
  SetLoginServices(services);
  services.missionHash = [] {
    // Outside the mission state the answer is 0, so scripts do not take the hash of a mission that
    // is only chosen for one that is running.
    return GameState::GetState() == GameState::kMissionHash ? Skarnel::GetNextMissionHash() : 0u;
  };
  services.demoBuild = [] { return gDemoBuild; };
  services.movie = StateMovie;
  services.movieFullName = MovieFullName;
  services.dataFileFullName = DataFileFullName;
  services.fileBlock = LoadUtil::FileBlockCallback;
  Lua_Callbacks::SetServices(services);
  // The automatic session's screen driver reads the current viewport's screens.
  NetScreenDriver::sHooks.screenName = [] { return Gui().GetCurrentScreenName(); };
  // These hooks ask at each call, as the services do, so the driver sees the screen, popup and
  // focus of whichever viewport is current at that moment.
  NetScreenDriver::sHooks.popupOpen = [] { return Gui().GetPopupName()[0] != 0; };
  NetScreenDriver::sHooks.focusName = [] { return Gui().GetCurrentFocus(); };
  NetScreenDriver::sHooks.inShell = [] { return netInShell; };
  NetScreenDriver::sHooks.cableErrorOnEnter = ShellLoop::SetNetCableErrorOnEnter;
}
