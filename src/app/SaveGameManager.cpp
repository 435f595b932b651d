#include "app/SaveGameManager.h"

#include <set>
#include <string>
#include <thread>

#include "app/SaveFsm.h"
#include "app/detail/ProfileLayout.h"
#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "core/VekValues.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "view/input/SKInputManager.h"

SaveGameManager::DoneCallback SaveGameManager::mOnDone = nullptr;
bool SaveGameManager::mForceNoSaveDevice = false;
bool SaveGameManager::mMemoryMode = false;

namespace {

// The file images of the two local profiles while they are saved or loaded.
uint8_t sProfileImages[PlayerProfile::kProfileCount][PlayerProfile::kRecordSize];

constexpr float kMinimumStep = 0.0001f;  // seconds

// Whether a listed file can be a whole save of its type: a typed save on disk holds its check
// word and its whole record, so an empty file or one cut short (an older build created a save
// empty before writing it) is neither offered nor keeps its name from a new save, which then
// replaces it. Said once a run for each such file.
bool CanBeWholeSave(const SaveFile& file) {
  uint32_t whole = 0;
  switch (file.GetType()) {
    case kSaveFileProfile: whole = 4 + PlayerProfile::kRecordSize; break;
    case kSaveFileMetagame:
    case kSaveFileMetagameS: whole = 4 + MetagameCallbacks::kRecordSize; break;
    default: return true;  // an untyped file has no record to measure
  }
  if (file.GetBytes() == SaveFile::kNotOnDisk || file.GetBytes() >= whole) return true;
  static std::set<std::string> said;
  std::string name = VekUnicode::ustrcnv(file.GetFileName());
  name += std::string(".") + SaveFile::kSFTPrefix[file.GetType()];
  if (said.insert(name).second) {
    VEK_WARNING(VuvWarning::kInform, "save \"%s\" holds %u bytes, too few for a whole save (%u): not offered",
                name.c_str(), file.GetBytes(), whole);
  }
  return false;
}

// A pattern with exactly one %d and no other conversion.
bool IsNumberPattern(const uint16_t* pattern) {
  int numbers = 0;
  for (const uint16_t* p = pattern; *p; ++p) {
    if (*p != '%') continue;
    if (p[1] != 'd') return false;
    ++numbers;
    ++p;
  }
  return numbers == 1;
}

}  // namespace

SaveFsm& SaveGameManager::GetSaveFsm() {
  static SaveFsm fsm;
  return fsm;
}

void SaveGameManager::Init(bool forceNoSaveDevice) {
  mOnDone = nullptr;
  GetSaveFsm().Init();
  mForceNoSaveDevice = forceNoSaveDevice;
}

void SaveGameManager::Update(float dt) {
  VekValues::Check(0, 'X');
  SaveFsm& fsm = GetSaveFsm();
  if (!SKInputManager::AnyMissing()) fsm.FSMUpdate(dt + kMinimumStep, false);
  if (fsm.IsDone() && mOnDone) {
    DoneCallback onDone = mOnDone;
    mOnDone = nullptr;
    onDone();
  }
  VekValues::Check(0, 'Y');
}

void SaveGameManager::StartInitialMemcardCheck(DoneCallback onDone) {
  mOnDone = onDone;
  GetSaveFsm().StartInitialMemcardCheck();
}

void SaveGameManager::StartPreOp(DoneCallback onDone, bool allowFormat, unsigned bytesNeeded,
                                 unsigned filesNeeded, const uint16_t* name, bool quiet,
                                 bool skipFileCheck, bool offerFreeSpace) {
  mOnDone = onDone;
  GetSaveFsm().StartPreOp(allowFormat, bytesNeeded, filesNeeded, name, quiet, skipFileCheck,
                          offerFreeSpace);
}

// Starts the queue on a fresh listing of the save folder.
void SaveGameManager::BeginQueue() {
  SaveFsm& fsm = GetSaveFsm();
  fsm.GetDevice().StartRefreshFileList();
  fsm.ProcessQueuedFiles();
}

