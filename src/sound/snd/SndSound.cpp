/*
 * Turns loaded property sets into playing voices, along two paths. A Sound object owns its voice,
 * reads its set at each Play and lets the parameter functions scale the set's values into that
 * voice. The static Play instead takes one of 64 pool voices, fills it through SetupVoiceVirtual
 * and leaves it to run out; the slot's index ties the voice to its source, position and velocity
 * entries. Open has to run before the pool can play and Close ends it. Sets look their samples up
 * while they are read, so the sample banks must be loaded first.
 */
#include "sound/snd/SndSound.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

namespace {

// The 64 pool voices live here between Open and Close.
alignas(VoiceVirtualBus) unsigned char gPoolStorage[Sound::kPoolSize * 512];

}  // namespace

ListSingle Sound::Properties::smPropertyList;
FreeList Sound::Properties::smFreeList(sizeof(Sound::Properties), alignof(Sound::Properties), 8,
                                       FreeList::kReleaseEmpty);
ListSingle Sound::smSoundList;
// Null outside the span from Open to Close; the pool functions test it to see whether there is a
// pool at all.
Sound::PoolVoice* Sound::smVoiceVirtuals = nullptr;
// The three arrays run parallel to the pool: entry i belongs to voice i.
Source3D Sound::smSource3Ds[Sound::kPoolSize];
VekVector3 Sound::smSource3DPositions[Sound::kPoolSize];
VekVector3 Sound::smSource3DVelocities[Sound::kPoolSize];

// Pairs each function with the hash of its parameter name. FindParameterIndexByHashID returns
// positions in this table, so reordering the entries changes the meaning of an index somebody has
// kept.
const Sound::ParameterFunction Sound::smParameterFunctions[11] = {
    {&Sound::ParamSetGain, 0x1b5426feu},        {&Sound::ParamSetPitch, 0xbd324ab1u},
    {&Sound::ParamSetReverbGain, 0x6c408cfeu},  {&Sound::ParamSetPan, 0x4f55eeecu},
    {&Sound::ParamSetMinDistance, 0xb835cf50u}, {&Sound::ParamSetMuteDistance, 0xe4b12edfu},
    {&Sound::ParamSetMaxDistance, 0xe6915cf6u}, {&Sound::ParamSetRollOff, 0xab59d4bbu},
    {&Sound::ParamSetTrigger, 0x75413203u},     {&Sound::ParamSetRollIn, 0x1ce8c2e1u},
    {&Sound::ParamSetRollInDistance, 0x80a163feu},
};

// --- Property sets -----------------------------------------------------------------------------

bool SoundProperties::Read(const PropertyRecord& r) {
  // True means that the key belongs here, even if the record carries no word, so that the caller
  // does not offer it to the next reader.
  switch (r.key) {
    case Key::kName:
      if (r.Has(1)) name = r.Word(0);
      return true;
    case Key::kGroup:
      if (r.Has(1)) group = r.Word(0);
      return true;
    case Key::kBus:
      if (r.Has(1)) {
        // An unknown bus name leaves the bus as it was.
        if (Bus* b = Bus::FindByHashID(r.Word(0))) bus = b;
      }
      return true;
    default: return false;
  }
}

Sound::Properties::Properties() {
  values.source.flags = 0;
  mLink.object = this;
}

Sound::Properties::~Properties() { mLink.Remove(); }

// Sets are built in place in free-list memory. Each is linked before it is read, so an inherit
// record can find the sets loaded so far, and also the set itself.
void Sound::Properties::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& set) {
    void* memory = smFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another sound: the record is skipped");
      return;
    }
    auto* props = new (memory) Properties;
    smPropertyList.AddTail(props->mLink);
    props->Read(set);
  });
}

void Sound::Properties::Read(VekFileChunk& set) {
  ReadProperties(set, {}, [this, &set](const PropertyRecord& r) {
    if (r.key == Key::kSampleList) {
      // The list's entries follow as records of their own, which this call takes from the chunk.
      // The set switches to its own list only when the read succeeds; otherwise the list in use
      // stays.
      if (samples.ReadFollowingList(set, Key::kSampleEntry, &SampleFindByHashID, "sound", name,
                                    "sample") == ObjectWeightList::ListRead::kRead) {
        samplesInUse = &samples;
      }
      return;
    }
    if (r.key == Key::kInherit) {
      if (!r.Has(1)) return;
      // The set is already in the list at this point, so its own name could lead back to it;
      // inheriting from itself is skipped.
      if (const Properties* from = FindByHashID(r.Word(0)); from && from != this) Inherit(*from);
      return;
    }
    // The readers are asked in turn and the first that knows the key ends the search. What none of
    // them takes goes to the sample list.
    if (SoundProperties::Read(r) || values.Read(r) || virtualValues.Read(r) || variation.Read(r)) return;
    samples.Read(r);
  });
}

