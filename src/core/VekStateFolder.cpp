#include "core/VekStateFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/VekError.h"

namespace {

std::string& Folder() {
  static std::string folder;
  return folder;
}

std::string DefaultFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    base = (home && home[0]) ? std::string(home) + "/.local/state" : std::string(".");
  }
  if (base.empty() || base.back() != '/') base += '/';
  return base + "Korvalen/";
}

// mkdir -p: every component of path (which ends with '/').
bool MakeFolders(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const char* VekStateFolder::Get() {
  std::string& folder = Folder();
  if (folder.empty()) folder = DefaultFolder();
  return folder.c_str();
}

void VekStateFolder::Set(const char* folder) {
  if (!folder || !folder[0]) {
    Folder() = DefaultFolder();
    return;
  }
  std::string text = folder;
  if (text.back() != '/') text += '/';
  Folder() = text;
}

bool VekStateFolder::MakePath(const char* name, char* out, size_t outSize, bool create) {
  if (!out || outSize == 0) return false;
  out[0] = 0;
  const char* folder = Get();
  int written = std::snprintf(out, outSize, "%s%s", folder, name ? name : "");
  if (written < 0 || static_cast<size_t>(written) >= outSize) {
    out[0] = 0;
    VEK_WARN("path too long for %s%s", folder, name ? name : "");
    return false;
  }
  if (create && !MakeFolders(folder)) {
    VEK_WARN("cannot create the folder %s", folder);
    return false;
  }
  return true;
}
