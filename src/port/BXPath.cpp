/*
 * Builds folder paths as strings from PlatformPaths and copies them into the caller's buffer
 * through CopyOut, the one place that checks the size. The save and screenshot paths share
 * UserFolder, whose empty result means failure. Only the screenshot call creates folders.
 */
#include "port/BXPath.h"

#include <cstring>
#include <string>

#include "platform/PlatformPaths.h"

namespace {

bool CopyOut(const std::string& path, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  // The terminator counts: a 5-byte path needs size 6. A longer path is refused whole, never cut.
  if (path.size() + 1 > size) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

// "<user data>/<folder>/[<subfolder>/]"; empty when there is no user data folder.
std::string UserFolder(const char* folder, const char* subfolder) {
  std::string base = PlatformPaths::UserDataFolder();
  if (base.empty()) return {};
  std::string path = base + folder + "/";
  if (subfolder && subfolder[0]) path += std::string(subfolder) + "/";
  return path;
}

}  // namespace

bool BXPath_GetSavePath(const char* folder, const char* subfolder, char* buffer, size_t size) {
  if (!folder) return false;
  std::string path = UserFolder(folder, subfolder);
  if (path.empty()) {
    if (buffer && size) buffer[0] = '\0';
    return false;
  }
  return CopyOut(path, buffer, size);
}

bool BXPath_GetScreenshotPath(const char* folder, const char* subfolder, char* buffer,
                              size_t size) {
  if (!folder) return false;
  std::string base = PlatformPaths::UserDataFolder();
  std::string path = UserFolder(folder, subfolder);
  if (path.empty()) {
    if (buffer && size) buffer[0] = '\0';
    return false;
  }
  // Copied before any folder is made, so a path that does not fit leaves the disk untouched.
  if (!CopyOut(path, buffer, size)) return false;
  // The user's data folder itself is private to the user; the game's folders are not.
  bool made = PlatformPaths::CreateFolder(base, 0700) &&
              PlatformPaths::CreateFolder(base + folder, 0777) &&
              PlatformPaths::CreateFolder(path, 0777);
  // CopyOut has succeeded by now, so buffer is not null.
  if (!made) buffer[0] = '\0';
  return made;
}

bool BXPath_GetApplicationPath(char* buffer, size_t size) {
  std::string folder = PlatformPaths::ExecutableFolder();
  // A lone "/" is the root and stays, since removing its slash would leave an empty path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return CopyOut(folder, buffer, size);
}

void BXPath_ConvertSeparators(char* text, char from, char to) {
  if (!text) return;
  for (char* p = text; *p; ++p) {
    if (*p == from) *p = to;
  }
}
