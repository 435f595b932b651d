/*
 * Answers Win32-style questions with POSIX and C library calls. Disk space comes from statvfs on
 * the user data folder, or on a parent while that folder is missing; the time comes from
 * localtime_r, shifted to the ranges of SYSTEMTIME. Path splitting is plain text work that never
 * touches the file system.
 */
#include "port/BXWin32.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/PlatformPaths.h"

namespace {

// Copies at most kBXMaxPathPart - 1 bytes of [begin, end) and terminates.
void CopyPart(char* out, const char* begin, const char* end) {
  if (!out) return;
  size_t n = std::min(static_cast<size_t>(end - begin), static_cast<size_t>(kBXMaxPathPart - 1));
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

// statvfs of the folder or, while it does not exist yet, of its nearest existing parent.
bool VolumeOf(std::string folder, struct statvfs* out) {
  while (!folder.empty()) {
    if (statvfs(folder.c_str(), out) == 0) return true;
    // Without this, rfind would find the trailing slash and the folder would not get shorter. A
    // missing "/a/b/c" leads to "/a/b/", then "/a/".
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) break;
    folder.resize(slash + 1);
  }
  return statvfs("/", out) == 0;
}

}  // namespace

bool GetDiskFreeSpaceEx(const char*, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree) {
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  struct statvfs st {};
  if (VolumeOf(PlatformPaths::UserDataFolder(), &st)) {
    // f_bavail leaves out blocks reserved for privileged users. Widening before the multiplication
    // keeps large volumes from overflowing where the fields are 32 bits wide.
    freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
  }
  if (freeToCaller) freeToCaller->QuadPart = freeBytes;
  if (totalFree) totalFree->QuadPart = freeBytes;
  if (total) total->QuadPart = totalBytes;
  return true;
}

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  time->wYear = static_cast<uint16_t>(local.tm_year + 1900);
  time->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
  // tm_wday counts from 0 for Sunday, so Sunday becomes 1.
  time->wDayOfWeek = static_cast<uint16_t>(local.tm_wday + 1);
  time->wDay = static_cast<uint16_t>(local.tm_mday);
  time->wHour = static_cast<uint16_t>(local.tm_hour);
  time->wMinute = static_cast<uint16_t>(local.tm_min);
  // tm_sec can be 60 in a leap second.
  time->wSecond = static_cast<uint16_t>(std::min(local.tm_sec, 59));
  time->wMilliseconds = 0;
}

// "C:\dir\a.tar.gz" splits into "C:", "\dir\", "a.tar" and ".gz".
void BX_splitpath(const char* path, char* drive, char* directory, char* name, char* extension) {
  if (!path) path = "";
  const char* rest = path;
  if (path[0] && path[1] == ':') {
    if (drive) {
      drive[0] = path[0];
      drive[1] = ':';
      drive[2] = '\0';
    }
    rest = path + 2;
  } else if (drive) {
    drive[0] = '\0';
  }
  const char* end = rest + std::strlen(rest);
  const char* separator = nullptr;
  for (const char* p = rest; p < end; ++p) {
    if (*p == '\\' || *p == '/') separator = p;
  }
  const char* file = rest;
  if (separator) {
    CopyPart(directory, rest, separator + 1);
    file = separator + 1;
  } else {
    // An empty range writes an empty string.
    CopyPart(directory, rest, rest);
  }
  const char* dot = nullptr;
  // Starts after the directory, so a dot in a folder name is not taken for an extension.
  for (const char* p = file; p < end; ++p) {
    if (*p == '.') dot = p;
  }
  // Without a dot the extension is empty; ".cfg" gives an empty name.
  const char* nameEnd = dot ? dot : end;
  CopyPart(name, file, nameEnd);
  CopyPart(extension, nameEnd, end);
}
