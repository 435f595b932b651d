#include "ui/elements/LocalizeDB.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <initializer_list>
#include <vector>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHashTable.h"
#include "core/VekMemChunk.h"
#include "ui/elements/VuvFont.h"

namespace {

const uint16_t kMissing[] = {'[', 'N', 'U', 'L', 'L', ']', 0};
constexpr uint32_t kTagName = vek::chunk::MakeTag("NAME");
constexpr uint32_t kTagBody = vek::chunk::MakeTag("BODY");
constexpr uint32_t kRecordHeader = 6;

VekHashTable<LocalizeDB::kTableSlots> sMasterLocalizeHash;
std::vector<uint16_t> sTexts;  // the loaded block's texts, each with its terminator
bool sLoaded = false;
int mSkipCount = 0;

// Walks a block's records into the text store, then enters the keys: the store is complete
// before any pointer into it is handed out.
void LoadBlock(const std::vector<uint8_t>& body) {
  struct Entry {
    uint32_t key;
    size_t at;
  };
  std::vector<Entry> entries;
  sTexts.clear();
  size_t pos = 0;
  while (pos + kRecordHeader <= body.size()) {
    const uint8_t* r = body.data() + pos;
    const uint32_t key = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
    const uint32_t size = uint32_t(r[4]) | uint32_t(r[5]) << 8;
    if (size == 0) break;
    if (size < 8 || (size & 1) != 0 || size > body.size() - pos) {
      VEK_WARN("localized text: record at %zu of size %u is malformed; the block ends there", pos,
               size);
      break;
    }
    const size_t units = (size - kRecordHeader) / 2;
    const size_t at = sTexts.size();
    for (size_t i = 0; i < units; ++i) {
      sTexts.push_back(uint16_t(r[kRecordHeader + 2 * i] | r[kRecordHeader + 2 * i + 1] << 8));
    }
    sTexts.back() = 0;  // the terminator, whatever the record held
    if (sTexts[at] == 0x00AD) sTexts[at] = 0x00B1;
    entries.push_back({key, at});
    pos += size;
  }
  for (const Entry& e : entries) {
    // Key 0 is the table's empty slot: such a record can never be found, and only it is lost.
    if (e.key == 0) {
      VEK_WARN("localized text: a record keyed 0 cannot be looked up; skipped");
      continue;
    }
    if (sMasterLocalizeHash.Find(e.key)) continue;  // the first text of a key wins
    if (!sMasterLocalizeHash.Add(e.key, &sTexts[e.at])) break;  // full: the table warned
  }
  sLoaded = true;
}

template <class Chunk>
void ReadLocl(Chunk& chunk) {
  const char* language = LocalizeDB::GetLanguageStr();
  bool matching = false;
  bool named = false;     // a "NAME" child was met
  bool bodyMet = false;   // a "BODY" of the language was met
  char name[256] = "";
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    if (child.GetId() == kTagName) {
      named = true;
      if (!child.ReadString(name, sizeof name)) {
        name[0] = 0;
        VEK_WARN("localized text: NAME is unterminated or longer than %zu bytes; skipped",
                 sizeof name - 1);
      }
      matching = name[0] && strcasecmp(name, language) == 0;
    } else if (child.GetId() == kTagBody && matching) {
      bodyMet = true;
      if (child.GetSize() == 0) {
        VEK_WARN("localized text \"%s\" with an empty BODY holds no text", name);
      }
      if (mSkipCount > 0) {
        --mSkipCount;
      } else if (!sLoaded) {
        std::vector<uint8_t> body(child.GetSize());
        if (!body.empty() && !child.ReadData(body.data(), uint32_t(body.size()))) {
          VEK_WARN("localized text: BODY cannot be read");
          continue;
        }
        LoadBlock(body);
      }
    }
  }
  // Which language a block is for is its name: without one it is no one's.
  if (!named) {
    VEK_WARN("localized text without NAME; skipped");
  } else if (matching && !bodyMet) {
    VEK_WARN("localized text \"%s\" without BODY: no text is loaded", name);
  }
}

}  // namespace