// The sample list is shared by pointer and not copied, so the inherited set has to live as long as
// this one is used.
void Sound::Properties::Inherit(const Properties& from) {
  InheritPlayValues(*this, from);
  // The inherited set's own list: a set that only inherited its samples passes on none.
  samplesInUse = const_cast<ObjectWeightList*>(&from.samples);
}

Sound::Properties* Sound::Properties::FindByHashID(uint32_t name) {
  return FindObjectByName<Properties>(smPropertyList, name);
}

// Several sets can carry the same name, and this visits each of them where FindByHashID gives one.
// The next link is read after the visit, so the visitor must not destroy or unlink the set it is
// given.
void Sound::Properties::ForEachByHashID(uint32_t name, void (*visit)(Properties& set, void* user), void* user) {
  for (ListSingle::Node* p = smPropertyList.GetFirst(); p != smPropertyList.GetTerminator(); p = p->GetNext()) {
    Properties* set = static_cast<ObjectLink<Properties>*>(p)->object;
    if (set->name == name) visit(*set, user);
  }
}

// The weight list keeps its objects as plain integers; ChooseSample casts them back. Samples of
// external-data banks are left out of the search.
uintptr_t Sound::Properties::SampleFindByHashID(uint32_t name) {
  return reinterpret_cast<uintptr_t>(SampleBankBase::AllBanksFindSampleByHashID(name, false));
}

void Sound::Properties::DestroyAll() {
  // The destructor unlinks the set, which is what moves this loop on to the next one. It is called
  // by hand because the memory belongs to the free list.
  while (Properties* p = FirstObject<Properties>(smPropertyList)) {
    p->~Properties();
    smFreeList.Free(p);
  }
}

const Sample* Sound::Properties::ChooseSample() const {
  return reinterpret_cast<const Sample*>(samplesInUse->GetObject());
}

static void ChooseStart(VoiceVirtual& voice, const Sample* sample) {
  // A random value of 0.25 in a sample of 1000 frames starts at frame 250. Without a sample the
  // position stays as it is.
  if (sample) voice.transport.SetPosition(uint32_t(std::floor(RandomFloat() * float(sample->GetFrameCount()))));
}

// Stops the voice first and then overwrites its values, raising the matching changed flags along
// the way. The caller starts the voice afterwards.
void Sound::Properties::SetupVoiceVirtual(VoiceVirtualBus* voice, Source3D* source, const Sample* sample) {
  // The static Play has already drawn a sample to see whether there is one; passing it in avoids a
  // second random draw with a different result.
  if (!sample) sample = ChooseSample();
  voice->bus.Stop(voice->transport);
  voice->Stop();
  voice->SetSample(sample);
  Source& s = voice->values.source;
  // Replaces just the looping bit with the set's and keeps the voice's other flags.
  s.flags = uint8_t((s.flags & ~Source::kLooping) | (values.source.flags & Source::kLooping) | Source::kLoopSet);
  s.pitch = variation.CalculatePitch(values.source.pitch);
  s.flags |= Source::kPitchChanged;
  const float factor = variation.CalculateGain(values.source.gain);
  voice->bus.SetBus(bus);
  voice->bus.SetGain(s, factor);
  s.reverbGain = values.source.reverbGain;
  s.flags |= Source::kReverbGainChanged;
  voice->values.source2D.pan = values.source2D.pan;
  voice->values.source2D.flags |= Source2D::kPanChanged;
  voice->values.properties3D.CopyDistances(values.properties3D);
  voice->Set3DMode(values.Is3D());
  voice->virtualValues.priority = virtualValues.priority;
  voice->virtualValues.weight = virtualValues.weight;
  voice->virtualValues.flags |= SourceVirtual::kPriorityChanged | SourceVirtual::kWeightChanged;
  if (variation.randomStart) ChooseStart(*voice, sample);
  if (source) {
    Source3D& v = voice->source3D;
    // The voice keeps pointers and not copies, so the vectors must outlive the playing sound.
    // Missing ones are replaced by the shared null vector.
    v.position = source->position ? source->position : &Globals::smNullVector;
    v.velocity = source->velocity ? source->velocity : &Globals::smNullVector;
    v.flags |= Source3D::kPositionLink | Source3D::kVelocityLink;
    // A listener that was already found is taken over with its position and distance, and clearing
    // the search flag spares the voice a second search.
    if (source->listener) {
      v.listener = source->listener;
      v.relativePosition = source->relativePosition;
      v.distance = source->distance;
      v.flags &= ~Source3D::kSearchListener;
    }
  }
}

