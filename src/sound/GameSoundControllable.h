#pragma once
// GameSoundControllable: a sound its owner keeps under control: followed as it moves, restarted
// when a looping sound loses its voice to a stronger one, stopped. It holds the 16-bit handle of
// a fire-and-forget pool voice (0: none) and two flags: playing (the owner expects the sound to
// run) and restart (a looping sound whose voice must be started again when it is lost). The
// voice points at the owner's vectors; the forms taking references keep the position in the
// controllable and the velocity in the pool voice, so owners may pass temporaries (the sound
// itself must outlive the controllable's use of it). Destroying or stopping hands the voice back to
// the engine, which from then on keeps its own copy of the last position.
//
// Main thread only; the engine calls StolenCallback from its update.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/GameSound.h"

namespace Snd {
class VoiceVirtual;
}

class GameSoundControllable {
 public:
  enum : uint8_t { kPlaying = 1, kRestart = 2, kRequested = 4 };

  GameSoundControllable() = default;
  ~GameSoundControllable();
  // A copy starts idle: a voice has one owner.
  GameSoundControllable(const GameSoundControllable&) {}
  GameSoundControllable& operator=(const GameSoundControllable&) { return *this; }

  void Play(const GameSound* sound, const VekVector3* position, const VekVector3* velocity,
            bool streamFireForget);
  // Once per frame while the owner wants the sound: restarts a lost looping voice, follows.
  void Update(const GameSound* sound, const VekVector3* position, const VekVector3* velocity);
  void Stop(bool stopVoice);
  Snd::VoiceVirtual* GetVoiceVirtual() const;
  static void StolenCallback(Snd::VoiceVirtual* voice, void* owner);

  // The same with the vectors copied (and the sound remembered for restarts).
  void Play(const GameSound& sound, const VekVector3& position, const VekVector3& velocity);
  void Update(const VekVector3& position, const VekVector3& velocity);
  void Stop() { Stop(true); }

  // The owner asked for a sound and it has neither been stopped nor ended.
  bool IsPlaying() const { return GetPlayingID() != 0; }
  uint32_t GetPlayingID() const { return (mFlags & kRequested) && mSound ? mSound->GetID() : 0; }
  uint16_t GetHandle() const { return mHandle; }
  uint8_t GetFlags() const { return mFlags & (kPlaying | kRestart); }
  // Gain (0..1) and pitch factor of the running voice; kept for a voice started later.
  void SetGain(float gain);
  float GetGain() const { return mGain; }
  void SetPitch(float pitch);
  float GetPitch() const { return mPitch; }
  const VekVector3& GetPosition() const { return mPosition; }

  // See every play asked for (after the voice, if any, started) and every pitch set; tests
  // install them.
  using VoiceObserver = void (*)(const GameSoundControllable& voice);
  static inline VoiceObserver sPlayObserver = nullptr;
  static inline VoiceObserver sPitchObserver = nullptr;

 private:
  void Release();
  void StartVoice(const GameSound* sound, const VekVector3* position, const VekVector3* velocity,
                  bool streamFireForget);
  // Kept small: weapons and ordnance embed several in fixed pool blocks.
  uint16_t mHandle = 0;
  uint8_t mFlags = 0;  // kPlaying, kRestart, and kRequested: asked for and not stopped or ended
  float mGain = 1.0f;
  const GameSound* mSound = nullptr;  // the sound asked for last
  float mPitch = 1.0f;
  VekVector3 mPosition{0.0f, 0.0f, 0.0f};
};
