#include "core/VekPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "core/VekError.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Why text is refused, or null when it stays inside its root.
const char* Refusal(const char* text) {
  if (!text) return "no text";
  if (IsSeparator(text[0])) return "absolute path";
  const char* component = text;
  for (const char* p = text;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0 || IsSeparator(*p)) {
      if (p - component == 2 && component[0] == '.' && component[1] == '.')
        return "\"..\" component";
      if (c == 0) break;
      component = p + 1;
      continue;
    }
    if (c < 0x20 || c == 0x7F) return "control character";
  }
  return nullptr;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name ignoring ASCII case; the byte-wise smallest of
// several. Empty when none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
  }
  ::closedir(dir);
  return best;
}

}  // namespace

bool VekPath::IsContainedQuiet(const char* text) { return Refusal(text) == nullptr; }

bool VekPath::IsContained(const char* text, const char* what) {
  const char* why = Refusal(text);
  if (!why) return true;
  // The text itself may hold control characters: it is not printed.
  VEK_WARN("%s refused: %s", what ? what : "path", why);
  return false;
}

std::string VekPath::ResolveCase(const char* path) {
  if (!path || !*path) return path ? path : "";
  std::string original(path);
  if (Exists(original)) return original;

  // Walk the components: keep those that exist, replace the missing ones by a match.
  std::string resolved;
  size_t start = 0;
  if (original[0] == '/') {
    resolved = "/";
    start = 1;
  }
  while (start <= original.size()) {
    size_t end = original.find('/', start);
    if (end == std::string::npos) end = original.size();
    std::string component = original.substr(start, end - start);
    const bool last = end == original.size();
    if (!component.empty() && component != "." && component != "..") {
      std::string candidate = resolved + component;
      if (!Exists(candidate)) {
        std::string match = FindEntry(resolved, component);
        if (match.empty()) return original;
        candidate = resolved + match;
      }
      resolved = candidate;
    } else if (!component.empty()) {
      resolved += component;
    }
    if (last) break;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    start = end + 1;
  }
  return resolved;
}
