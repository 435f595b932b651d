#pragma once
// Lua_Callbacks: the script function library, the one place where Lua scripts reach the
// engine. Every script function is a static member that takes the script state, reads its
// arguments by position, acts, pushes its results and returns how many it pushed. The
// functions are grouped into five registration tables (general, mission, interface, sound,
// network); registering a table makes each row's function the global of the row's Lua name.
// Every row of the five tables calls a function that does its work.
//
// Calling conventions every script function follows:
// - Required arguments are read with LuaScript::ReadLuaNumber / ReadLuaString, which raise
//   the script error "bad argument sent to Lua API function"; the error ends the call at once.
//   Functions that test an argument's kind themselves return without results and without
//   effect when it is wrong.
// - Integers are numbers truncated toward zero, saturated to the 32-bit range, NaN as the
//   most negative value (ToInteger).
// - Lua has no booleans here: results are the number 1 or nil (LuaHelper::PushBool); flags
//   come in as true unless nil (LuaHelper::GetBool).
// - UTF-16 text crosses as a string of its code units and the terminating zero unit.
//
// The library stands above the game, the cameras, the interface, the sound and the network
// game, and below the program. Everything a row changes outside the script host goes through
// one table of services (Services): the library fills the entries it can carry out itself
// (GameServices: the match rules, the AI's tuning, the cameras); the program adds its own (the
// game state, the level loader, the screen manager, the legal screen, quitting) and installs
// the table at start-up. Tests install their own. A missing entry does nothing.
//
// All state is static. Main thread only: scripts run inside the shell's or mission's frame.

#include <cstddef>
#include <cstdint>
#include <span>

#include "rules/StatsManager.h"
#include "script/CurrentLevel.h"

struct lua_State;
class VuvMovie;
class IFScreen;
class VuvInterfaceElement;
class VuvScreenGroupElement;
class Team;

class Lua_Callbacks {
 public:
  Lua_Callbacks() = delete;

  using Function = int (*)(lua_State*);
  struct Row {
    const char* name;   // the global scripts call
    Function function;
  };

  static constexpr int kGeneralRows = 195;
  static constexpr int kMissionRows = 55;
  static constexpr int kInterfaceRows = 123;
  static constexpr int kSoundRows = 47;
  static constexpr int kNetRows = 123;
  static constexpr int kTempUnits = 1024;       // sTempReturnString16
  static constexpr int kTempChars = 1024;       // sTempReturnString
  static constexpr int kMaxSubLevels = 254;     // sub-level names of one "ReadDataFile"
  static constexpr size_t kPathSize = 256;      // level file names, terminator included
  static constexpr int kGcInterval = 64;        // DoPeriodicLuaGC collects every 64th call
  static constexpr int kTeamCount = 8;          // team arguments index 0..7
  static constexpr int kMinDifficulty = 1;      // the bots' skill levels
  static constexpr int kMaxDifficulty = 20;
  static constexpr double kStayInTurretsWait = 10000.0;  // seconds: bots wait in turrets for good
  static constexpr int kVKeyboardKeyCount = 104;  // characters of the on-screen keyboard
  static constexpr int kMaxFormatArgs = 6;        // texts "ScriptCB_usprintf" fills in
  static constexpr int kRandomMask = 0x7FFF;      // the generator's bits "ScriptCB_random" uses
  static constexpr int kGuiViewports = 2;         // viewports with a screen manager
  static constexpr double kMissingFontHeight = 16.0;  // "ScriptCB_GetFontHeight" of no font
  // The screen a game the matchmaking client started leaves by.
  static constexpr const char* kMatchmakingMainScreen = "ifs_mp_main";

  // The AI tuning values the mission script writes, each through Services::setAIValue.
  enum class AIValue : uint8_t {
    kMinFlyHeight,
    kMaxFlyHeight,
    kMinPlayerFlyHeight,
    kMaxPlayerFlyHeight,
    kStationaryWaitTime,   // seconds
    kAllowBlindJetJumps,   // 0 or 1
    kStayInTurrets,        // 0 or 1
    kAttackerSnipeRange,   // whole metres
    kDefenderSnipeRange,
    kDenseEnvironment,     // 0 or 1
    kVehicleNotifyRadius,  // metres
  };

  enum class MetagameOp : uint8_t { kSave, kLoad, kDelete };

  // The current profile's online options: three flags, a level and five option bytes, of
  // which the third is the connection speed (0..5 as the screens write it) and the fourth
  // 0 until a screen sets it.
  struct OnlineOpts {
    bool flag1 = false;
    bool flag2 = false;
    int level = 10;
    int bytes[5] = {10, 10, 0, 20, 0};
    bool flag3 = false;
  };
  static constexpr int kConnectionSpeedByte = 2;
  // The online service's login memory in the current profile. The password is never stored.
  struct LoginMemory {
    char nick[32] = {};
    char email[64] = {};
    int remember = 1;  // 0..2
    int level = 0;     // 0..2
  };

  // The session's rule flags and the last battle's result, kept by the program.
  enum class RuleFlag : uint8_t {
    kCanSwitchSides,
    kHistoricalRules,
    kMetagameRules,
    kLastResultValid,
    kTeam1WonLast,  // read only
  };

  // The game options the options screens keep in the pausing viewport's profile.
  // The tool-tip modes: kToolTipsOn set shows every tip each time ("on"), kToolTipsAutomatic
  // set shows none ("off"); both clear shows each tip until it was seen ("automatic").
  enum class GameOption : uint8_t {
    kHeroes,
    kAutoAim,
    kRumble,
    kFriendlyFire,
    kToolTipsOn,
    kToolTipsAutomatic,
    kFirstPerson,
  };

  // The sound option bytes of a profile, in the order of its sound block, and the voice-chat
  // flag of its online block. Levels are 0..10.
  enum class SoundOption : uint8_t {
    kMusic,
    kEffects,
    kVoiceOver,
    kSpeakers,
    kMixer,
    kEffectsOn,
    kMaster,
    kBassManagement,
    kVoiceChat,
  };

  enum class ProfileOp : uint8_t { kSave, kLoad, kDelete };

  // The display options of a profile: screen size, multisampling, the seven render option
  // words, five option bytes (the three render flags, windowed, vertical sync) and the four
  // levels (brightness, contrast, then two more, each 0..1).
  struct PCVideoOptions {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t multisampleType = 0;
    uint32_t multisampleQuality = 0;
    uint32_t words[7] = {};
    uint8_t bytes[5] = {};
    float levels[4] = {};
    bool operator==(const PCVideoOptions&) const = default;
  };

  // What the rows ask of the engine. Installed once at start-up.
  struct Services {
    // Reads a level file: subLevels holds the VekHash of each wanted sub-level (null and 0:
    // none, so a ";name" in the file name may pick one).
    void (*readDataFile)(const char* name, const uint32_t* subLevels, uint32_t count) = nullptr;
    uint32_t (*currentState)() = nullptr;     // the game state's name hash; 0 for none
    void (*requestState)(uint32_t hash) = nullptr;
    int (*teamPreference)(int localUser) = nullptr;  // 1 or 2; 1 without the entry
    // Sets both reinforcement counts of a team (the match rules check the index).
    void (*setReinforcementCount)(int team, int count) = nullptr;
    // Team set-up of the mission script; the match rules ignore teams outside 0..7.
    void (*setTeamName)(int team, const char* name) = nullptr;
    void (*setUnitCount)(int team, int count) = nullptr;
    void (*addUnitClass)(int team, const char* className, int count) = nullptr;
    void (*addBleedThreshold)(int team, int threshold, float rate) = nullptr;
    void (*setCarrierClass)(int team, const char* className) = nullptr;
    void (*setHistorical)() = nullptr;
    // The spawn wave's period and sub-interval, seconds.
    void (*setSpawnDelay)(float period, float step) = nullptr;
    // True unless the legal screen was shown this run; a true answer marks it shown.
    bool (*shouldShowLegal)() = nullptr;
    // The first view's chase camera: its position, or its rotation as a quaternion.
    void (*setCameraPosition)(float x, float y, float z) = nullptr;
    void (*setCameraRotation)(float w, float x, float y, float z) = nullptr;
    // Stores a camera shot: a rotation (quaternion w, x, y, z) and a position.
    void (*addCameraShot)(float w, float x, float y, float z, float px, float py,
                          float pz) = nullptr;
    // Ends the main loop at its next pass; taken when the quit event cannot be posted, so that
    // nothing exits inside a script call and unsaved data is still written on the way out.
    void (*requestQuit)() = nullptr;