namespace {

// The keys already warned about as missing, for the whole run (a screen asks every frame).
// Bounded: past its size the warnings stop rather than the memory growing.
constexpr size_t kWarnedKeys = 512;
std::vector<uint32_t> sWarnedMissing;

// True the first time a key is met missing.
bool FirstMiss(uint32_t keyHash) {
  for (uint32_t k : sWarnedMissing) {
    if (k == keyHash) return false;
  }
  if (sWarnedMissing.size() >= kWarnedKeys) return false;
  sWarnedMissing.push_back(keyHash);
  return true;
}

}  // namespace

const uint16_t* LocalizeDB::Find(uint32_t keyHash, bool mayFail) {
  if (auto* text = static_cast<const uint16_t*>(sMasterLocalizeHash.Find(keyHash))) return text;
  if (mayFail) return nullptr;
  if (sLoaded && FirstMiss(keyHash)) {
    VEK_WARN("localized text: no text of key 0x%08x in the %s table", keyHash, GetLanguageStr());
  }
  return kMissing;
}

const uint16_t* LocalizeDB::FindKey(const char* key, bool mayFail) {
  const uint32_t hash = VekHash(key ? key : "").Get();
  if (auto* text = static_cast<const uint16_t*>(sMasterLocalizeHash.Find(hash))) return text;
  if (sLoaded && FirstMiss(hash)) {
    VEK_WARN("localized text: no text of key \"%s\" in the %s table", key ? key : "", GetLanguageStr());
  }
  return mayFail ? nullptr : kMissing;
}

void LocalizeDB::Read(VekFileChunk& chunk) { ReadLocl(chunk); }
void LocalizeDB::Read(VekMemChunk& chunk) { ReadLocl(chunk); }
uint32_t LocalizeDB::GetCount() { return sMasterLocalizeHash.Count(); }

namespace {

constexpr const char* kLanguageNames[] = {"english",  "spanish",    "italian", "french", "german",
                                          "japanese", "uk_english", "thai",    "polish"};
static_assert(std::size(kLanguageNames) == LocalizeDB::kLanguageCount);
constexpr int kLanguageCount = LocalizeDB::kLanguageCount;

int gForceLang = -1;
int gUseLang = 0;
bool gbDeterminedLang = false;

// The user's preferred language: the first two letters of the locale that names messages.
int LocaleLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !value[0]) continue;
    if (std::strncmp(value, "de", 2) == 0) return 4;
    if (std::strncmp(value, "fr", 2) == 0) return 3;
    return 0;
  }
  return 0;
}

void PickLanguage() {
  if (gbDeterminedLang) return;
  gUseLang = gForceLang != -1 ? gForceLang : LocaleLanguage();
  gbDeterminedLang = true;
}

}  // namespace

const char* LocalizeDB::GetLanguageStr() {
  PickLanguage();
  return gUseLang >= 0 && gUseLang < kLanguageCount ? kLanguageNames[gUseLang] : "english";
}

const char* LocalizeDB::GetLanguageName(int id) {
  return id >= 0 && id < kLanguageCount ? kLanguageNames[id] : nullptr;
}

int LocalizeDB::GetLanguageID() {
  PickLanguage();
  return gUseLang;
}

void LocalizeDB::ForceLanguageID(int id) {
  if (id == 5) VuvFont::sJapaneseOnly = true;
  if (id >= -1 && id < kLanguageCount) gForceLang = id;
}

void LocalizeDB::ResetLanguage() {
  gForceLang = -1;
  gUseLang = 0;
  gbDeterminedLang = false;
}
void LocalizeDB::SetSkipCount(int count) { mSkipCount = count; }

void LocalizeDB::Reset() {
  sMasterLocalizeHash.Clear();
  sTexts.clear();
  sLoaded = false;
}
