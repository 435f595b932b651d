#include "sound/GameSound.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/GameMemory.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VuvMemory.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundLayered.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndStream.h"

namespace {

constexpr uint32_t kDeferWord = 0x1A01FB3Bu;  // "defer"

std::unordered_map<uint32_t, GameSound::Properties>& PropertyTable() {
  static std::unordered_map<uint32_t, GameSound::Properties> table;
  return table;
}

// The deferred table. It is open from a state's start-up, while the load heap stands, to the
// state's entry; its memory is the program's, so a handle that goes after a loading that never
// reached its entry (its heap gone) still leaves a table that exists.
GameSound* gDeferredTable[GameSound::kMaxDeferred];

// Lets a play report the voice it started; does nothing when the voice ends.
void NoteVoice(Snd::VoiceVirtual*, void*) {}

Snd::Sound::Properties* SoundOf(uintptr_t value) { return reinterpret_cast<Snd::Sound::Properties*>(value); }
Snd::SoundLayered::Properties* LayeredOf(uintptr_t value) {
  return reinterpret_cast<Snd::SoundLayered::Properties*>(value);
}
Snd::SoundStream::Properties* StreamOf(uintptr_t value) {
  return reinterpret_cast<Snd::SoundStream::Properties*>(value);
}

bool Ask(bool (*hook)(), bool otherwise) { return hook ? hook() : otherwise; }

}  // namespace

void GameSoundHooks::Reset() {
  isShell = isGameOver = networkActive = isDedicated = networkEnabled = inClientWorld = isLocalTurn = nullptr;
  reloadSoundConfig = nullptr;
  waterHeight = nullptr;
  updateDelayedSounds = nullptr;
  initDelayedSounds = nullptr;
  profileSpeakerConfig = nullptr;
}

GameSound** GameSound::sDeferredSounds = nullptr;
uint32_t GameSound::sNumDeferredSounds = 0;

GameSound::GameSound(const GameSound& other) {
  other.Resolve();
  mProperties = other.mProperties;
  mType = other.mType;
  mName = other.mName;
}

GameSound& GameSound::operator=(const GameSound& other) {
  other.Resolve();
  mProperties = other.mProperties;
  mType = other.mType;
  mName = other.mName;
  return *this;
}

void GameSound::ResolveHash(uint32_t hash) const {
  if (hash == 0) {
    mProperties = 0;
    return;
  }
  if (Snd::Sound::Properties* p = Snd::Sound::Properties::FindByHashID(hash)) {
    mProperties = reinterpret_cast<uintptr_t>(p);
    mType = kSound;
    return;
  }
  if (Snd::SoundLayered::Properties* p = Snd::SoundLayered::Properties::FindByHashID(hash)) {
    mProperties = reinterpret_cast<uintptr_t>(p);
    mType = kLayered;
    return;
  }
  if (Snd::SoundStream::Properties* p = Snd::SoundStream::Properties::FindByHashID(hash)) {
    mProperties = reinterpret_cast<uintptr_t>(p);
    mType = kStream;
    return;
  }
  mProperties = 0;
  mType = kEmpty;
}

bool GameSound::Resolve() const {
  if (mType != kDeferred) return true;
  ResolveHash(uint32_t(mProperties));
  return mType != kDeferred;
}

void GameSound::SetID(const char* name, bool) {
  mProperties = 0;
  mType = kEmpty;
  mName = 0;
  if (!name || !*name) return;
  const size_t length = strnlen(name, kNameBuffer);
  if (length >= kNameBuffer) {
    VEK_WARN("sound name of %zu bytes or more: the handle stays empty", size_t(kNameBuffer));
    return;
  }
  char buffer[kNameBuffer];
  std::memcpy(buffer, name, length + 1);
  char* modifier = buffer + length;
  for (char* c = buffer; *c; ++c) {
    if (*c == ' ' || *c == '\t') {
      *c = '\0';
      modifier = c + 1;
      break;
    }
  }
  if (!*buffer) return;
  const uint32_t hash = VekHash(buffer).Get();
  mName = hash;
  if (*modifier && VekHash(modifier).Get() == kDeferWord) {
    mProperties = hash;
    mType = kDeferred;
    if (sDeferredSounds && sNumDeferredSounds < kMaxDeferred) sDeferredSounds[sNumDeferredSounds++] = this;
    return;
  }
  ResolveHash(hash);
}