    // Mission set-up. The rows check team indices (0..7) and numbers before they call; an
    // entry only writes what it is given.
    // Reads a level file while the mission runs, on the current heap, without filters; the
    // loader refuses names that leave the data folder.
    void (*readDataFileInGame)(const char* name) = nullptr;
    void (*setTeamIcon)(int team, uint32_t iconHash) = nullptr;
    // The team's attitude to other: 1 friend, 0 neutral, -1 enemy (that direction only).
    void (*setTeamRelation)(int team, int other, int relation) = nullptr;
    void (*setTeamAggressiveness)(int team, float aggressiveness) = nullptr;
    void (*setHeroClass)(int team, const char* className) = nullptr;
    void (*activateBonus)(int team, uint32_t bit) = nullptr;
    // The reinforcement counts of teams 1 and 2 that a dedicated auto-net host plays the
    // current mission with (0: the script's); false when no such override applies.
    bool (*autoNetReinforcements)(int counts[2]) = nullptr;
    void (*addDeathRegion)(const char* regionName) = nullptr;
    // False when nothing was added (an unknown colour name, no memory).
    bool (*addMissionObjective)(int team, const char* colourName, const char* key) = nullptr;
    // Kills the local player's unit, or asks the host to when networking is on.
    void (*playerSuicide)(int player) = nullptr;
    // The first local player's difficulty preference: 1 easy, 2 medium, 3 hard.
    int (*difficultyPreference)() = nullptr;
    // The bots' skill level of the local player's side (player) or of every other side; the
    // setter also recomputes the aim values.
    int (*skillLevel)(bool player) = nullptr;
    void (*setSkillLevel)(bool player, int level) = nullptr;
    void (*setAIValue)(AIValue which, double value) = nullptr;
    // Squad formation radii, metres, while moving and when stopped.
    void (*setFormationRadius)(float moving, float stopped) = nullptr;
    // Ambient birds and fish: the type count (clamped to 0..3), a type's size and texture
    // (the rows refuse indices outside 0..2), and the flocks' absolute start height.
    void (*setNumBirdTypes)(int count) = nullptr;
    void (*setBirdType)(int index, float size, const char* texture) = nullptr;
    void (*setBirdFlockMinHeight)(float height) = nullptr;
    void (*setNumFishTypes)(int count) = nullptr;
    void (*setFishType)(int index, float size, const char* texture) = nullptr;

    // The screen manager of the current viewport. The rows act only while guiViewport
    // answers 0 or 1.
    int (*guiViewport)() = nullptr;
    // Closes an open popup, then replaces the current screen (going forward).
    void (*guiSetScreen)(const char* name) = nullptr;
    // Closes an open popup, then pushes the screen.
    void (*guiPushScreen)(const char* name) = nullptr;
    // Null: back to the screen below; a name: back to the nearest screen of that name.
    void (*guiPopScreen)(const char* name) = nullptr;
    void (*guiOpenPopup)(const char* name) = nullptr;
    void (*guiClosePopup)() = nullptr;
    bool (*guiIsPopupOpen)() = nullptr;
    // Opens the error box of a severity with a UTF-16 message; confirming it only closes it.
    void (*guiOpenError)(int level, const uint16_t* text) = nullptr;
    void (*guiCloseError)() = nullptr;
    bool (*guiIsErrorBoxOpen)() = nullptr;
    int (*guiErrorLevel)() = nullptr;
    // The input collections the screen manager ignores from now on.
    void (*guiSetIgnoreInputs)(int count) = nullptr;
    // True when the program was started by the matchmaking client.
    bool (*launchedByMatchmaking)() = nullptr;
    // The player count of the matchmaking client's host command; 0 when it did not start the
    // program to host.
    int (*matchmakingPlayers)() = nullptr;
    // True when the data file of that name exists; names that leave the data folder are
    // refused with a warning, without looking.
    bool (*dataFileExists)(const char* name) = nullptr;
    // The mouse position of the first player's menu inputs, in pixels of the full screen;
    // false when there is none.
    bool (*guiMousePosition)(float* x, float* y) = nullptr;
    // The network layer's handling of the error the closed error box showed.
    void (*handleNetError)(bool flag) = nullptr;

    // The state's movie, or null when movies are off ("/nomovies", no rendering) or none was
    // made.
    VuvMovie* (*movie)() = nullptr;
    // The path of a movie file a script names: in the data folder, or with addOn in the
    // current add-on's; false for names that leave their folder.
    bool (*movieFullName)(const char* name, bool addOn, char* out, size_t size) = nullptr;
    // The path of a plain data file a script names (an audio stream): "data/_lvl_pc/" and the
    // name, or with addOn the current add-on's "Data/_lvl_pc/"; false for names that leave
    // their folder and for addOn without a current add-on.
    bool (*dataFileFullName)(const char* name, bool addOn, char* out, size_t size) = nullptr;
    // Called while a script's file is read, so that the loading display stays alive.
    void (*fileBlock)() = nullptr;
    // Conquest save files of the save manager (type 2, or 3 for split screen): starts the
    // operation on the named file (saving: the file it replaces, or null); done comes with
    // the success once the operation has ended. Hostile names fail the operation.
    void (*startMetagameOp)(MetagameOp op, const uint16_t* name, int type,
                            void (*done)(bool success)) = nullptr;
    // The player's answer (1..3) to the save manager's question.
    void (*answerSavePrompt)(int choice) = nullptr;
    // True when no save file of the type has that name.
    bool (*isUniqueSaveName)(const uint16_t* name, int type) = nullptr;
    // The number of cameras (views) the next mission runs with.
    int (*cameraCount)() = nullptr;
    void (*setCameraCount)(int count) = nullptr;

    // True on a networked client whose battle statistics have not come from the host.
    bool (*statsMissing)() = nullptr;
    // The name hash of the mission being played (0 in the shell).
    uint32_t (*missionHash)() = nullptr;

    // The current profile's options. Without a profile the getters leave out untouched and
    // answer -1, the setters do nothing.
    // Stores the join address (at most 31 characters) and refreshes the CRC.
    void (*setProfileJoinAddress)(const char* address) = nullptr;
    void (*profileJoinAddress)(char* out, size_t size) = nullptr;
    // Stores the all-maps flag when it changed (with the CRC refresh), then applies the
    // profile's settings in every case.
    void (*setProfileAllMaps)(bool on) = nullptr;
    int (*profileAllMaps)() = nullptr;  // 0 or 1; -1 without a profile

    // The controller slot of the current viewport's screens (0 without the entry).
    int (*guiController)() = nullptr;
    // The current profile's binding block of a set (43 pairs, the live layout); null
    // without a profile.
    uint16_t* (*profileBindings)(int set) = nullptr;
    // After a block changed: the live flips noted, the settings applied, the CRC refreshed.
    void (*profileBindingsChanged)() = nullptr;
    // A set back to its defaults in the profile and the live configuration, applied, the
    // CRC refreshed.
    void (*resetProfileBindings)(int set) = nullptr;
    // The current profile's sensitivities of a control mode (0..2): the mouse's float and the
    // joystick's byte; null without a profile.
    float* (*profileMouseSensitivity)(int set) = nullptr;
    uint8_t* (*profileJoySensitivity)(int set) = nullptr;
    // After an option of the current profile changed: its CRC refreshed, the profile applied.
    void (*currentProfileStored)() = nullptr;

    // The session's rule flags.
    bool (*ruleFlag)(RuleFlag which) = nullptr;
    void (*setRuleFlag)(RuleFlag which, bool on) = nullptr;
    // Seconds of the shell's or the mission's clock, as the state runs.
    float (*missionTime)() = nullptr;
    // Single-player campaign progress (campaign 1..16, level 0..255): every local profile's
    // byte raised to the level (CRC refreshed); the current profile's byte, 0 without one.
    void (*raiseSPProgress)(int campaign, int level) = nullptr;
    int (*spProgress)(int campaign) = nullptr;
    // The pausing viewport's profile difficulty (-1 without a profile), and its setter
    // (CRC refreshed).
    int (*profileDifficulty)() = nullptr;
    void (*setProfileDifficulty)(int difficulty) = nullptr;
    // The add-on map the shell chose (0: none).
    void (*setAddOnMap)(uint32_t mapHash) = nullptr;

    // The pausing viewport's profile's byte of a game option; null without a profile.
    uint8_t* (*pausingGameOption)(GameOption which) = nullptr;
    // After a setter: the CRC refreshed when the byte changed, then the profile applied
    // when apply.
    void (*pausingProfileStored)(bool changed, bool apply) = nullptr;
    // The pausing viewport's profile's 16 tool-tip seen flags (null without a profile).
    uint8_t* (*pausingToolTipsSeen)() = nullptr;

    // The current profile's online options and login memory: false without a profile (out
    // untouched). The setters store the values (option bytes as bytes), apply the profile's
    // settings (options only) and refresh its CRC.
    bool (*profileOnlineOpts)(OnlineOpts* out) = nullptr;
    void (*setProfileOnlineOpts)(const OnlineOpts& opts) = nullptr;
    bool (*profileLoginMemory)(LoginMemory* out) = nullptr;
    void (*setProfileLoginMemory)(const LoginMemory& memory) = nullptr;
    // The pausing viewport's profile's byte of a sound option; null without a profile.
    uint8_t* (*pausingSoundOption)(SoundOption which) = nullptr;
    // After the sound options changed: the CRC refreshed, then the sound options applied
    // when apply.
    void (*pausingSoundStored)(bool apply) = nullptr;
    // The pausing viewport's profile's sound options back to their defaults, applied, the CRC
    // refreshed.
    void (*resetPausingSound)() = nullptr;

