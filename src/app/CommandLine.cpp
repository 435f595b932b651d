/*
 * Turns the program's arguments into settings in the one global record, gCommandLine. A text line
 * is first split into an argument vector; the vector parser then asks the launch queries who
 * started the program, looks each argument up in the table kOptions and runs the function of the
 * matching row. Launch queries must therefore be installed before a parse. Arguments that begin
 * with a slash and match no row are collected during the parse and reported by a separate call
 * afterwards. The help check and the help text stand apart and touch none of this state.
 */
#include "app/CommandLine.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/detail/CommandLineTokenizer.h"
#include "core/VekError.h"
#include "core/VekHash.h"

// A parse writes over single fields but does not reset the record. Missions of a second parse are
// therefore appended to those of the first.
CommandLineSettings gCommandLine;

namespace {

// Either function pointer may be null, so each is tested before it is called.
CommandLineLaunchQueries sLaunchQueries;
std::vector<std::string> sUnknownGiven;  // arguments of the last parse that no option names

// Integer value as atoi reads it (leading blanks, sign, digits; 0 for anything else), but
// saturated at the 32-bit limits instead of overflowing. `parsed` tells whether any digit
// was read.
int32_t ReadInteger(const char* text, bool* parsed = nullptr) {
  char* end = nullptr;
  // strtoll itself saturates at the 64-bit limits, so even a text of thirty digits reaches the
  // clamp below with the right sign. "99999999999" ends as 2147483647, and "12abc" as 12.
  const long long v = std::strtoll(text, &end, 10);
  // strtoll leaves `end` at the start when it reads no digit. This is what tells "0" from "abc",
  // which both return 0.
  if (parsed) *parsed = end != text;
  if (end == text) return 0;
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Number value as atof reads it, as a float. Infinities, NaN and values beyond the float
// range would reach frame-time and mixer arithmetic, so they are refused: `parsed` is false
// and the result 0, with a warning. Text that is not a number gives 0 and `parsed` false.
float ReadNumber(const char* option, const char* text, bool* parsed) {
  char* end = nullptr;
  // strtod also accepts words such as "inf" and "nan", and returns an infinity for a number too
  // large for a double. The test for finite values below catches all of these.
  const double v = std::strtod(text, &end);
  *parsed = false;
  if (end == text) return 0.0f;
  // The second half is needed for values such as 1e39, which are finite as a double but lie
  // outside the float range, where the cast below would be undefined.
  if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) {
    VEK_WARN("command line option \"%s\": \"%s\" is not a finite number; 0 is used", option, text);
    return 0.0f;
  }
  *parsed = true;
  return static_cast<float>(v);
}

// For options that need not tell bad text from zero. "/gameslice abc" thus stores 0 rather than
// keeping the earlier value.
float ReadNumber(const char* option, const char* text) {
  bool parsed = false;
  return ReadNumber(option, text, &parsed);
}

// Keeps at most `max` bytes, counted without the terminator; strnlen stops there, so longer text
// is not scanned to its end.
std::string CutText(const char* text, size_t max) { return std::string(text, strnlen(text, max)); }

// Texts that agree in their first `max` bytes give the same CRC, because the rest is not read.
uint32_t TextCRC(const char* text, size_t max) {
  return CalcCRC(text, static_cast<unsigned int>(strnlen(text, max)), 0);
}

// Called by "/bandwidth", "/latency" and "/loss", so each of them switches the drag on, even with
// the value 0. "/nodrag" clears only this flag and keeps the numbers, so the later option on the
// line decides.
void SetDrag(CommandLineSettings& s) { s.dragEnabled = true; }

// One number carries two settings. "/lang 105" sets the English flag and language 5, while "/lang
// 100" is not above the limit and stores 100 with the flag untouched. Text without digits stores
// language 0, which is not the same as kNoForcedLanguage. No option clears the flag again.
void ApplyLang(CommandLineSettings& s, const char* value) {
  int32_t n = ReadInteger(value);
  if (n > 100) {
    s.gUseEnglishLVLs = true;
    n -= 100;
  }
  s.LocalizeDB.forcedLanguageID = n;
}

// Takes off one surrounding pair of double quotes before the length limit applies, so a quoted
// name may use all kAutoNameMax characters.
void ApplyName(CommandLineSettings& s, const char* value) {
  const size_t len = std::strlen(value);
  // The length test comes first so that a lone quote is not taken for both the opening and the
  // closing one.
  if (len >= 2 && value[0] == '"' && value[len - 1] == '"') {
    // For "Ann" in quotes `len` is 5, so three characters are copied from the second one on. Two
    // bare quotes give an empty name.
    s.gGamespyAutoName =
        std::string(value + 1, std::min(len - 2, CommandLineSettings::kAutoNameMax));
  } else {
    s.gGamespyAutoName = CutText(value, CommandLineSettings::kAutoNameMax);
  }
}

void ApplyAutoPassword(CommandLineSettings& s, const char* value) {
  // Empty text changes nothing: both the CRC and the session password request stay as they were.
  if (value[0] == '\0') return;
  // What NetSetup::SetPassword keeps of the text is its CRC; the online service gets that,
  // and the session password stays the one "/password" gave so far.
  s.gGamespyAutoPass = TextCRC(value, CommandLineSettings::kAutoPasswordMax);
  // This makes the optional hold a value even when the hash is still 0. With "-password x
  // /password y" it holds 0 here, and the last step of ParseCommandLine replaces it with the CRC
  // of "y".
  s.NetSetup.mPasswordHash = s.netPasswordHash;
}

void ApplyMixBuffer(CommandLineSettings& s, const char* value) {
  // Read as a scanned "%f": text that is not a number leaves the value as it was.
  bool parsed = false;
  const float v = ReadNumber("/audiomixbuffer", value, &parsed);
  if (parsed) s.GameSoundEngine.gSoftMixerBufferSizeMs = v;
  // The lower limit is applied whether or not a number was read. "5" becomes 20, "250" stays 250,
  // and there is no upper limit here.
  s.GameSoundEngine.gSoftMixerBufferSizeMs =
      std::max(s.GameSoundEngine.gSoftMixerBufferSizeMs, 20.0f);
}

void ApplyMaxChannels(CommandLineSettings& s, const char* value) {
  // Read as a scanned "%d": text that is not a number leaves the value as it was.
  bool parsed = false;
  const int32_t v = ReadInteger(value, &parsed);
  if (parsed) s.GameSoundEngine.gMaxVoices = v;
  // "64" becomes 32 and "2" becomes 8. With text that is not a number, the value held before is
  // clamped instead.
  s.GameSoundEngine.gMaxVoices = std::clamp(s.GameSoundEngine.gMaxVoices, 8, 32);
}

// Frames per second of game time. Outside 1 to 1000 a frame is either longer than the frame
// clamp or so short that the match clock no longer advances: the measured frame time is used.
void ApplyFixedRate(CommandLineSettings& s, const char* value) {
  constexpr double kMinRate = 1.0;
  constexpr double kMaxRate = 1000.0;
  char* end = nullptr;
  // Read as a double and compared before it is narrowed, so the limits are tested on the number as
  // given.
  const double rate = std::strtod(value, &end);
  // The range test is written as a negation so that NaN, for which every comparison is false, is
  // refused too.
  if (end == value || !(rate >= kMinRate && rate <= kMaxRate)) {
    VEK_WARN("command line option \"/fixedrate\": \"%s\" is not a rate from 1 to 1000; "
             "the measured frame time is used",
             value);
    // A refused rate also discards an earlier good one: "/fixedrate 30 /fixedrate x" ends with
    // measured time. ApplyTurnRate differs and keeps the earlier value.
    s.g_fFixedRate = 0.0f;
    return;
  }
  s.g_fFixedRate = static_cast<float>(rate);
}

// Network turns per second. The host tells its clients the rate in a 10-bit field and refuses
// a rate below 1 for itself: outside 1 to 1023 the host and its clients would run different
// turn rates, so such a value is refused and the rate stays as it was.
void ApplyTurnRate(CommandLineSettings& s, const char* value) {
  constexpr int32_t kMaxTurnRate = 1023;
  bool parsed = false;
  // ReadInteger saturates, so a huge number arrives as 2147483647 and fails the upper limit
  // instead of wrapping into the valid range.
  const int32_t rate = ReadInteger(value, &parsed);
  if (!parsed || rate < 1 || rate > kMaxTurnRate) {
    VEK_WARN("command line option \"/tps\": \"%s\" is not a turn rate from 1 to %d; %d is kept",
             value, int(kMaxTurnRate), int(s.netFPS));
    return;
  }
  s.netFPS = rate;
}

// Bits of Option::flags, which may be combined; each new one needs its own power of two.
enum OptionFlag : uint8_t {
  kTakesValue = 1,
  kCaseInsensitive = 2,
  kOnlineService = 4,  // an online-service connection parameter: marks the legal notice
};

using ApplyFn = void (*)(CommandLineSettings& s, const char* value);

// One row of the option table. The parser hands `apply` a value only when kTakesValue is set, and
// then it is never null, so the functions use it without a check.
struct Option {
  const char* name;
  uint8_t flags;
  ApplyFn apply;  // value is null for options without one
};

using S = CommandLineSettings;

constexpr uint8_t V = kTakesValue;
constexpr uint8_t CI = kCaseInsensitive;
// Rows with this flag pair consume a value and, once applied, raise ShellLoop.sLegalShowtype to 1
// unless it is already 2.
constexpr uint8_t OV = kTakesValue | kOnlineService;

// For options that are accepted without changing a setting. Their rows still matter: they keep the
// name off the list of unknown options, and with kTakesValue they consume the value, which would
// otherwise be read as an argument of its own.
void Nothing(S&, const char*) {}

// In matching order: the first row that matches applies.
const Option kOptions[] = {
    {"/profile", 0, [](S& s, const char*) { s.PerformanceTimer._bEnabled = true; }},
    {"/ai", 0, [](S& s, const char*) { s.AIUtil.gAIDebugOutput = true; }},
    {"/ainotext", 0, [](S& s, const char*) { s.AIUtil.gAIDebugOutputNoText = true; }},
    {"/lang", V, ApplyLang},
    {"/loadspam", 0, Nothing},
    {"/record", 0, [](S& s, const char*) { s.journalMode = 1; }},
    {"/playback", 0, [](S& s, const char*) { s.journalMode = 2; }},
    {"/notvalues", 0, [](S& s, const char*) { s.defaultValuesMode = false; }},
    {"/ShowAllSessions", CI, Nothing},
    {"/ShowAllServers", CI, Nothing},
    {"/nointro", 0, [](S& s, const char*) { s.ShellLoop.sLegalShowtype = 2; }},
    {"/firstperson", 0, [](S& s, const char*) { s.Skarnel._bFirstPersonEnabled = true; }},
    {"/nonames", 0, [](S& s, const char*) { s.netShowNames = false; }},
    {"/bandwidth", V,
     [](S& s, const char* v) {
       SetDrag(s);
       s.dragBandwidth = ReadInteger(v);
     }},
    {"/latency", V,
     [](S& s, const char* v) {
       SetDrag(s);
       s.dragLatency = ReadInteger(v);
     }},
    {"/loss", V,
     [](S& s, const char* v) {
       SetDrag(s);
       s.dragLoss = ReadInteger(v);
     }},
    {"/nodrag", 0, [](S& s, const char*) { s.dragEnabled = false; }},
    {"/autonet", V,
     [](S& s, const char* v) {
       // Mission names count only from this point of the line on, since the parser skips plain
       // arguments while the flag is false.
       s.autoNetEnabled = true;
       s.autoNetScript = CutText(v, S::kAutoNetScriptMax);
     }},
    {"/playercount", V, [](S& s, const char* v) { s.autoNetPlayers = ReadInteger(v); }},
    {"/playerlimit", V,
     [](S& s, const char* v) {
       const int32_t n = ReadInteger(v);
       // One number fills three limits. netMaxPlayersSupported is not among them; "/netplayers"
       // sets that.
       s.netPlayerLimit = n;
       s.netMaxNonDedicatedPlayers = n;
       s.netMaxDedicatedPlayers = n;
     }},
    {"/gamename", V,
     [](S& s, const char* v) { s.autoNetSession = CutText(v, S::kAutoNetSessionMax); }},
    {"/lan", 0, [](S& s, const char*) { s.autoNetLan = true; }},
    {"/norender", 0,
     [](S& s, const char*) {
       s.g_bNoRender = true;
       // Running without drawing switches movies off as well, and no option switches them on
       // again.
       s.gUseMovies = false;
     }},
    {"/nowait", 0, Nothing},
    {"/nosound", CI, [](S& s, const char*) { s.g_bNoSound = true; }},
    {"/nostartupmusic", CI,
     [](S& s, const char*) { s.GameSoundEngine.startupMusicDisabled = true; }},
    {"/fixedrate", V, ApplyFixedRate},
    {"/team", V, [](S& s, const char* v) { s.PlayerPrefs.gDefaultTeamNum = ReadInteger(v); }},
    {"/skill", V,
     [](S& s, const char* v) {
       // "9" becomes 3, and text without digits reads as 0 and becomes 1.
       s.PlayerPrefs.gDefaultDifficulty = std::clamp(ReadInteger(v), 1, 3);
     }},
    {"/soundwarning", 0, Nothing},
    {"/noai", 0, [](S& s, const char*) { s.gNoNPCs = true; }},
    {"/crashed", V, [](S& s, const char* v) { s.netCrashAddr = ReadInteger(v); }},
    {"/throttle", V, [](S& s, const char* v) { s.netThrottle = ReadInteger(v); }},
    {"/netplayers", V, [](S& s, const char* v) { s.netMaxPlayersSupported = ReadInteger(v); }},
    {"/sideselect", 0, [](S& s, const char*) { s.netAutoAssignTeams = false; }},
    {"/bots", V, [](S& s, const char* v) { s.netNumBots = ReadInteger(v); }},
    {"/netregion", V, Nothing},
    {"/heroes", 0, [](S& s, const char*) { s.netHeroesEnabled = true; }},
    {"/randomize", 0, [](S& s, const char*) { s.autoNetRandomize = true; }},
    {"/nomovies", CI, [](S& s, const char*) { s.gUseMovies = false; }},
    {"/tps", V, ApplyTurnRate},
    {"/noframelock", 0, [](S& s, const char*) { s.netFrameLock = false; }},
    {"/password", V,
     [](S& s, const char* v) {
       // The whole text counts here, whereas ApplyAutoPassword cuts its text at kAutoPasswordMax
       // first.
       s.netPasswordHash = CalcCRC(v, static_cast<unsigned int>(std::strlen(v)), 0);
     }},
    {"/noaim", 0, [](S& s, const char*) { s.netAutoAim = false; }},
    {"/noteamdamage", 0, [](S& s, const char*) { s.netTeamDamage = false; }},
    {"/difficulty", V, [](S& s, const char* v) { s.netDifficulty = ReadInteger(v); }},
    {"/gameslice", V, [](S& s, const char* v) { s.netGameSlice = ReadNumber("/gameslice", v); }},
    {"/win", 0, [](S& s, const char*) { s.pcWindowed = true; }},
    {"/fixedfunction", 0, Nothing},
    {"/install", 0, [](S& s, const char*) { s.pcPostInstall = true; }},
    {"/connect", OV,
     [](S& s, const char* v) { s.gGamespyAutoConnectAddr = CutText(v, S::kConnectAddrMax); }},
    {"+connect", OV,
     [](S& s, const char* v) { s.gGamespyAutoConnectAddr = CutText(v, S::kConnectAddrMax); }},
    {"-connect", OV,
     [](S& s, const char* v) { s.gGamespyAutoConnectAddr = CutText(v, S::kConnectAddrMax); }},
    {"/name", OV, ApplyName},
    {"-name", OV, ApplyName},
    {"+name", OV, ApplyName},
    {"/email", OV, [](S& s, const char* v) { s.gGamespyAutoEmail = CutText(v, S::kAutoEmailMax); }},
    {"-email", OV, [](S& s, const char* v) { s.gGamespyAutoEmail = CutText(v, S::kAutoEmailMax); }},
    {"+email", OV, [](S& s, const char* v) { s.gGamespyAutoEmail = CutText(v, S::kAutoEmailMax); }},
    {"/ppass", OV, [](S& s, const char* v) { s.gGamespyAutoPPass = CutText(v, S::kAutoPPassMax); }},
    {"-ppass", OV, [](S& s, const char* v) { s.gGamespyAutoPPass = CutText(v, S::kAutoPPassMax); }},
    {"+ppass", OV, [](S& s, const char* v) { s.gGamespyAutoPPass = CutText(v, S::kAutoPPassMax); }},
    {"-password", OV, ApplyAutoPassword},
    {"+password", OV, ApplyAutoPassword},
    {"/audiomixbuffer", V, ApplyMixBuffer},
    {"/audionoenhance", 0,
     [](S& s, const char*) { s.GameSoundEngine.gCentreSpeakerEnhancement = false; }},
    {"/audiosamplerate", V, Nothing},
    {"/audiomaxchannels", V, ApplyMaxChannels},
    {"/logfinalscore", 0, [](S& s, const char*) { s.gLogFinalScore = true; }},
    {"/verbose", 0, [](S& s, const char*) { s.verbose = true; }},
    {"/spawn", V, [](S& s, const char* v) { s.gSpawnInvicibility = ReadInteger(v); }},
};

// Compares whole arguments, so "/team2" does not match "/team". Returns a pointer into the
// constant table, or null when no row matches. "/NOSOUND" is found because its row ignores case;
// "/WIN" is not.
const Option* FindOption(const char* arg) {
  for (const Option& o : kOptions) {
    const bool same =
        (o.flags & kCaseInsensitive) ? strcasecmp(arg, o.name) == 0 : std::strcmp(arg, o.name) == 0;
    if (same) return &o;
  }
  return nullptr;
}

// A missing query, a null name and an unfamiliar name all give kOther. The names are compared with
// case.
CommandLineLauncher DetectLauncher() {
  const char* name = sLaunchQueries.launcherName ? sLaunchQueries.launcherName() : nullptr;
  if (!name) return CommandLineLauncher::kOther;
  if (std::strcmp(name, "Finder") == 0) return CommandLineLauncher::kFinder;
  if (std::strcmp(name, "Dock") == 0) return CommandLineLauncher::kDock;
  if (std::strcmp(name, "GameRanger") == 0) return CommandLineLauncher::kGameRanger;
  return CommandLineLauncher::kOther;
}

// Runs before the arguments are walked, so options on the same line can still override what it
// sets. Without a query, or with a command of kind kNone, only the first three assignments take
// effect.
void SetUpMatchmakingLaunch(CommandLineSettings& s) {
  s.gbGameRangerEnabled = true;
  s.NetSetup.enableOnlineService = false;
  s.matchmakingInitRequested = true;

  const MatchmakingLaunchCommand cmd = sLaunchQueries.matchmakingCommand
                                           ? sLaunchQueries.matchmakingCommand()
                                           : MatchmakingLaunchCommand{};
  if (cmd.kind == MatchmakingLaunchCommand::kHost) {
    s.gbGameRangerIsHost = true;
    // The value 2 also lasts: the parser does not lower it to 1 when an online-service option
    // follows.
    s.ShellLoop.sLegalShowtype = 2;
    s.autoNetEnabled = true;
    s.autoNetScript = "host";
    s.autoNetPlayers = 1;
    // The 16-bit number always fits these 32-bit fields. For a host number of 8 all four limits
    // become 8, as "/playerlimit 8 /netplayers 8" would set them.
    s.netPlayerLimit = cmd.hostNumber;
    s.netMaxNonDedicatedPlayers = cmd.hostNumber;
    s.netMaxDedicatedPlayers = cmd.hostNumber;
    s.netMaxPlayersSupported = cmd.hostNumber;
    s.autoNetSession = "TEST";
  } else if (cmd.kind == MatchmakingLaunchCommand::kJoin) {
    s.ShellLoop.sLegalShowtype = 2;
    s.gbGameRangerEnabled = true;
    // The player limits keep their values for a join. The host flag is cleared explicitly because
    // the record may still hold it from an earlier parse.
    s.gbGameRangerIsHost = false;
    s.autoNetEnabled = true;
    s.autoNetScript = "client";
    s.NetSetup.enableOnlineService = false;
    s.autoNetSession = "TEST";
  }
}

}  // namespace

