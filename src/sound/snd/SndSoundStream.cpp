/*
 * Plays stream segments in two ways from the same property sets. The static Play takes a stopped
 * engine slot that holds the set's stream and either starts it at once or puts a request in that
 * slot's queue, from which UpdateAll feeds the slot whenever it finds it stopped. A SoundStream
 * object instead plays through a virtual voice attached to the manager of its stream's header.
 * Requests come from a fixed pool that Init must link into the free list before anything can be
 * queued, and they point to their sets, so DestroyAll empties the queues before it frees a set.
 */
#include "sound/snd/SndSoundStream.h"

#include <cmath>
#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndDSBufferRenderer.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndStream.h"

namespace Snd {

namespace {
constexpr uint32_t kKeyEntryList = 0x0A8325F2u;
constexpr uint32_t kKeySegmentEntry = 0xF3C342E6u;
constexpr uint32_t kKeyStream = 0x5F6F6D65u;

// The set's looping, bus, reverb send, pan and distance values onto a stream slot or an
// object's voice: both play the set alike.
void CopySetValues(const SoundStream::Properties& set, Source2D3D& to, SourceBus& toBus) {
  Source& s = to.source;
  // Only the looping bit is replaced and the other flags are kept: a slot left looping by its last
  // sound stops looping when this set does not loop.
  s.flags = uint8_t((s.flags & ~Source::kLooping) | (set.values.source.flags & Source::kLooping) |
                    Source::kLoopSet);
  toBus.SetBus(set.bus);
  s.reverbGain = set.values.source.reverbGain;
  s.flags |= Source::kReverbGainChanged;
  to.source2D.pan = set.values.source2D.pan;
  to.source2D.flags |= Source2D::kPanChanged;
  to.properties3D.CopyDistances(set.values.properties3D);
}
}  // namespace

ListSingle SoundStream::smList;
ListSingle SoundStream::Properties::smPropertyList;
FreeList SoundStream::Properties::smFreeList(sizeof(SoundStream::Properties), alignof(SoundStream::Properties),
                                             8, FreeList::kReleaseEmpty);
// The whole request pool. A request is linked through its next field either into one slot's queue
// or into smFree, so it must never be put in both.
SoundStream::FireForget SoundStream::smFireForget[SoundStream::kRequests];
// Each queue runs from the strongest request to the weakest, and smCount holds its length; code
// that links or unlinks a request must keep the two in step.
SoundStream::FireForget* SoundStream::smQueue[SoundStream::kSlots] = {};
uint32_t SoundStream::smCount[SoundStream::kSlots] = {};
SoundStream::FireForget* SoundStream::smFree = nullptr;
// One pair of vectors per slot, followed by a sound whose caller's vectors may not last. The next
// such sound on the slot overwrites them.
VekVector3 SoundStream::smPlayingPos[SoundStream::kSlots];
VekVector3 SoundStream::smPlayingVel[SoundStream::kSlots];

// --- Property sets -----------------------------------------------------------------------------

SoundStream::Properties::Properties() {
  values.source.flags = 0;
  mLink.object = this;
}

SoundStream::Properties::~Properties() { mLink.Remove(); }

void SoundStream::Properties::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& set) {
    void* memory = smFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another stream sound: the record is skipped");
      return;
    }
    auto* props = new (memory) Properties;
    smPropertyList.AddTail(props->mLink);
    props->Read(set);
  });
}

void SoundStream::Properties::Read(VekFileChunk& set) {
  ReadProperties(set, {}, [this, &set](const PropertyRecord& r) {
    if (r.key == kKeyEntryList) {
      if (entries.ReadFollowingList(set, kKeySegmentEntry, nullptr, "stream sound", name,
                                    "segment") != ObjectWeightList::ListRead::kMissing) {
        // Own entries replace an inherited list only when their record comes after the inherit
        // record; an inherit record read later points entriesInUse away again.
        entriesInUse = &entries;
      }
      return;
    }
    if (r.key == kKeyStream) {
      if (r.Has(1)) stream = r.Word(0);
      return;
    }
    if (r.key == Key::kInherit) {
      if (!r.Has(1)) return;
      // This set is already in the list while it is read, so the lookup may return the set itself,
      // which is skipped. Only sets loaded earlier can be inherited from.
      if (const Properties* from = FindByHashID(r.Word(0)); from && from != this) Inherit(*from);
      return;
    }
    // The first reader that accepts the record ends the chain, and only a record that all four
    // refuse reaches the entries.
    if (SoundProperties::Read(r) || values.Read(r) || variation.Read(r) || virtualValues.Read(r)) return;
    entries.Read(r);
  });
}