    // The pausing viewport's controller in its current control mode: the y-axis flip, the
    // processed-input type a raw button (0..75) is bound to (-1 none) and the analog
    // assignment. Neutral answers (0, -1, 0) and no effect without a controller.
    int (*joystickYFlip)() = nullptr;
    void (*setJoystickYFlip)(int flip) = nullptr;
    int (*buttonFunction)(int button) = nullptr;
    void (*setButtonFunction)(int button, int type) = nullptr;
    int (*analogFunction)(int a, int b) = nullptr;
    void (*setAnalogFunction)(int a, int b, int c) = nullptr;
    // After the live bindings changed: the pausing viewport's profile takes the live flips and
    // refreshes its CRC.
    void (*pausingBindingsChanged)() = nullptr;
    // The pausing viewport's profile's control-scale byte of a control mode (0..2); null
    // without a profile.
    uint8_t* (*pausingControlScale)(int set) = nullptr;
    // The pausing viewport's profile's binding set, or its game options, back to the
    // defaults, applied, the CRC refreshed; without a profile the live set is reset.
    void (*resetPausingControls)(int set) = nullptr;
    void (*resetPausingGameOptions)() = nullptr;
    // The current profile's joystick-enabled byte; null without a profile.
    uint8_t* (*profileJoystickEnabled)() = nullptr;
    // The controller slot of a screen viewport (0 or 1); -1 for none.
    int (*viewportController)(int viewport) = nullptr;
    // The screens read every controller (the start screen's "press start").
    void (*setReadAllControllers)(bool on) = nullptr;
    // The current profile's display options: false without a profile (out untouched). The
    // setter stores them all, refreshes the CRC and, with apply, applies the post-load
    // display settings.
    bool (*profileVideoOptions)(PCVideoOptions* out) = nullptr;
    void (*setProfileVideoOptions)(const PCVideoOptions& options, bool apply) = nullptr;
    // The mission the program runs next (null or empty: none).
    void (*setNextMission)(const char* name) = nullptr;

    // The two local profiles (index 0 and 1) and the save manager's profile files (type 1).
    // A record whose name is empty holds no profile: its name answers null.
    const uint16_t* (*profileName)(int index) = nullptr;
    int (*currentProfile)() = nullptr;  // -1: none
    // Makes a record current (-1: none) and, for a local user 0 or 1, that user's profile.
    void (*selectProfile)(int index, int localUser) = nullptr;
    // A record's dirty byte (null for an index outside 0..1), its CRC refresh.
    uint8_t* (*profileDirty)(int index) = nullptr;
    void (*refreshProfileCRC)(int index) = nullptr;
    void (*copyProfile)(int from, int to) = nullptr;
    void (*swapProfiles)() = nullptr;
    void (*resetAllProfiles)() = nullptr;
    // The record reset and made a new profile of that name with the automatic render
    // options, its CRC taken.
    void (*newProfile)(int index, const uint16_t* name) = nullptr;
    void (*setProfileName)(int index, const uint16_t* name) = nullptr;
    void (*sanityCheckProfile)(int index) = nullptr;
    // The current profile's unlockable bits; null without a profile.
    uint32_t* (*profileUnlockables)() = nullptr;
    // A copy of record 0 kept aside, and put back.
    void (*markProfile)() = nullptr;
    void (*reloadMarkedProfile)() = nullptr;
    // The memory-only save mode and its profile count (0..2), the card mark.
    bool (*memoryMode)() = nullptr;
    void (*setMemoryMode)(bool on) = nullptr;
    int (*memoryProfiles)() = nullptr;
    void (*setMemoryProfiles)(int count) = nullptr;
    bool (*okToExitMemoryMode)() = nullptr;
    bool (*memoryCardMark)() = nullptr;
    void (*markMemoryCard)() = nullptr;
    // The save folder listed again, then its files of a type one by one (null at the end).
    void (*resetSaveFiles)() = nullptr;
    const uint16_t* (*nextSaveFile)(int type) = nullptr;
    // Profile operations of the save manager; done comes with the success once it ended
    // (false at once when it could not start). Load takes name0 and name1 (null: not
    // loaded), save the record index, delete name0.
    void (*startProfileOp)(ProfileOp op, const uint16_t* name0, const uint16_t* name1, int index,
                           void (*done)(bool success)) = nullptr;
    void (*startInitialMemcardCheck)(void (*done)(bool success)) = nullptr;
    void (*startPreOp)(void (*done)(bool success), bool allowFormat, unsigned bytesNeeded,
                       unsigned filesNeeded, const uint16_t* name, bool quiet,
                       bool skipFileCheck, bool offerFreeSpace) = nullptr;
    // A conquest file name's name and date parts (each 256 units).
    void (*splitMetagameName)(const uint16_t* file, uint16_t* name, uint16_t* date) = nullptr;
    // The attract demo: the flags set, the current viewport's screens cleared.
    void (*startAttractDemo)() = nullptr;
    // The last game ran with split screen.
    bool (*lastGameWasSplit)() = nullptr;
    // True in a demo build: its network games always assign teams themselves.
    bool (*demoBuild)() = nullptr;
    // True once the online service's login succeeded, with the local player's online
    // identifier. Empty on this platform, which has no online service.
    bool (*onlineIdentity)(uint32_t* localId) = nullptr;
  };
  static void SetServices(const Services& services);
  static const Services& GetServices();
  // The entries the library carries out on the game, the cameras and the network game; the
  // program's own entries (the level loader, the game state, the legal screen, quitting, the
  // command line's automatic session) stay empty.
  static Services GameServices();

  // The session as the automatic-session override sees it.
  struct AutoNetSession {
    bool networked = false;  // in the shell: the flag of the next game
    bool host = false;       // host flag set, or a host index of 0 or more
    bool dedicated = false;  // no client world of its own
    int missionIndex = -1;   // the automatic-session index of the rotation's current entry
  };
  struct AutoNetCounts {
    int first = 0;
    int second = 0;
  };
  static constexpr int kMaxAutoNetMissions = 32;
  // The counts of teams 1 and 2 a dedicated host of an automatic session plays the current
  // mission with: true and the entry's counts (0: keep the script's) when networked, host,
  // dedicated and the command line gave missions; false otherwise, and for an index outside
  // the command line's list (of which only the first 32 count).
  static bool AutoNetReinforcements(const AutoNetSession& session,
                                    std::span<const AutoNetCounts> missions, int counts[2]);

  // --- Registration: each takes the state to register on ---------------------------------
  // The general table, then InitMission, InitIFace, InitSound and InitNet in that order.
  static void Init(lua_State* L);
  static void InitMission(lua_State* L);
  static void InitIFace(lua_State* L);
  static void InitSound(lua_State* L);
  static void InitNet(lua_State* L);

  static std::span<const Row> GeneralTable();
  static std::span<const Row> MissionTable();
  static std::span<const Row> InterfaceTable();
  static std::span<const Row> SoundTable();
  static std::span<const Row> NetTable();

  // --- Shared helpers ----------------------------------------------------------------------
  // A number as a script function's integer argument.
  static int32_t ToInteger(double value);
  // The first call and every 64th after it (and every forced call) collect fully.
  static void DoPeriodicLuaGC(lua_State* L, bool force);
  static int GetGcCallCount() { return sGcCallCount; }

  // A UTF-16 argument: the units of the string's own bytes up to the first zero unit or the
  // string's end (an odd last byte is no unit). At most capacity - 1 units are copied to out,
  // which is always terminated (capacity > 0). Returns the units the string holds, so a
  // caller sees that it was cut; a value that is no string reads as the empty text.
  static size_t ReadUnicode(lua_State* L, int index, uint16_t* out, size_t capacity);
  // Formats into out (capacity units, terminator included): "%s" takes the next of the
  // args, in order, while there are any; "%%" is one '%'; every other character, other
  // conversions included, is copied as it is. Returns the units written.
  static size_t FormatUnicode(uint16_t* out, size_t capacity, const uint16_t* format,
                              const uint16_t* const* args, int argCount);

  // --- Interface elements ----------------------------------------------------------------
  // The element being built (null outside a bracket) and the screen group it sits in when
  // it was made directly under a screen. Scripts hold elements only through the checked
  // handle table (VuvElementHandles).
  static VuvInterfaceElement* pCurCreateObject;
  static VuvScreenGroupElement* pCurCreateScreenGroup;
  static constexpr size_t kMaxParentName = 256;  // characters of a dotted path's parent part

  // The element argument convention: n is the count of the row's own arguments. A handle in
  // argument 1 (with more than n arguments) names the element, else the element being
  // built does; own arguments start at next. False (the row does nothing) for a stale or
  // forged handle, no element, or (strict) too many arguments.
  static bool Util_GetVuvInterfaceElement(lua_State* L, int n, VuvInterfaceElement*& element,
                                          int& next, bool strict);
  // The same for screen groups: a handle must name one, else the group being built is used.
  static bool Util_GetVuvScreenGroupElement(lua_State* L, int n, VuvScreenGroupElement*& group,
                                            int& next, bool strict);
  // Deletes every screen and element the scripts built (the end of a game state); their
  // handles go stale and no bracket stays open.
  static void ReleaseInterface();
  // Elements and screens the scripts built that are still alive.
  static size_t BuiltElementCount();
  static size_t BuiltScreenCount();

  static uint16_t sTempReturnString16[kTempUnits];
  static char sTempReturnString[kTempChars];

