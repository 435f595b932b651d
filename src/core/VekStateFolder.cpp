/*
 * Chooses the per-user folder for the program's own files and builds full paths inside it.
 * UserStateBase tries an environment value first and then the home folder, testing each for write
 * access without creating anything. The result sits in one static string that Get fills on first
 * use and Set replaces; an empty string means that there is no folder. MakePath joins a file name
 * to that folder and is the step that may create folders on disk.
 */
#include "core/VekStateFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

// An environment value that names an absolute path, or null.
const char* AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : nullptr;
}

// Whether files can be written under path: an existing folder that can be written, or a
// missing one whose nearest existing parent is such a folder. Nothing is created here.
bool Writable(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Climbs one component for each missing level. With only /home/a present, /home/a/.local/state
  // is cut to /home/a/.local and then to /home/a, whose permissions decide.
  for (;;) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      return S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK | X_OK) == 0;
    }
    // Only a missing component lets the climb go on; a plain file in the middle of the path or a
    // denied search ends it.
    if (errno != ENOENT) return false;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    // For "/x" the slash is at 0, so one character is kept and the root itself is tested, not an
    // empty path.
    path.resize(slash == 0 ? 1 : slash);
  }
}

std::string DefaultFolder() {
  const std::string base = VekStateFolder::UserStateBase();
  return base.empty() ? base : base + "Korvalen/";
}

// mkdir -p: every component of path (which ends with '/').
bool MakeFolders(const std::string& path) {
  // Starts at 1 to skip the root slash: "/a/b/" makes "/a" and then "/a/b". The closing slash is
  // what gets the last component made.
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // mkdir gives EEXIST for a plain file too, so the finished path must still prove to be a folder.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string VekStateFolder::HomeFolder() {
  if (const char* home = AbsoluteEnv("HOME")) return WithSlash(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  // The call can return 0 with found null when the user has no entry. The entry's strings lie in
  // buffer, so WithSlash copies the path before it goes.
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
      entry.pw_dir && entry.pw_dir[0] == '/') {
    return WithSlash(entry.pw_dir);
  }
  return {};
}

std::string VekStateFolder::UserStateBase() {
  if (const char* state = AbsoluteEnv("XDG_STATE_HOME"); state && Writable(state)) {
    return WithSlash(state);
  }
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  const std::string state = home + ".local/state/";
  return Writable(state) ? state : std::string();
}

const char* VekStateFolder::Get() {
  std::string& folder = Folder();
  // An empty default is not remembered as an answer: the next Get looks again.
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
  // A bare name would land in the working directory, the data folder.
  VEK_FAIL_COND_V(!folder[0], false,
                  "no state folder can be written (neither $XDG_STATE_HOME nor the home "
                  "folder's .local/state): %s is not written",
                  name && name[0] ? name : "the log");
  int written = std::snprintf(out, outSize, "%s%s", folder, name ? name : "");
  // snprintf returns the length it wanted, so a result equal to outSize already means a cut text.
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
