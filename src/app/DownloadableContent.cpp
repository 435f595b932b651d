#include "app/DownloadableContent.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/LoadUtil.h"
#include "app/detail/AddOnRegistration.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/VekHash.h"
#include "core/VekPath.h"
#include "port/BXFileMatching.h"

DownloadableContent::Mission DownloadableContent::mMissions[kMaxMissions] = {};
int DownloadableContent::mNumMissions = 0;
int DownloadableContent::mCurMissionIndex = -1;
char DownloadableContent::mCurMissionDir[kDirSize] = {};

namespace {

DownloadableContent::RegistrationRunner sRunner = nullptr;

// Copies text into a field of kDirSize bytes, always terminated in its last byte.
void CopyDir(char* field, const char* text) {
  std::strncpy(field, text ? text : "", DownloadableContent::kDirSize - 1);
  field[DownloadableContent::kDirSize - 1] = 0;
}

// One add-on folder: its registration script, then its own shell data.
void ScanFolder(LuaScript* script, const std::string& folder) {
  VekFile file;
  const std::string scriptPath = folder + "/addme.script";
  if (!file.Open(scriptPath.c_str(), false)) {
    VEK_WARN("add-on \"%s\" has no readable addme.script: skipped", folder.c_str());
    return;
  }
  // Add-on files are not the game's own: their scripts run only as source text.
  LoadUtil::ReadDataFile(file, nullptr, 0, nullptr, 0, false);
  file.Close();

  DownloadableContent::SetCurrentMissionDir(folder.c_str());
  DownloadableContent::RegistrationRunner runner = sRunner ? sRunner : &AddOnRegistration::Run;
  if (!runner(script)) {
    VEK_WARN("add-on \"%s\": its registration did not run", folder.c_str());
  }

  // The add-on's own shell data, from the folder being scanned (not from whichever record
  // its declarations made current, which for a mission declared twice is another add-on's).
  const std::string shellPath = folder + "/Data/_lvl_pc/shell/eng/shell.lvl";
  if (file.Open(shellPath.c_str(), true)) {
    LoadUtil::ReadDataFile(file, nullptr, 0, nullptr, 0, false);
    file.Close();
  }
}

}  // namespace

void DownloadableContent::SetRegistrationRunner(RegistrationRunner runner) { sRunner = runner; }
bool DownloadableContent::HasRegistrationRunner() { return sRunner != nullptr; }

void DownloadableContent::AddMissions(LuaScript* script) {
  mNumMissions = 0;
  mCurMissionIndex = -1;
  AddOnRegistration::Register(script);

  const std::string pattern = std::string(kAddOnFolder) + "/*";
  BXFileMatching::finddata_t data;
  if (BXFileMatching::findfirst(pattern.c_str(), &data)) {
    do {
      const char* name = data.name();
      if (!data.is_directory() || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        continue;
      }
      if (!VekPath::IsContained(name, "add-on folder name")) continue;
      const std::string folder = std::string(kAddOnFolder) + "/" + name;
      if (folder.size() >= kDirSize) {
        VEK_WARN("add-on folder name of %zu characters is too long: skipped", folder.size());
        continue;
      }
      ScanFolder(script, folder);
    } while (BXFileMatching::findnext(&data));
  }
  BXFileMatching::findclose(&data);
  mCurMissionDir[0] = 0;
  SetCurrentMission(0);
}

bool DownloadableContent::AddMission(const char* mapName, const char* missionName,
                                     double memoryNumber) {
  VEK_FAIL_COND_V(!mapName || !missionName, false, "add-on mission without a map or mission name");
  // Only an add-on's own registration, while its folder is scanned, declares missions: one
  // declared later would have no folder, and its files would be looked for at the root.
  VEK_FAIL_COND_V(mCurMissionDir[0] == 0, false,
                  "add-on mission \"%s\" refused: no add-on folder is being scanned", missionName);
  VEK_FAIL_COND_V(mNumMissions >= kMaxMissions, false,
                  "add-on mission \"%s\" refused: %d add-on missions are the most", missionName,
                  kMaxMissions);
  // The memory number counts 64 KiB units over the 2 MiB every level has; keep the bytes in
  // 32 bits.
  constexpr double kMaxUnits = double((0xFFFFFFFFu - kBaseLevelMemory) / kLevelMemoryUnit);
  double units = std::isnan(memoryNumber) ? 0.0 : std::trunc(memoryNumber);
  if (units < 0.0) {
    VEK_WARN("add-on mission \"%s\": negative memory number %g counts as 0", missionName, units);
    units = 0.0;
  } else if (units > kMaxUnits) {
    VEK_WARN("add-on mission \"%s\": memory number %g cut to %g", missionName, units, kMaxUnits);
    units = kMaxUnits;
  }
  Mission& m = mMissions[mNumMissions++];
  m.mapHash = VekHash(mapName).Get();
  m.missionHash = VekHash(missionName).Get();
  CopyDir(m.contentDir, mCurMissionDir);
  m.levelMemory = uint32_t(units) * kLevelMemoryUnit + kBaseLevelMemory;
  SetCurrentMission(m.missionHash);
  return true;
}

void DownloadableContent::SetCurrentMission(uint32_t missionHash) {
  mCurMissionIndex = -1;
  for (int i = 0; i < mNumMissions; ++i) {
    if (mMissions[i].missionHash == missionHash) {
      mCurMissionIndex = i;
      return;
    }
  }
}

void DownloadableContent::SetCurrentMap(uint32_t mapHash) {
  mCurMissionIndex = -1;
  for (int i = 0; i < mNumMissions; ++i) {
    if (mMissions[i].mapHash == mapHash) {
      mCurMissionIndex = i;
      return;
    }
  }
}

bool DownloadableContent::IsMissionDownloaded(uint32_t missionHash) {
  for (int i = 0; i < mNumMissions; ++i) {
    if (mMissions[i].missionHash == missionHash) return true;
  }
  return false;
}

bool DownloadableContent::IsDownloadableContent() { return mCurMissionIndex >= 0; }

const char* DownloadableContent::GetContentDirectory() {
  return mCurMissionIndex >= 0 ? mMissions[mCurMissionIndex].contentDir : nullptr;
}

uint32_t DownloadableContent::GetLevelMemory() {
  return mCurMissionIndex >= 0 ? mMissions[mCurMissionIndex].levelMemory : 0;
}

uint32_t DownloadableContent::GetLevelMemoryOf(uint32_t missionHash) {
  for (int i = 0; i < mNumMissions; ++i) {
    if (mMissions[i].missionHash == missionHash) return mMissions[i].levelMemory;
  }
  return 0;
}

void DownloadableContent::SetCurrentMissionDir(const char* folder) {
  CopyDir(mCurMissionDir, folder);
}

const DownloadableContent::Mission* DownloadableContent::GetMission(int index) {
  return index >= 0 && index < mNumMissions ? &mMissions[index] : nullptr;
}

void DownloadableContent::Reset() {
  mNumMissions = 0;
  mCurMissionIndex = -1;
  mCurMissionDir[0] = 0;
}
