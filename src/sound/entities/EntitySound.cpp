/*
 * Places ambient sounds in a level and keeps them listed from construction to destruction. Build
 * takes an object from its pool, the base constructor copies the class's sound and distances, and
 * Play hands the sound a pointer to the object's own position. A static sound is driven by its
 * Update, which calls Play whenever nothing is playing; a streamed one has no update and waits for
 * Play. Both write their overridden distances over the voice's 3D values through ApplyOverrides.
 */
#include "sound/entities/EntitySound.h"

#include <algorithm>
#include <cstdio>

#include "core/VekError.h"
#include "core/VekNumberText.h"
#include "entity/EntityDesc.h"
#include "sound/entities/EntitySoundClass.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndVoiceVirtual.h"

std::vector<EntitySound*> EntitySound::sEntitySoundList;
MemoryPool EntitySoundStatic::sMemoryPool("EntitySoundStatic");
MemoryPool EntitySoundStream::sMemoryPool("EntitySoundStream");

namespace {

// The changed bits of a 3D property set: min, mute and max distance.
constexpr uint8_t kChangedMin = 1u << 2, kChangedMute = 1u << 3, kChangedMax = 1u << 4;

// Text that is not a number leaves the fallback, here the distance already held, in place.
float ParseDistance(const char* value, float fallback) {
  float d = fallback;
  vek_text::SetFloat(value, d);
  return d;
}

// An entity sound from its pool; a pool with every block in use builds none (it would take
// from the heap otherwise).
template <class T>
T* NewFromPool(MemoryPool& pool, const EntitySoundClass* cls, const EntityDesc& desc) {
  if (!pool.IsBuilt()) pool.SetBlockType<T>();
  // In use equal to the count already means full: with 8 blocks, the ninth request is refused. A
  // count of 0 skips the check.
  if (pool.GetCount() != 0 && pool.GetInUse() >= pool.GetCount()) {
    VEK_WARN("%s: the pool's %u blocks are in use; the sound is not placed", pool.GetName(), pool.GetCount());
    return nullptr;
  }
  return pool.New<T>(cls, desc);
}

}  // namespace

EntitySound::EntitySound(const EntitySoundClass* cls, const EntityDesc& desc)
    : mPosition(desc.matrix.GetTranslation()) {
  // Distances whose flag is not set keep the member defaults of 1, 10 and 10, and ApplyOverrides
  // never writes those out.
  if (cls != nullptr) {
    mSound = cls->GetSound();
    mOverride = cls->GetOverrideFlags();
    if (mOverride & kMinDistance) mMinDistance = cls->GetMinDistance();
    if (mOverride & kMaxDistance) mMaxDistance = cls->GetMaxDistance();
    if (mOverride & kMuteDistance) mMuteDistance = cls->GetMuteDistance();
  }
  sEntitySoundList.push_back(this);
}

EntitySound::~EntitySound() {
  auto it = std::find(sEntitySoundList.begin(), sEntitySoundList.end(), this);
  // Erasing in place keeps the remaining sounds in creation order, which PlayAll relies on.
  if (it != sEntitySoundList.end()) sEntitySoundList.erase(it);
}

void EntitySound::SetMinDistance(float d) {
  mMinDistance = d;
  mOverride |= kMinDistance;
}

void EntitySound::SetMaxMuteDistance(float d) {
  mMaxDistance = mMuteDistance = d;
  mOverride |= kMaxDistance | kMuteDistance;
}

void EntitySound::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kKeySound:
    // Only the hash is stored; a static sound that is already playing takes the new name at its
    // next Play.
    case kKeySoundStream: mSound = VekHash(value).Get(); break;
    case kKeyMinDistance: SetMinDistance(ParseDistance(value, mMinDistance)); break;
    case kKeyMaxDistance: SetMaxMuteDistance(ParseDistance(value, mMaxDistance)); break;
    default: break;
  }
}

// Flags are added to those already set, and a distance without an override keeps the value the
// voice has.
void EntitySound::ApplyOverrides(Snd::Source3D::Properties& values) const {
  if (mOverride & kMinDistance) {
    values.minDistance = mMinDistance;
    values.flags |= kChangedMin;
  }
  if (mOverride & kMuteDistance) {
    values.muteDistance = mMuteDistance;
    values.flags |= kChangedMute;
  }
  if (mOverride & kMaxDistance) {
    values.maxDistance = mMaxDistance;
    values.flags |= kChangedMax;
  }
}

