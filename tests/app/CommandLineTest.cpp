#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GameStateSetup.h"
#include "app/detail/CommandLineTokenizer.h"
#include "net/game/NetCodecs.h"
#include "net/game/NetGame.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "core/VekHash.h"
#include "support/LogCapture.h"

// Every field, so that a failing comparison shows which switch differs.
void PrintTo(const CommandLineSettings& s, std::ostream* os) {
  // Two NetSetup fields are optional, and "unset" has to look different from 0: a password hash of
  // 0 is an expected value in some cases, while others expect no value at all. GoogleTest finds
  // PrintTo through argument-dependent lookup, so the function must stay in the namespace of
  // CommandLineSettings and cannot move into the unnamed one below.
  auto opt = [](const auto& o) { return o ? std::to_string(*o) : std::string("unset"); };
  *os << "\n launcher=" << int(s.launcher)
      << " PerformanceTimer._bEnabled=" << s.PerformanceTimer._bEnabled
      << " AIUtil=" << s.AIUtil.gAIDebugOutput << s.AIUtil.gAIDebugOutputNoText
      << " forcedLanguageID=" << s.LocalizeDB.forcedLanguageID
      << " gUseEnglishLVLs=" << s.gUseEnglishLVLs << "\n journalMode=" << s.journalMode
      << " defaultValuesMode=" << s.defaultValuesMode
      << " sLegalShowtype=" << s.ShellLoop.sLegalShowtype
      << " _bFirstPersonEnabled=" << s.Skarnel._bFirstPersonEnabled
      << " netShowNames=" << s.netShowNames << "\n drag=" << s.dragEnabled << " " << s.dragBandwidth
      << " " << s.dragLatency << " " << s.dragLoss << "\n autoNet=" << s.autoNetEnabled
      << " script=\"" << s.autoNetScript << "\" session=\"" << s.autoNetSession
      << "\" players=" << s.autoNetPlayers << " lan=" << s.autoNetLan
      << " randomize=" << s.autoNetRandomize << " missions=";
  for (const AutoNetMissionRequest& m : s.autoNetMissions)
    *os << "{" << m.name << "," << m.first << "," << m.second << "}";
  *os << "\n GameRanger=" << s.gbGameRangerEnabled << s.gbGameRangerIsHost
      << " init=" << s.matchmakingInitRequested << " limits=" << s.netPlayerLimit << "/"
      << s.netMaxNonDedicatedPlayers << "/" << s.netMaxDedicatedPlayers << "/"
      << s.netMaxPlayersSupported << "\n noRender=" << s.g_bNoRender << " movies=" << s.gUseMovies
      << " noSound=" << s.g_bNoSound << " fixedRate=" << s.g_fFixedRate
      << "\n sound: noMusic=" << s.GameSoundEngine.startupMusicDisabled
      << " mixMs=" << s.GameSoundEngine.gSoftMixerBufferSizeMs
      << " centre=" << s.GameSoundEngine.gCentreSpeakerEnhancement
      << " voices=" << s.GameSoundEngine.gMaxVoices << "\n team=" << s.PlayerPrefs.gDefaultTeamNum
      << " difficulty=" << s.PlayerPrefs.gDefaultDifficulty << " noNPCs=" << s.gNoNPCs
      << "\n net: crash=" << s.netCrashAddr << " throttle=" << s.netThrottle
      << " autoAssign=" << s.netAutoAssignTeams << " bots=" << s.netNumBots
      << " heroes=" << s.netHeroesEnabled << " fps=" << s.netFPS << " frameLock=" << s.netFrameLock
      << " pwHash=" << s.netPasswordHash << " autoAim=" << s.netAutoAim
      << " teamDamage=" << s.netTeamDamage << " difficulty=" << s.netDifficulty
      << " slice=" << s.netGameSlice
      << "\n NetSetup: online=" << opt(s.NetSetup.enableOnlineService)
      << " mPasswordHash=" << opt(s.NetSetup.mPasswordHash) << "\n windowed=" << s.pcWindowed
      << " postInstall=" << s.pcPostInstall << "\n gamespy: connect=\"" << s.gGamespyAutoConnectAddr
      << "\" name=\"" << s.gGamespyAutoName << "\" email=\"" << s.gGamespyAutoEmail << "\" ppass=\""
      << s.gGamespyAutoPPass << "\" pass=" << s.gGamespyAutoPass
      << "\n logFinalScore=" << s.gLogFinalScore << " spawn=" << s.gSpawnInvicibility << "\n";
}

