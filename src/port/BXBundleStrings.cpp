/*
 * Looks up localized texts in tables that are read from .strings files on demand. A lookup takes
 * the lock and asks LoadTable, which returns the table already held or reads the first candidate
 * file that opens and hands its bytes to ParseTable. The parser moves a ByteReader through the
 * bytes with small helpers and fills a map of keys and values. The map of tables is shared by the
 * threads, so LoadTable must run with sMutex held. A table without a file is kept as an empty one,
 * and its lookups give the key back.
 */
#include "port/BXBundleStrings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "platform/PlatformEvents.h"

namespace {

using Table = std::map<std::string, std::string, std::less<>>;

std::mutex sMutex;
// std::map leaves references to its elements valid while others are added, so LoadTable can hand
// out a reference; only clearing the map ends it. std::less<> allows lookups by char pointer or
// string_view without building a std::string.
std::map<std::string, Table, std::less<>> sTables;

constexpr size_t kMaxTableBytes = 4u << 20;

// Warnings go to the log from the main thread only (or while no event loop runs at all).
#define BUNDLE_WARN(...)                                       \
  do {                                                         \
    if (!PlatformEvents::IsOpen() || PlatformEvents::IsMainThread()) VEK_WARN(__VA_ARGS__); \
  } while (0)

// On a file above the limit this returns false with the bytes read so far still in `out`, so a
// caller must drop them.
bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[4096];
  size_t n;
  bool ok = true;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (out->size() + n > kMaxTableBytes) {
      ok = false;
      break;
    }
    out->insert(out->end(), chunk, chunk + n);
  }
  std::fclose(f);
  return ok;
}

// A newline is not a blank here, because it ends an entry.
void SkipBlanks(ByteReader& r) {
  while (!r.AtEnd() && (*r.Current() == ' ' || *r.Current() == '\t' || *r.Current() == '\r')) {
    r.U8();
  }
}

void SkipLine(ByteReader& r) {
  while (!r.AtEnd() && r.U8() != '\n') {
  }
}

// A quoted text with escapes, starting at the opening quote. False when the line ends first.
bool QuotedText(ByteReader& r, std::string* out) {
  if (r.AtEnd() || *r.Current() != '"') return false;
  r.U8();
  while (!r.AtEnd()) {
    uint8_t c = r.U8();
    if (c == '"') return true;
    if (c == '\n') return false;
    // Any escape but these four fails the whole text, and with it the entry.
    if (c == '\\') {
      if (r.AtEnd()) return false;
      uint8_t e = r.U8();
      switch (e) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        default: return false;
      }
      continue;
    }
    out->push_back(static_cast<char>(c));
  }
  return false;
}

void ParseTable(const std::vector<uint8_t>& bytes, const std::string& path, Table* table) {
  ByteReader r(bytes.data(), bytes.size());
  int line = 0;
  while (!r.AtEnd()) {
    ++line;
    SkipBlanks(r);
    if (r.AtEnd()) break;
    uint8_t c = *r.Current();
    if (c == '\n') {
      r.U8();
      continue;
    }
    // The check of Remaining() comes first so that Current()[1] stays within the bytes.
    if (c == '/' && r.Remaining() >= 2 && r.Current()[1] == '/') {
      SkipLine(r);
      continue;
    }
    if (c == '/' && r.Remaining() >= 2 && r.Current()[1] == '*') {
      r.Skip(2);
      while (!r.AtEnd() && !(r.Remaining() >= 2 && r.Current()[0] == '*' && r.Current()[1] == '/')) {
        if (r.U8() == '\n') ++line;
      }
      // The loop stops at the closing mark or at the end of the data; an unclosed comment
      // therefore swallows the rest of the file and nothing is left to skip.
      r.Skip(r.Remaining() >= 2 ? 2 : r.Remaining());
      continue;
    }
    std::string key, value;
    bool ok = QuotedText(r, &key);
    if (ok) {
      SkipBlanks(r);
      ok = !r.AtEnd() && r.U8() == '=';
    }
    if (ok) {
      SkipBlanks(r);
      ok = QuotedText(r, &value);
    }
    if (ok) {
      SkipBlanks(r);
      ok = !r.AtEnd() && r.U8() == ';';
    }
    // A key that appears twice keeps its last value.
    if (ok) {
      (*table)[key] = value;
    } else {
      BUNDLE_WARN("%s(%d): malformed string line skipped", path.c_str(), line);
    }
    // The rest of the line (a trailing comment, or what was left of a bad line).
    SkipBlanks(r);
    if (!r.AtEnd() && *r.Current() != '\n' &&
        !(r.Remaining() >= 2 && r.Current()[0] == '/' && r.Current()[1] == '/') && ok) {
      BUNDLE_WARN("%s(%d): text after the entry ignored", path.c_str(), line);
    }
    // One line gives one entry at most: a second one after the semicolon is dropped here.
    SkipLine(r);
  }
}

std::string UserLanguage() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The second character is tested only if the first is a letter, so an empty value is not read
    // past its end. "de_DE.UTF-8" gives "de", while "C" fails and the next variable is tried.
    if (value && std::isalpha(static_cast<unsigned char>(value[0])) &&
        std::isalpha(static_cast<unsigned char>(value[1]))) {
      return {static_cast<char>(std::tolower(static_cast<unsigned char>(value[0]))),
              static_cast<char>(std::tolower(static_cast<unsigned char>(value[1])))};
    }
  }
  return "en";
}

const Table& LoadTable(const char* name) {
  auto found = sTables.find(name);
  if (found != sTables.end()) return found->second;
  // The entry is made before any file is read, so a missing table is not searched for on disk
  // again until the tables are forgotten.
  Table& table = sTables[name];
  // Table names come from the program; one that could leave the data folder reads nothing.
  if (std::strchr(name, '/') || std::strstr(name, "..")) return table;
  std::string file = std::string(name) + ".strings";
  std::string language = UserLanguage();
  // The user's language, then English, then the folder itself (an empty name is skipped).
  const std::string candidates[] = {language + ".lproj/" + file,
                                    language != "en" ? "en.lproj/" + file : std::string(), file};
  // The first file that can be read supplies the whole table; a key it lacks is not looked up in
  // the later candidates.
  for (const std::string& path : candidates) {
    if (path.empty()) continue;
    std::vector<uint8_t> bytes;
    if (ReadWhole(path, &bytes)) {
      ParseTable(bytes, path, &table);
      break;
    }
  }
  return table;
}

}  // namespace

BXString bxGetLocalizedString(const char* table, const char* key) {
  if (!key) return {};
  if (!table) return BXString(key);
  std::lock_guard<std::mutex> lock(sMutex);
  const Table& strings = LoadTable(table);
  auto found = strings.find(std::string_view(key));
  if (found == strings.end()) return BXString(key);
  return BXString(found->second.data(), found->second.size());
}

void bxGetLocalizedString(const char* table, const char* key, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  BXString text = bxGetLocalizedString(table, key);
  // One byte is kept for the terminator. With size 4 and the bytes 61 62 C3 A9, n starts at 3,
  // where a continuation byte lies, and drops to 2, which leaves "ab".
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  // A cut text ends on a whole UTF-8 character.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

void bxForgetLocalizedStrings() {
  std::lock_guard<std::mutex> lock(sMutex);
  sTables.clear();
}