// --- Sound objects -----------------------------------------------------------------------------

Sound::Sound(Properties* props) : voice(0, nullptr, false), properties(props) {
  mLink.object = this;
  smSoundList.AddTail(mLink);
  // A sound without a set is allowed; its Play returns at once.
  if (props) {
    voice.bus.SetBus(props->bus);
    voice.Set3DMode(props->Is3D());
  }
}

Sound::~Sound() {
  voice.bus.Stop(voice.transport);
  mLink.Remove();
}

// Sample, gain and pitch are drawn anew at each call, so repeated plays of one sound can differ.
// The variation may also decide that this call plays nothing.
void Sound::Play(bool fromStart) {
  if (!properties || !properties->variation.DeterminePlaySource(false)) return;
  const Sample* sample = properties->ChooseSample();
  voice.SetSample(sample);
  if (properties->variation.randomStart) ChooseStart(voice, sample);
  voice.bus.SetGain(voice.values.source, properties->variation.CalculateGain(properties->values.source.gain));
  voice.values.source.pitch = properties->variation.CalculatePitch(properties->values.source.pitch);
  voice.values.source.flags |= Source::kPitchChanged;
  voice.bus.Play(voice.transport);
  voice.Play(fromStart);
}

namespace {
float Scaled(float value, float v) { return std::max(value * v, 0.0f); }
// Scales the set's value and not the voice's, so repeated calls do not add up: a minimum distance
// of 10 with v at 0.5 gives 5 each time. The bit is the field's position in the changed flags, so
// bit 2 raises 0x04. Like all the parameter functions it needs a sound with a set.
void SetDistance(Sound* s, float Source3D::Properties::*field, int bit, float v) {
  s->voice.values.properties3D.*field = Scaled(s->properties->values.properties3D.*field, v);
  s->voice.values.properties3D.flags |= uint8_t(1u << bit);
}
}  // namespace

void Sound::ParamSetGain(Sound* s, float v) {
  // A set gain of 0.8 with v at 1.5 would be 1.2 and is held at 1.
  s->voice.bus.SetGain(s->voice.values.source, std::clamp(s->properties->values.source.gain * v, 0.0f, 1.0f));
}
void Sound::ParamSetPitch(Sound* s, float v) {
  s->voice.values.source.pitch = Scaled(s->properties->values.source.pitch, v);
  s->voice.values.source.flags |= Source::kPitchChanged;
}
void Sound::ParamSetReverbGain(Sound* s, float v) {
  s->voice.values.source.reverbGain = std::clamp(s->properties->values.source.reverbGain * v, 0.0f, 1.0f);
  s->voice.values.source.flags |= Source::kReverbGainChanged;
}
void Sound::ParamSetPan(Sound* s, float v) {
  // The factor scales the set's pan, so a negative v swaps the sides (0.5 becomes -0.5) and a
  // centred set stays centred.
  s->voice.values.source2D.pan = std::clamp(s->properties->values.source2D.pan * v, -1.0f, 1.0f);
  s->voice.values.source2D.flags |= Source2D::kPanChanged;
}
void Sound::ParamSetMinDistance(Sound* s, float v) { SetDistance(s, &Source3D::Properties::minDistance, 2, v); }
void Sound::ParamSetMuteDistance(Sound* s, float v) { SetDistance(s, &Source3D::Properties::muteDistance, 3, v); }
void Sound::ParamSetMaxDistance(Sound* s, float v) { SetDistance(s, &Source3D::Properties::maxDistance, 4, v); }
void Sound::ParamSetRollOff(Sound* s, float v) { SetDistance(s, &Source3D::Properties::rollOff, 5, v); }
void Sound::ParamSetRollIn(Sound* s, float v) { SetDistance(s, &Source3D::Properties::rollIn, 0, v); }
void Sound::ParamSetRollInDistance(Sound* s, float v) {
  SetDistance(s, &Source3D::Properties::rollInDistance, 1, v);
}

