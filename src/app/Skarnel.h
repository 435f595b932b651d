#pragma once
// Skarnel: the mission loop. Once the state machine has entered the mission state, Init
// builds the mission's managers and runs the mission script's "ScriptInit", PostLoad finishes
// the level after all data is in, Update is the mission frame and Cleanup undoes Init.
//
// The frame turns local input into network moves, lets the host simulate whole network
// turns (at most NetGame::GetMaxSimTurns per frame, each GetTurnStep seconds long), updates
// and renders the client world every machine shows, and watches for the end of the match
// (a side out of reinforcements ends it sGameOverDelay seconds of game time later), network
// errors, quit requests and the end of an attract-mode mission. A single-player game runs
// through the same host and client paths. After a match the end display plays, then the
// statistics screen, then the next mission of the rotation or the shell.
//
// The frame records one-letter checkpoints ("abcdabyz") and the random generators' states
// into the value-check streams so that two runs can be compared step by step; recording never
// changes the game.
//
// All members are static: one mission runs at a time. Main thread only.

#include <cstdint>

#include "app/GameState.h"

class LuaScript;

class Skarnel {
 public:
  static constexpr int kMissionNameSize = 32;  // 31 characters and the terminator

  // Names the mission to load next and stores its name hash (0 for none). Null or "" clears
  // it; a name longer than 31 characters is cut with a warning.
  static void SetNextMission(const char* name);
  static const char* GetNextMission();  // "" when none
  static uint32_t GetNextMissionHash() { return mMissionScriptHash; }

  static void Init();
  static void PostLoad();
  // The mission frame: game and system seconds of this frame.
  static void Update(float gameDeltaTime, float systemDeltaTime);
  static void Cleanup();
  // The statistics screen that follows a match.
  static void UpdateStats(float gameDeltaTime, float systemDeltaTime);
  // The dedicated server's drifting notice.
  static void UpdateDedicatedMsg(float systemDeltaTime);

  // Seconds of game time since the end of Init; 0 before it.
  static float GetMissionTime();
  // A script's request for another game state. While the mission has not played a turn (its
  // start-up script, its interface script's first lines) a request to leave it or to enter it
  // again is refused, with one warning a mission: a mission that restarted itself there would
  // load again and again without end.
  static void RequestStateFromScript(uint32_t hash);
  static bool IsGameOver() { return sGameOver; }
  static void Pause() { sPauseMode = true; }
  static void Resume() { sPauseMode = false; }
  // Switches camera view 0 between free look and chase mode when the value changes.
  static void SetFreeMode(bool free);

  // Input bindings of the pausing viewport's controller in its current mode. Without a
  // joystick, and for a button outside the 76 raw inputs, the getters give their neutral
  // values (0, -1, 0) and the setters do nothing.
  static int GetJoystickYFlip();
  static void SetJoystickYFlip(int flip);
  static int GetFunctionIdForButtonId(int button);
  static void SetFunctionIdForButtonId(int button, int function);
  static int GetFunctionIdForAnalog(int a, int b);
  static void SetFunctionIdForAnalog(int a, int b, int c);

  // The final-score line of the match as "finalscore.log" receives it, line end included.
  // Writes at most size bytes (terminator included); false when it does not fit.
  static bool FormatFinalScore(char* out, int size);
  // Where the dedicated server's notice stands for the drift phases, on a screen of width x
  // height interface units at scale: the offsets px, py of the triangle wave.
  static void DedicatedMsgOffset(float phaseX, float phaseY, float width, float height,
                                 float scale, float* px, float* py);
  // Alpha of the network wait notice for the wait timer's phase: one pulse per second.
  static int WaitNoticeAlpha(float waitTimer);

  // Mission data.
  static char mMissionScript[kMissionNameSize];  // the mission to load next
  static uint32_t mMissionScriptHash;
  static bool sPauseMode;      // the game clock and the simulation stand still
  static bool sFreeMode;       // camera view 0 looks freely instead of chasing
  static bool sGameOver;       // the match has ended
  static bool sShowStats;      // the statistics screen is up
  static bool sQuitRequested;  // the player asked to leave the mission
  // Seconds from a side at zero reinforcements to the end. Counted down by many small frame
  // times: in float the rounding of each step adds up and ends the match before the game
  // clock has run the delay.
  static double sGameOverDelay;
  static float sDeltaTime;        // seconds of game time (the turn step inside a turn)
  static float sSystemDeltaTime;  // seconds of system time
  static float sClientDeltaTime;  // seconds the client clock moved
  static float clientInputAcc;    // seconds of local input not yet sent as moves
  static float clientTimePrev;    // the network game's local time at the previous frame
  static GameState::TimeStamp sMissionTime;  // the game clock at the end of Init
  static bool sLoadedFlag;        // Init has finished
  static float mAttractModeTime;  // seconds left of an attract-mode mission
  static int32_t mNumCameras;
  static bool _bFirstPersonEnabled;
  static bool mbMetagameRules;        // the mission is a metagame battle
  static bool mbCanSwitchSides;       // players may change sides during the match
  static bool mbHistoricalRules;      // the match keeps to the historical sides' rules
  static bool mLastGameResultsValid;  // its result has been recorded
  static bool mTeam1WonLastGame;
  static LuaScript* ifScript;  // the mission's interface script
  static float mWaitTimer;     // phase of the pulsing wait notice, seconds
  static float DedicatedMsgX;  // drift phases of the dedicated notice, interface units
  static float DedicatedMsgY;
  static int sWaitNoticeAlpha;  // 0..255 while the wait notice shows, -1 while hidden
  static float sDedicatedMsgPos[2];  // where the dedicated notice was placed: -px, -py - 10

  // Developer switches, console variables "invincible" and "unlimitedammo" (protected: a
  // script or a peer cannot set them).
  static bool gInvincible;
  static bool gUnlimitedAmmo;
  // The console switch "skipplayer" (also "debugmenu.skipplayer", protected like the two above):
  // set and shown by the console, read by nothing.
  static bool gSkipPlayer;
};

// Globals of the loop.
extern float endTimer;          // seconds left of the end-of-match display
extern int32_t gUpdateStatsLine;  // "statsline": statistics-frame parts switched off, by bit
extern bool gAttractMode;       // the mission runs as an attract-mode demonstration
extern bool gDemoMode;          // set with gAttractMode by the demonstration launcher