  // --- Script functions --------------------------------------------------------------------
  // Mission table.
  static int ReadDataFile(lua_State* L);
  static int SetReinforcementCount(lua_State* L);
  static int SetCameraPosition(lua_State* L);
  static int SetCameraRotation(lua_State* L);
  static int AddCameraShot(lua_State* L);
  static int SetTeamName(lua_State* L);
  static int SetUnitCount(lua_State* L);
  static int AddUnitClass(lua_State* L);
  static int AddBleedThreshold(lua_State* L);
  static int SetSpawnDelay(lua_State* L);
  static int SetCarrierClass(lua_State* L);
  static int SetHistorical(lua_State* L);
  static int SetMemoryPoolSize(lua_State* L);
  static int SetNumBirdTypes(lua_State* L);
  static int SetBirdType(lua_State* L);
  static int SetBirdFlockMinHeight(lua_State* L);
  static int SetNumFishTypes(lua_State* L);
  static int SetFishType(lua_State* L);
  static int ClearWalkers(lua_State* L);
  static int AddWalkerType(lua_State* L);
  static int ReadDataFileInGame(lua_State* L);
  static int SetModelMemory(lua_State* L);
  static int SetLevelModelMem(lua_State* L);
  static int SetState(lua_State* L);
  static int AddDeathRegion(lua_State* L);
  static int AddMissionObjective(lua_State* L);
  static int ScriptCB_PlayerSuicide(lua_State* L);
  static int SetTeamIcon(lua_State* L);
  static int SetTeamAsFriend(lua_State* L);
  static int SetTeamAsNeutral(lua_State* L);
  static int SetTeamAsEnemy(lua_State* L);
  static int SetTeamAggressiveness(lua_State* L);
  static int SetHeroClass(lua_State* L);
  static int ActivateBonus(lua_State* L);
  static int SetEnemyTeamDifficulty(lua_State* L);
  static int SetEnemyTeamDifficultyEasy(lua_State* L);
  static int SetEnemyTeamDifficultyMedium(lua_State* L);
  static int SetEnemyTeamDifficultyHard(lua_State* L);
  static int SetPlayerTeamDifficulty(lua_State* L);
  static int SetPlayerTeamDifficultyEasy(lua_State* L);
  static int SetPlayerTeamDifficultyMedium(lua_State* L);
  static int SetPlayerTeamDifficultyHard(lua_State* L);
  static int SetStayInTurrets(lua_State* L);
  static int SetStationaryWaitTime(lua_State* L);
  static int SetAllowBlindJetJumps(lua_State* L);
  static int SetMinFlyHeight(lua_State* L);
  static int SetMaxFlyHeight(lua_State* L);
  static int SetMinPlayerFlyHeight(lua_State* L);
  static int SetMaxPlayerFlyHeight(lua_State* L);
  static int SetAttackerSnipeRange(lua_State* L);
  static int SetDefenderSnipeRange(lua_State* L);
  static int SetDenseEnvironment(lua_State* L);
  static int SetAIFormationRadius(lua_State* L);
  static int SetAIVehicleNotifyRadius(lua_State* L);

  // The conquest bonus bit of a bonus name's hash; 0 for a name that selects none.
  static uint32_t BonusBit(uint32_t nameHash);

  // General table.
  static int ScriptCB_SetMissionNames(lua_State* L);
  static int ScriptCB_EnterMission(lua_State* L);
  static int ScriptCB_ShouldShowLegal(lua_State* L);
  static int ScriptCB_QuitToShell(lua_State* L);
  static int ScriptCB_QuitToWindows(lua_State* L);
  static int ScriptCB_tounicode(lua_State* L);
  static int ScriptCB_ununicode(lua_State* L);
  static int ScriptCB_UnicodeStrCat(lua_State* L);
  static int ScriptCB_ustrupper(lua_State* L);
  static int ScriptCB_getlocalizestr(lua_State* L);
  static int ScriptCB_usprintf(lua_State* L);
  static int ScriptCB_IsLegalGamespyString(lua_State* L);
  static int ScriptCB_GetVKeyboardCharacter(lua_State* L);
  static int ScriptCB_FormatTimeString(lua_State* L);
  static int ScriptCB_GetDateStr(lua_State* L);
  static int ScriptCB_random(lua_State* L);
  static int ScriptCB_srand(lua_State* L);
  static int ScriptCB_GetLanguage(lua_State* L);
  static int ScriptCB_GetPlatform(lua_State* L);
  static int ScriptCB_DoFile(lua_State* L);
  static int ScriptCB_GetShellActive(lua_State* L);

