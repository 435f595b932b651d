#pragma once
// CommandLineSettings: every switch the command line sets, in one plain record that the
// subsystems read once they exist. Members carry the names their owners use; switches that
// belong to a class sit in a member named after that class (gCommandLine.GameSoundEngine.
// gMaxVoices), the others are flat (gCommandLine.g_bNoRender). A default-constructed record
// holds the values the program has before the command line is read.
//
// Where an option asks another subsystem to do something (force a language, disable the
// start-up music, add a mission to the automatic network session, switch the online service
// off, initialise the matchmaking kit), the request is recorded here and that subsystem
// carries it out when it starts.
//
// Main thread only. The record is written by ParseCommandLine (app/CommandLine.h) at start-up
// and read afterwards.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Who started the program, as found by ParseCommandLine.
enum class CommandLineLauncher : uint8_t {
  kOther = 0,       // a shell, a script, or not known
  kFinder = 1,      // the file browser: the first argument is the launch serial, skipped
  kDock = 2,        // the application bar: as kFinder
  kGameRanger = 3,  // the matchmaking client: first argument skipped, matchmaking launch
};

// One mission named on the command line for the automatic network session, in the order
// given. The network layer passes each to AddAutoNetMission, which keeps at most 32 and
// names of up to 7 characters.
struct AutoNetMissionRequest {
  std::string name;
  int32_t first = 0;
  int32_t second = 0;

  bool operator==(const AutoNetMissionRequest&) const = default;
};

struct CommandLineSettings {
  static constexpr size_t kAutoNetScriptMax = 31;
  static constexpr size_t kAutoNetSessionMax = 63;
  static constexpr size_t kConnectAddrMax = 63;
  static constexpr size_t kAutoNameMax = 31;
  static constexpr size_t kAutoEmailMax = 63;
  static constexpr size_t kAutoPPassMax = 31;
  static constexpr size_t kAutoPasswordMax = 127;
  static constexpr int32_t kNoForcedLanguage = -1;

  CommandLineLauncher launcher = CommandLineLauncher::kOther;

  struct PerformanceTimerSwitches {
    bool _bEnabled = false;  // "/profile": performance timers measure
    bool operator==(const PerformanceTimerSwitches&) const = default;
  } PerformanceTimer;

  struct AIUtilSwitches {
    bool gAIDebugOutput = false;        // "/ai"
    bool gAIDebugOutputNoText = false;  // "/ainotext"
    bool operator==(const AIUtilSwitches&) const = default;
  } AIUtil;

  struct LocalizeDBRequests {
    // Language id to hand to LocalizeDB::ForceLanguageID ("/lang"); kNoForcedLanguage keeps
    // the language of the system.
    int32_t forcedLanguageID = kNoForcedLanguage;
    bool operator==(const LocalizeDBRequests&) const = default;
  } LocalizeDB;
  bool gUseEnglishLVLs = false;  // "/lang" above 100: level files of the default language

  int32_t journalMode = 0;        // 0 off, 1 record ("/record"), 2 play back ("/playback")
  bool defaultValuesMode = true;  // "/notvalues" clears it

  struct ShellLoopSwitches {
    // 0 show the legal notice, 1 launched with online-service parameters, 2 skip it.
    int32_t sLegalShowtype = 0;
    bool operator==(const ShellLoopSwitches&) const = default;
  } ShellLoop;

  struct SkarnelSwitches {
    bool _bFirstPersonEnabled = true;  // "/firstperson" (already the default)
    bool operator==(const SkarnelSwitches&) const = default;
  } Skarnel;

  bool netShowNames = true;  // "/nonames" clears it

  // Simulated network drag.
  bool dragEnabled = false;
  int32_t dragBandwidth = 3000;
  int32_t dragLatency = 0;
  int32_t dragLoss = 0;