// A stopped sound starts when v is above 0.5, while a playing one stops at any value. Other states
// are left alone.
void Sound::ParamSetTrigger(Sound* s, float v) {
  const SourceTransport::PlayState state = s->voice.transport.GetPlayState();
  if (state == SourceTransport::kStopped && v > 0.5f) {
    s->Play(true);
  } else if (state == SourceTransport::kPlaying) {
    s->voice.bus.Stop(s->voice.transport);
    s->voice.Stop();
  }
}

int Sound::FindParameterIndexByHashID(uint32_t name) {
  for (int i = 0; i < 11; ++i) {
    if (smParameterFunctions[i].name == name) return i;
  }
  return -1;
}

// --- The fire-and-forget pool ------------------------------------------------------------------

Sound::PoolVoice::PoolVoice() : voice(PoolOwner(), nullptr, false) {}

// The storage's address serves as the owner mark of pool voices. The voice of a Sound object has
// owner 0, so IsPoolVoice can tell the two apart without a search.
uintptr_t Sound::PoolOwner() { return reinterpret_cast<uintptr_t>(&gPoolStorage); }

bool Sound::IsPoolVoice(const VoiceVirtual* voice) { return voice && voice->GetOwner() == PoolOwner(); }

// Compares addresses slot by slot, so a null voice, a voice outside the pool or a closed pool
// gives null.
Sound::PoolVoice* Sound::PoolOf(const VoiceVirtual* voice) {
  if (!smVoiceVirtuals) return nullptr;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    if (&smVoiceVirtuals[i].voice == voice) return &smVoiceVirtuals[i];
  }
  return nullptr;
}

bool Sound::Open() {
  static_assert(sizeof(PoolVoice) <= 512, "the pool storage holds 512 bytes per voice");
  auto* storage = reinterpret_cast<PoolVoice*>(gPoolStorage);
  // Voices are packed at their real size from the start of the storage; the assertion above keeps
  // 64 of them within its 64 times 512 bytes.
  for (uint32_t i = 0; i < kPoolSize; ++i) new (&storage[i]) PoolVoice;
  smVoiceVirtuals = storage;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    smSource3Ds[i].position = &smSource3DPositions[i];
    smSource3Ds[i].velocity = &smSource3DVelocities[i];
    smSource3Ds[i].flags |= Source3D::kPositionLink | Source3D::kVelocityLink;
  }
  return true;
}

// Each pending callback gets a last call while its voice still exists. The pool pointer is cleared
// after the loop, so handles and lookups still work inside those callbacks, and a second Close
// does nothing.
void Sound::Close() {
  if (!smVoiceVirtuals) return;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    PoolVoice& p = smVoiceVirtuals[i];
    if (p.callback) {
      UserCallback callback = p.callback;
      p.callback = nullptr;
      callback(&p.voice, p.user);
    }
    p.user = nullptr;
    p.~PoolVoice();
  }
  smVoiceVirtuals = nullptr;
}

// The user pointer is the pool slot that Play registered. Callback and user are copied and cleared
// before the call: the callback may start a new sound in this same slot, and clearing afterwards
// would wipe what that sound stored.
void Sound::FireForgetInactiveCallback(const VoiceVirtual*, void* user) {
  auto* p = static_cast<PoolVoice*>(user);
  if (!p->callback) return;
  UserCallback callback = p->callback;
  void* u = p->user;
  p->callback = nullptr;
  p->user = nullptr;
  callback(&p->voice, u);
}

VoiceVirtual* Sound::FindFreePoolVoice(VoiceVirtualManager* manager) {
  VoiceVirtual* found = nullptr;
  // The walk cannot be left early, so the test on found keeps the first match.
  VoiceVirtualManager::ForEach(manager->GetInactiveList(), [&](VoiceVirtual* v) {
    if (!found && IsPoolVoice(v)) found = v;
  });
  return found;
}

