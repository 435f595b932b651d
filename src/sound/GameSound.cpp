#include "sound/GameSound.h"

#include <cstring>

#include "core/VekHash.h"

#include <unordered_map>

namespace {
std::unordered_map<uint32_t, GameSound::Properties>& PropertyTable() {
  static std::unordered_map<uint32_t, GameSound::Properties> table;
  return table;
}
}  // namespace

GameSound::Properties GameSound::GetProperties(uint32_t id) {
  const auto it = PropertyTable().find(id);
  return it != PropertyTable().end() ? it->second : Properties{};
}

void GameSound::SetProperties(uint32_t id, const Properties& properties) {
  if (id != 0) PropertyTable()[id] = properties;
}

void GameSound::ClearProperties() { PropertyTable().clear(); }

void GameSound::SetID(const char* name) {
  char word[256] = {};
  size_t length = std::strcspn(name, " \t");
  if (length >= sizeof word) length = sizeof word - 1;
  std::memcpy(word, name, length);
  mId = length ? VekHash(word).Get() : 0;
}
