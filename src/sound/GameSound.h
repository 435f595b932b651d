#pragma once
// GameSound: a sound named by level data (a definition's hurt sound, a damage effect's sound).
// Placeholder until the sound engine is built: it keeps the name's hash; a name followed by the
// word "defer" is resolved once the sound data is loaded, which here changes nothing.

#include <cstdint>

struct VekVector3;

class GameSound {
 public:
  // Takes the sound's name (its first word); an empty name clears it.
  void SetID(const char* name);
  uint32_t GetID() const { return mId; }  // 0: no sound
  // The sound's configured gain and pitch (1.0 until the sound data is read).
  float GetGain() const { return 1.0f; }
  float GetPitch() const { return 1.0f; }
  // The distance beyond which the sound is not heard (0 until the sound data is read).
  float GetMuteDistance() const { return 0.0f; }

  // The properties of the sound a handle names, as the sound data gives them and every handle
  // of that sound shares: a kind and a flag byte (zero until the sound data is read; tests set
  // them by the sound's hash).
  struct Properties {
    int kind = 0;
    uint8_t flags = 0;
  };
  Properties GetProperties() const { return GetProperties(mId); }
  static Properties GetProperties(uint32_t id);
  static void SetProperties(uint32_t id, const Properties& properties);
  // Forgets every sound's properties.
  static void ClearProperties();

  // Plays the sound fire-and-forget at the position with the velocity (null position: not
  // positional).
  void Play(const VekVector3* position, const VekVector3* velocity, bool flag1,
            bool flag2) const;
  // The same with another flag byte for this one play; the sound's properties keep theirs.
  void PlayWithFlags(const VekVector3* position, const VekVector3* velocity, bool flag1,
                     bool flag2, uint8_t flags) const;
  // Sees every sound played fire-and-forget (nothing is heard yet); tests install one.
  using PlayObserver = void (*)(const GameSound& sound, const VekVector3* position);
  static inline PlayObserver sPlayObserver = nullptr;
  // The flag byte the last play used (the properties' own, or the one PlayWithFlags gave).
  static inline uint8_t sLastPlayFlags = 0;
  // While a state loads, sounds made are resolved later (by SetupDeferred).
  static void InitDeferred();
  static void SetupDeferred();

 private:
  uint32_t mId = 0;
};
