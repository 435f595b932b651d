/*
 * Keeps saves as files in one folder and passes what it finds there through the frame journal.
 * Each Start method runs its Live counterpart unless the journal is playing back, then hands the
 * result to the journal, so both modes go on with the same values. StartRefreshFileList rebuilds
 * the listing in mFiles, which one shared iterator walks. A save is opened, written in pieces and
 * closed, and mCreatedName keeps a created but unwritten save in the listing meanwhile.
 */
#include "app/SaveDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/detail/SaveName.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekUnicode.h"
#include "port/BXFileMatching.h"
#include "port/BXPath.h"
#include "port/BXWin32.h"

namespace {

constexpr const char* kApplicationFolder = "Korvalen";
std::optional<uint64_t> sFreeSpaceOverride;

// "name.ext" of a listed entry split at its last dot; the type of the extension.
int TypeOfExtension(const std::string& extension) {
  // Starts at 1, so whatever matches nothing comes out as kSaveFileNone. The match is exact: "gcs"
  // gives 3, "GC" gives no type.
  for (int type = 1; type < SaveFile::kTypeCount; ++type) {
    if (extension == SaveFile::kSFTPrefix[type]) return type;
  }
  return kSaveFileNone;
}

// A playback takes what the folder held from the journal and touches no file.
bool Replaying() { return VekJournal::Get(kJournalFrame)->Mode() == kJournalPlayback; }

// One journalled value: recorded, or replaced by the recorded one on a playback.
template <class T>
void Journal(T& value) {
  VekJournal::PassThrough(value);
}

// Bytes in journal-sized pieces.
void JournalBytes(void* data, size_t n) {
  constexpr size_t kPiece = 1024;
  auto* bytes = static_cast<uint8_t*>(data);
  for (size_t at = 0; at < n; at += kPiece) {
    VekJournal::PassThrough(bytes + at, static_cast<int>(std::min(kPiece, n - at)));
  }
}

// A journalled result: the live one unless replaying.
int JournalResult(bool replaying, int live) {
  // On a playback the live argument is dropped, but it is evaluated before the call. Callers
  // therefore choose between 0 and the Live method themselves, or the folder would be touched.
  int result = replaying ? 0 : live;
  Journal(result);
  return result;
}

// The folder's own entry on disk follows a rename only once the folder is synced.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

constexpr uintmax_t kMaxTakenUpBytes = 16u << 20;  // no save comes near

}  // namespace

SaveDevice::~SaveDevice() { CloseOpenFile(); }

void SaveDevice::SetFreeSpaceOverride(std::optional<uint64_t> bytes) { sFreeSpaceOverride = bytes; }

unsigned SaveDevice::GetFreeSpace() const {
  uint64_t bytes = 0;
  if (sFreeSpaceOverride) {
    bytes = *sFreeSpaceOverride;
  } else if (!Replaying()) {
    ULARGE_INTEGER free{};
    GetDiskFreeSpaceEx("\\", &free, nullptr, nullptr);
    bytes = free.QuadPart;
  }
  // Journalled in full width before the clamp below; on a playback the recorded number also
  // replaces an override.
  Journal(bytes);
  // Saturates instead of wrapping: 5 GiB is 5,368,709,120, which a plain cast would turn into
  // 1,073,741,824.
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(bytes);
}

std::string SaveDevice::SaveFolder() {
  char buffer[256];
  if (!BXPath_GetSavePath(kApplicationFolder, "", buffer, sizeof buffer)) return {};
  return buffer;
}

bool SaveDevice::SavePath(const uint16_t* name, int type, std::string& path) {
  // Cleared first, so a refused call leaves no older path behind. On success "Ann" with type 1
  // becomes the folder plus "Ann.profile", with type 0 just "Ann".
  path.clear();
  VEK_FAIL_COND_V(type < 0 || type >= SaveFile::kTypeCount, false, "save type %d is unknown",
                  type);
  std::string fileName;
  VEK_FAIL_COND_V(!save_name::ToUtf8(name, fileName), false,
                  "save name \"%s\" is not a plain file name: refused",
                  name ? VekUnicode::ustrcnv(name) : "(null)");
  std::string folder = SaveFolder();
  VEK_FAIL_COND_V(folder.empty(), false, "the save folder is unknown");
  path = folder + fileName;
  if (type != kSaveFileNone) path += std::string(".") + SaveFile::kSFTPrefix[type];
  return true;
}

// "/s/Ann.gc" becomes "/s/.Ann.gc.tmp". Staying in the same folder lets the later rename replace
// the save in one step; the leading dot hides the file from RefreshLive, and dot and suffix
// together let InitSaveSystem find it. Without a slash, npos + 1 wraps to 0 and the whole path
// counts as the name.
std::string SaveDevice::TemporaryPath(const std::string& path) {
  size_t slash = path.rfind('/');
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
}