void SaveGameManager::RunToEnd() {
  SaveFsm& fsm = GetSaveFsm();
  // Every step either moves on or asks; each question is answered at once, so the loop ends.
  for (int steps = 0; steps < 1000; ++steps) {
    std::this_thread::yield();
    fsm.FSMUpdate(kMinimumStep, false);
    if (fsm.IsWaitingForAnswer()) fsm.InputAccept(0);
    if (fsm.IsDone()) return;
  }
  VEK_ASSERT(!"the save machine did not finish");
}

bool SaveGameManager::StartSaveProfile(DoneCallback onDone, int i) {
  PlayerProfile::tProfile* live = PlayerProfile::GetProfile(i);
  VEK_FAIL_COND_V(!live, false, "no local profile %d to save", i);
  mOnDone = onDone;
  SaveFsm& fsm = GetSaveFsm();
  fsm.EmptyQueue();
  const bool write = live->dirty && !InMemoryMode();
  if (write) {
    PlayerProfile::tProfile copy = *live;
    copy.dirty = 0;  // the file holds the record as saved
    SwapProfile(copy);
    profile_layout::WriteImage(copy, sProfileImages[i]);
    fsm.QueueFile(copy.name, sProfileImages[i], PlayerProfile::kRecordSize, kSaveFileProfile,
                  kSaveFsmSave);
  }
  BeginQueue();
  RunToEnd();
  if (write && fsm.GetSuccess()) live->dirty = 0;
  return true;
}

bool SaveGameManager::StartLoadProfile(DoneCallback onDone, const uint16_t* name0,
                                       const uint16_t* name1) {
  mOnDone = onDone;
  SaveFsm& fsm = GetSaveFsm();
  fsm.EmptyQueue();
  const uint16_t* names[PlayerProfile::kProfileCount] = {name0, name1};
  for (int i = 0; i < PlayerProfile::kProfileCount; ++i) {
    if (names[i]) {
      fsm.QueueFile(names[i], sProfileImages[i], PlayerProfile::kRecordSize, kSaveFileProfile,
                    kSaveFsmLoad);
    }
  }
  BeginQueue();
  RunToEnd();
  if (!fsm.GetSuccess()) return true;  // the live records stay as they were
  for (int i = 0; i < PlayerProfile::kProfileCount; ++i) {
    if (!names[i]) continue;
    PlayerProfile::tProfile* live = PlayerProfile::GetProfile(i);
    // The profile is the file it came from: a name stored inside that is not the file's (a
    // damaged or hand-edited file) must not send its next save to a second file.
    uint16_t fileName[PlayerProfile::kNameUnits] = {};
    for (int u = 0; u < PlayerProfile::kNameUnits - 1 && names[i][u] != 0; ++u) fileName[u] = names[i][u];
    profile_layout::ReadImage(sProfileImages[i], *live);
    SwapProfile(*live);
    live->SetTrueProfileName(fileName);
  }
  return true;
}

bool SaveGameManager::StartDeleteProfile(DoneCallback onDone, const uint16_t* name) {
  mOnDone = onDone;
  SaveFsm& fsm = GetSaveFsm();
  fsm.EmptyQueue();
  if (!InMemoryMode()) fsm.QueueFile(name, nullptr, 0, kSaveFileProfile, kSaveFsmDelete);
  BeginQueue();
  return true;
}

