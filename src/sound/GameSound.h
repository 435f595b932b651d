#pragma once
// GameSound: a sound named by level data (a definition's hurt sound, a damage effect's sound).
// Placeholder until the sound engine is built: it keeps the name's hash; a name followed by the
// word "defer" is resolved once the sound data is loaded, which here changes nothing.

#include <cstdint>

class GameSound {
 public:
  // Takes the sound's name (its first word); an empty name clears it.
  void SetID(const char* name);
  uint32_t GetID() const { return mId; }  // 0: no sound

 private:
  uint32_t mId = 0;
};
