#include "sound/GameSoundControllable.h"

#include "sound/GameSound.h"

void GameSoundControllable::Play(const GameSound& sound, const VekVector3& position, const VekVector3&) {
  mPlaying = sound.GetID();
  mPosition = position;
  if (mPlaying != 0 && sPlayObserver != nullptr) sPlayObserver(*this);
}

void GameSoundControllable::Update(const VekVector3& position, const VekVector3&) {
  if (mPlaying != 0) mPosition = position;
}
