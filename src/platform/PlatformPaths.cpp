/*
 * Finds the program's own folder, its data folder and the per-user folders on Linux, and creates
 * folders. Folder names built here end in a slash so that a file name can be appended directly.
 * Home and state folders come from VekStateFolder.
 */
#include "platform/PlatformPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/VekError.h"
#include "core/VekStateFolder.h"

namespace {

std::string WithSlash(std::string path) {
  // An empty path stays empty; a slash would turn it into the root folder.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  return path;
}

// An environment value that names an absolute path, or null.
const char* AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] != '/') return nullptr;
  return value;
}

std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
  if (const char* value = AbsoluteEnv(variable)) return WithSlash(value);
  std::string home = PlatformPaths::HomeFolder();
  if (home.empty()) return {};
  // No separator is added, so home must already end in a slash.
  return home + fallbackUnderHome;
}

}  // namespace

std::string PlatformPaths::ExecutablePath() {
  std::string buffer(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so its count sets the length.
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

std::string PlatformPaths::ExecutableFolder() {
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return "./";
  return exe.substr(0, slash + 1);
}

std::string PlatformPaths::DataFolder() {
  const char* data = std::getenv("KORVALEN_DATA");
  // An empty value counts as unset; a relative one is accepted here.
  if (data && data[0]) return WithSlash(data);
  return ExecutableFolder() + "Resources/";
}

bool PlatformPaths::EnterDataFolder() {
  std::string folder = DataFolder();
  VEK_FAIL_COND_V(chdir(folder.c_str()) != 0, false, "cannot enter the data folder \"%s\"",
                  folder.c_str());
  return true;
}

std::string PlatformPaths::HomeFolder() { return VekStateFolder::HomeFolder(); }

std::string PlatformPaths::UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share/"); }

std::string PlatformPaths::UserStateFolder() { return VekStateFolder::UserStateBase(); }

bool PlatformPaths::CreateFolder(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  std::string partial;
  partial.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    partial.push_back(path[i]);
    bool end = i + 1 == path.size();
    // For "/a/b" this makes "/a/" and then "/a/b", skipping the root.
    if ((path[i] == '/' || end) && partial != "/") {
      if (mkdir(partial.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  // EEXIST also arises for a plain file, so this final check is what confirms a folder.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