namespace {

// The query functions take no arguments, so what they should answer is passed to them through
// these variables. A null name stands for a parent process that could not be named.
const char* sLauncherName = nullptr;
MatchmakingLaunchCommand sMatchmakingCommand;
int sLauncherQueries = 0;

const char* QueryLauncher() {
  // Counted so that a test can tell "was not asked" from "was asked and the answer had no effect".
  ++sLauncherQueries;
  return sLauncherName;
}
MatchmakingLaunchCommand QueryMatchmaking() { return sMatchmakingCommand; }

uint32_t Crc(const std::string& text) {
  // Hashes the characters without a terminating null, starting from 0. Expected password hashes
  // are computed here from the plain text, so the cases hold no precomputed numbers.
  return CalcCRC(text.data(), static_cast<unsigned int>(text.size()), 0);
}

using Expect = void (*)(CommandLineSettings& s);

// One table entry. The fields after expect have defaults and are filled by position, so an entry
// that needs a late one has to spell out those before it: "0, nullptr, {}, true" is there just to
// reach direct. The expect function starts from default settings and changes what the arguments
// should change; a side effect on some other field therefore fails the comparison. Being a plain
// function pointer, it accepts only lambdas without captures, which is why the shared strings live
// at namespace scope.
struct Case {
  const char* title;
  std::vector<std::string> args;  // after the program path
  Expect expect;
  // The exact number of log messages, not a minimum: an unexpected extra warning fails the entry
  // as well.
  size_t warnings = 0;
  const char* launcher = nullptr;  // parent process name
  MatchmakingLaunchCommand command = {};
  bool direct = false;  // hand args to the vector form instead of joining them into a line
};

class AppCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // gCommandLine outlives a single test, so it is put back to its defaults both before and after
    // each one.
    gCommandLine = CommandLineSettings{};
    // Replaces the launch queries, so that the process that happened to start the test run cannot
    // influence the results.
    SetCommandLineLaunchQueries({&QueryLauncher, &QueryMatchmaking});
    sLauncherName = nullptr;
    sMatchmakingCommand = {};
    sLauncherQueries = 0;
  }
  void TearDown() override {
    SetCommandLineLaunchQueries({});
    gCommandLine = CommandLineSettings{};
  }

  // Runs the arguments as the program's start does (or through the vector form).
  static void Run(const Case& c) {
    // SetUp runs once per test, but the table test calls Run once per entry. Without this reset
    // the switches of one entry would still be set in the next.
    gCommandLine = CommandLineSettings{};
    sLauncherName = c.launcher;
    sMatchmakingCommand = c.command;
    std::vector<const char*> argv{"/usr/games/korvalen"};
    // The vector form is run with an empty program path; the first element is the program's place
    // in both forms and is not parsed as an argument.
    if (c.direct) argv[0] = "";
    // The pointers borrow the strings inside the entry, which stays alive until parsing has
    // returned.
    for (const std::string& a : c.args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    if (c.direct) {
      // The count leaves out the closing null pointer, as the argc passed to main does.
      ParseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
    } else {
      ParseProgramArguments(static_cast<int>(argv.size()) - 1, argv.data());
    }
  }
};

// These strings must be defined above kCases. The table copies them while it is being built, and
// objects with run-time initialisation are built in order of definition within one source file.
const std::string kSecret = "hunter2Secret";
const std::string kLong200(200, 'x');

// Filler token that makes a token starting right after it end one character past the
// line limit when that token is `tokenLength` long.
std::string FillerBefore(size_t tokenLength) {
  // With a limit of M and a token of 8, the filler has M - 8 characters, the separating space
  // makes M - 7, and the token ends at M + 1. A tokenLength above the limit would wrap the
  // unsigned subtraction, so keep it below.
  return std::string(CommandLineTokenizer::kLineMax - tokenLength, 'f');
}