void GameSound::SetID(uint32_t nameHash, bool) {
  mName = nameHash;
  ResolveHash(nameHash);
}

uint32_t GameSound::GetPropertiesHashID() const {
  switch (mType) {
    case kSound: return mProperties ? SoundOf(mProperties)->name : 0;
    case kLayered: return mProperties ? LayeredOf(mProperties)->name : 0;
    case kStream: return mProperties ? StreamOf(mProperties)->name : 0;
    case kDeferred: return uint32_t(mProperties);
    default: return 0;
  }
}

// The playing values of the handle's record: a sound's own, a layered set's first layer's sound,
// a stream set's own; none for an empty or deferred handle.
const Snd::Source2D3D* GameSound::PlayValues() const {
  if (mProperties == 0) return nullptr;
  switch (mType) {
    case kSound: return &SoundOf(mProperties)->values;
    case kLayered: {
      const Snd::SoundLayered::Properties::Layer* first =
          Snd::FirstObject<Snd::SoundLayered::Properties::Layer>(LayeredOf(mProperties)->layers);
      return first && first->sound ? &first->sound->values : nullptr;
    }
    case kStream: return &StreamOf(mProperties)->values;
    default: return nullptr;
  }
}

// Callers scale a voice's gain and pitch by these: without a property record the factor is the
// neutral 1.0 (nothing plays anyway), so a value set on the voice never collapses to 0.
float GameSound::GetGain() const {
  const Snd::Source2D3D* v = PlayValues();
  return v ? v->source.gain : 1.0f;
}
float GameSound::GetPitch() const {
  const Snd::Source2D3D* v = PlayValues();
  return v ? v->source.pitch : 1.0f;
}
float GameSound::GetMuteDistance() const {
  const Snd::Source2D3D* v = PlayValues();
  return v ? v->properties3D.muteDistance : 0.0f;
}
bool GameSound::IsLooping() const { return mType == kSound && mProperties && SoundOf(mProperties)->IsLooping(); }

namespace {

// The slot GetOpenStream gives for a stream sound's stream (a stopped one when there is one),
// null for other sounds and streams open on no slot.
const Snd::Stream* StreamSlotOf(const GameSound& sound) {
  if (sound.GetPropertiesType() == GameSound::kDeferred) sound.Resolve();
  if (sound.GetPropertiesType() != GameSound::kStream || sound.GetPropertiesValue() == 0) {
    return nullptr;
  }
  return Snd::EngineBase::GetOpenStream(StreamOf(sound.GetPropertiesValue())->stream);
}

}  // namespace

bool GameSound::IsStreamPlaying() const {
  const Snd::Stream* slot = StreamSlotOf(*this);
  return slot != nullptr && slot->transport.GetPlayState() != Snd::SourceTransport::kStopped;
}

bool GameSound::IsPositionalStream() const {
  if (mType == kDeferred) Resolve();
  return mType == kStream && mProperties != 0 && StreamOf(mProperties)->Is3D();
}

bool GameSound::CanPlay() const {
  if (!GameSoundEngine::gSoundEnabled) return false;
  if (Ask(GameSoundHooks::isShell, false)) return true;
  if (Ask(GameSoundHooks::isGameOver, false) && mType == kStream) return false;
  if (!Ask(GameSoundHooks::networkActive, false)) return true;
  if (Ask(GameSoundHooks::isDedicated, false)) return false;
  if (!Ask(GameSoundHooks::networkEnabled, false) || !Ask(GameSoundHooks::inClientWorld, false)) return false;
  return Ask(GameSoundHooks::isLocalTurn, false);
}