void EntitySound::PlayAll() {
  // A copy: a Play may not change the list, but the order is the list's as it stood.
  const std::vector<EntitySound*> sounds = sEntitySoundList;
  for (EntitySound* s : sounds) s->Play();
}

// Each delete runs the base destructor, which takes the object off the list; that is what moves
// the loop on and ends it.
void EntitySound::DestroyAll() {
  while (!sEntitySoundList.empty()) delete sEntitySoundList.front();
}

EntitySoundStatic::EntitySoundStatic(const EntitySoundClass* cls, const EntityDesc& desc)
    : EntitySound(cls, desc) {
  // Play is not called here because mSound may still change: Build and the region code set it
  // after construction.
  ActivateThread(0, kThreadFrame);
}

EntitySoundStatic::~EntitySoundStatic() {
  DeactivateThread();
  mControllable.Stop(true);
}

EntitySoundStatic* EntitySoundStatic::Build(const EntitySoundClass* cls, const EntityDesc& desc,
                                            uint32_t soundHash) {
  EntitySoundStatic* sound = NewFromPool<EntitySoundStatic>(sMemoryPool, cls, desc);
  // Without a class the constructor leaves mSound at 0, so the hash is filled in here. With a
  // class, the class's sound stands and soundHash is ignored.
  if (sound != nullptr && cls == nullptr) sound->mSound = soundHash;
  return sound;
}

void EntitySoundStatic::Play() {
  if (mSound == 0) return;
  mGameSound.SetID(mSound, false);
  mControllable.Play(&mGameSound, &mPosition, nullptr, true);
  // The overridden distances hold from the voice's first mix on.
  if (Snd::VoiceVirtual* voice = mControllable.GetVoiceVirtual()) ApplyOverrides(voice->values.properties3D);
}

bool EntitySoundStatic::Update(float) {
  mControllable.Update(&mGameSound, &mPosition, nullptr);
  // Written again on each update, so a distance changed through SetProperty reaches a voice that
  // is already playing.
  if (Snd::VoiceVirtual* voice = mControllable.GetVoiceVirtual()) ApplyOverrides(voice->values.properties3D);
  // The sound ended, its voice was lost, or it never started: it plays again.
  if (!(mControllable.GetFlags() & GameSoundControllable::kPlaying)) Play();
  // Asked after Play, since Play is what gives mGameSound its ID; asked earlier, a newly built
  // sound would be judged before it had one.
  return mGameSound.GetPropertiesValue() != 0;
}

EntitySoundStream* EntitySoundStream::Build(const EntitySoundClass* cls, const EntityDesc& desc) {
  return NewFromPool<EntitySoundStream>(sMemoryPool, cls, desc);
}

// The voice holds the address of mPosition, so the stream is stopped here, while the base part
// that owns the position still exists.
EntitySoundStream::~EntitySoundStream() { Snd::SoundStream::StopFollowing(&mPosition); }

void EntitySoundStream::Play() {
  const bool shell = GameSoundHooks::isShell != nullptr && GameSoundHooks::isShell();
  // A hook that is not set counts as false, and the game-over test is made only outside the shell.
  if (!shell && GameSoundHooks::isGameOver != nullptr && GameSoundHooks::isGameOver()) return;
  if (mSound == 0) return;
  const Snd::SoundStream::Properties* properties = Snd::SoundStream::Properties::FindByHashID(mSound);
  if (properties == nullptr) return;
  // The property set goes in first, so that the distances written by ApplyOverrides below replace
  // its own before the stream starts.
  properties->SetupSoundStream(&mStream);
  mStream.properties = properties;
  Snd::VoiceVirtual& voice = mStream.voice;
  voice.Set3DMode(true);
  voice.source3D.position = &mPosition;
  voice.source3D.flags |= Snd::Source3D::kPositionLink;
  ApplyOverrides(voice.values.properties3D);
  mStream.Play(true);
  ++mPlays;
}