const CommandLineLaunchQueries& GetCommandLineLaunchQueries() { return sLaunchQueries; }

// Takes effect at the next parse, as the queries are called only while ParseCommandLine runs.
void SetCommandLineLaunchQueries(const CommandLineLaunchQueries& queries) {
  sLaunchQueries = queries;
}

void ParseCommandLine(const char* programName, const char* line) {
  // The tokenizer may be local because the parse keeps no pointer into the argument vector: texts
  // are copied into strings, and other values are stored as numbers or CRCs.
  CommandLineTokenizer tokens;
  tokens.Split(programName, line);
  ParseCommandLine(tokens.Count(), tokens.Argv());
}

void ParseCommandLine(int argc, const char* const* argv) {
  // This return comes before the list is cleared, so a call without arguments leaves the unknown
  // options of the previous parse in place.
  if (!argv || argc < 1) return;
  CommandLineSettings& s = gCommandLine;
  sUnknownGiven.clear();

  // Arguments past a null entry count as missing.
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) {
      // From here on every entry from argv[1] up to argc is non-null, which the string comparisons
      // and the value look-ahead below depend on.
      argc = i;
      break;
    }
  }

  int first = 1;
  // With the program name alone the launcher is not asked for, and a matchmaking launch is not set
  // up.
  if (argc >= 2) {
    s.launcher = DetectLauncher();
    switch (s.launcher) {
      case CommandLineLauncher::kFinder:
      case CommandLineLauncher::kDock:
        first = 2;  // the launch serial the system adds
        break;
      case CommandLineLauncher::kGameRanger:
        first = 2;
        SetUpMatchmakingLaunch(s);
        break;
      case CommandLineLauncher::kOther:
        break;
    }
  }

  for (int i = first; i < argc; ++i) {
    const char* arg = argv[i];
    // The table is searched before the slash test because some option names begin with "+" or "-".
    const Option* option = FindOption(arg);
    if (option) {
      const char* value = nullptr;
      if (option->flags & kTakesValue) {
        // A value is taken whatever it looks like. In "/skill /win" the text "/win" is the value,
        // so the window option does not apply.
        if (i + 1 >= argc) {
          VEK_WARN("command line option \"%s\" needs a value but stands last; ignored",
                   option->name);
          continue;
        }
        value = argv[++i];
      }
      option->apply(s, value);
      // The test makes the order irrelevant: "/nointro" before or after "/connect" ends with 2
      // either way.
      if ((option->flags & kOnlineService) && s.ShellLoop.sLegalShowtype != 2)
        s.ShellLoop.sLegalShowtype = 1;
      continue;
    }

    // A slash names an option: one the program does not know is said once, never dropped in
    // silence (a mistyped "/norender" would open a window).
    if (arg[0] == '/') {
      // A repeated unknown option is stored once, and the list keeps the order in which the
      // options were first given.
      if (std::find(sUnknownGiven.begin(), sUnknownGiven.end(), arg) == sUnknownGiven.end()) {
        sUnknownGiven.emplace_back(arg);
      }
      continue;
    }

    // Not an option: with an automatic network session it names a mission, optionally
    // followed by a non-zero first number and then a second number.
    if (!s.autoNetEnabled || arg[0] == '\0') continue;
    AutoNetMissionRequest mission;
    mission.name = arg;
    if (i + 1 < argc) {
      // Looks at the next argument without consuming it. In "aaa 6 2 bbb" the first mission gets 6
      // and 2 and "bbb" starts another; in "aaa bbb" the text "bbb" reads as 0, so `i` stays and
      // the loop handles it next.
      const int32_t n = ReadInteger(argv[i + 1]);
      if (n != 0) {
        mission.first = n;
        ++i;
        if (i + 1 < argc) {
          // Once a first number was found, the argument after it is consumed as the second without
          // a test.
          mission.second = ReadInteger(argv[++i]);
        } else {
          VEK_WARN(
              "command line: a mission of the automatic session has a first number but no second; "
              "0 is used");
        }
      }
    }
    s.autoNetMissions.push_back(std::move(mission));
  }
  // The command-line network password, when given, is the session's whatever the order of
  // "/password" and the online service's "-password".
  if (s.netPasswordHash != 0) s.NetSetup.mPasswordHash = s.netPasswordHash;
}

