#pragma once
// DownloadableContent: the registry of missions installed as add-ons. Each folder under
// "AddOn" holds an "addme.script" (a level file whose script chunk "addme" declares the
// add-on's missions through the script function "AddDownloadableContent") and a folder
// "Data/_lvl_pc" with the add-on's own level files. The shell scans the folders once at its
// start; while a mission from an add-on is current, the level loader takes "mission.lvl" and
// "dc:" names from that add-on's folder.
//
// At most kMaxMissions records; further ones are refused with a warning. Lookups by hash take
// the first matching record, so of two add-ons declaring one mission the first wins. Add-on
// files are not trusted: their scripts run only as source text. Folder names found on disk
// that would leave "AddOn" or hold control characters are skipped with a warning.
//
// All state is static. Main thread only.

#include <cstddef>
#include <cstdint>

class LuaScript;
struct lua_State;

class DownloadableContent {
 public:
  DownloadableContent() = delete;

  static constexpr int kMaxMissions = 50;
  static constexpr size_t kDirSize = 256;  // a folder text, terminator included
  static constexpr uint32_t kBaseLevelMemory = 0x200000;  // bytes every add-on level gets
  static constexpr uint32_t kLevelMemoryUnit = 65536;     // bytes per unit of the script's number
  static constexpr const char* kAddOnFolder = "AddOn";

  struct Mission {
    uint32_t mapHash;        // VekHash of the map name
    uint32_t missionHash;    // VekHash of the mission name
    char contentDir[kDirSize];  // "AddOn/<folder>", always terminated
    uint32_t levelMemory;    // bytes: memory number x 65536 + 2 MiB
  };

  // Runs one add-on's registration: the held script chunk "addme" in the shell's script,
  // which then calls "AddDownloadableContent" for each mission, and removes the chunk again.
  // False when it could not be run.
  using RegistrationRunner = bool (*)(LuaScript* script);

  // The scan: forgets every record, then for each folder under "AddOn" reads its
  // "addme.script", runs its registration, and reads its "shell/eng/shell.lvl" when present.
  // Ends with no current record unless one declares the mission hash 0.
  static void AddMissions(LuaScript* script);
  // Replaces the registration runner (null: the default, which runs the script).
  static void SetRegistrationRunner(RegistrationRunner runner);
  static bool HasRegistrationRunner();

  // The script function "AddDownloadableContent" (map name, mission name, memory number).
  // Returns no values to the script.
  static int AddDownloadableContent(lua_State* L);
  // What the script function does with its three arguments: appends a record with the folder
  // of the add-on being registered, then makes current the first record of that mission.
  // False (with a warning) when the table is full or a name is missing. A memory number below
  // 0 counts as 0, one too large for 32 bits of bytes is cut to the largest that fits.
  static bool AddMission(const char* mapName, const char* missionName, double memoryNumber);

  static void SetCurrentMission(uint32_t missionHash);
  // Makes the first record of that mission current for its lifetime (none when no add-on
  // declares it) and then restores the record that was current before.
  class ScopedCurrentMission {
   public:
    explicit ScopedCurrentMission(uint32_t missionHash) : mSaved(mCurMissionIndex) {
      SetCurrentMission(missionHash);
    }
    ~ScopedCurrentMission() { mCurMissionIndex = mSaved; }
    ScopedCurrentMission(const ScopedCurrentMission&) = delete;
    ScopedCurrentMission& operator=(const ScopedCurrentMission&) = delete;

   private:
    int mSaved;
  };
  static void SetCurrentMap(uint32_t mapHash);
  static bool IsMissionDownloaded(uint32_t missionHash);
  static bool IsDownloadableContent();
  // The current record's folder; null without one.
  static const char* GetContentDirectory();
  // The current record's level memory in bytes; 0 without one.
  static uint32_t GetLevelMemory();
  // The level memory of the first record of that mission; 0 for none (the script host's
  // add-on query).
  static uint32_t GetLevelMemoryOf(uint32_t missionHash);

  // The folder whose registration runs now ("" outside a scan).
  static const char* GetCurrentMissionDir() { return mCurMissionDir; }
  static void SetCurrentMissionDir(const char* folder);

  static int GetNumMissions() { return mNumMissions; }
  static const Mission* GetMission(int index);
  // Forgets every record and the current one.
  static void Reset();

 private:
  static Mission mMissions[kMaxMissions];
  static int mNumMissions;
  static int mCurMissionIndex;
  static char mCurMissionDir[kDirSize];
};
