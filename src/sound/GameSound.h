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

  // Plays the sound fire-and-forget at the position with the velocity (null position: not
  // positional).
  void Play(const VekVector3* position, const VekVector3* velocity, bool flag1,
            bool flag2) const;
  // Sees every sound played fire-and-forget (nothing is heard yet); tests install one.
  using PlayObserver = void (*)(const GameSound& sound, const VekVector3* position);
  static inline PlayObserver sPlayObserver = nullptr;
  // While a state loads, sounds made are resolved later (by SetupDeferred).
  static void InitDeferred();
  static void SetupDeferred();

 private:
  uint32_t mId = 0;
};
