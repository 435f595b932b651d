#pragma once
// GameSoundControllable: a voice that plays one sound at a time and stays under its owner's
// control (stopped, moved). Placeholder until the sound engine is built: it remembers which
// sound it was asked to play until stopped; nothing is heard.

#include <cstdint>

#include "core/VekVector3.h"

class GameSound;

class GameSoundControllable {
 public:
  ~GameSoundControllable() { Stop(); }
  // Plays the sound at a position with a velocity; a sound without an id plays nothing.
  void Play(const GameSound& sound, const VekVector3& position, const VekVector3& velocity);
  // Moves a playing sound.
  void Update(const VekVector3& position, const VekVector3& velocity);
  void Stop() { mPlaying = 0; }
  bool IsPlaying() const { return mPlaying != 0; }
  uint32_t GetPlayingID() const { return mPlaying; }
  // The voice's gain (0..1) and where it was last played or moved to.
  void SetGain(float gain) { mGain = gain; }
  float GetGain() const { return mGain; }
  // The voice's pitch factor (1.0 the sound's own).
  void SetPitch(float pitch) {
    mPitch = pitch;
    if (sPitchObserver != nullptr) sPitchObserver(*this);
  }
  float GetPitch() const { return mPitch; }
  const VekVector3& GetPosition() const { return mPosition; }

  // See every voice started and every pitch set (nothing is heard yet); tests install them.
  using VoiceObserver = void (*)(const GameSoundControllable& voice);
  static inline VoiceObserver sPlayObserver = nullptr;
  static inline VoiceObserver sPitchObserver = nullptr;

 private:
  uint32_t mPlaying = 0;
  float mGain = 1.0f;
  float mPitch = 1.0f;
  VekVector3 mPosition{0.0f, 0.0f, 0.0f};
};