void SoundStream::Properties::Inherit(const Properties& from) {
  InheritPlayValues(*this, from);
  stream = from.stream;
  // The inherited set's own list: a set that only inherited its entries passes on none.
  entriesInUse = const_cast<ObjectWeightList*>(&from.entries);
}

SoundStream::Properties* SoundStream::Properties::FindByHashID(uint32_t name) {
  return FindObjectByName<Properties>(smPropertyList, name);
}

void SoundStream::Properties::ForEachByHashID(uint32_t name, void (*visit)(Properties& set, void* user), void* user) {
  // The next node is read after the visit, so the callback must not destroy or unlink the set it
  // is given.
  for (ListSingle::Node* p = smPropertyList.GetFirst(); p != smPropertyList.GetTerminator(); p = p->GetNext()) {
    Properties* set = static_cast<ObjectLink<Properties>*>(p)->object;
    if (set->name == name) visit(*set, user);
  }
}

void SoundStream::Properties::DestroyAll() {
  // Queued requests hold plain pointers to sets, and weighing or starting one after this loop
  // would read freed memory.
  StopAll();
  while (Properties* p = FirstObject<Properties>(smPropertyList)) {
    p->~Properties();
    smFreeList.Free(p);
  }
}

float SoundStream::Properties::CalculatePriority(const VekVector3* position, const VekVector3* velocity) const {
  Source3D source;
  // The source takes a pointer to changeable properties, so it gets a local copy and this const
  // set stays untouched.
  Source3D::Properties properties = values.properties3D;
  if (Is3D()) {
    source.properties = &properties;
    source.position = position ? position : &Globals::smNullVector;
    source.velocity = velocity ? velocity : &Globals::smNullVector;
    source.flags |= Source3D::kPositionLink | Source3D::kVelocityLink | Source3D::kSearchListener;
    source.DetermineClosestListener();
  }
  const Bus* b = bus ? bus : Bus::smRootBus;
  // A fresh transport stands in for the play, since nothing has started yet when the priority is
  // asked for.
  SourceTransport playing;
  return virtualValues.CalculatePriority(playing, values, source, nullptr, b->GetFinalGain(), true);
}

bool SoundStream::Properties::SetupStream(Stream* slot, uint32_t entry) const {
  if (!slot || !slot->HasHeader()) return false;
  if (entry == 0) entry = uint32_t(entriesInUse->GetObject());
  // The segment is looked up before anything is written, so a call that fails leaves the slot's
  // values as they were.
  const StreamBase::Segment* segment = slot->FindSegment(entry);
  if (!segment) return false;
  CopySetValues(*this, slot->values, slot->bus);
  slot->values.Set3D(Is3D());
  slot->SetCurrentSegment(segment);
  // A slot that is already playing is told to play again with its new segment. A stopped slot is
  // only loaded here, and its caller starts it.
  if (slot->transport.GetPlayState() == SourceTransport::kPlaying) {
    slot->bus.Play(slot->transport);
    slot->transport.RequestPlayState(SourceTransport::kPlaying);
    if (!(slot->transport.flags & SourceTransport::kPositionSet)) slot->transport.SetPosition(0);
  }
  if (variation.randomStart) {
    // This comes after the rewind above, which would otherwise undo it. A random value of 0.25 in
    // a segment of 48000 frames starts at frame 12000.
    slot->transport.SetPosition(uint32_t(std::floor(RandomFloat() * float(segment->frameCount))));
  }
  return true;
}

void SoundStream::Properties::SetupSoundStream(SoundStream* object) const {
  if (!object) return;
  // The set is stored before the header is looked up, so an object prepared too early can still be
  // attached later: Play calls this method again when the voice's manager is not the header's.
  object->properties = this;
  StreamBase::Info* info = StreamBase::Info::FindByName(stream);
  if (!info) return;
  VoiceVirtualBus& v = object->voice;
  if (v.GetVirtualManager() != &info->manager) v.SetVoiceVirtualManager(&info->manager);
  CopySetValues(*this, v.values, v.bus);
  v.Set3DMode(Is3D());
  v.virtualValues.priority = virtualValues.priority;
  v.virtualValues.weight = virtualValues.weight;
  v.virtualValues.flags |= SourceVirtual::kPriorityChanged | SourceVirtual::kWeightChanged;
}