  // General table: saves, logins and mission entry (LuaCallbacks_Profile).
  static constexpr int kMetagameSaveType = 2;
  static constexpr int kMetagameSplitSaveType = 3;
  static constexpr size_t kLoginNameChars = 64;  // "ScriptCB_TrimLoginName" keeps this many
  static int ScriptCB_DoInitialMemcardCheck(lua_State* L);
  static int ScriptCB_TrimLoginName(lua_State* L);
  static int ScriptCB_StartNewMetagame(lua_State* L);
  static int ScriptCB_IsCurrentMetagame(lua_State* L);
  static int ScriptCB_StartSaveMetagame(lua_State* L);
  static int ScriptCB_StartSaveMetagameSplitScreen(lua_State* L);
  static int ScriptCB_StartLoadMetagame(lua_State* L);
  static int ScriptCB_StartLoadMetagameSplitScreen(lua_State* L);
  static int ScriptCB_StartDeleteMetagame(lua_State* L);
  static int ScriptCB_StartDeleteMetagameSplitScreen(lua_State* L);
  static int ScriptCB_DoesMetagameExistOnCard(lua_State* L);
  static int ScriptCB_DoesMetagameExistOnCardSplitScreen(lua_State* L);
  static int ScriptCB_SetSplitscreen(lua_State* L);
  static int ScriptCB_IsSplitscreen(lua_State* L);
  static int ScriptCB_LoadSavePopupResult(lua_State* L);
  static int ScriptCB_GetMaxMissionQueue(lua_State* L);
  static int ScriptCB_GetAutoNetIsDedicated(lua_State* L);
  // The lobby's rows (the demo's multiplayer screens).
  static int ScriptCB_AutoNetJoin(lua_State* L);
  static int ScriptCB_SetNetLoginName(lua_State* L);
  static int ScriptCB_SetAmHost(lua_State* L);
  static int ScriptCB_IsLaunchReady(lua_State* L);
  static int ScriptCB_SetGameName(lua_State* L);
  static int ScriptCB_IsAutoNet(lua_State* L);
  static int ScriptCB_GetAutoNetMode(lua_State* L);
  static int ScriptCB_OpenNetShell(lua_State* L);
  static int ScriptCB_CloseNetShell(lua_State* L);
  static int ScriptCB_SetConnectType(lua_State* L);
  static int ScriptCB_BeginLobby(lua_State* L);
  static int ScriptCB_UpdateLobby(lua_State* L);
  static int ScriptCB_LaunchLobby(lua_State* L);
  static int ScriptCB_CancelLobby(lua_State* L);
  static int ScriptCB_BeginSessionList(lua_State* L);
  static int ScriptCB_UpdateSessionList(lua_State* L);
  static int ScriptCB_CancelSessionList(lua_State* L);
  static int ScriptCB_GetSessionList(lua_State* L);
  static int ScriptCB_BeginJoin(lua_State* L);
  static int ScriptCB_UpdateJoin(lua_State* L);
  static int ScriptCB_CancelJoin(lua_State* L);
  static int ScriptCB_IsJoinDone(lua_State* L);
  static int ScriptCB_GetLobbyPlayerCount(lua_State* L);
  static int ScriptCB_UpdateScreen(lua_State* L);
// The network table's other rows (LuaCallbacks_Net, _NetSessions, _NetLobby).
  static int ScriptCB_GetOnlineService(lua_State* L);
  static int ScriptCB_GetAmHost(lua_State* L);
  static int ScriptCB_SetHostLimit(lua_State* L);
  static int ScriptCB_SetNumBots(lua_State* L);
  static int ScriptCB_GetGameName(lua_State* L);
  static int ScriptCB_GetLobbyPlayerlist(lua_State* L);
  static int ScriptCB_GetLobbyPlayerFlags(lua_State* L);
  static int ScriptCB_InNetGame(lua_State* L);
  static int ScriptCB_SetInNetGame(lua_State* L);
  static int ScriptCB_InMultiplayer(lua_State* L);
  static int ScriptCB_InNetSession(lua_State* L);
  static int ScriptCB_NetWasHost(lua_State* L);
  static int ScriptCB_NetWasDedicated(lua_State* L);
  static int ScriptCB_NetWasDedicatedQuit(lua_State* L);
  static int ScriptCB_NetWasClient(lua_State* L);
  static int ScriptCB_SetDedicated(lua_State* L);
  static int ScriptCB_IsDedicated(lua_State* L);
  static int ScriptCB_IsInShell(lua_State* L);
  static int ScriptCB_EndAutoNet(lua_State* L);
  static int ScriptCB_IsNetworkOn(lua_State* L);
  static int ScriptCB_IsBootInvitePending(lua_State* L);
  static int ScriptCB_GetNetGameDefaults(lua_State* L);
  static int ScriptCB_SetNetGameDefaults(lua_State* L);
  static int ScriptCB_GetAutoAssignTeams(lua_State* L);
  static int ScriptCB_SetOnlineOpts(lua_State* L);
  static int ScriptCB_GetOnlineOpts(lua_State* L);
  static int ScriptCB_GetConnectType(lua_State* L);
  static int ScriptCB_EnableJournal(lua_State* L);
  static int ScriptCB_GetLatestError(lua_State* L);
  static int ScriptCB_GetError(lua_State* L);
  static int ScriptCB_ClearError(lua_State* L);
  static int ScriptCB_BeginMPMetagame(lua_State* L);
  static int ScriptCB_UpdateMPMetagame(lua_State* L);
  static int ScriptCB_GetGSProfileInfo(lua_State* L);
  static int ScriptCB_SetGSProfileInfo(lua_State* L);
  static int ScriptCB_IsLoginDone(lua_State* L);
  static int ScriptCB_StartLogin(lua_State* L);
  static int ScriptCB_CancelLogin(lua_State* L);
  static int ScriptCB_TrackLoginErrors(lua_State* L);
  static int ScriptCB_HasServerLaunched(lua_State* L);
  static int ScriptCB_LobbyAction(lua_State* L);
  static int ScriptCB_VoteKick(lua_State* L);
  static int ScriptCB_ClearPrevSessionId(lua_State* L);
  static int ScriptCB_LaunchSessionList(lua_State* L);
  static int ScriptCB_PauseSessionList(lua_State* L);
  static int ScriptCB_IsSessionReady(lua_State* L);
  static int ScriptCB_GetSessionListPercent(lua_State* L);
  static int ScriptCB_GetExtraSessionInfo(lua_State* L);
  static int ScriptCB_ApplyFilters(lua_State* L);
  static int ScriptCB_GetSessionSortMode(lua_State* L);
  static int ScriptCB_SetSessionSortMode(lua_State* L);
  static int ScriptCB_GetSortOrder(lua_State* L);
  static int ScriptCB_SetSortOrder(lua_State* L);
  static int ScriptCB_NextHost(lua_State* L);
  static int ScriptCB_PreviousHost(lua_State* L);
  static int ScriptCB_BeginDSSessionList(lua_State* L);
  static int ScriptCB_UpdateDSSessionList(lua_State* L);
  static int ScriptCB_LaunchDSSessionList(lua_State* L);
  static int ScriptCB_GetDSSessionList(lua_State* L);
  static int ScriptCB_IsSpecialJoinPending(lua_State* L);
  static int ScriptCB_IsCmdlineJoinPending(lua_State* L);
  static int ScriptCB_GetCmdlineLogin(lua_State* L);
  static int ScriptCB_BeginQuickmatch(lua_State* L);
  static int ScriptCB_BeginJoinIP(lua_State* L);
  static int ScriptCB_BeginJoinSpecial(lua_State* L);
  static int ScriptCB_UpdateQuickmatch(lua_State* L);
  static int ScriptCB_LaunchQuickmatch(lua_State* L);
  static int ScriptCB_CancelQuickmatch(lua_State* L);
  static int ScriptCB_IsQuickmatchDone(lua_State* L);
  static int ScriptCB_IsBadNetworkConnection(lua_State* L);
  static int ScriptCB_CanSupportMaxPlayers(lua_State* L);
  static int ScriptCB_LaunchJoin(lua_State* L);
  static int ScriptCB_BeginLeave(lua_State* L);
  static int ScriptCB_UpdateLeave(lua_State* L);
  static int ScriptCB_IsLeaveDone(lua_State* L);
  static int ScriptCB_IsNetHWPresent(lua_State* L);
  static int ScriptCB_IsNetCableIn(lua_State* L);
  static int ScriptCB_SetNoticeNoCable(lua_State* L);
  static int ScriptCB_GetIPAddr(lua_State* L);
  static int ScriptCB_CheckForPatch(lua_State* L);
  static int ScriptCB_BeginFriends(lua_State* L);
  static int ScriptCB_UpdateFriends(lua_State* L);
  static int ScriptCB_GetFriendStateStr(lua_State* L);
  static int ScriptCB_GetFriendActions(lua_State* L);
  static int ScriptCB_DoFriendAction(lua_State* L);
  static int ScriptCB_GetFriendListIcon(lua_State* L);
  static int ScriptCB_SkipToNTGUI(lua_State* L);
  static int ScriptCB_GetSkipToNTGUIProfileName(lua_State* L);
  static int ScriptCB_ResetSkipToNTGUI(lua_State* L);
  static int ScriptCB_SetVoiceLocalEchoEnable(lua_State* L);
  static int ScriptCB_CanClientLeaveStats(lua_State* L);
  // The network rows that do nothing on this platform (journals go through the network
  // game's own files; leaving has no second step; the friends list stays empty).
  static int NetNothing(lua_State* L);
  // The highest network error level already reported to the scripts (0: none).
  static int HighestError;
  // Copies the localized text of key into buffer (size bytes, cleared first): at most
  // size / 2 - 1 units, always terminated. Nothing without a key or a text.
  static void GetLocalizedString(uint16_t* buffer, size_t size, const char* key);
  // The network rows' own state back to its start (sort mode 4 forward, no filters, no
  // errors seen, no pending patch check); the patch thread is joined first.
  static void ResetNetRows();
  // Joins the patch-check thread if one ran (the end of the run).
  static void JoinPatchCheck();
  // A lobby player's connection grade, 1..5: the host's own entry by its upstream, the others
  // by their bandwidth and ping.
  static int GetLobbyQOS(int slot);
  static int ScriptCB_SetupAutoNetMissions(lua_State* L);
  static int ScriptCB_GetAutoNetGameName(lua_State* L);
  static int ScriptCB_ShouldShowDemoPostscreen(lua_State* L);
  static int ScriptCB_GetQuitPlayer(lua_State* L);
  static int ScriptCB_SetQuitPlayer(lua_State* L);
  static int ScriptCB_Reboot(lua_State* L);
  // Back to the start of a run: the first memory card check not yet asked for.
  static void ResetProfileRows();
  static constexpr int kProfileSaveType = 1;
  static constexpr int kProfileNameUnits = 16;  // 15 units and the terminator
  static constexpr int kUnlockables = 32;       // bits of a profile's unlockable word
  static constexpr int kMaxLoginRows = 10;
  // The attract demo's fixed mission.
  static constexpr const char* kAttractMission = "demo";
  // A name template from level data made a name with n: one "%d" or "%i" (flags and width
  // allowed) takes n; everything else, other conversions included, is taken literally. At
  // most capacity - 1 units, always terminated.
  static void FormatNameTemplate(const uint16_t* format, int n, uint16_t* out, size_t capacity);
  // Which profiles the running load brings (bit 0: profile 0, bit 1: profile 1).
  static uint8_t gProfilesLoaded;
  static int ScriptCB_IsUniqueLoginName(lua_State* L);
  static int ScriptCB_GetUniqueLoginName(lua_State* L);
  static int ScriptCB_AddProfile(lua_State* L);
  static int ScriptCB_SwapActiveProfileSlots(lua_State* L);
  static int ScriptCB_GetCurrentProfileName(lua_State* L);
  static int ScriptCB_GetCurrentProfileNetName(lua_State* L);
  static int ScriptCB_GetProfileName(lua_State* L);
  static int ScriptCB_IsPlayerLoggedIn(lua_State* L);
  static int ScriptCB_Logout(lua_State* L);
  static int ScriptCB_MarkCurrentProfile(lua_State* L);
  static int ScriptCB_ReloadMarkedProfile(lua_State* L);
  static int ScriptCB_SetMemoryProfileMode(lua_State* L);
  static int ScriptCB_InMemoryProfileMode(lua_State* L);
  static int ScriptCB_CheckIfOkToExitMemoryMode(lua_State* L);
  static int ScriptCB_DoesProfileExistOnCard(lua_State* L);
  static int ScriptCB_CheckMemoryCardMark(lua_State* L);
  static int ScriptCB_MarkMemoryCard(lua_State* L);
  static int ScriptCB_StartPreOp(lua_State* L);
  static int ScriptCB_StartInitialMemcardCheck(lua_State* L);
  static int ScriptCB_StartSaveProfile(lua_State* L);
  static int ScriptCB_StartLoadProfile(lua_State* L);
  static int ScriptCB_StartDeleteProfile(lua_State* L);
  static int ScriptCB_GetSavedMetagameList(lua_State* L);
  static int ScriptCB_GetSavedMetagameListSplitScreen(lua_State* L);
  static int ScriptCB_SetProfileNotDirty(lua_State* L);
  static int ScriptCB_IsProfileDirty(lua_State* L);
  static int ScriptCB_IsCurProfileDirty(lua_State* L);
  static int ScriptCB_GetLoginList(lua_State* L);
  static int ScriptCB_UnlockUnlockable(lua_State* L);
  static int ScriptCB_UnlockableState(lua_State* L);
  static int ScriptCB_SetVictoryMovie(lua_State* L);
  static int ScriptCB_SetDefeatMovie(lua_State* L);
  static int ScriptCB_GetBuildStr(lua_State* L);
  static int ScriptCB_GetPausingViewport(lua_State* L);
  static int ScriptCB_LaunchDemo(lua_State* L);
  static int ScriptCB_SetTeamNames(lua_State* L);
  static int ScriptCB_WasSplitscreen(lua_State* L);
  static int ScriptCB_GetAutoNetScript(lua_State* L);
  static int ScriptCB_SetupAutoNetIsLan(lua_State* L);
  static int ScriptCB_GetAutoGetPlayerCount(lua_State* L);