// Does not empty the list, so a second call repeats the warnings and returns the same count until
// another parse replaces it.
int NoteUnknownOptions() {
  for (const std::string& name : sUnknownGiven) {
    VEK_WARN("command line option \"%s\" is unknown; ignored", name.c_str());
  }
  return static_cast<int>(sUnknownGiven.size());
}

// Leaves out argv[0] and ends with a blank when anything was added: the arguments "/skill" and "3"
// give "/skill 3 ".
std::string JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  if (!argv) return line;
  for (int i = 1; i < argc; ++i) {
    // A null entry is skipped and the later ones are still joined, whereas the vector parser stops
    // at the first null.
    if (!argv[i]) continue;
    line += argv[i];
    line += ' ';
  }
  return line;
}

// Going through text means main's arguments are split by the same rules as a command line in one
// string: a single argument "/skill,3" becomes an option and its value.
void ParseProgramArguments(int argc, const char* const* argv) {
  const std::string line = JoinCommandLine(argc, argv);
  // The empty program name still fills argv[0], so the first real argument lands in argv[1], where
  // the parser expects a launch serial or the first option.
  ParseCommandLine("", line.c_str());
}

// Reads the raw arguments and changes no setting, so it can run before any parse. It stops at the
// first null entry.
bool AsksForHelp(int argc, const char* const* argv) {
  if (!argv) return false;
  for (int i = 1; i < argc && argv[i]; ++i) {
    const char* arg = argv[i];
    // The bare word counts only in first place, because further on it may be a value, as in "/name
    // help". The other forms count anywhere, even where an option would take them as its value.
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "/?") == 0 ||
        std::strcmp(arg, "/help") == 0 || (i == 1 && std::strcmp(arg, "help") == 0)) {
      return true;
    }
  }
  return false;
}