void SaveGameManager::StartSaveMetagame(DoneCallback onDone, const uint16_t* oldName,
                                        unsigned type) {
  mOnDone = onDone;
  SaveFsm& fsm = GetSaveFsm();
  fsm.EmptyQueue();
  void* data = MetagameCallbacks::GetCurrentMetagameData();
  unsigned size = MetagameCallbacks::GetCurrentMetagameSize();
  if (!data || size == 0) {
    VEK_WARN("no metagame record to save");
    fsm.SetNextState(SaveFsm::kStateFailed);
    return;
  }
  static uint16_t newName[SaveFile::kNameUnits];
  SaveFile::MakeMetagameFilename(newName, PlayerProfile::GetProfile(0)->name);
  MetagameCallbacks::SetLastMetagameFilename(newName);
  // The queue runs from its last entry: the new file is written first, and the old one is
  // deleted only when that succeeded.
  if (oldName && oldName[0] && VekUnicode::ustrcmp(oldName, newName) != 0) {
    fsm.QueueFile(oldName, nullptr, 0, static_cast<int>(type), kSaveFsmDelete);
  }
  fsm.QueueFile(newName, data, size, static_cast<int>(type), kSaveFsmSave);
  BeginQueue();
}

void SaveGameManager::StartLoadMetagame(DoneCallback onDone, const uint16_t* name,
                                        unsigned type) {
  mOnDone = onDone;
  SaveFsm& fsm = GetSaveFsm();
  fsm.EmptyQueue();
  void* data = MetagameCallbacks::GetCurrentMetagameData();
  if (!data) {
    VEK_WARN("no metagame record to load into");
    fsm.SetNextState(SaveFsm::kStateFailed);
    return;
  }
  fsm.QueueFile(name, data, MetagameCallbacks::GetCurrentMetagameSize(), static_cast<int>(type),
                kSaveFsmLoad);
  BeginQueue();
}

void SaveGameManager::StartDeleteMetagame(DoneCallback onDone, const uint16_t* name,
                                          unsigned type) {
  mOnDone = onDone;
  SaveFsm& fsm = GetSaveFsm();
  fsm.EmptyQueue();
  fsm.QueueFile(name, nullptr, 0, static_cast<int>(type), kSaveFsmDelete);
  BeginQueue();
}

bool SaveGameManager::GetSuccess() { return GetSaveFsm().GetSuccess(); }

void SaveGameManager::Input_Accept(int answer) { GetSaveFsm().InputAccept(answer); }

void SaveGameManager::ResetFileList() {
  SaveFsm& fsm = GetSaveFsm();
  fsm.GetDevice().StartRefreshFileList();
  fsm.ResetFileIterator();
}

const uint16_t* SaveGameManager::GetNextFileName(int type) {
  SaveFsm& fsm = GetSaveFsm();
  while (SaveFile* file = fsm.GetNextFile()) {
    if (file->GetType() == type && CanBeWholeSave(*file)) return file->GetGameName();
  }
  return nullptr;
}

bool SaveGameManager::IsUniqueFilename(const uint16_t* name, int type) {
  if (!name) return false;
  SaveFsm& fsm = GetSaveFsm();
  fsm.ResetFileIterator();
  while (SaveFile* file = fsm.GetNextFile()) {
    if (file->GetType() == type && VekUnicode::ustrcmp(file->GetGameName(), name) == 0 &&
        CanBeWholeSave(*file)) {
      return false;
    }
  }
  return true;
}

int SaveGameManager::GetUniqueFilename(uint16_t* nameTemplate, int type, int start) {
  constexpr int kLimit = 1000;
  VEK_FAIL_COND_V(!nameTemplate || !IsNumberPattern(nameTemplate), kLimit,
                  "save name pattern needs exactly one %%d");
  for (int n = start; n < kLimit; ++n) {
    uint16_t name[SaveFile::kNameUnits];
    VekUnicode::usnprintf(name, SaveFile::kNameUnits, nameTemplate, n);
    if (IsUniqueFilename(name, type)) {
      VekUnicode::ustrncpy(nameTemplate, name, SaveFile::kNameUnits - 1);
      return n;
    }
  }
  return kLimit;
}

bool SaveGameManager::CheckIfOkToExitMemoryMode() {
  if (mForceNoSaveDevice) return false;
  return GetSaveFsm().IsDeviceInsertted();
}

bool SaveGameManager::CheckMemoryCardMark() { return GetSaveFsm().CheckMemoryCardMark(); }

void SaveGameManager::MarkMemoryCard() { GetSaveFsm().MarkMemoryCard(); }