  // General table: the statistics screens (LuaCallbacks_Stats).
  static constexpr int kSortModes = 4;  // kills, deaths, points, name first
  static constexpr int kAwardRows = 8;  // the awards the award screen lists
  static int gTeamStatsSortMode;        // 0..3
  static bool gTeamStatsSortInvert;     // the mode's first criterion reversed
  // What the score lists sort by; name is UTF-16.
  struct TeamStatKeys {
    int kills;
    int deaths;
    int points;
    const uint16_t* name;
  };
  // Below 0: a is listed first; 0 when every criterion is equal.
  static int TeamStatSortCallback(const TeamStatKeys& a, const TeamStatKeys& b);
  // The side icon model's name hash of a team: by side code, the other sides' on three
  // missions only; 0 for none.
  static uint32_t SideIcon(const Team* team);
  // Appends {label, contents}: the name (line feeds as spaces) and " m:ss"; empty contents
  // without a name.
  static void Stats_AddLabelNameTime(lua_State* L, int index, const uint16_t* label,
                                     const uint16_t* name, float seconds);
  static int ScriptCB_GetTeamstats(lua_State* L);
  static int ScriptCB_SetTeamStatsSortMode(lua_State* L);
  static int ScriptCB_TeamStatsValidatePos(lua_State* L);
  static int ScriptCB_GetPersonalStats(lua_State* L);
  static int ScriptCB_GetAwardStats(lua_State* L);
  static int ScriptCB_TeamStatsSetTitles(lua_State* L);
  static int ScriptCB_PersonalStatsSetTitles(lua_State* L);
  static int ScriptCB_TeamStatsGetTeamColor(lua_State* L);
  static int ScriptCB_TeamStatsGetTeam1(lua_State* L);
  static int ScriptCB_GetTeamName(lua_State* L);
  static int ScriptCB_ClientGotStats(lua_State* L);
  // The ranks and the sort state back to a new battle's.
  static void ResetStatsRows();

  // Interface table: the developer menu and the leaderboard; general table: display modes,
  // multisampling and two profile options (LuaCallbacks_Options).
  static constexpr int kLeaderBoardIdle = 0;    // statistics service states
  static constexpr int kLeaderBoardDone = 2;
  static constexpr int kLeaderBoardFailed = 6;
  static constexpr size_t kJoinAddressSize = 32;  // the profile's field: 31 characters
  // "ScriptCB_LeaderBoardDownloadDone"'s answer to a service state: 1 done, -1 idle or
  // failed, 0 busy.
  static int LeaderBoardDoneAnswer(int state);
  // The leaderboard player's online identifier: none without a successful online login; with
  // a name (argument 1, anything but nil) the lobby player of that exact name's, else the local
  // player's.
  static bool LeaderBoardPlayerId(lua_State* L, uint32_t& id);
  // Fills the table on the stack top with one block of a leaderboard record, every field as
  // UTF-16 text (the last game's time, the favourites and the names only when stored).
  static void LeaderBoard_FilloutTableData(lua_State* L, const StatsManager::LeaderBoardPlayerStatsT::Block& block);
  static int ScriptCB_DoConsoleCmd(lua_State* L);
  static int ScriptCB_GetConsoleCmds(lua_State* L);
  static int ScriptCB_DownloadLeaderBoardData(lua_State* L);
  static int ScriptCB_ResetLeaderBoardPlayerData(lua_State* L);
  static int ScriptCB_CancelLeaderBoardPlayerData(lua_State* L);
  static int ScriptCB_LeaderBoardDownloadDone(lua_State* L);
  static int ScriptCB_GetLeaderBoardPlayerData(lua_State* L);
  static int IsVideoModeSupported(lua_State* L);
  static int IsMultisamplingModeForcedFromDriver(lua_State* L);
  static int IsMultisamplingModeSupported(lua_State* L);
  static int GetMaxScreenSizeForMultisamplingMode(lua_State* L);
  static int GetMaxMultisamplingModeForScreenSize(lua_State* L);
  static int GetNumMultisamplingQualityModes(lua_State* L);
  static int GetMultisamplingModeDescription(lua_State* L);
  static int ScriptCB_SetProfileJoinIP(lua_State* L);
  static int ScriptCB_GetProfileJoinIP(lua_State* L);
  static int ScriptCB_SetMetaAllMapsOn(lua_State* L);
  static int ScriptCB_IsMetaAllMapsOn(lua_State* L);

  // Interface table: key bindings and pad calibration (LuaCallbacks_Bindings).
  static constexpr int kKeyboardRowsFoot = 42;     // set 0 lists every action but 34
  static constexpr int kKeyboardRowsVehicle = 40;  // sets 1 and 2 leave out 3 and 16 too
  static constexpr float kRawPressed = 0.125f;     // a raw input counts as pressed
  static constexpr float kAxisPressed = 0.75f;     // joystick axes and sliders (48..65)
  static constexpr float kMouseAxisPressed = 2.0f; // mouse movement (64, 65)
  static constexpr int kCalibrationCancel = 1;
  static constexpr int kCalibrationAccept = 2;
  // The action a 1-based list row stands for in a set; -1 for a row outside the list.
  static int ActionForRow(int row, int set);
  static int ScriptCB_GetKeyBoardCmds(lua_State* L);
  static int ScriptCB_SetBinding(lua_State* L);
  static int ScriptCB_ResetControl(lua_State* L);
  static int ScriptCB_UpdateCalibration(lua_State* L);
  static int ScriptCB_SaveCalibration(lua_State* L);
  // The capture toggles and the saved calibration back to start-up.
  static void ResetBindingRows();

  // General table: mission flow, rule flags and campaign progress (LuaCallbacks_Flow).
  // The player list's close rule: held is the player-list button now.
  static bool PlayerListDone(bool held, float missionTime);
  static int ScriptCB_RestartMission(lua_State* L);
  static int ScriptCB_GetMissionTime(lua_State* L);
  static int ScriptCB_SkipToPlayerList(lua_State* L);
  static int ScriptCB_ResetSkipToPlayerList(lua_State* L);
  static int ScriptCB_CheckPlayerListDone(lua_State* L);
  static int ScriptCB_GetDifficulty(lua_State* L);
  static int ScriptCB_SetDifficulty(lua_State* L);
  static int ScriptCB_SetPlayerSide(lua_State* L);
  static int ScriptCB_SetAIDifficulty(lua_State* L);
  static int ScriptCB_SetCanSwitchSides(lua_State* L);
  static int ScriptCB_SetHistoricalRulesOn(lua_State* L);
  static int ScriptCB_SetMetagameRulesOn(lua_State* L);
  static int ScriptCB_AreHistoricalRulesOn(lua_State* L);
  static int ScriptCB_AreMetagameRulesOn(lua_State* L);
  static int ScriptCB_SetLastBattleVictoryValid(lua_State* L);
  static int ScriptCB_GetLastBattleVictory(lua_State* L);
  static int ScriptCB_SetSPProgress(lua_State* L);
  static int ScriptCB_GetSPProgress(lua_State* L);
  static int ScriptCB_SaveSPState(lua_State* L);
  static int ScriptCB_IsSPStateSaved(lua_State* L);
  static int ScriptCB_IndexMultipageText(lua_State* L);
  static int ScriptCB_ShowMultipageText(lua_State* L);
  static int ScriptCB_SetMouseMark(lua_State* L);
  static int ScriptCB_ResetMouseMark(lua_State* L);
  static int ScriptCB_CheckMouseMark(lua_State* L);
  static int ScriptCB_SetDCMap(lua_State* L);
  static int ScriptCB_HideDownloadableContent(lua_State* L);
  static int ScriptCB_ShouldCheckPatch(lua_State* L);
  static int ScriptCB_DoneCheckPatch(lua_State* L);
  // The campaign state, the mouse mark, the paged text back to start-up.
  static void ResetFlowRows();