// --- Stream sound objects -----------------------------------------------------------------------

SoundStream::SoundStream() : voice(reinterpret_cast<uintptr_t>(this), nullptr, false) {
  mLink.object = this;
  smList.AddTail(mLink);
}

SoundStream::~SoundStream() {
  // The voice is a member and is destroyed after this body, when UpdateAll can no longer reach the
  // object through smList.
  properties = nullptr;
  mLink.Remove();
}

void SoundStream::Play(bool fromStart) {
  if (!properties) return;
  // The const_cast is needed because the play control is a non-const call, though the set is
  // otherwise only read.
  if (!const_cast<Properties*>(properties)->variation.DeterminePlaySource(false)) return;
  const uint32_t entry = uint32_t(properties->entriesInUse->GetObject());
  StreamBase::Info* info = StreamBase::Info::FindByName(properties->stream);
  const StreamBase::Segment* segment = info ? info->FindSegment(entry) : nullptr;
  const Sample* sample = info ? info->SampleOf(segment) : nullptr;
  // Without a header the sample is null as well, so past this test info can be used without
  // another check.
  if (!sample) return;
  // The header was opened again since the set-up (a header closed hands its voices back to
  // the engine's manager): the voice follows it to the new one.
  if (voice.GetVirtualManager() != &info->manager) properties->SetupSoundStream(this);
  // Pitch and gain are worked out from the set's base values at each play, so variations do not
  // build up in the voice.
  voice.values.source.pitch = properties->variation.CalculatePitch(properties->values.source.pitch);
  voice.values.source.flags |= Source::kPitchChanged;
  voice.bus.SetGain(voice.values.source, properties->variation.CalculateGain(properties->values.source.gain));
  voice.SetSample(sample);
  if (properties->variation.randomStart) {
    voice.transport.SetPosition(uint32_t(std::floor(RandomFloat() * float(segment->frameCount))));
  }
  voice.bus.Play(voice.transport);
  voice.Play(fromStart);
}

// --- Playing ------------------------------------------------------------------------------------

namespace {

// Starts a loaded slot from the start, following the vectors.
void Start(Stream& slot, float pitch, float gain, const VekVector3* position, const VekVector3* velocity) {
  slot.values.source.pitch = pitch;
  slot.values.source.flags |= Source::kPitchChanged;
  slot.bus.SetGain(slot.values.source, gain);
  // The slot keeps these pointers and not the values, so the vectors must outlive the sound or be
  // given up through StopFollowing.
  slot.source3D.position = position;
  slot.source3D.velocity = velocity;
  slot.source3D.flags |= Source3D::kPositionLink | Source3D::kVelocityLink;
  slot.bus.Play(slot.transport);
  slot.transport.RequestPlayState(SourceTransport::kPlaying);
  // The slot is rewound only while no position is set, which leaves room for the random start
  // chosen in SetupStream.
  if (!(slot.transport.flags & SourceTransport::kPositionSet)) slot.transport.SetPosition(0);
}

}  // namespace

void SoundStream::Play(const Properties* props, const Source3D* source, bool queue) {
  Play(props, source, queue, false);
}

void SoundStream::PlayCopied(const Properties* props, const Source3D* source) { Play(props, source, false, true); }

