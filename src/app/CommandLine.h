#pragma once
// The command line: the game is steered by slash options, one option or value per argument.
// ParseCommandLine finds out who launched the program, then walks the arguments once and
// writes the switches into gCommandLine (app/CommandLineSettings.h), which the state set-up,
// the frame time, the network, sound, AI and shell code read later.
//
// Options are matched exactly and case-sensitively, except "/ShowAllSessions",
// "/ShowAllServers", "/nosound", "/nostartupmusic" and "/nomovies". An option that takes a
// value consumes the next argument; one that stands last has no value and is ignored with a
// warning. An unknown argument is ignored, unless an automatic network session is set up at
// that point, in which case it names a mission of that session (with up to two numbers
// after it).
//
// The texts of "/password", "-password", "+password" and the "ppass" forms are never written
// to the log, nor is any argument that the parser does not recognise.
//
// Main thread only, at start-up. The program's own start-up resets g_bNoRender, g_bNoSound
// and g_fFixedRate before parsing; every other switch keeps what it held before.

#include <cstdint>
#include <string>

#include "app/CommandLineSettings.h"

// The launch command the matchmaking client handed to the program.
struct MatchmakingLaunchCommand {
  enum Kind : uint8_t { kNone = 0, kHost = 1, kJoin = 2 };
  Kind kind = kNone;
  uint16_t hostNumber = 0;  // the host command's one number: the player limit
};

// How the parser learns about its launch. Until the platform layer and the matchmaking kit
// provide these, both are null: no launcher is recognised and there is no launch command.
struct CommandLineLaunchQueries {
  // Name of the process that started this one ("Finder", "Dock", "GameRanger", ...); null
  // when unknown. The returned text need only live until the call returns to the parser.
  const char* (*launcherName)() = nullptr;
  // Asked once on a launch from the matchmaking client, after gCommandLine records that the
  // kit must be initialised: initialises the kit if it is not yet (default options, team
  // names kMatchmakingTeam1 and kMatchmakingTeam2) and returns its launch command.
  MatchmakingLaunchCommand (*matchmakingCommand)() = nullptr;
};

// Replaces the launch queries (a default-constructed record removes them).
void SetCommandLineLaunchQueries(const CommandLineLaunchQueries& queries);
const CommandLineLaunchQueries& GetCommandLineLaunchQueries();

// Splits the line into an argument vector (blanks and commas separate, double quotes group;
// see app/detail/CommandLineTokenizer.h) with the program name as argv[0], and parses it.
// Null texts are taken as empty.
void ParseCommandLine(const char* programName, const char* line);

// Detects the launcher (when argc is at least 2) and applies every argument from argv[1] on
// (argv[2] on after a launch from "Finder", "Dock" or "GameRanger"). argv holds argc entries;
// a null entry is taken as missing.
void ParseCommandLine(int argc, const char* const* argv);

// The program's arguments after the program path, each followed by one blank, with no
// length limit of its own (the parser reads the first CommandLineTokenizer::kLineMax
// characters). Null entries are left out.
std::string JoinCommandLine(int argc, const char* const* argv);

// What the program's start does with main's arguments: joins them and parses the result
// with an empty program name.
void ParseProgramArguments(int argc, const char* const* argv);

// Warns once for each option of the last parse that is unknown (an argument beginning with
// "/" that no option names), naming it; returns how many were noted.
int NoteUnknownOptions();

// Whether the arguments ask for the program's help: "--help", "-h", "/?" or "/help" anywhere,
// or "help" as the first argument.
bool AsksForHelp(int argc, const char* const* argv);
// The options, one line each, as "--help" prints them on standard output.
const char* HelpText();