bool SaveDevice::IsWholeSave(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size < 4 || size > kMaxTakenUpBytes) return false;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.size() != size) return false;
  // Lowest byte first, as SaveFsm stores it: 78 56 34 12 reads as 0x12345678. The CRC must start
  // from 0 in both places too.
  const uint32_t stored = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
  return CalcCRC(bytes.data() + 4, static_cast<unsigned>(bytes.size() - 4), 0) == stored;
}

void SaveDevice::InitSaveSystem() {
  if (Replaying()) return;
  const std::string folder = SaveFolder();
  if (folder.empty()) return;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return;
  bool changed = false;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".tmp";
    // The length test asks for at least one character between the dot and the suffix: ".a.tmp"
    // with 6 passes, "..tmp" with 5 does not.
    if (name.size() <= 1 + suffix.size() || name[0] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !entry.is_regular_file(error)) {
      continue;
    }
    // Undoes TemporaryPath: of the 11 characters of ".Ann.gc.tmp" this keeps 6, "Ann.gc".
    const std::string save = name.substr(1, name.size() - 1 - suffix.size());
    const size_t dot = save.rfind('.');
    const int type = dot == std::string::npos ? kSaveFileNone : TypeOfExtension(save.substr(dot + 1));
    const std::string temp = folder + name;
    // Only a typed save carries the check word that tells a whole file from a cut one.
    if (type != kSaveFileNone && IsWholeSave(temp) &&
        std::rename(temp.c_str(), (folder + save).c_str()) == 0) {
      VEK_WARNING(VuvWarning::kInform, "save \"%s\": taken up from the save a crash left whole",
                  save.c_str());
    } else {
      VEK_WARNING(VuvWarning::kInform, "save \"%s\": the cut save a crash left is removed",
                  save.c_str());
      std::remove(temp.c_str());
    }
    changed = true;
  }
  if (changed) SyncFolder(folder);
}

void SaveDevice::RefreshLive() {
  std::string folder = SaveFolder();
  if (folder.empty()) return;
  BXFileMatching::finddata_t find;
  if (BXFileMatching::findfirst((folder + "*").c_str(), &find)) {
    // A continue in this loop jumps to its condition, so a skipped entry still moves on to
    // findnext.
    do {
      std::string entry = find.name();
      // Dot names are ".", "..", hidden files and the temporary files of saves.
      if (entry.empty() || entry[0] == '.' || find.is_directory()) continue;
      size_t dot = entry.rfind('.');
      std::string base = dot == std::string::npos ? entry : entry.substr(0, dot);
      std::string extension = dot == std::string::npos ? "" : entry.substr(dot + 1);
      uint16_t name[SaveFile::kNameUnits];
      if (!save_name::FromUtf8(base.c_str(), name, SaveFile::kNameUnits)) continue;
      if (!save_name::IsSafe(name)) continue;  // no operation could reach it
      if (mFileCount >= kMaxFiles) break;
      std::error_code error;
      const uintmax_t bytes = std::filesystem::file_size(folder + entry, error);
      mFiles[mFileCount].SetFileInfo(name, TypeOfExtension(extension));
      // Capped at 4,294,967,294 so that no length on disk equals kNotOnDisk; a length that cannot
      // be read counts as 0.
      mFiles[mFileCount++].SetBytes(error ? 0 : uint32_t(std::min<uintmax_t>(bytes, SaveFile::kNotOnDisk - 1)));
    } while (BXFileMatching::findnext(&find));
  }
  BXFileMatching::findclose(&find);
  // A created save is listed before its first write reaches the disk.
  if (mCreatedName[0] && mFileCount < kMaxFiles) {
    // A created save whose name and type are already on disk stays listed once, with its real
    // length.
    for (int i = 0; i < mFileCount; ++i) {
      if (mFiles[i].GetType() == mCreatedType &&
          VekUnicode::ustrcmp(mFiles[i].GetGameName(), mCreatedName) == 0) {
        return;
      }
    }
    mFiles[mFileCount].SetFileInfo(mCreatedName, mCreatedType);
    mFiles[mFileCount++].SetBytes(SaveFile::kNotOnDisk);
  }
}