void GameSound::Play(const VekVector3* position, const VekVector3* velocity, bool flag1, bool flag2) const {
  PlayWithFlags(position, velocity, flag1, flag2, GetProperties().flags);
}

void GameSound::PlayWithFlags(const VekVector3* position, const VekVector3* velocity, bool,
                              bool streamFireForget, uint8_t flags) const {
  sLastPlayFlags = flags;
  Snd::VoiceVirtual* voice = nullptr;
  // A deferred handle resolved now plays as a fire-and-forget call does.
  if (mType == kDeferred && Resolve()) streamFireForget = true;
  if (CanPlay() && mProperties != 0 && mType == kSound) {
    Snd::Sound::Properties* props = SoundOf(mProperties);
    Snd::Source3D source;
    source.position = position ? position : &Snd::Globals::smNullVector;
    source.velocity = velocity ? velocity : &Snd::Globals::smNullVector;
    source.flags |= Snd::Source3D::kPositionLink | Snd::Source3D::kVelocityLink;
    // Only an observer asks which voice started: a callback that does nothing reports it.
    voice = Snd::Sound::Play(props->Is3D() ? &source : nullptr, props, sPlayObserver ? &NoteVoice : nullptr,
                             nullptr, true);
  } else if (CanPlay() && mProperties != 0 && mType == kLayered) {
    // Layers are positional: they sound where the set was triggered.
    Snd::Source3D source;
    source.position = position ? position : &Snd::Globals::smNullVector;
    source.velocity = velocity ? velocity : &Snd::Globals::smNullVector;
    source.flags |= Snd::Source3D::kPositionLink | Snd::Source3D::kVelocityLink;
    Snd::SoundLayered::Play(&source, LayeredOf(mProperties));
  } else if (CanPlay() && mProperties != 0 && mType == kStream) {
    Snd::Source3D source;
    source.position = position ? position : &Snd::Globals::smNullVector;
    source.velocity = velocity ? velocity : &Snd::Globals::smNullVector;
    // Fire-and-forget: queued for the slot's next free moment, or at once on a free slot only.
    // Either way the slot keeps copies of the vectors (the caller's are often its own locals);
    // a non-positional set takes none.
    const Snd::SoundStream::Properties* props = StreamOf(mProperties);
    const Snd::Source3D* at = props->Is3D() ? &source : nullptr;
    if (streamFireForget) {
      Snd::SoundStream::Play(props, at, true);
    } else {
      Snd::SoundStream::PlayCopied(props, at);
    }
  }
  if (sPlayObserver) sPlayObserver(*this, position, velocity, voice);
}

GameSound::Properties GameSound::GetProperties(uint32_t id) {
  const auto it = PropertyTable().find(id);
  return it != PropertyTable().end() ? it->second : Properties{};
}

void GameSound::SetProperties(uint32_t id, const Properties& properties) {
  if (id != 0) PropertyTable()[id] = properties;
}

void GameSound::ClearProperties() { PropertyTable().clear(); }

void GameSound::LeaveDeferred() {
  GameSound** end = sDeferredSounds + sNumDeferredSounds;
  GameSound** kept = std::remove(sDeferredSounds, end, this);
  sNumDeferredSounds = uint32_t(kept - sDeferredSounds);
}

void GameSound::InitDeferred() {
  sNumDeferredSounds = 0;
  sDeferredSounds = GameMemory::TempLoadHeap() != kVuvNoHeap ? gDeferredTable : nullptr;
}

void GameSound::SetupDeferred() {
  if (!sDeferredSounds) return;
  for (uint32_t i = 0; i < sNumDeferredSounds; ++i) {
    const GameSound* s = sDeferredSounds[i];
    const uint32_t hash = s->GetPropertiesHashID();
    s->ResolveHash(hash ? hash : s->mName);
  }
  sDeferredSounds = nullptr;
  sNumDeferredSounds = 0;
}