void SoundStream::Play(const Properties* props, const Source3D* source, bool queue, bool copy) {
  if (!props) return;
  Stream* slot = EngineBase::GetOpenStream(props->stream);
  // Only a stopped slot is started: the one found may be the last of several playing.
  // A slot bound to a stream sound object is that object's, even between its binding and its
  // start.
  if (!slot || slot->transport.GetPlayState() != SourceTransport::kStopped || slot->IsLocked()) return;
  const Bus* b = props->bus ? props->bus : Bus::smRootBus;
  // Written as not greater than zero, so that a NaN is refused along with silence; the gain and
  // priority tests below work the same way.
  if (!(b->GetFinalGain() > 0.0f)) return;
  // The segment is chosen once and handed on, so a queued request plays the one drawn now. Zero
  // has to be refused here, because SetupStream would take it as a wish to draw again.
  const uint32_t entry = uint32_t(props->entriesInUse->GetObject());
  if (entry == 0) return;
  const float gain = props->variation.CalculateGain(props->values.source.gain);
  if (!(gain > 0.0f)) return;
  if (!const_cast<Properties*>(props)->variation.DeterminePlaySource(false)) return;
  const VekVector3* position = source && source->position ? source->position : &Globals::smNullVector;
  const VekVector3* velocity = source && source->velocity ? source->velocity : &Globals::smNullVector;
  const float priority = props->CalculatePriority(position, velocity);
  if (!(priority > 0.0f)) return;
  const float pitch = props->variation.CalculatePitch(props->values.source.pitch);
  if (!queue) {
    if (!props->SetupStream(slot, entry)) return;
    const uint32_t i = EngineBase::GetStreamIndex(slot);
    // The slot is stopped, so no running sound depends on its stored vectors. The index test
    // guards the arrays, and beyond it the caller's own vectors are followed.
    if (copy && i < kSlots) {
      smPlayingPos[i] = *position;
      smPlayingVel[i] = *velocity;
      position = &smPlayingPos[i];
      velocity = &smPlayingVel[i];
    }
    Start(*slot, pitch, gain, position, velocity);
    return;
  }
  // A 3D request may drop itself when it is the weakest, while a 2D one pushes out the request
  // before it.
  FireForget* request = AllocFireForget(EngineBase::GetStreamIndex(slot), priority, props->Is3D());
  if (!request) return;
  request->properties = props;
  // The vectors are copied because the request may start ticks later, when the caller's may be
  // gone.
  request->position = *position;
  request->velocity = *velocity;
  request->entry = entry;
  request->gain = gain;
  request->pitch = pitch;
}

void SoundStream::Free(FireForget* request) {
  request->next = smFree;
  smFree = request;
}

SoundStream::FireForget* SoundStream::AllocFireForget(uint32_t slot, float priority, bool dropSelfWhenWeakest) {
  // Full queues on all six slots use the whole pool, 6 times 4 being 24, so a further request is
  // refused here before the waiting ones are weighed again.
  if (slot >= kSlots || !smFree) return nullptr;
  // Queued requests are weighed again; one that cannot be heard any more leaves.
  for (FireForget** at = &smQueue[slot]; *at;) {
    FireForget* r = *at;
    r->priority = r->properties ? r->properties->CalculatePriority(&r->position, &r->velocity) : 0.0f;
    if (r->priority > 0.0f) {
      at = &r->next;
      continue;
    }
    *at = r->next;
    // After a removal the link already leads to the next request, so it is not advanced; only a
    // request that stays moves it on.
    --smCount[slot];
    Free(r);
  }
  // Requests re-weighed may be out of order now: sort the queue again, stable.
  FireForget* sorted = nullptr;
  // An insertion sort into a new list. Walking past equal priorities keeps requests of the same
  // strength in the order they had.
  for (FireForget* r = smQueue[slot]; r;) {
    FireForget* next = r->next;
    FireForget** at = &sorted;
    while (*at && (*at)->priority >= r->priority) at = &(*at)->next;
    r->next = *at;
    *at = r;
    r = next;
  }
  smQueue[slot] = sorted;

  FireForget* request = smFree;
  // The free list must move on before the request is reset, because the reset clears its next
  // pointer.
  smFree = request->next;
  *request = FireForget{};
  request->priority = priority;
  FireForget** at = &smQueue[slot];
  while (*at && (*at)->priority >= priority) at = &(*at)->next;
  request->next = *at;
  *at = request;
  // The new request is linked in before the limit is tested, so a queue may briefly hold five.
  if (++smCount[slot] <= kQueueLimit) return request;

  // Over the limit: the weakest leaves, or the one before it when the new one is the weakest
  // and may not drop itself.
  FireForget** last = &smQueue[slot];
  FireForget** beforeLast = nullptr;
  while ((*last)->next) {
    beforeLast = last;
    last = &(*last)->next;
  }
  FireForget** drop = last;
  // Take 9, 7, 5, 4 waiting and a new 3. If it may drop itself it leaves and the caller gets null;
  // if not, the 4 leaves and 9, 7, 5, 3 remain. A new 6 would push out the 4 in either case.
  if (*last == request && !dropSelfWhenWeakest && beforeLast) drop = beforeLast;
  FireForget* dropped = *drop;
  *drop = dropped->next;
  --smCount[slot];
  Free(dropped);
  return dropped == request ? nullptr : request;
}