// Walks the active list from its end and takes the first pool voice it meets, passing over voices
// owned by Sound objects. The newcomer needs a strictly higher priority; at equal priority the
// running voice stays and the result is null.
VoiceVirtual* Sound::StealVoice(VoiceVirtualManager* manager, float priority) {
  VoiceVirtual* weakest = nullptr;
  const ListSorted& active = manager->GetActiveList();
  for (List::Node* n = active.GetLast(); n != active.GetTerminator(); n = n->prev) {
    VoiceVirtual* v = static_cast<VoiceVirtual::Link*>(static_cast<ListSorted::Node*>(n))->voice;
    if (IsPoolVoice(v)) {
      weakest = v;
      break;
    }
  }
  if (!weakest || priority <= weakest->CalculatePriority(false)) return nullptr;
  // The old owner is told before the stop, with its callback already cleared, so a stop that
  // reports the voice inactive cannot tell it twice.
  if (PoolVoice* p = PoolOf(weakest); p && p->callback) {
    UserCallback callback = p->callback;
    void* user = p->user;
    p->callback = nullptr;
    p->user = nullptr;
    callback(weakest, user);
  }
  weakest->Stop();
  weakest->ResetPriority();
  return weakest;
}

// Null does not have to mean failure: without a callback it is returned for a started sound too,
// since nobody is then told when the voice goes back to the pool. A given source needs both its
// position and its velocity set, as both are read through their pointers.
VoiceVirtual* Sound::Play(Source3D* source, Properties* props, UserCallback callback, void* user,
                          bool skipIfSilent) {
  if (!smVoiceVirtuals || !props || !props->variation.DeterminePlaySource(false)) return nullptr;
  const Sample* sample = props->ChooseSample();
  if (!sample) return nullptr;

  float g = props->values.source.gain;
  if (source) {
    // The source borrows the set's 3D properties for this call only; each way out below resets the
    // pointer so that it cannot outlast the set.
    source->properties = &props->values.properties3D;
    source->flags |= Source3D::kSearchListener;
    source->DetermineClosestListener();
    source->CalculateGain(g);
    const Space* listenerSpace = source->listener ? source->listener->space : nullptr;
    const Space* space = (listenerSpace && listenerSpace->IsPointInside(*source->position))
                             ? listenerSpace
                             : Space::GetSpace(*source->position);
    SourceI3DL2 room;
    space->SetupSource(&room, space == listenerSpace);
    // This estimate decides only whether the sound is silent. The voice takes its gain from the
    // set in SetupVoiceVirtual, not from g.
    g *= room.CalculateGainEstimate();
  }
  if (g == 0.0f && skipIfSilent) {
    if (source) source->properties = nullptr;
    return nullptr;
  }

  VoiceVirtualManager* manager = EngineBase::GetVoiceVirtualManager(props->Is3D());
  VoiceVirtual* voice = FindFreePoolVoice(manager);
  const bool stolen = voice == nullptr;
  if (!voice) {
    // A set without a bus is rated by the root bus's gain.
    Bus* bus = props->bus ? props->bus : Bus::smRootBus;
    const float priority = props->virtualValues.CalculatePriority(SourceTransport::kPlaying, 0.0f,
                                                                  props->IsLooping(), bus->GetFinalGain());
    voice = StealVoice(manager, priority);
  }
  if (!voice) {
    if (source) source->properties = nullptr;
    return nullptr;
  }
  PoolVoice* pool = PoolOf(voice);
  const uint32_t index = uint32_t(pool - smVoiceVirtuals);
  if (source) {
    smSource3DPositions[index] = *source->position;
    smSource3DVelocities[index] = *source->velocity;
    Source3D& stored = smSource3Ds[index];
    stored.CopyParameters(*source);
    // Set again after the copy so that the slot's source uses the slot's own vectors; the caller's
    // source and vectors may then go once Play returns.
    stored.position = &smSource3DPositions[index];
    stored.velocity = &smSource3DVelocities[index];
    props->SetupVoiceVirtual(&pool->voice, &stored, sample);
  } else {
    props->SetupVoiceVirtual(&pool->voice, nullptr, sample);
  }
  if (!stolen) voice->CalculatePriority(true);
  // Stored after the setup, because the setup stops the voice and that stop must not reach the new
  // callback.
  pool->callback = callback;
  pool->user = user;
  voice->SetInactiveCallback(&FireForgetInactiveCallback, pool);
  voice->Play(true);
  smSource3Ds[index].properties = nullptr;
  if (source) source->properties = nullptr;
  return callback ? voice : nullptr;
}

