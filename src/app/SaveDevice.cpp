#include "app/SaveDevice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/detail/SaveName.h"
#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "port/BXFileMatching.h"
#include "port/BXPath.h"
#include "port/BXWin32.h"

namespace {

constexpr const char* kApplicationFolder = "Korvalen";
std::optional<uint64_t> sFreeSpaceOverride;

// "name.ext" of a listed entry split at its last dot; the type of the extension.
int TypeOfExtension(const std::string& extension) {
  for (int type = 1; type < SaveFile::kTypeCount; ++type) {
    if (extension == SaveFile::kSFTPrefix[type]) return type;
  }
  return kSaveFileNone;
}

}  // namespace

SaveDevice::~SaveDevice() { CloseOpenFile(); }

void SaveDevice::SetFreeSpaceOverride(std::optional<uint64_t> bytes) { sFreeSpaceOverride = bytes; }

unsigned SaveDevice::GetFreeSpace() const {
  uint64_t bytes = 0;
  if (sFreeSpaceOverride) {
    bytes = *sFreeSpaceOverride;
  } else {
    ULARGE_INTEGER free{};
    GetDiskFreeSpaceEx("\\", &free, nullptr, nullptr);
    bytes = free.QuadPart;
  }
  return bytes >= 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned>(bytes);
}

std::string SaveDevice::SaveFolder() {
  char buffer[256];
  if (!BXPath_GetSavePath(kApplicationFolder, "", buffer, sizeof buffer)) return {};
  return buffer;
}

bool SaveDevice::SavePath(const uint16_t* name, int type, std::string& path) {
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

int SaveDevice::StartRefreshFileList() {
  mFileCount = 0;
  mIterator = 0;
  std::string folder = SaveFolder();
  if (folder.empty()) return 0;
  BXFileMatching::finddata_t find;
  if (BXFileMatching::findfirst((folder + "*").c_str(), &find)) {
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
      mFiles[mFileCount++].SetFileInfo(name, TypeOfExtension(extension));
    } while (BXFileMatching::findnext(&find));
  }
  BXFileMatching::findclose(&find);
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

int SaveDevice::StartCreateFile(const uint16_t* name, int type) {
  std::string path;
  if (!SavePath(name, type, path)) return kResultFailed;
  std::string folder = SaveFolder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || ::chmod(folder.c_str(), 0700) != 0) {
    VEK_WARN("cannot create the save folder %s", folder.c_str());
    return kResultFailed;
  }
  // Never truncates: a save that exists but was not listed keeps its data.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    mCreatedPath = path;
    ::close(fd);
  } else if (errno != EEXIST) {
    int code = errno;
    VEK_WARN("cannot create the save %s: %s", path.c_str(), std::strerror(code));
    return code == ENOSPC || code == EDQUOT ? kResultDeviceFull : kResultFailed;
  }
  StartRefreshFileList();
  return 0;
}

int SaveDevice::StartOpenFile(SaveFile& file, bool forWriting) {
  CloseOpenFile();
  mLastTransfer = 0;
  std::string path;
  if (!SavePath(file.GetFileName(), file.GetType(), path)) return kResultFailed;
  if (forWriting) {
    size_t slash = path.rfind('/');
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    mFile = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!mFile) {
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

int SaveDevice::StartReadFile(SaveFile&, void* buffer, unsigned n) {
  if (!mFile || mWriting || (!buffer && n)) return kResultFailed;
  size_t got = n ? std::fread(buffer, 1, n, mFile) : 0;
  if (got < n) return kResultShortRead;
  mLastTransfer = n;
  return 0;
}

int SaveDevice::StartWriteFile(SaveFile&, void* buffer, unsigned n) {
  if (!mFile || !mWriting || (!buffer && n)) return kResultFailed;
  size_t put = n ? std::fwrite(buffer, 1, n, mFile) : 0;
  if (put < n) return kResultFailed;
  mLastTransfer = n;
  return 0;
}

int SaveDevice::StartCloseFile(SaveFile&, bool commit) {
  if (!mFile) return kResultFailed;
  mLastTransfer = 0;
  if (!mWriting) {
    bool ok = std::fclose(mFile) == 0;
    mFile = nullptr;
    mOpenPath.clear();
    return ok ? 0 : kResultFailed;
  }
  bool ok = std::fflush(mFile) == 0 && ::fsync(::fileno(mFile)) == 0;
  ok = std::fclose(mFile) == 0 && ok;
  mFile = nullptr;
  ok = ok && commit && std::rename(mTempPath.c_str(), mOpenPath.c_str()) == 0;
  if (ok) {
    if (mCreatedPath == mOpenPath) mCreatedPath.clear();
  } else {
    std::remove(mTempPath.c_str());
    if (mCreatedPath == mOpenPath) {  // the empty file made for this write
      std::remove(mCreatedPath.c_str());
      mCreatedPath.clear();
      StartRefreshFileList();
    }
  }
  mTempPath.clear();
  mOpenPath.clear();
  mWriting = false;
  // A discarded write is a successful close: the caller already knows the write failed.
  return ok || !commit ? 0 : kResultFailed;
}

int SaveDevice::StartDeleteFile(const uint16_t* name, int type) {
  std::string path;
  if (!SavePath(name, type, path)) return kResultFailed;
  int result = 0;
  if (std::remove(path.c_str()) != 0 && errno != ENOENT) result = kResultFailed;
  StartRefreshFileList();
  return result;
}

void SaveDevice::CloseOpenFile() {
  if (!mFile) return;
  std::fclose(mFile);
  mFile = nullptr;
  if (mWriting && !mTempPath.empty()) std::remove(mTempPath.c_str());
  mTempPath.clear();
  mOpenPath.clear();
  mWriting = false;
}