SoundStream::FireForget* SoundStream::GetFireForget(uint32_t slot) {
  if (slot >= kSlots || !smQueue[slot]) return nullptr;
  FireForget* r = smQueue[slot];
  smQueue[slot] = r->next;
  --smCount[slot];
  FireForget* const keep = smFree;
  // The request is back in the free list before the caller reads it, so its values last only until
  // the next AllocFireForget and its next pointer no longer leads through the queue.
  r->next = keep;
  smFree = r;
  return r;
}

void SoundStream::StopAll() {
  for (uint32_t i = 0; i < kSlots; ++i) {
    // Only waiting requests are dropped; a slot that is already playing goes on.
    while (smQueue[i]) {
      FireForget* r = smQueue[i];
      smQueue[i] = r->next;
      Free(r);
    }
    smCount[i] = 0;
  }
}

namespace {

// Lets a slot, and the renderers its substreams play through, follow the null vector.
void Unfollow(Stream& slot) {
  const auto unlink = [](Source3D& source) {
    // The followers get a static vector and not a null pointer, so they still have something valid
    // to read.
    source.position = &Globals::smNullVector;
    source.velocity = &Globals::smNullVector;
  };
  unlink(slot.source3D);
  for (uint32_t c = 0; c < Stream::kMaxSubstreams; ++c) {
    StreamRenderer& r = slot.GetRenderer(c);
    unlink(r.source3D);
    // Slot, renderer and device renderer each keep their own pointers, so clearing the slot alone
    // would leave the others on the old vectors.
    if (DSBufferRenderer* device = r.GetRenderer()) unlink(device->source3D);
  }
}

}  // namespace

void SoundStream::StopFollowing(const VekVector3* position) {
  for (uint32_t i = 0; i < EngineBase::kStreamCount; ++i) {
    Stream* slot = EngineBase::GetStream(i);
    // Addresses are compared, not coordinates. A slot started from copied vectors follows
    // smPlayingPos and is not matched by the caller's own vector.
    if (!slot || slot->source3D.position != position) continue;
    if (slot->transport.GetPlayState() == SourceTransport::kPlaying) {
      slot->bus.Stop(slot->transport);
      slot->transport.RequestPlayState(SourceTransport::kStopped);
    }
    Unfollow(*slot);
  }
}

void SoundStream::StopFollowingAll() {
  for (uint32_t i = 0; i < EngineBase::kStreamCount; ++i) {
    if (Stream* slot = EngineBase::GetStream(i)) Unfollow(*slot);
  }
}

void SoundStream::Init() {
  StopAll();
  // StopAll has just put the waiting requests in the free list. It is emptied so that the loop
  // below links each request exactly once; a second link could turn the list into a ring.
  smFree = nullptr;
  for (FireForget& r : smFireForget) {
    r = FireForget{};
    Free(&r);
  }
}

void SoundStream::UpdateAll() {
  ForEachObject<SoundStream>(smList, [](SoundStream* s) {
    if (s->voice.transport.GetPlayState() == SourceTransport::kPlaying) {
      s->voice.bus.Update(s->voice.values.source, s->voice.transport);
    }
  });
  for (uint32_t i = 0; i < kSlots; ++i) {
    if (smQueue[i] == nullptr) continue;  // no request waits for this slot
    Stream* slot = EngineBase::GetStream(i);
    if (!slot || slot->transport.GetPlayState() != SourceTransport::kStopped) continue;
    // The request leaves its queue before the set-up is tried, so one that fails is dropped and
    // the next gets its turn on a later tick. The order is the one left by the last
    // AllocFireForget, as nothing is weighed again here.
    FireForget* r = GetFireForget(i);
    if (!r || !r->properties || !r->properties->SetupStream(slot, r->entry)) continue;
    // The request is already free for reuse, so the slot must follow its own copies and not the
    // vectors inside the request.
    smPlayingPos[i] = r->position;
    smPlayingVel[i] = r->velocity;
    Start(*slot, r->pitch, r->gain, &smPlayingPos[i], &smPlayingVel[i]);
  }
}

}  // namespace Snd