  // General table: game options and controllers (LuaCallbacks_GameOptions).
  static constexpr uint8_t kFriendlyFireOn = 100;  // percent; the only other value is 0
  static int ScriptCB_AreHeroesOn(lua_State* L);
  static int ScriptCB_SetHeroesOn(lua_State* L);
  static int ScriptCB_IsAutoAimOn(lua_State* L);
  static int ScriptCB_SetAutoAimOn(lua_State* L);
  static int ScriptCB_IsRumbleOn(lua_State* L);
  static int ScriptCB_SetRumbleOn(lua_State* L);
  static int ScriptCB_IsToolTipOn(lua_State* L);
  static int ScriptCB_IsToolTipAuto(lua_State* L);
  static int ScriptCB_NextToolTipState(lua_State* L);
  static int ScriptCB_PrevToolTipState(lua_State* L);
  static int ScriptCB_ResetToolTips(lua_State* L);
  static int ScriptCB_GetFriendlyFire(lua_State* L);
  static int ScriptCB_SetFriendlyFire(lua_State* L);
  static int ScriptCB_SetHorizontalSplitScreen(lua_State* L);
  static int ScriptCB_IsHorizontalSplitScreen(lua_State* L);
  static int ScriptCB_IsPCVideoFixedFunction(lua_State* L);
  static int ScriptCB_SetPCBrightnessContrast(lua_State* L);
  static int ScriptCB_GetNumControllers(lua_State* L);
  static int ScriptCB_SetIgnoreControllerRemoval(lua_State* L);
  static int ScriptCB_SetAutoAcquireControllers(lua_State* L);
  static int ScriptCB_UnbindController(lua_State* L);
  static int ScriptCB_ReadAllControllers(lua_State* L);
  static int ScriptCB_ReadLeftstick(lua_State* L);

  // General table: controls, first-person view and display options (LuaCallbacks_Controls).
  // The processed-input type of each script function id (-1: none).
  static constexpr int kFunctionIds = 20;
  static constexpr int kFunctionIdTypes[kFunctionIds] = {-1, 3,  2,  0,  1, 12, 14, 7,  4,  6,
                                                         -1, 10, 8, 11, 9, 5,  -1, -1, -1, -1};
  // The type of a script function id; -1 outside 0..19.
  static int FunctionIdType(int id);
  // The first function id of a type; 0 when none has it.
  static int FunctionIdOfType(int type);
  static constexpr int kMaxDisplayModes = 50;
  static constexpr float kMinColourLevel = 0.2f;  // brightness and contrast
  static constexpr float kMaxColourLevel = 0.8f;
  // True for the screen sizes the display tables offer.
  static bool IsOfferedResolution(uint32_t width, uint32_t height);
  static int ScriptCB_GetFunctionIdForButtonId(lua_State* L);
  static int ScriptCB_SetFunctionIdForButtonId(lua_State* L);
  static int ScriptCB_GetFunctionIdForAnalogId(lua_State* L);
  static int ScriptCB_SetFunctionIdForAnalogId(lua_State* L);
  static int ScriptCB_GetYAxisFlip(lua_State* L);
  static int ScriptCB_SetYAxisFlip(lua_State* L);
  static int ScriptCB_GetControlScale(lua_State* L);
  static int ScriptCB_SetControlScale(lua_State* L);
  static int ScriptCB_GetControlMode(lua_State* L);
  static int ScriptCB_SetControlMode(lua_State* L);
  static int ScriptCB_IsJoystickEnabled(lua_State* L);
  static int ScriptCB_SetJoystickEnabled(lua_State* L);
  static int ScriptCB_ResetControlsToDefault(lua_State* L);
  static int ScriptCB_ResetGameOptionsToDefault(lua_State* L);
  static int ScriptCB_IsFirstPersonView(lua_State* L);
  static int ScriptCB_SetFirstPersonView(lua_State* L);
  static int ScriptCB_SetPCVideoOptions(lua_State* L);
  static int ScriptCB_GetPCVideoOptions(lua_State* L);
  static int ScriptCB_GetAutodetectPCVideoOptions(lua_State* L);
  static int ScriptCB_GetIdealResolution(lua_State* L);
  static int ScriptCB_SetResolution(lua_State* L);
  static int ScriptCB_FillResolutionTable(lua_State* L);
  static int ScriptCB_FillMultisampleTable(lua_State* L);
  // The pause and statistics screens (LuaCallbacks_Flow).
  static int ScriptCB_Unpause(lua_State* L);
  static int ScriptCB_Freecamera(lua_State* L);
  static int ScriptCB_QuitFromStats(lua_State* L);

  // Sound table: the mission's music and voice-over cues (LuaCallbacks_SoundCues).
  // A cue's threshold: the number itself, or with fraction that share of the team's (1-based)
  // reinforcements now.
  static int CueThreshold(int team, double threshold, bool fraction);
  static int SetAttackingTeam(lua_State* L);
  static int SetVictoryMusic(lua_State* L);
  static int SetDefeatMusic(lua_State* L);
  static int SetOutOfBoundsVoiceOver(lua_State* L);
  static int SetLowReinforcementsVoiceOver(lua_State* L);
  static int ScriptCB_SetBleedingRepeatTime(lua_State* L);
  static int SetBleedingVoiceOver(lua_State* L);
  static int SetReservesVO(lua_State* L);
  static int SetPlanetaryBonusVoiceOver(lua_State* L);

  // Sound table.
  static int SetSoundEffect(lua_State* L);
  static int OpenAudioStream(lua_State* L);
  static int SetAmbientMusic(lua_State* L);
  static int ScriptCB_SoundEnable(lua_State* L);
  static int ScriptCB_SoundDisable(lua_State* L);
  static int ScriptCB_GetMixConfig(lua_State* L);
  static int ScriptCB_GetOutputMode(lua_State* L);
  static int ScriptCB_GetMixConfigChanged(lua_State* L);
  static int ScriptCB_GetBassManagement(lua_State* L);
  // The rows that do nothing on this platform ("ScriptCB_PreviousOutputMode",
  // "ScriptCB_PlayAuditionEffect").
  static int SoundNothing(lua_State* L);
  static int ScriptCB_IsShellMusicPlaying(lua_State* L);
  static int ScriptCB_SndBusFade(lua_State* L);
  static int ScriptCB_SndPlaySound(lua_State* L);
  static int StopAudioStream(lua_State* L);
  static int CloseAudioStream(lua_State* L);
  static int AudioStreamComplete(lua_State* L);
  static int PlayAudioStream(lua_State* L);
  static int PlayAudioStreamUsingProperties(lua_State* L);
  static int AudioStreamAppendSegments(lua_State* L);
  // Scales a value of every sound and stream-sound set of a name (the parameter by its hash).
  static int ScaleSoundParameter(lua_State* L);
  // Whether the sound rows may act (false after "ScriptCB_SoundDisable" until
  // "ScriptCB_SoundEnable" or the next registration).
  static bool IsSoundEnabled();
  // Voice chat, shell music and the two delayed-sound slots.
  static int ScriptCB_VoiceEnable(lua_State* L);
  static int ScriptCB_GetVoiceEnable(lua_State* L);
  static int ScriptCB_SetShellMusic(lua_State* L);
  static int ScriptCB_SetShellMusicInterval(lua_State* L);
  static int ScriptCB_ShellPlayDelayedStream(lua_State* L);
  // Mix configuration, speakers and volumes.
  static int ScriptCB_NextMixConfig(lua_State* L);
  static int ScriptCB_GetCoreAudioMixConfig(lua_State* L);
  static int ScriptCB_NextCoreAudioMixerConfig(lua_State* L);
  static int ScriptCB_NextOutputMode(lua_State* L);
  static int ScriptCB_HWSupport(lua_State* L);
  static int ScriptCB_ToggleEffects(lua_State* L);
  static int ScriptCB_EffectsEnabled(lua_State* L);
  static int ScriptCB_GetEAXVersion(lua_State* L);
  static int ScriptCB_SetBassManagement(lua_State* L);
  static int ScriptCB_SetVolumes(lua_State* L);
  static int ScriptCB_GetVolumes(lua_State* L);
  static int ScriptCB_ResetSoundToDefault(lua_State* L);
  // The mouse and joystick sensitivities of the options screens' controller's control mode.
  static int ScriptCB_GetMouseSensitivity(lua_State* L);
  static int ScriptCB_SetMouseSensitivity(lua_State* L);
  static int ScriptCB_GetJoySensitivity(lua_State* L);
  static constexpr float kMinSensitivity = 0.5f;
  static constexpr float kMaxSensitivity = 10.0f;
  // The mix configuration "ScriptCB_NextMixConfig" goes to from the current one: 2 to 1 below
  // speaker configuration 5, else to 3; 1 and 3 to 2; every other stays.
  static uint32_t NextMixConfig(uint32_t current, uint32_t speakerConfig);
  // The speaker configuration "ScriptCB_NextOutputMode" goes to with a device of that many
  // channels (3 stereo, 5 quadraphonic, 6 5.1), and the channel count it asks for (0: the
  // configuration is none of these and stays).
  struct OutputMode {
    uint32_t speakerConfig;
    uint32_t channels;
  };
  static OutputMode NextOutputMode(uint32_t speakerConfig, uint32_t deviceChannels);

  // Engine-side entry points: the shell's frame restarts stopped shell music; the game sound
  // engine's update runs the delayed sounds, its destruction clears them.
  static void UpdateShellMusic(float dt);
  static void UpdateDelayedSounds(float dt);
  static void InitDelayedSounds();
  static constexpr int kDelayedSoundSlots = 2;
  static constexpr float kDefaultShellMusicInterval = 10.0f;  // seconds
  static constexpr int kMaxVolume = 10;