int SaveDevice::StartRefreshFileList() {
  // Entries are overwritten in place, so a SaveFile pointer taken before a refresh may mean
  // another save after it and has to be looked up again.
  mFileCount = 0;
  mIterator = 0;
  const bool replaying = Replaying();
  if (!replaying) RefreshLive();
  int32_t count = mFileCount;
  Journal(count);
  if (count < 0 || count > kMaxFiles) count = 0;  // a recording that is not ours
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = replaying ? kSaveFileNone : mFiles[i].GetType();
    uint32_t bytes = replaying ? SaveFile::kNotOnDisk : mFiles[i].GetBytes();
    // A local copy is needed: SetFileInfo empties an entry's names before it copies, so passing
    // the entry its own name would lose it. Zeroed because all 512 bytes are journalled, not just
    // the used part.
    uint16_t name[SaveFile::kNameUnits] = {};
    if (!replaying) VekUnicode::ustrncpy(name, mFiles[i].GetGameName(), SaveFile::kNameUnits - 1);
    Journal(type);
    Journal(bytes);
    JournalBytes(name, sizeof name);
    name[SaveFile::kNameUnits - 1] = 0;
    if (type < 0 || type >= SaveFile::kTypeCount) type = kSaveFileNone;
    mFiles[i].SetFileInfo(name, type);
    mFiles[i].SetBytes(bytes);
  }
  mFileCount = count;
  return 0;
}

SaveFile* SaveDevice::GetNextFile() {
  if (mIterator < 0 || mIterator >= mFileCount) return nullptr;
  return &mFiles[mIterator++];
}

SaveFile* SaveDevice::FindFileInList(const uint16_t* name, int type) {
  if (!name) return nullptr;
  ResetFileIterator();
  while (SaveFile* file = GetNextFile()) {
    if (file->GetType() == type && VekUnicode::ustrcmp(file->GetGameName(), name) == 0) return file;
  }
  return nullptr;
}

int SaveDevice::CreateLive(const uint16_t* name, int type) {
  std::string path;
  if (!SavePath(name, type, path)) return kResultFailed;
  std::string folder = SaveFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    VEK_WARN("cannot create the save folder %s: %s", folder.c_str(), error.message().c_str());
    return kResultFailed;
  }
  // The folder is there: what fails now is said as it is (a folder another user owns, a
  // read-only disk).
  if (::chmod(folder.c_str(), 0700) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0) {
    // If chmod fails, access is not called, so errno belongs to the call that failed.
    VEK_WARN("the save folder %s cannot be written: %s", folder.c_str(), std::strerror(errno));
    return kResultFailed;
  }
  return 0;
}

int SaveDevice::StartCreateFile(const uint16_t* name, int type) {
  const bool replaying = Replaying();
  const int result = JournalResult(replaying, replaying ? 0 : CreateLive(name, type));
  if (result < 0) return result;
  // Listed, not written: a save that exists but was not listed keeps its data until a write
  // of the new one commits.
  if (name) VekUnicode::ustrncpy(mCreatedName, name, SaveFile::kNameUnits - 1);
  mCreatedType = type;
  StartRefreshFileList();
  return 0;
}

int SaveDevice::OpenLive(SaveFile& file, bool forWriting) {
  std::string path;
  if (!SavePath(file.GetFileName(), file.GetType(), path)) return kResultFailed;
  if (forWriting) {
    std::string temp = TemporaryPath(path);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // fdopen takes over the descriptor only on success, so the failure path below has to close it.
    mFile = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!mFile) {
      VEK_WARN("save %s cannot be written: %s", path.c_str(), std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return kResultFailed;
    }
    mTempPath = temp;
  } else {
    mFile = std::fopen(path.c_str(), "rb");
    if (!mFile) return kResultFailed;
  }
  mWriting = forWriting;
  mOpenPath = path;
  return 0;
}

int SaveDevice::StartOpenFile(SaveFile& file, bool forWriting) {
  // One file at a time: whatever was still open is closed, and an unfinished write is thrown away.
  CloseOpenFile();
  mLastTransfer = 0;
  mBytesWritten = 0;
  const bool replaying = Replaying();
  const int result = JournalResult(replaying, replaying ? 0 : OpenLive(file, forWriting));
  if (replaying && result == 0) {
    // A playback opens no FILE, so this flag is what StartReadFile and StartWriteFile check the
    // direction by.
    mWriting = forWriting;
    mWritingReplayed = forWriting;
  }
  return result;
}

int SaveDevice::ReadLive(void* buffer, unsigned n) {
  if (!mFile || mWriting || (!buffer && n)) return kResultFailed;
  size_t got = n ? std::fread(buffer, 1, n, mFile) : 0;
  // Asking for 4 bytes and getting 2 gives kResultShortRead, although those 2 are already in the
  // buffer.
  return got < n ? kResultShortRead : 0;
}

int SaveDevice::StartReadFile(SaveFile&, void* buffer, unsigned n) {
  const bool replaying = Replaying();
  if (replaying && (mWriting || (!buffer && n))) return kResultFailed;
  const int result = JournalResult(replaying, replaying ? 0 : ReadLive(buffer, n));
  if (result < 0) return result;
  JournalBytes(buffer, n);
  mLastTransfer = n;
  return 0;
}