// Entries are independent of each other and may be reordered. Besides setting switches they pin
// down parsing rules. In the quoted /gamename value the outer quotes go and the backslash and the
// quote after it each become an underscore, giving a__b. An option that takes a value takes the
// next argument even if it looks like an option, so "/netregion /win" leaves the window setting
// alone.
const Case kCases[] = {
    {"no arguments", {}, [](CommandLineSettings&) {}},
    {"/profile", {"/profile"}, [](CommandLineSettings& s) { s.PerformanceTimer._bEnabled = true; }},
    {"/ai /ainotext",
     {"/ai", "/ainotext"},
     [](CommandLineSettings& s) {
       s.AIUtil.gAIDebugOutput = true;
       s.AIUtil.gAIDebugOutputNoText = true;
     }},
    {"/lang 3", {"/lang", "3"}, [](CommandLineSettings& s) { s.LocalizeDB.forcedLanguageID = 3; }},
    {"/lang 103: default-language levels, language 3",
     {"/lang", "103"},
     [](CommandLineSettings& s) {
       // A number above 100 carries two settings: 103 switches the level flag on and leaves 103 -
       // 100 = 3 as the language. The next entry fixes the boundary, where 100 is stored as it is
       // and the flag stays off.
       s.gUseEnglishLVLs = true;
       s.LocalizeDB.forcedLanguageID = 3;
     }},
    {"/lang 100 is not above 100",
     {"/lang", "100"},
     [](CommandLineSettings& s) { s.LocalizeDB.forcedLanguageID = 100; }},
    {"/record", {"/record"}, [](CommandLineSettings& s) { s.journalMode = 1; }},
    {"/playback after /record wins",
     {"/record", "/playback"},
     [](CommandLineSettings& s) { s.journalMode = 2; }},
    {"/notvalues", {"/notvalues"}, [](CommandLineSettings& s) { s.defaultValuesMode = false; }},
    {"/nointro", {"/nointro"}, [](CommandLineSettings& s) { s.ShellLoop.sLegalShowtype = 2; }},
    {"/nonames", {"/nonames"}, [](CommandLineSettings& s) { s.netShowNames = false; }},
    {"/bandwidth /latency /loss",
     {"/bandwidth", "5000", "/latency", "150", "/loss", "10"},
     [](CommandLineSettings& s) {
       // Nothing in these arguments asks for drag by itself; giving the values turns it on. The
       // later entry with a trailing /bandwidth checks the other side: without a value, drag stays
       // off.
       s.dragEnabled = true;
       s.dragBandwidth = 5000;
       s.dragLatency = 150;
       s.dragLoss = 10;
     }},
    {"/nodrag switches drag off, values stay",
     {"/latency", "99", "/nodrag"},
     [](CommandLineSettings& s) { s.dragLatency = 99; }},
    {"/autonet host",
     {"/autonet", "host"},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
     }},
    {"/autonet value cut to 31",
     {"/autonet", kLong200},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = std::string(31, 'x');
     }},
    {"/playercount /playerlimit /netplayers",
     {"/playercount", "8", "/playerlimit", "16", "/netplayers", "24"},
     [](CommandLineSettings& s) {
       s.autoNetPlayers = 8;
       // /playerlimit sets three limits at once, while /netplayers sets a fourth of its own, so 16
       // and 24 have to end up in different fields.
       s.netPlayerLimit = s.netMaxNonDedicatedPlayers = s.netMaxDedicatedPlayers = 16;
       s.netMaxPlayersSupported = 24;
     }},
    {"/gamename cut to 63",
     {"/gamename", kLong200},
     [](CommandLineSettings& s) { s.autoNetSession = std::string(63, 'x'); }},
    {"quoted value with backslash-quote",
     {"/gamename", "\"a\\\"b\""},
     [](CommandLineSettings& s) { s.autoNetSession = "a__b"; }},
    {"/lan /randomize",
     {"/lan", "/randomize"},
     [](CommandLineSettings& s) {
       s.autoNetLan = true;
       s.autoNetRandomize = true;
     }},
    {"/norender",
     {"/norender"},
     [](CommandLineSettings& s) {
       // /norender switches movies off as a side effect, so both fields differ from their
       // defaults.
       s.g_bNoRender = true;
       s.gUseMovies = false;
     }},
    {"case-insensitive /nosound /nostartupmusic /nomovies",
     {"/NoSound", "/NOSTARTUPMUSIC", "/noMovies"},
     [](CommandLineSettings& s) {
       // These three names are matched without regard to case. The next entry shows that this is
       // no general rule: /PROFILE, /Win and /NoRender change nothing, and they do so without a
       // warning at this stage.
       s.g_bNoSound = true;
       s.GameSoundEngine.startupMusicDisabled = true;
       s.gUseMovies = false;
     }},
    {"other options are case-sensitive",
     {"/PROFILE", "/Win", "/NoRender"},
     [](CommandLineSettings&) {}},
    {"/fixedrate 30", {"/fixedrate", "30"}, [](CommandLineSettings& s) { s.g_fFixedRate = 30.0f; }},
    {"/fixedrate 1 and 1000 are the limits", {"/fixedrate", "1", "/fixedrate", "1000"},
     [](CommandLineSettings& s) { s.g_fFixedRate = 1000.0f; }},
    // Outside 1 to 1000 the measured frame time is used, with a warning.
    {"/fixedrate text refused", {"/fixedrate", "abc"}, [](CommandLineSettings&) {}, 1},
    {"/fixedrate 0 refused", {"/fixedrate", "0"}, [](CommandLineSettings&) {}, 1},
    {"/fixedrate -5 refused", {"/fixedrate", "-5"}, [](CommandLineSettings&) {}, 1},
    {"/fixedrate 0.5 refused", {"/fixedrate", "0.5"}, [](CommandLineSettings&) {}, 1},
    {"/fixedrate 1e6 refused", {"/fixedrate", "1e6"}, [](CommandLineSettings&) {}, 1},
    {"/fixedrate refused after a good one", {"/fixedrate", "30", "/fixedrate", "1001"},
     [](CommandLineSettings&) {}, 1},
    {"/fixedrate nan refused", {"/fixedrate", "nan"}, [](CommandLineSettings&) {}, 1},
    {"/fixedrate beyond float refused", {"/fixedrate", "1e39"}, [](CommandLineSettings&) {}, 1},
    {"/gameslice 0.5",
     {"/gameslice", "0.5"},
     [](CommandLineSettings& s) { s.netGameSlice = 0.5f; }},
    {"/gameslice inf refused",
     {"/gameslice", "inf"},
     [](CommandLineSettings& s) { s.netGameSlice = 0.0f; },
     1},
    {"/team 2", {"/team", "2"}, [](CommandLineSettings& s) { s.PlayerPrefs.gDefaultTeamNum = 2; }},
    {"/skill 0 clamps to 1",
     {"/skill", "0"},
     [](CommandLineSettings& s) { s.PlayerPrefs.gDefaultDifficulty = 1; }},
    {"/skill 9 clamps to 3",
     {"/skill", "9"},
     [](CommandLineSettings& s) { s.PlayerPrefs.gDefaultDifficulty = 3; }},
    {"/skill huge saturates and clamps",
     {"/skill", "99999999999999"},
     [](CommandLineSettings& s) { s.PlayerPrefs.gDefaultDifficulty = 3; }},
    {"/noai", {"/noai"}, [](CommandLineSettings& s) { s.gNoNPCs = true; }},
    {"/crashed /throttle",
     {"/crashed", "167772161", "/throttle", "3"},
     [](CommandLineSettings& s) {
       s.netCrashAddr = 167772161;
       s.netThrottle = 3;
     }},
    {"/sideselect /bots /heroes",
     {"/sideselect", "/bots", "4", "/heroes"},
     [](CommandLineSettings& s) {
       // Some options clear a field that is on by default, so the expected value is false:
       // /sideselect turns automatic team assignment off.
       s.netAutoAssignTeams = false;
       s.netNumBots = 4;
       s.netHeroesEnabled = true;
     }},
    {"/tps /noframelock",
     {"/tps", "30", "/noframelock"},
     [](CommandLineSettings& s) {
       // Out-of-range numbers are treated differently from option to option. /skill clamps
       // silently, so 0 gives 1 and 9 gives 3. /tps refuses with a warning and keeps the earlier
       // value: 30 followed by 1024 leaves 30. /fixedrate also refuses with a warning but falls
       // back to its default: 30 followed by 1001 does not leave 30.
       s.netFPS = 30;
       s.netFrameLock = false;
     }},
    {"/tps 1 and 1023 are the limits", {"/tps", "1", "/tps", "1023"},
     [](CommandLineSettings& s) { s.netFPS = 1023; }},
    {"/tps 0 refused", {"/tps", "0"}, [](CommandLineSettings&) {}, 1},
    {"/tps -5 refused", {"/tps", "-5"}, [](CommandLineSettings&) {}, 1},
    {"/tps text refused", {"/tps", "fast"}, [](CommandLineSettings&) {}, 1},
    {"/tps refused after a good one", {"/tps", "30", "/tps", "1024"},
     [](CommandLineSettings& s) { s.netFPS = 30; }, 1},
    {"/tps beyond 32 bits refused", {"/tps", "99999999999"}, [](CommandLineSettings&) {}, 1},
    {"/password is the session's password",
     {"/password", kSecret},
     [](CommandLineSettings& s) {
       // One option fills two fields: the plain hash and the optional one meant for the session
       // set-up.
       s.netPasswordHash = Crc(kSecret);
       s.NetSetup.mPasswordHash = Crc(kSecret);
     }},
    {"/noaim /noteamdamage /difficulty",
     {"/noaim", "/noteamdamage", "/difficulty", "3"},
     [](CommandLineSettings& s) {
       s.netAutoAim = false;
       s.netTeamDamage = false;
       s.netDifficulty = 3;
     }},
    {"/win /install /logfinalscore /spawn",
     {"/win", "/install", "/logfinalscore", "/spawn", "3"},
     [](CommandLineSettings& s) {
       s.pcWindowed = true;
       s.pcPostInstall = true;
       s.gLogFinalScore = true;
       s.gSpawnInvicibility = 3;
     }},
    {"options without effect are recognised, not missions",
     {"/autonet", "host", "/loadspam", "/showallsessions", "/SHOWALLSERVERS", "/firstperson",
      "/nowait", "/soundwarning", "/fixedfunction"},
     [](CommandLineSettings& s) {
       // The session is switched on first because unknown arguments are collected as missions only
       // while it is on. If one of these names were no longer recognised, it would turn up in
       // autoNetMissions and fail the comparison.
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
     }},
    {"/netregion and /audiosamplerate consume their value",
     {"/netregion", "/win", "/audiosamplerate", "/install"},
     [](CommandLineSettings&) {}},
    {"/audiomixbuffer 5 is at least 20",
     {"/audiomixbuffer", "5"},
     [](CommandLineSettings& s) { s.GameSoundEngine.gSoftMixerBufferSizeMs = 20.0f; }},
    {"/audiomixbuffer 250",
     {"/audiomixbuffer", "250"},
     [](CommandLineSettings& s) { s.GameSoundEngine.gSoftMixerBufferSizeMs = 250.0f; }},
    {"/audiomixbuffer text keeps the value",
     {"/audiomixbuffer", "big"},
     [](CommandLineSettings&) {}},
    {"/audionoenhance",
     {"/audionoenhance"},
     [](CommandLineSettings& s) { s.GameSoundEngine.gCentreSpeakerEnhancement = false; }},
    {"/audiomaxchannels 4 gives 8",
     {"/audiomaxchannels", "4"},
     [](CommandLineSettings& s) { s.GameSoundEngine.gMaxVoices = 8; }},
    {"/audiomaxchannels 64 gives 32", {"/audiomaxchannels", "64"}, [](CommandLineSettings&) {}},
    {"/audiomaxchannels 16",
     {"/audiomaxchannels", "16"},
     [](CommandLineSettings& s) { s.GameSoundEngine.gMaxVoices = 16; }},
    {"/audiomaxchannels text keeps the value",
     {"/audiomaxchannels", "many"},
     [](CommandLineSettings&) {}},

    // Online-service connection parameters mark the legal notice (1) unless it is skipped (2).
    {"/connect",
     {"/connect", "10.0.0.1:3658"},
     [](CommandLineSettings& s) {
       s.gGamespyAutoConnectAddr = "10.0.0.1:3658";
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"+connect cut to 63",
     {"+connect", kLong200},
     [](CommandLineSettings& s) {
       s.gGamespyAutoConnectAddr = std::string(63, 'x');
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"-connect after /nointro keeps 2",
     {"/nointro", "-connect", "host.example"},
     [](CommandLineSettings& s) {
       // The notice value 2 set by /nointro is not lowered to 1 by a later connection option.
       s.gGamespyAutoConnectAddr = "host.example";
       s.ShellLoop.sLegalShowtype = 2;
     }},
    {"/name -name +name: the last wins, cut to 31",
     {"/name", "Ann", "-name", "Bob", "+name", kLong200},
     [](CommandLineSettings& s) {
       s.gGamespyAutoName = std::string(31, 'x');
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"name in double quotes is stored without them",
     {"-name", "\"Bob Lee\""},
     [](CommandLineSettings& s) {
       // This entry uses the vector form so that the quotes and the space reach the option as one
       // argument. It therefore tests the removal of quotes from the name itself, not the
       // splitting of a line.
       s.gGamespyAutoName = "Bob Lee";
       s.ShellLoop.sLegalShowtype = 1;
     },
     0,
     nullptr,
     {},
     true},
    {"a lone double quote as name stays",
     {"+name", "\""},
     [](CommandLineSettings& s) {
       // A single quote character is the first and the last character at once. It is no enclosing
       // pair, so the name keeps it.
       s.gGamespyAutoName = "\"";
       s.ShellLoop.sLegalShowtype = 1;
     },
     0,
     nullptr,
     {},
     true},
    {"/email -email +email",
     {"/email", "a@b.c", "-email", "d@e.f", "+email", kLong200},
     [](CommandLineSettings& s) {
       s.gGamespyAutoEmail = std::string(63, 'x');
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"/ppass -ppass +ppass",
     {"/ppass", "p1", "-ppass", "p2", "+ppass", kLong200},
     [](CommandLineSettings& s) {
       s.gGamespyAutoPPass = std::string(31, 'x');
       s.ShellLoop.sLegalShowtype = 1;
     }},

    // The password forms.
    {"-password alone: session hash stays 0",
     {"-password", kSecret},
     [](CommandLineSettings& s) {
       // The service password gets its own hash, while the session's hash becomes an explicit 0
       // instead of staying unset. With an empty password, two entries further down, it does stay
       // unset.
       s.gGamespyAutoPass = Crc(kSecret);
       s.NetSetup.mPasswordHash = 0u;
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"/password then +password: the session keeps /password's hash",
     {"/password", "abc", "+password", kSecret},
     [](CommandLineSettings& s) {
       s.netPasswordHash = Crc("abc");
       s.gGamespyAutoPass = Crc(kSecret);
       s.NetSetup.mPasswordHash = Crc("abc");
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"-password then /password: the session still takes /password's hash",
     {"-password", kSecret, "/password", "abc"},
     [](CommandLineSettings& s) {
       s.netPasswordHash = Crc("abc");
       s.gGamespyAutoPass = Crc(kSecret);
       s.NetSetup.mPasswordHash = Crc("abc");
       s.ShellLoop.sLegalShowtype = 1;
     }},
    {"empty -password changes nothing but the notice",
     {"-password", "\"\""},
     [](CommandLineSettings& s) { s.ShellLoop.sLegalShowtype = 1; }},
    {"-password hashes at most 127 characters",
     {"-password", kLong200},
     [](CommandLineSettings& s) {
       // Of the 200 characters given, the first 127 are hashed; the expected value is built from a
       // string of that length.
       s.gGamespyAutoPass = Crc(std::string(127, 'x'));
       s.NetSetup.mPasswordHash = 0u;
       s.ShellLoop.sLegalShowtype = 1;
     }},

    // An option that takes a value but stands last is ignored with a warning.
    {"trailing /skill", {"/win", "/skill"}, [](CommandLineSettings& s) { s.pcWindowed = true; }, 1},
    {"trailing /autonet", {"/autonet"}, [](CommandLineSettings&) {}, 1},
    {"trailing -password leaves the notice alone", {"-password"}, [](CommandLineSettings&) {}, 1},
    {"trailing /bandwidth does not switch drag on", {"/bandwidth"}, [](CommandLineSettings&) {}, 1},

    // Missions of the automatic session.
    {"auto-net missions m1 2 5 m2",
     {"/autonet", "host", "m1", "2", "5", "m2"},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
       // After a mission name, "2" is a non-zero number and becomes the first value, which makes
       // "5" the second. "m2" then starts a new mission, and with nothing behind it both its
       // numbers stay 0.
       s.autoNetMissions = {{"m1", 2, 5}, {"m2", 0, 0}};
     }},
    {"a zero or a word after a mission is not consumed",
     {"/autonet", "host", "m1", "0", "m2", "abc"},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
       // Only a non-zero number is taken as a mission's first value. "0" and "abc" both fail that
       // test and so become missions of their own, giving four entries from four arguments.
       s.autoNetMissions = {{"m1", 0, 0}, {"0", 0, 0}, {"m2", 0, 0}, {"abc", 0, 0}};
     }},
    {"the argument after a first number is the second, whatever it is",
     {"/autonet", "host", "m1", "3", "/win"},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
       // Once "3" is taken as the first value, the next argument is consumed without a look at
       // what it is. "/win" reads as the number 0, and the window setting stays off.
       s.autoNetMissions = {{"m1", 3, 0}};
     }},
    {"a first number with nothing after it",
     {"/autonet", "host", "m1", "3"},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
       // The mission is kept with 3 and 0 although its second number is missing; the missing
       // number costs one warning.
       s.autoNetMissions = {{"m1", 3, 0}};
     },
     1},
    {"unknown arguments before /autonet are ignored",
     {"m0", "7", "/autonet", "client", "m1"},
     [](CommandLineSettings& s) {
       s.autoNetEnabled = true;
       s.autoNetScript = "client";
       // "m0" and "7" come while the session is still off, so they are dropped silently and are
       // not picked up later when /autonet switches it on.
       s.autoNetMissions = {{"m1", 0, 0}};
     }},

    // Over-long lines: tokens that cross the limit are dropped whole.
    {"over-long line drops the option crossing the limit",
     {FillerBefore(8), "/install", "/win"},
     [](CommandLineSettings&) {},
     1},
    // "/win " shifts the filler: "/team" still fits, its value "7" crosses the limit, so the
    // option stands last and is ignored as well.
    {"over-long line: a value crossing the limit leaves its option without value",
     {"/win", FillerBefore(12), "/team", "7"},
     [](CommandLineSettings& s) { s.pcWindowed = true; },
     2},
    {"joined line longer than 128 characters is read whole",
     {kLong200, "/win", "/skill", "3"},
     [](CommandLineSettings& s) {
       // The first argument alone has 200 characters. It is unknown and ignored, and the options
       // behind it must still be read.
       s.pcWindowed = true;
       s.PlayerPrefs.gDefaultDifficulty = 3;
     }},

    // Launchers.
    {"from the Finder the first argument is skipped",
     {"/install", "/win"},
     [](CommandLineSettings& s) {
       s.launcher = CommandLineLauncher::kFinder;
       // "/install" stands in the skipped place, so pcPostInstall stays off although the option is
       // a known one.
       s.pcWindowed = true;
     },
     0,
     "Finder"},
    {"from the Dock the first argument is skipped",
     {"-psn_0_1234", "/win"},
     [](CommandLineSettings& s) {
       s.launcher = CommandLineLauncher::kDock;
       s.pcWindowed = true;
     },
     0,
     "Dock"},
    {"any other launcher skips nothing",
     {"/install", "/win"},
     [](CommandLineSettings& s) {
       s.pcPostInstall = true;
       s.pcWindowed = true;
     },
     0,
     "bash"},
    {"launcher names are exact",
     {"/install"},
     [](CommandLineSettings& s) { s.pcPostInstall = true; },
     0,
     "finder"},
    {"matchmaking client without a command",
     {"-psn", "/win"},
     [](CommandLineSettings& s) {
       s.launcher = CommandLineLauncher::kGameRanger;
       s.gbGameRangerEnabled = true;
       s.matchmakingInitRequested = true;
       // Set to an explicit false, not left unset, so that the set-up can tell a decision from no
       // decision.
       s.NetSetup.enableOnlineService = false;
       s.pcWindowed = true;
     },
     0,
     "GameRanger"},
    {"matchmaking host command",
     {"-psn", "m1"},
     [](CommandLineSettings& s) {
       s.launcher = CommandLineLauncher::kGameRanger;
       s.gbGameRangerEnabled = true;
       s.gbGameRangerIsHost = true;
       s.matchmakingInitRequested = true;
       s.NetSetup.enableOnlineService = false;
       s.ShellLoop.sLegalShowtype = 2;
       s.autoNetEnabled = true;
       s.autoNetScript = "host";
       s.autoNetPlayers = 1;
       // The command's 24 goes into all four limits, whereas /playerlimit reaches only three of
       // them.
       s.netPlayerLimit = s.netMaxNonDedicatedPlayers = s.netMaxDedicatedPlayers =
           s.netMaxPlayersSupported = 24;
       s.autoNetSession = "TEST";
       s.autoNetMissions = {{"m1", 0, 0}};  // the session is on, so unknown arguments are missions
     },
     0,
     "GameRanger",
     {MatchmakingLaunchCommand::kHost, 24}},
    {"matchmaking join command",
     {"-psn", "-connect", "x"},
     [](CommandLineSettings& s) {
       s.launcher = CommandLineLauncher::kGameRanger;
       s.gbGameRangerEnabled = true;
       s.matchmakingInitRequested = true;
       s.NetSetup.enableOnlineService = false;
       // The command is applied before the arguments. The notice is already 2 when "-connect" is
       // read, so it does not drop to 1. The "-psn" argument is skipped as for the other known
       // launchers.
       s.ShellLoop.sLegalShowtype = 2;
       s.autoNetEnabled = true;
       s.autoNetScript = "client";
       s.autoNetSession = "TEST";
       s.gGamespyAutoConnectAddr = "x";
     },
     0,
     "GameRanger",
     {MatchmakingLaunchCommand::kJoin, 0}},
};

TEST_F(AppCommandLine, ArgumentListsSetTheirSwitches) {
  for (const Case& c : kCases) {
    // The capture has to exist before Run, and a fresh one is made per entry so that messages are
    // not added up over the table.
    LogCapture log;
    Run(c);
    CommandLineSettings expected;
    c.expect(expected);
    // EXPECT lets the loop go on after a failure, so one run reports all entries that differ; the
    // title tells them apart.
    EXPECT_EQ(gCommandLine, expected) << c.title;
    EXPECT_EQ(log.Count(), c.warnings) << c.title;
  }
}

// An option the program does not know is said once, naming it; every option it knows takes
// effect in silence. Words without a slash are no options (an automatic session's missions).
TEST_F(AppCommandLine, UnknownOptionsAreNotedOnce) {
  const char* argv[] = {"korvalen", "/record",   "/autonet", "host", "/ainotext", "/nosound",
                        "/foo",     "/playback", "/noframelock", "/tps", "30", "/ainotext",
                        "/foo",     "-email",    "x",       "/ai", "demo"};
  ParseCommandLine(17, argv);
  EXPECT_EQ(gCommandLine.journalMode, 2);
  EXPECT_TRUE(gCommandLine.AIUtil.gAIDebugOutput);
  EXPECT_TRUE(gCommandLine.AIUtil.gAIDebugOutputNoText);
  // Created after parsing, so it holds just what NoteUnknownOptions writes. "/foo" was given twice
  // and still has to count as one.
  LogCapture log;
  EXPECT_EQ(NoteUnknownOptions(), 1);
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_TRUE(log.Contains("\"/foo\" is unknown"));
  // The AI's debugging output, with or without its text.
  EXPECT_FALSE(log.Contains("\"/ai\""));
  EXPECT_FALSE(log.Contains("\"/ainotext\""));
  // The online login texts reach the login stub, never the log.
  EXPECT_FALSE(log.Contains("email"));
  // The automatic session's options work, and its mission is no option.
  EXPECT_FALSE(log.Contains("\"/autonet\""));
  EXPECT_FALSE(log.Contains("demo"));
  // Recording, playing back and the turn clock's options work.
  EXPECT_FALSE(log.Contains("\"/record\""));
  EXPECT_FALSE(log.Contains("\"/playback\""));
  EXPECT_FALSE(log.Contains("\"/tps\""));
  EXPECT_FALSE(log.Contains("\"/noframelock\""));

  // gCommandLine is not reset before this second parse, so the 0 also requires that "/foo" from
  // the first argument list is not reported again. "30" is the value of /fixedrate and no option.
  const char* plain[] = {"korvalen", "/nosound", "/fixedrate", "30"};
  ParseCommandLine(4, plain);
  EXPECT_EQ(NoteUnknownOptions(), 0);
}

// "/crashed" with the address this machine had before it dropped out reaches its join request:
// the marker's flag, then the address, after the previous session's key.
TEST_F(AppCommandLine, TheCrashedAddressGoesWithTheJoinRequest) {
  // The two values cover both shapes of the packet: with 0 the marker's flag is clear and no
  // address follows, and with any other value the flag is set and 32 bits of address come next.
  for (const char* value : {"0", "167772161"}) {
    SCOPED_TRACE(value);
    gCommandLine = CommandLineSettings{};
    const char* argv[] = {"korvalen", "/crashed", value};
    ParseCommandLine(3, argv);
    // Parsing fills only gCommandLine. This call carries the address over to the network side,
    // where WriteJoin picks it up, so it must come between the two.
    ApplyNetSetupSettings(gCommandLine);
    NetSetup::SetLoginName("ann");
    NetPktGroup join;
    join.BeginWrite();
    netlobby::WriteJoin(join, false);
    const std::vector<uint8_t> bytes = join.Bytes();
    NetPktGroup read(bytes);
    read.BeginRead();
    // The reads have to repeat the order and widths used by WriteJoin, since nothing in the data
    // names a field. These four skip 12 + 32 + 1 + 2 = 47 bits. A field added ahead of the marker
    // needs a matching read here, or the flag is taken from the wrong bit.
    for (int bits : {12, 32, 1, 2}) read.ReadBits(bits);  // version, password, guest flag, architecture
    char name[32] = {};
    NetCodecs::ReadString(read, name, sizeof name);
    uint8_t onlineId[4] = {};
    read.ReadBytes(onlineId, 4);
    read.ReadBits(32);  // the previous session's key
    const uint32_t crashed = uint32_t(std::stoul(value));
    EXPECT_EQ(read.ReadBits(1), crashed != 0 ? 1u : 0u);
    if (crashed != 0) {
      EXPECT_EQ(read.ReadBits(32), crashed);
    }
    EXPECT_FALSE(read.Failed());
  }
  // The fixture restores gCommandLine but not this network global, so the test clears it for those
  // that follow.
  netCrashAddr = 0;
}

// The two password options meet the session set-up: "/password" decides whenever it is given,
// in either order with the online service's "-password"; "-password" alone leaves the session
// to the password typed in the shell.
TEST_F(AppCommandLine, ThePasswordOptionsAndTheSessionSetUp) {
  const auto crc = [](const char* text) { return CalcCRC(text, unsigned(std::strlen(text)), 0); };
  // Hides the table's Case inside this test; here an entry holds two expected hashes instead of a
  // settings function.
  struct Case {
    const char* title;
    std::vector<const char*> args;
    uint32_t atStart;   // the session's hash after start-up
    uint32_t afterTyped;  // after the shell's SetPassword("typed")
  };
  const Case cases[] = {
      {"neither", {}, 0, crc("typed")},
      {"/password only", {"/password", "cmd"}, crc("cmd"), crc("cmd")},
      {"-password only", {"-password", "svc"}, 0, crc("typed")},
      {"/password then -password", {"/password", "cmd", "-password", "svc"}, crc("cmd"), crc("cmd")},
      {"-password then /password", {"-password", "svc", "/password", "cmd"}, crc("cmd"), crc("cmd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    gCommandLine = CommandLineSettings{};
    std::vector<const char*> argv = {"korvalen"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ParseCommandLine(int(argv.size()), argv.data());
    // NetSetup is not reset between the entries, so the start value also shows what happens to a
    // hash left behind. The "-password only" entry follows one that ended with the hash of "cmd"
    // and must still start at 0.
    ApplyNetSetupSettings(gCommandLine);
    EXPECT_EQ(NetSetup::mPasswordHash, c.atStart);
    // Typing a password takes effect only if the session started with hash 0. Where /password was
    // given, the hash is the same before and after this call.
    NetSetup::SetPassword("typed");
    EXPECT_EQ(NetSetup::mPasswordHash, c.afterTyped);
  }
  NetSetup::mPasswordHash = NetSetup::netPasswordHash = 0;
}

TEST_F(AppCommandLine, LauncherIsAskedOnlyWithArguments) {
  sLauncherName = "Finder";
  const char* argv[] = {"korvalen", nullptr};
  ParseCommandLine(1, argv);
  EXPECT_EQ(sLauncherQueries, 0);
  EXPECT_EQ(gCommandLine.launcher, CommandLineLauncher::kOther);

  // A single argument from the Finder is the launch serial: nothing is applied.
  const char* argv2[] = {"korvalen", "/win", nullptr};
  ParseCommandLine(2, argv2);
  EXPECT_EQ(sLauncherQueries, 1);
  EXPECT_EQ(gCommandLine.launcher, CommandLineLauncher::kFinder);
  EXPECT_FALSE(gCommandLine.pcWindowed);
}

TEST_F(AppCommandLine, WithoutLaunchQueriesNothingIsSkipped) {
  SetCommandLineLaunchQueries({});
  ParseCommandLine("", "/win");
  EXPECT_TRUE(gCommandLine.pcWindowed);
  EXPECT_EQ(gCommandLine.launcher, CommandLineLauncher::kOther);
}

// The count passed in covers entries beyond the null pointer, so stopping there is the parser's
// own doing. In the second vector "4" lies behind the null: /team finds no value, the team keeps
// its default of 1 and one warning is logged.
TEST_F(AppCommandLine, NullEntriesEndTheVector) {
  const char* argv[] = {"", "/win", nullptr, "/install"};
  ParseCommandLine(4, argv);
  EXPECT_TRUE(gCommandLine.pcWindowed);
  EXPECT_FALSE(gCommandLine.pcPostInstall);

  // A value option before the null has no value.
  LogCapture log;
  const char* argv2[] = {"", "/team", nullptr, "4"};
  ParseCommandLine(4, argv2);
  EXPECT_EQ(gCommandLine.PlayerPrefs.gDefaultTeamNum, 1);
  EXPECT_EQ(log.Count(), 1u);

  ParseCommandLine(0, nullptr);  // no vector at all: nothing happens
}

// Joining treats a null entry differently from the vector parser: it is left out and the arguments
// after it are kept. A space follows each argument, the last one included, so the expected line
// has 7 + 300 + 3 = 310 characters.
TEST_F(AppCommandLine, JoinKeepsEveryArgumentAfterTheProgramPath) {
  const std::string longArg(300, 'y');
  const char* argv[] = {"/usr/games/korvalen", "/skill", nullptr, longArg.c_str(), "3"};
  EXPECT_EQ(JoinCommandLine(5, argv), "/skill " + longArg + " 3 ");
  const char* only[] = {"korvalen"};
  EXPECT_EQ(JoinCommandLine(1, only), "");
  EXPECT_EQ(JoinCommandLine(0, nullptr), "");
}

// Password texts reach no log line, whatever path the parser takes with them: applied,
// trailing, unrecognised (case) and taken as a mission, dropped by the length limit, cut.
TEST_F(AppCommandLine, PasswordsNeverReachTheLog) {
  // Two of these lines aim at the length limit M. The secret has 13 characters and "-password "
  // has 10, hence the 23 given to FillerBefore. Without extra characters the secret ends at M + 1.
  // With nine more in the filler the option still fits, ending at M - 4, and the secret ends at M
  // + 10. Changing the option's name means adjusting the 10.
  const std::vector<std::vector<std::string>> lines = {
      {"/password", kSecret, "-password"},
      {"-password", kSecret, "/skill"},
      {"+password", kSecret, "/ppass", kSecret, "+ppass"},
      {"/autonet", "host", "/Password", kSecret, "5"},
      {FillerBefore(kSecret.size() + 10) + "xxxxxxxxx", "-password", kSecret},
      {FillerBefore(kSecret.size() + 10), "-password", kSecret},
      {"/fixedrate", "nan", "-password", kSecret + std::string(200, 'z')},
  };
  LogCapture log;
  // Sends verbose messages to the external destination too, so the search below is not limited to
  // warnings.
  VuvWarning::SetSeverityToDestination(VuvWarning::kVerbose, VuvWarning::kDestExternal);
  for (const std::vector<std::string>& args : lines) {
    gCommandLine = CommandLineSettings{};
    std::vector<const char*> argv{"korvalen"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    ParseProgramArguments(static_cast<int>(argv.size()), argv.data());
  }
  // Guards against an empty success: if nothing had been logged, the search for the secret would
  // pass without proving anything.
  EXPECT_GE(log.Count(), lines.size());  // every line gave some warning to look at
  // Searches for the first seven characters, so that a password cut short in a message is found as
  // well as a complete one.
  EXPECT_FALSE(log.Contains(kSecret.substr(0, 7)));
  EXPECT_EQ(std::strstr(VekTraceLast(), kSecret.c_str()), nullptr);
}

}  // namespace
