#pragma once
// ShellLoop: the front end ("shell") state: menus, profiles, mission selection and the
// network lobby, all Lua screens of the shell's interface script. Init loads the shell's level
// file and its interface script, PostLoad finishes the set-up, Update is the shell frame and
// Cleanup undoes Init. The shell runs in the client world. The shell's script decides when a
// mission starts: it names the mission and requests the mission state through script
// functions.
//
// The frame records the checkpoint letters g, f, e, d, c, b, a into the full value-check
// stream, with the frame time before them and the global random state after them.
//
// The calls into subsystems the shell frame drives go through Services, so that tests can
// watch their order. All members are static; main thread only.

#include <cstdint>

#include "app/GameState.h"

class LuaScript;
struct lua_State;

class ShellLoop {
 public:
  static constexpr uint32_t kNoCableMessageHash = 0x38715F66;  // "xlive.errors.nocable_syslink"
  static constexpr uint32_t kTransitionScreenHash = 0xDE500916;  // "ifs_movietrans"
  static constexpr int kNetCableErrorSeverity = 8;
  static constexpr int kNetCableStableFrames = 5;  // the error waits for more frames than this
  static constexpr int kLuaGcThresholdKb = 1024;

  // The subsystems the shell drives. The default forwards to the real subsystems.
  class Services {
   public:
    virtual ~Services() = default;
    // The mission rules back to their single-player defaults (one view, no metagame or
    // historical rules, sides may switch); true when the last mission had two or more views.
    virtual bool ResetMissionRules();
    // The chosen language's name; its first three letters name the level files' folder.
    virtual const char* LanguageCode();
    virtual void ReadShellLevel(const char* path);
    virtual void AddMissions(LuaScript* script);  // add-on missions
    virtual void PushPlayList();                 // the rotation's team names into Lua
    virtual void EnterClientWorld();
    virtual void LeaveClientWorld();
    virtual void PostLoad();                     // temp heap, voice chat, shadow blob
    virtual void UpdateSound(float dt);          // shell music, then the sound engine
    virtual void UpdateSavesAndInput(float dt);  // save manager, then input manager
    virtual void UpdateTasks(float dt);          // screen transitions, then the frame tasks
    virtual void UpdateMovie();
    virtual void Render();                       // shadow blob, then the renderer
    virtual void DrawTimers();
    virtual void CancelOnline();                 // online login and game registration
    virtual void DestroyShadowBlob();
    // The localized text of a key hash; never null.
    virtual const uint16_t* LocalizedText(uint32_t keyHash);
  };
  // Installs another set of services; null restores the default. The caller keeps ownership.
  static void SetServices(Services* services);

  static void Init();
  static void PostLoad();
  static bool Update(float gameDeltaTime);
  static void Cleanup();

  // Seconds of system time since Init; 0 before the first Init.
  static float GetMissionTime();
  // The next shell shows a network-cable error: key names its localized text (null: the
  // system-link text).
  static void SetNetCableErrorOnEnter(const char* key);
  static bool GetNetCableErrorOnEnter() { return mbNetCableErrorOnEnter; }

  // The program's side of the script functions (game state, level files, the next mission).
  static void InstallScriptHooks();
  // Reads a level file for the shell and the script functions; the one path to the loader.
  static void ReadLevelFile(const char* name, const uint32_t* subLevels, uint32_t count);

  static LuaScript* ifScript;
  static float sDeltaTime;                   // this frame's time, seconds
  static GameState::TimeStamp sMissionTime;  // the system clock at Init
  static bool mbLastGameWasSplit;
  static bool mbNetCableErrorOnEnter;
  static uint32_t mpNoCableMessageHash;
  static uint32_t mbNetCableScreenHash;
  static int32_t mbNetCableErrorTimer;  // frames on the screen the error waits on
};