// Returns a string literal, which lives as long as the program and must not be freed. The text is
// written by hand and not built from kOptions, so a new or changed row needs its line here as
// well.
const char* HelpText() {
  return "Usage: korvalen [options]\n"
         "Without options the game opens its window on the shell's start screen.\n"
         "\n"
         "Options:\n"
         "  /win                    a window rather than the full screen\n"
         "  /norender, /nosound     no window and GL context; no sound device\n"
         "  /fixedrate N            advance the game by 1/N s a frame (N from 1 to 1000)\n"
         "  /lang N                 the interface language (the demo passes /lang 100)\n"
         "  /logfinalscore          append each match's result to \"finalscore.log\"\n"
         "  /verbose                show every notice on standard error, not only in the log,\n"
         "                          with the folders the run uses and each mission it starts\n"
         "  /profile                log the frame rate and show the frame's timers\n"
         "  /record, /playback      record a run, play it back\n"
         "  /notvalues              write fresh value checks on a playback\n"
         "  /skill N, /team N       the default difficulty (1 to 3) and side\n"
         "  /difficulty N           a session's difficulty\n"
         "  /noai                   missions without bots\n"
         "  /ai, /ainotext          draw the AI's debugging lines (without their text)\n"
         "  /nomovies               no movies\n"
         "  /nostartupmusic         no start-up music\n"
         "  /autonet MODE           an automatic network session (with /lan, /gamename NAME,\n"
         "                          /playercount N, /playerlimit N, /password TEXT, /randomize)\n"
         "  /throttle KBITS         override the measured upstream\n"
         "  /netplayers N           override the players the upstream feeds\n"
         "  /bots N, /sideselect, /heroes, /noaim, /noteamdamage, /nonames, /tps N, /noframelock\n"
         "                          a hosted session's bots, side choice, heroes, aim help,\n"
         "                          friendly fire, name tags, turns a second and frame lock\n"
         "  /latency MS, /loss PERCENT, /bandwidth N, /nodrag\n"
         "                          a simulated slow link on this machine's packets\n"
         "  /audiomaxchannels N, /audiomixbuffer N, /audionoenhance\n"
         "                          the sound engine's voices, mix buffer and centre speaker\n"
         "  /connect ADDRESS:PORT, /name, /email, /ppass\n"
         "                          the online service's stub\n"
         "  --help, -h, help        this list\n"
         "\n"
         "Environment: KORVALEN_DATA names another data folder; KORVALEN_SEED_TIME=N fixes the\n"
         "random seed of each mission.\n";
}