void Sound::UpdateAll(float) {
  ForEachObject<Sound>(smSoundList, [](Sound* s) {
    if (s->voice.transport.GetPlayState() == SourceTransport::kPlaying) {
      s->voice.bus.Update(s->voice.values.source, s->voice.transport);
    }
  });
  if (!smVoiceVirtuals) return;
  VoiceVirtualManager::ForEach(EngineBase::smVoiceVirtualManager.GetActiveList(), [](VoiceVirtual* v) {
    PoolVoice* p = PoolOf(v);
    if (!p) return;
    p->voice.bus.Update(v->values.source, v->transport);
    const uint32_t i = uint32_t(p - smVoiceVirtuals);
    Source3D& s = v->source3D;
    // A voice whose source was pointed at other vectors has their values copied into its slot and
    // is linked back to it, so it does not depend on the foreign memory after this update.
    if (s.position != &smSource3DPositions[i]) {
      smSource3DPositions[i] = *s.position;
      s.position = &smSource3DPositions[i];
      s.flags |= Source3D::kPositionLink;
    }
    if (s.velocity != &smSource3DVelocities[i]) {
      smSource3DVelocities[i] = *s.velocity;
      s.velocity = &smSource3DVelocities[i];
      s.flags |= Source3D::kVelocityLink;
    }
  });
}

// Handles the pool voices; Sound objects are left to RemoveAll. Samples and buses are taken away
// in a second pass, when every slot has been stopped.
void Sound::StopAll() {
  if (!smVoiceVirtuals) return;
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    VoiceVirtualBus& v = smVoiceVirtuals[i].voice;
    if (v.transport.GetPlayState() != SourceTransport::kStopped) {
      v.bus.Stop(v.transport);
      v.Stop();
    }
  }
  for (uint32_t i = 0; i < kPoolSize; ++i) {
    smVoiceVirtuals[i].voice.SetSample(nullptr);
    smVoiceVirtuals[i].voice.bus.SetBus(nullptr);
  }
}

// Silences and detaches the Sound objects without freeing them, since they belong to their owners.
// With its set gone, a later Play on such an object does nothing.
void Sound::RemoveAll() {
  while (Sound* s = FirstObject<Sound>(smSoundList)) {
    s->voice.RemoveAll();
    s->voice.bus.Stop(s->voice.transport);
    s->voice.Stop();
    s->voice.bus.SetBus(nullptr);
    s->properties = nullptr;
    s->mLink.Remove();
  }
}

// For an owner that gives up its voice: the sound plays on, but the callback will no longer be
// called.
void Sound::VoiceVirtualRelease(VoiceVirtual* voice) {
  PoolVoice* p = PoolOf(voice);
  if (!p) return;
  p->callback = nullptr;
  p->user = nullptr;
  // The owner's vectors may go with it: the voice keeps a copy of where it was, from now on.
  const uint32_t i = uint32_t(p - smVoiceVirtuals);
  smSource3DPositions[i] = *voice->source3D.position;
  smSource3DVelocities[i] = *voice->source3D.velocity;
  voice->source3D.position = &smSource3DPositions[i];
  voice->source3D.velocity = &smSource3DVelocities[i];
}

void Sound::VoiceVirtualSetVelocity(VoiceVirtual* voice, const VekVector3& velocity) {
  PoolVoice* p = PoolOf(voice);
  if (!p) return;
  const uint32_t i = uint32_t(p - smVoiceVirtuals);
  // The value is copied into the slot, so the caller's vector need not stay alive.
  smSource3DVelocities[i] = velocity;
  voice->source3D.velocity = &smSource3DVelocities[i];
  voice->source3D.flags |= Source3D::kVelocityLink;
}

uint16_t Sound::VoiceVirtualToVoiceVirtualHandle(const VoiceVirtual* voice) {
  const PoolVoice* p = PoolOf(voice);
  // Handles are slot index plus one, which leaves 0 for no voice: slot 0 is handle 1 and slot 63
  // is handle 64.
  return p ? uint16_t(p - smVoiceVirtuals + 1) : 0;
}

// A handle names the slot and not the sound in it, so once the slot is reused an old handle leads
// to the newer sound.
VoiceVirtual* Sound::VoiceVirtualHandleToVoiceVirtual(uint16_t handle) {
  if (!smVoiceVirtuals || handle == 0 || handle > kPoolSize) return nullptr;
  return &smVoiceVirtuals[handle - 1].voice;
}

}  // namespace Snd
