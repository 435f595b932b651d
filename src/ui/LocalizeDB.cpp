/*
 * Answers text lookups with a fixed marker or null, and picks the game's language. The choice is
 * made once, at the first request for the language's name or id, and kept in file-level variables,
 * so a forced id counts only when it is set before that request or after ResetLanguage.
 */
#include "ui/LocalizeDB.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/VekNotBuilt.h"

namespace {
const uint16_t kMissing[] = {'[', 'N', 'U', 'L', 'L', ']', 0};
}  // namespace

const uint16_t* LocalizeDB::Find(uint32_t, bool quiet) { return quiet ? nullptr : kMissing; }

void LocalizeDB::Read(VekFileChunk&) { VEK_NOT_BUILT("LocalizeDB::Read"); }

namespace {

constexpr const char* kLanguageNames[] = {"english",  "spanish",    "italian", "french", "german",
                                          "japanese", "uk_english", "thai",    "polish"};
constexpr int kLanguageCount = static_cast<int>(sizeof kLanguageNames / sizeof kLanguageNames[0]);

int gForceLang = -1;
int gUseLang = 0;
bool gbDeterminedLang = false;

// The user's preferred language: the first two letters of the locale that names messages.
int LocaleLanguage() {
  // The first of these variables that is not empty decides alone: with LC_ALL set to "C", LANG is
  // not looked at. The numbers returned are positions in kLanguageNames, so "de_DE" gives 4,
  // german.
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

int LocalizeDB::GetLanguageID() {
  PickLanguage();
  return gUseLang;
}

void LocalizeDB::ForceLanguageID(int id) {
  if (id >= -1 && id < kLanguageCount) gForceLang = id;
}

void LocalizeDB::ResetLanguage() {
  gForceLang = -1;
  gUseLang = 0;
  gbDeterminedLang = false;
}
void LocalizeDB::SetSkipCount(int) {}
void LocalizeDB::Reset() {}