int SaveDevice::WriteLive(const void* buffer, unsigned n) {
  if (!mFile || !mWriting || (!buffer && n)) return kResultFailed;
  // fwrite may only have filled the stream's buffer, so a full disk can also surface later, at the
  // flush in CloseLive.
  size_t put = n ? std::fwrite(buffer, 1, n, mFile) : 0;
  if (put < n) VEK_WARN("save %s: writing it failed: %s", mOpenPath.c_str(), std::strerror(errno));
  return put < n ? kResultFailed : 0;
}

int SaveDevice::StartWriteFile(SaveFile&, void* buffer, unsigned n) {
  const bool replaying = Replaying();
  if (replaying && (!mWriting || (!buffer && n))) return kResultFailed;
  const int result = JournalResult(replaying, replaying ? 0 : WriteLive(buffer, n));
  if (result < 0) return result;
  mLastTransfer = n;
  // Adds up over the open file: 4 bytes and then 100 make 104, the length StartCloseFile puts in
  // the listing.
  mBytesWritten += n;
  return 0;
}

int SaveDevice::CloseLive(bool commit) {
  if (!mFile) return kResultFailed;
  if (!mWriting) {
    bool ok = std::fclose(mFile) == 0;
    mFile = nullptr;
    mOpenPath.clear();
    return ok ? 0 : kResultFailed;
  }
  // The order matters: flush to the system, sync to the disk, close, and only then rename.
  // Renaming sooner could leave a cut file under the save's name after a crash.
  bool ok = std::fflush(mFile) == 0 && ::fsync(::fileno(mFile)) == 0;
  // fclose stands first so that it runs after a failed flush too; otherwise the stream would leak.
  ok = std::fclose(mFile) == 0 && ok;
  mFile = nullptr;
  if (!ok && commit) VEK_WARN("save %s: writing it out failed: %s", mOpenPath.c_str(), std::strerror(errno));
  if (ok && commit && std::rename(mTempPath.c_str(), mOpenPath.c_str()) != 0) {
    VEK_WARN("save %s cannot take the place of the old one: %s", mOpenPath.c_str(), std::strerror(errno));
    ok = false;
  }
  // From here ok means the save was replaced; a discarded or failed write deletes the temporary
  // file and keeps the old save.
  ok = ok && commit;
  if (ok) {
    SyncFolder(mOpenPath.substr(0, mOpenPath.rfind('/') + 1));
  } else {
    std::remove(mTempPath.c_str());
  }
  mTempPath.clear();
  mOpenPath.clear();
  // A discarded write is a successful close: the caller already knows the write failed.
  return ok || !commit ? 0 : kResultFailed;
}

int SaveDevice::StartCloseFile(SaveFile& file, bool commit) {
  const bool replaying = Replaying();
  const bool writing = mWriting;
  const int result = JournalResult(replaying, replaying ? 0 : CloseLive(commit));
  mLastTransfer = 0;
  mWriting = false;
  mWritingReplayed = false;
  if (writing) {
    // The created save is on disk now, or no longer listed.
    const bool listed = mCreatedName[0] != 0;
    ForgetCreated();
    // ForgetCreated has to come before this refresh, or RefreshLive would add the abandoned save
    // again. The refresh may reuse the entry that file refers to, which is why its length is set
    // only when no refresh took place.
    if (listed && !(commit && result == 0)) StartRefreshFileList();
    // The listing gives the length of the save just written.
    if (commit && result == 0) file.SetBytes(static_cast<uint32_t>(std::min<uint64_t>(mBytesWritten, SaveFile::kNotOnDisk - 1)));
  }
  return result;
}

void SaveDevice::ForgetCreated() {
  mCreatedName[0] = 0;
  mCreatedType = kSaveFileNone;
}

int SaveDevice::DeleteLive(const uint16_t* name, int type) {
  std::string path;
  if (!SavePath(name, type, path)) return kResultFailed;
  // A missing file counts as deleted, which a save that was created but never written needs.
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) return kResultFailed;
  SyncFolder(SaveFolder());
  return 0;
}

int SaveDevice::StartDeleteFile(const uint16_t* name, int type) {
  const bool replaying = Replaying();
  const int result = JournalResult(replaying, replaying ? 0 : DeleteLive(name, type));
  if (mCreatedName[0] && type == mCreatedType && name &&
      VekUnicode::ustrcmp(name, mCreatedName) == 0) {
    // Done before the refresh, which would otherwise list the deleted save again.
    ForgetCreated();
  }
  StartRefreshFileList();
  return result;
}

// Abandons the open file without a rename, a sync or a journalled result. It may run with nothing
// open, as StartOpenFile and the destructor do.
void SaveDevice::CloseOpenFile() {
  mWritingReplayed = false;
  if (!mFile) {
    mWriting = false;
    return;
  }
  std::fclose(mFile);
  mFile = nullptr;
  if (mWriting && !mTempPath.empty()) std::remove(mTempPath.c_str());
  mTempPath.clear();
  mOpenPath.clear();
  mWriting = false;
}
