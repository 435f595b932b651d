#include "sound/GameSound.h"

#include <cstring>

#include "core/VekHash.h"

void GameSound::SetID(const char* name) {
  char word[256] = {};
  size_t length = std::strcspn(name, " \t");
  if (length >= sizeof word) length = sizeof word - 1;
  std::memcpy(word, name, length);
  mId = length ? VekHash(word).Get() : 0;
}