  // Interface table.
  static int ScriptCB_SetIFScreen(lua_State* L);
  static int ScriptCB_PushScreen(lua_State* L);
  static int ScriptCB_PopScreen(lua_State* L);
  static int ScriptCB_OpenPopup(lua_State* L);
  static int ScriptCB_ClosePopup(lua_State* L);
  static int ScriptCB_IsPopupOpen(lua_State* L);
  static int ScriptCB_OpenMovie(lua_State* L);
  static int ScriptCB_CloseMovie(lua_State* L);
  static int ScriptCB_PlayMovie(lua_State* L);
  static int ScriptCB_IsMoviePlaying(lua_State* L);
  static int ScriptCB_AreMoviePropertiesPlaying(lua_State* L);
  static int ScriptCB_StopMovie(lua_State* L);
  static int ScriptCB_SetMovieAudioBus(lua_State* L);
  static int ScriptCB_IsPropertyPlayingNow(lua_State* L);
  static int ScriptCB_SetIgnoreInputs(lua_State* L);
  static int ScriptCB_OpenErrorBox(lua_State* L);
  static int ScriptCB_CloseErrorBox(lua_State* L);
  static int ScriptCB_IsErrorBoxOpen(lua_State* L);
  static int ScriptCB_GetErrorLevel(lua_State* L);
  static int ScriptCB_GetScreenInfo(lua_State* L);
  static int ScriptCB_GetSafeScreenInfo(lua_State* L);
  static int ScriptCB_GetFontHeight(lua_State* L);
  static int ScriptCB_SetSunlight(lua_State* L);
  static int ScriptCB_IsPAL(lua_State* L);
  static int ScriptCB_IsFileExist(lua_State* L);
  static int ScriptCB_GameRangerInstalled(lua_State* L);
  static int ScriptCB_LaunchGameRanger(lua_State* L);
  static int ScriptCB_EnableCursor(lua_State* L);

  // Interface table: building (LuaCallbacks_IFaceTree).
  static int ScriptCB_AddIFScreen(lua_State* L);
  static int ScriptCB_SetIFScreenViewport(lua_State* L);
  static int ScriptCB_EndIFScreen(lua_State* L);
  static int ScriptCB_AddIFContainer(lua_State* L);
  static int ScriptCB_AddIFText(lua_State* L);
  static int ScriptCB_AddIFFlashyText(lua_State* L);
  static int ScriptCB_AddIFImage(lua_State* L);
  static int ScriptCB_AddIFMaskImage(lua_State* L);
  static int ScriptCB_AddIFModel(lua_State* L);
  static int ScriptCB_EndIFObj(lua_State* L);
  static int ScriptCB_IFObj_GetCPointer(lua_State* L);
  static int ScriptCB_IFObj_SetUseSafezone(lua_State* L);
  static int ScriptCB_IFObj_SetScreenPosition(lua_State* L);
  // Generic element properties.
  static int ScriptCB_IFObj_GetVis(lua_State* L);
  static int ScriptCB_IFObj_SetVis(lua_State* L);
  static int ScriptCB_IFObj_IsEnabled(lua_State* L);
  static int ScriptCB_IFObj_Enable(lua_State* L);
  static int ScriptCB_IFObj_IsGroup(lua_State* L);
  static int ScriptCB_IFObj_GetZOrder(lua_State* L);
  static int ScriptCB_IFObj_SetZOrder(lua_State* L);
  static int ScriptCB_IFObj_BringToFront(lua_State* L);
  static int ScriptCB_IFObj_SendToBack(lua_State* L);
  static int ScriptCB_IFObj_GetColor(lua_State* L);
  static int ScriptCB_IFObj_SetColor(lua_State* L);
  static int ScriptCB_IFObj_GetAlpha(lua_State* L);
  static int ScriptCB_IFObj_SetAlpha(lua_State* L);
  static int ScriptCB_IFObj_GetPos(lua_State* L);
  static int ScriptCB_IFObj_SetPos(lua_State* L);
  static int ScriptCB_IFObj_SetWidthHeight(lua_State* L);
  static int ScriptCB_IFObj_SetRotation(lua_State* L);
  static int ScriptCB_IFObj_SetRelativeRotation(lua_State* L);
  static int ScriptCB_IFObj_SetBasicRotation(lua_State* L);
  static int ScriptCB_IFObj_ResolveOnly(lua_State* L);
  static int ScriptCB_IFObj_CreateHotSpot(lua_State* L);
  static int ScriptCB_IFObj_RemoveHotSpot(lua_State* L);
  static int ScriptCB_IFObj_TestHotSpot(lua_State* L);
  static int ScriptCB_IFObj_MouseOver(lua_State* L);

  // Interface table: element kinds (LuaCallbacks_IFaceKinds).
  static int ScriptCB_IFText_SetString(lua_State* L);
  static int ScriptCB_IFText_SetUString(lua_State* L);
  static int ScriptCB_IFText_SetFont(lua_State* L);
  static int ScriptCB_IFText_SetTextStyle(lua_State* L);
  static int ScriptCB_IFText_SetTextBreak(lua_State* L);
  static int ScriptCB_IFText_SetJustify(lua_State* L);
  static int ScriptCB_IFText_SetTextBox(lua_State* L);
  static int ScriptCB_IFText_GetTextBox(lua_State* L);
  static int ScriptCB_IFText_SetTextScale(lua_State* L);
  static int ScriptCB_IFText_GetTextScaleX(lua_State* L);
  static int ScriptCB_IFText_GetTextScaleY(lua_State* L);
  static int ScriptCB_IFText_SetLeading(lua_State* L);
  static int ScriptCB_IFText_GetLeading(lua_State* L);
  static int ScriptCB_IFText_SetIntercharacterSpacing(lua_State* L);
  static int ScriptCB_IFText_GetIntercharacterSpacing(lua_State* L);
  static int ScriptCB_IFText_GetTextExtent(lua_State* L);
  static int ScriptCB_IFText_GetDisplayRect(lua_State* L);
  static int ScriptCB_IFText_SetTextPosition(lua_State* L);
  static int ScriptCB_IFFlashyText_Setup(lua_State* L);
  static int ScriptCB_IFFlashyText_SetTextColor(lua_State* L);
  static int ScriptCB_IFFlashyText_SetBackground(lua_State* L);
  static int ScriptCB_IFFlashyText_SetBackgroundSize(lua_State* L);
  static int ScriptCB_IFFlashyText_SetBackgroundRightJustify(lua_State* L);
  static int ScriptCB_IFFlashyText_StartFlashiness(lua_State* L);
  static int ScriptCB_IFImage_SetTexture(lua_State* L);
  static int ScriptCB_IFImage_SetRect(lua_State* L);
  static int ScriptCB_IFImage_GetRect(lua_State* L);
  static int ScriptCB_IFImage_SetTexCoords(lua_State* L);
  static int ScriptCB_IFImage_GetTexCoords(lua_State* L);
  static int ScriptCB_IFMaskImage_SetMaskTexture(lua_State* L);
  static int ScriptCB_IFMaskImage_SetMaskTexCoords(lua_State* L);
  static int ScriptCB_IFMaskImage_GetMaskTexCoords(lua_State* L);
  static int ScriptCB_IFModel_SetModel(lua_State* L);
  static int ScriptCB_IFModel_SetAnimation(lua_State* L);
  static int ScriptCB_IFModel_SetScale(lua_State* L);
  static int ScriptCB_IFModel_GetScale(lua_State* L);
  static int ScriptCB_IFModel_SetDepth(lua_State* L);
  static int ScriptCB_IFModel_GetDepth(lua_State* L);
  static int ScriptCB_IFModel_SetOmegaY(lua_State* L);
  static int ScriptCB_IFModel_SetRotation(lua_State* L);
  static int ScriptCB_IFModel_GetRotation(lua_State* L);
  static int ScriptCB_IFModel_SetTranslation(lua_State* L);
  static int ScriptCB_IFModel_GetTranslation(lua_State* L);
  static int ScriptCB_IFModel_SetLighting(lua_State* L);

  // The mission state's name hash ("mission") and the shell's ("shell").
  static constexpr uint32_t kMissionHash = 0x8FF60339;
  static constexpr uint32_t kShellHash = 0x11E1FC01;

 private:
  static void RegisterTable(lua_State* L, std::span<const Row> table);
  // A team index of a team row: true for 0..7; otherwise a warning naming the row.
  static bool CheckTeam(const char* row, int team);
  // A number a row keeps as a float setting: true when finite; otherwise a warning.
  static bool CheckFinite(const char* row, double value);
  // (team, other): the team's relation to the other team.
  static int SetRelation(lua_State* L, const char* row, int relation);
  // (index, size, texture): a bird or fish type of the three-entry type table.
  static void SetAmbientType(lua_State* L, const char* row, void (*set)(int, float, const char*));
  // (level) read by luaL_checknumber: the skill level, clamped; relative adds to it, and only
  // when the difficulty preference is the given one (0: any).
  static int SetSkill(lua_State* L, bool player, bool relative, int preference);
  // (number): one AI value; finiteOnly refuses a NaN or an infinity with a warning.
  static int SetAIValueRow(lua_State* L, const char* row, AIValue which, bool finiteOnly);
  static bool InShell();
  // True while the current viewport has a screen manager (0 or 1).
  static bool GuiReady();
  // The text of a row that takes exactly one text; null otherwise.
  static const char* OneText(lua_State* L);

  static int sGcCallCount;
};
