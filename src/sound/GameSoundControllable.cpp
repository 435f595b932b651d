#include "sound/GameSoundControllable.h"

#include "sound/GameSound.h"

void GameSoundControllable::Play(const GameSound& sound, const VekVector3&, const VekVector3&) {
  mPlaying = sound.GetID();
}

void GameSoundControllable::Update(const VekVector3&, const VekVector3&) {}