  // Automatic network session and matchmaking launch.
  bool autoNetEnabled = false;
  std::string autoNetScript;   // "host" or "client", at most kAutoNetScriptMax characters
  std::string autoNetSession;  // session name, at most kAutoNetSessionMax characters
  int32_t autoNetPlayers = 2;
  bool autoNetLan = false;
  bool autoNetRandomize = false;
  std::vector<AutoNetMissionRequest> autoNetMissions;
  bool gbGameRangerEnabled = false;
  bool gbGameRangerIsHost = false;

  // Player limits.
  int32_t netPlayerLimit = 50;
  int32_t netMaxNonDedicatedPlayers = 50;
  int32_t netMaxDedicatedPlayers = 50;
  int32_t netMaxPlayersSupported = 0;

  bool g_bNoRender = false;  // headless: no window, no drawing
  bool gUseMovies = true;
  bool g_bNoSound = false;
  float g_fFixedRate = 0.0f;  // frames per second; 0 or below means measured time

  struct GameSoundEngineSwitches {
    bool startupMusicDisabled = false;      // request for GameSoundEngine::DisableStartupMusic
    float gSoftMixerBufferSizeMs = 100.0f;  // milliseconds, at least 20
    bool gCentreSpeakerEnhancement = true;
    int32_t gMaxVoices = 32;  // 8..32
    bool operator==(const GameSoundEngineSwitches&) const = default;
  } GameSoundEngine;

  struct PlayerPrefsSwitches {
    int32_t gDefaultTeamNum = 1;
    int32_t gDefaultDifficulty = 2;  // 1..3
    bool operator==(const PlayerPrefsSwitches&) const = default;
  } PlayerPrefs;

  bool gNoNPCs = false;  // "/noai": no bots

  // Network game.
  int32_t netCrashAddr = 0;
  int32_t netThrottle = 0;
  bool netAutoAssignTeams = true;
  int32_t netNumBots = 16;
  bool netHeroesEnabled = false;
  int32_t netFPS = 20;  // network turns per second
  bool netFrameLock = true;
  uint32_t netPasswordHash = 0;  // CRC-32 of the "/password" text; 0 for none
  bool netAutoAim = true;
  bool netTeamDamage = true;
  int32_t netDifficulty = 2;
  float netGameSlice = 1.0f;

  struct NetSetupRequests {
    // Set when the command line switched the online matchmaking service off
    // (NetSetup::EnableOnlineService with false); empty when it did not touch it.
    std::optional<bool> enableOnlineService;
    // The value the command line left in NetSetup::mPasswordHash: set by the "-password"
    // forms to netPasswordHash as it stood then; empty when they were not given.
    std::optional<uint32_t> mPasswordHash;
    bool operator==(const NetSetupRequests&) const = default;
  } NetSetup;

  // Matchmaking kit: initialise it with its default options and the team names
  // kMatchmakingTeam1 and kMatchmakingTeam2 (set by a launch from the matchmaking client).
  bool matchmakingInitRequested = false;

  bool pcWindowed = false;     // "/win"
  bool pcPostInstall = false;  // "/install": post-install mode

  // Online-service connection parameters.
  std::string gGamespyAutoConnectAddr;  // at most kConnectAddrMax characters
  std::string gGamespyAutoName;         // at most kAutoNameMax characters
  std::string gGamespyAutoEmail;        // at most kAutoEmailMax characters
  std::string gGamespyAutoPPass;        // at most kAutoPPassMax characters; never logged
  uint32_t gGamespyAutoPass = 0;        // CRC-32 of the "-password" text

  bool gLogFinalScore = false;     // write "finalscore.log" at the end of a match
  bool verbose = false;            // "/verbose": notes of every severity on standard error
  int32_t gSpawnInvicibility = 0;  // invincibility after spawning

  bool operator==(const CommandLineSettings&) const = default;
};

inline constexpr const char* kMatchmakingTeam1 = "Team 1";
inline constexpr const char* kMatchmakingTeam2 = "Team 2";

// The switches of this run.
extern CommandLineSettings gCommandLine;
