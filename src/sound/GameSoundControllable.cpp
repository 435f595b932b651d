#include "sound/GameSoundControllable.h"

#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundLayered.h"
#include "sound/snd/SndSoundStream.h"

GameSoundControllable::~GameSoundControllable() { Release(); }

Snd::VoiceVirtual* GameSoundControllable::GetVoiceVirtual() const {
  return mHandle ? Snd::Sound::VoiceVirtualHandleToVoiceVirtual(mHandle) : nullptr;
}

void GameSoundControllable::Release() {
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) Snd::Sound::VoiceVirtualRelease(voice);
  mHandle = 0;
}

void GameSoundControllable::Play(const GameSound* sound, const VekVector3* position,
                                 const VekVector3* velocity, bool streamFireForget) {
  if (!sound) return;
  mSound = sound;
  mFlags |= kRequested;
  StartVoice(sound, position, velocity, streamFireForget);
  if (sound->GetID() != 0 && sPlayObserver) sPlayObserver(*this);
}

void GameSoundControllable::StartVoice(const GameSound* sound, const VekVector3* position,
                                       const VekVector3* velocity, bool streamFireForget) {
  if (!sound->CanPlay()) return;
  if (sound->GetPropertiesType() == GameSound::kDeferred) {
    if (sound->Resolve()) StartVoice(sound, position, velocity, true);
    return;
  }
  if (sound->GetPropertiesValue() == 0) return;
  if (sound->GetPropertiesType() == GameSound::kLayered) {
    // A layered set has no one voice to control: it is played fire-and-forget, where a
    // position is given, else without one.
    Snd::Source3D source;
    source.position = position ? position : &Snd::Globals::smNullVector;
    source.velocity = velocity ? velocity : &Snd::Globals::smNullVector;
    source.flags |= Snd::Source3D::kPositionLink | Snd::Source3D::kVelocityLink;
    Snd::SoundLayered::Play(position ? &source : nullptr,
                            reinterpret_cast<const Snd::SoundLayered::Properties*>(sound->GetPropertiesValue()));
    mFlags = kRequested | kPlaying;
    return;
  }
  if (sound->GetPropertiesType() == GameSound::kStream) {
    // A stream sound plays on an engine slot that holds its stream, queued or at once, from
    // copies of the vectors: no voice is held, so the owner's later moves and stops do not
    // reach it, and nothing follows the owner's vectors after it is gone.
    Snd::Source3D source;
    source.position = position ? position : &Snd::Globals::smNullVector;
    source.velocity = velocity ? velocity : &Snd::Globals::smNullVector;
    Release();
    const auto* props = reinterpret_cast<const Snd::SoundStream::Properties*>(sound->GetPropertiesValue());
    if (streamFireForget) {
      Snd::SoundStream::Play(props, &source, true);
    } else {
      Snd::SoundStream::PlayCopied(props, &source);
    }
    mFlags = kRequested | kPlaying;
    return;
  }
  if (sound->GetPropertiesType() != GameSound::kSound) return;
  auto* props = reinterpret_cast<Snd::Sound::Properties*>(sound->GetPropertiesValue());
  Snd::Source3D source;
  source.position = position ? position : &Snd::Globals::smNullVector;
  source.velocity = velocity ? velocity : &Snd::Globals::smNullVector;
  source.flags |= Snd::Source3D::kPositionLink | Snd::Source3D::kVelocityLink;
  Release();
  Snd::VoiceVirtual* voice = Snd::Sound::Play((position || props->Is3D()) ? &source : nullptr, props,
                                              &StolenCallback, this, true);
  mFlags = uint8_t(kRequested | kPlaying | (props->IsLooping() ? kRestart : 0));
  mHandle = voice ? Snd::Sound::VoiceVirtualToVoiceVirtualHandle(voice) : 0;
  if (voice) {
    // The voice follows the owner's vectors from the start.
    voice->source3D.position = source.position;
    voice->source3D.velocity = source.velocity;
    if (mGain != 1.0f) SetGain(mGain);
    if (mPitch != 1.0f) SetPitch(mPitch);
  }
}

void GameSoundControllable::Update(const GameSound* sound, const VekVector3* position,
                                   const VekVector3* velocity) {
  if ((sound && !sound->CanPlay()) || !(mFlags & kPlaying)) return;
  if (!mHandle) {
    if ((mFlags & kRestart) && sound) {
      Play(sound, position, velocity, true);
    } else {
      mFlags &= kRequested;
    }
  }
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) {
    if (position) {
      voice->source3D.position = position;
      voice->source3D.flags |= Snd::Source3D::kPositionLink;
    }
    if (velocity) {
      voice->source3D.velocity = velocity;
      voice->source3D.flags |= Snd::Source3D::kVelocityLink;
    }
  }
}

void GameSoundControllable::Stop(bool stopVoice) {
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) {
    Snd::Sound::VoiceVirtualRelease(voice);
    mHandle = 0;
    if (stopVoice) voice->Stop();
  }
  mFlags = 0;
}

void GameSoundControllable::StolenCallback(Snd::VoiceVirtual* voice, void* owner) {
  auto* c = static_cast<GameSoundControllable*>(owner);
  if (voice->transport.GetPlayState() == Snd::SourceTransport::kStopped) {
    // The sound ended: it is not started again.
    if (c->mHandle) {
      Snd::Sound::VoiceVirtualRelease(voice);
      c->mHandle = 0;
      voice->Stop();
    }
    c->mFlags = 0;
    return;
  }
  // Taken by a stronger sound: the next Update restarts a looping one.
  Snd::Sound::VoiceVirtualRelease(voice);
  c->mHandle = 0;
}

void GameSoundControllable::Play(const GameSound& sound, const VekVector3& position,
                                 const VekVector3& velocity) {
  mSound = &sound;
  mPosition = position;
  Play(&sound, &mPosition, &velocity, true);
  // The pool voice took a copy of the velocity; it keeps following its own copy.
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) Snd::Sound::VoiceVirtualSetVelocity(voice, velocity);
}

void GameSoundControllable::Update(const VekVector3& position, const VekVector3& velocity) {
  mPosition = position;
  Update(mSound, &mPosition, nullptr);
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) Snd::Sound::VoiceVirtualSetVelocity(voice, velocity);
}

void GameSoundControllable::SetGain(float gain) {
  mGain = gain;
  // Pool voices follow their bus each tick: the gain goes in as the bus link's factor.
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) {
    static_cast<Snd::VoiceVirtualBus*>(voice)->bus.SetGain(voice->values.source, gain);
  }
}

void GameSoundControllable::SetPitch(float pitch) {
  mPitch = pitch;
  if (Snd::VoiceVirtual* voice = GetVoiceVirtual()) {
    voice->values.source.pitch = pitch;
    voice->values.source.flags |= Snd::Source::kPitchChanged;
  }
  if (sPitchObserver != nullptr) sPitchObserver(*this);
}
