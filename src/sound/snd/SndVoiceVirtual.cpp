/*
 * Ranks the playing virtual voices by priority and lends the limited real voices to the strongest.
 * Each manager tick first updates the inactive voices on the work list, then recomputes the active
 * voices' priorities, binds or frees real voices by rank and updates each active voice. A virtual
 * voice with a real one hands it parameters and reads back its position and play state; without
 * one it advances its position by the clock. Requests travel as flag bits in the transports and
 * are consumed by the next update, so Play, Pause and Stop take full effect only there.
 */
#include "sound/snd/SndVoiceVirtual.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

// --- VoiceBase ---------------------------------------------------------------------------------

VoiceBase::VoiceBase() : source3D(&values.properties3D) {
  mManagerLink.object = this;
  // The changed bits start set, so a 2D voice computes its pan gains on its first hardware update
  // even if nobody has touched a parameter.
  values.source2D.flags = Source2D::kPanChanged;
  values.mode3D = Source2D3D::k3D | Source2D3D::k3DChanged;
  source3D.flags = Source3D::kPositionLink | Source3D::kVelocityLink | Source3D::kSearchListener;
}

// The manager's list holds a link that lives inside this object, so the voice has to leave the
// list before its memory goes.
VoiceBase::~VoiceBase() {
  transport.RequestPlayState(SourceTransport::kStopped);
  SetSample(nullptr);
  if (mManager) RemoveFromManager();
}

// Brings over the parameters only: the transport stays as it is. The reverb bit is forced on, so a
// 2D real voice recomputes its gains after each copy.
void VoiceBase::CopyParameters(const VoiceBase& other, bool copySample) {
  values.source.pitch = other.values.source.pitch;
  values.source.gain = other.values.source.gain;
  values.source.reverbGain = other.values.source.reverbGain;
  values.source.flags = uint8_t(other.values.source.flags | Source::kReverbGainChanged | Source::kParametersCopied);
  values.source2D = other.values.source2D;
  source3D.CopyParameters(other.source3D);
  // The voice's own mode moves into kPrevious3D before the other's mode replaces it. A 3D voice
  // receiving 2D parameters ends with kPrevious3D and k3DChanged set and k3D clear.
  values.mode3D = uint8_t((values.mode3D & Source2D3D::k3D ? Source2D3D::kPrevious3D : 0) |
                          (other.values.mode3D & Source2D3D::k3D) | Source2D3D::k3DChanged);
  if (copySample) SetSample(other.mSample);
}

// Also lowers the manager's count, which is the rank limit in VoiceVirtualManager::Update, so one
// virtual voice fewer can hold a real voice from the next tick.
void VoiceBase::RemoveFromManager() {
  if (!mManager) return;
  mManagerLink.Remove();
  if (mManager->mRealCount > 0) --mManager->mRealCount;
  mManager = nullptr;
}

// Stores the pointer alone, so the sample must outlive its use here. Setting the same sample again
// raises no change flag.
void VoiceBase::SetSample(const Sample* sample) {
  if (sample == mSample) return;
  mSample = sample;
  mFlags |= kSampleChanged;
}

// --- VoiceVirtual ------------------------------------------------------------------------------

VoiceVirtual* VoiceVirtual::FromNode(ListSorted::Node* node) { return static_cast<Link*>(node)->voice; }

// A null manager means the engine's shared one. AddInactive also queues the voice for work, so it
// gets an update on the next tick.
VoiceVirtual::VoiceVirtual(uintptr_t owner, VoiceVirtualManager* manager, bool resume)
    : mOwner(owner), mVirtualManager(manager ? manager : &EngineBase::smVoiceVirtualManager) {
  mListLink.voice = this;
  mWorkLink.voice = this;
  if (resume) mVirtualFlags |= kResume;
  mVirtualManager->AddInactive(this);
}

// Unlink has to come last, because LeaveActiveSet puts the voice back on the inactive and work
// lists. The second callback call does nothing if LeaveActiveSet has already fired it.
VoiceVirtual::~VoiceVirtual() {
  transport.RequestPlayState(SourceTransport::kStopped);
  if (mVoice) mVoice->transport.RequestPlayState(SourceTransport::kStopped);
  if (IsActive()) LeaveActiveSet();
  CallInactiveCallback();
  mPriority = 0.0f;
  SetSample(nullptr);
  SetVoice(nullptr);
  VoiceVirtualManager::Unlink(this);
}

// The callback is cleared before it is called, so it fires once per registration and may register
// a new one from inside the call.
void VoiceVirtual::CallInactiveCallback() {
  if (!mCallback) return;
  InactiveCallback callback = mCallback;
  void* user = mCallbackUser;
  mCallback = nullptr;
  mCallbackUser = nullptr;
  callback(this, user);
}

// RemoveVoice gives up the real voice, so mVoice is null from here on; anything meant for the real
// voice must be requested before this call.
void VoiceVirtual::LeaveActiveSet() {
  mVirtualManager->RemoveVoice(this);
  mVirtualFlags &= ~kActive;
  CallInactiveCallback();
  mPriority = 0.0f;
}

// A position the caller has already set wins over fromStart. kActive is set after InsertVoice
// because CatchUpMarks in there acts only on a voice that is not yet active.
void VoiceVirtual::Play(bool fromStart) {
  transport.RequestPlayState(SourceTransport::kPlaying);
  if (!(transport.flags & SourceTransport::kPositionSet) && fromStart) transport.SetPosition(0);
  mVirtualManager->InsertVoice(this);
  mVirtualFlags |= kActive;
}

// A paused voice keeps its own position but holds no real voice, and its inactive callback fires
// as for a stop. AddWork matters for a voice that was already resting: the inactive walk would
// otherwise pass the request by.
void VoiceVirtual::Pause() {
  if (IsActive()) LeaveActiveSet();
  transport.RequestPlayState(SourceTransport::kPaused);
  if (IsResting()) mVirtualManager->AddWork(this);
}

void VoiceVirtual::Stop() {
  transport.RequestPlayState(SourceTransport::kStopped);
  if (mVoice) mVoice->transport.RequestPlayState(SourceTransport::kStopped);
  if (IsActive()) LeaveActiveSet();
  CallInactiveCallback();
  mPriority = 0.0f;
  if (IsResting()) mVirtualManager->AddWork(this);
}

// Leaves the voice on no list at all. Play or SetVoiceVirtualManager puts it on one again.
void VoiceVirtual::RemoveAll() {
  Stop();
  SetSample(nullptr);
  SetVoice(nullptr);
  VoiceVirtualManager::Unlink(this);
}

// The stop and the unlinking run while mVirtualManager is still the old one, since leaving the
// active set goes through that pointer.
void VoiceVirtual::SetVoiceVirtualManager(VoiceVirtualManager* manager) {
  Stop();
  SetVoice(nullptr);
  VoiceVirtualManager::Unlink(this);
  mVirtualManager = manager ? manager : &EngineBase::smVoiceVirtualManager;
  mVirtualManager->AddInactive(this);
}

// The lock marks a real voice as taken for the search in VoiceVirtualManager::Update. The old
// voice is unlocked before the new one is locked, so binding the same voice again leaves it
// locked.
void VoiceVirtual::SetVoice(VoiceBase* voice) {
  mVirtualFlags |= kNewlyBound;
  if (mVoice) {
    mVoice->transport.RequestPlayState(SourceTransport::kStopped);
    mVoice->Lock(false);
  }
  if (voice) voice->Lock(true);
  mVoice = voice;
}

void VoiceVirtual::Set3DMode(bool on) {
  values.Set3D(on);
  Update3DMode();
  if (IsResting()) mVirtualManager->AddWork(this);
}

void VoiceVirtual::Update3DMode() {
  // 2D and 3D voices share the engine's one manager, so a mode change never moves a voice.
}

void VoiceVirtual::ResetPriority() {
  mVirtualFlags |= kRecalculate;
  source3D.flags |= Source3D::kSearchListener;
}

// Resting means on the inactive list but off the work list, so that UpdateInactive does not visit
// the voice. A voice on no list is not resting, and AddWork is not called for it.
bool VoiceVirtual::IsResting() const {
  return mListLink.IsAttached() && !IsActive() && !mWorkLink.IsAttached();
}

// A paused voice with no pending request counts as idle too. A pending mode change does not, as
// Update still has to clear it.
bool VoiceVirtual::IsIdle() const {
  return !mVoice && !(values.mode3D & Source2D3D::k3DChanged) &&
         transport.QueryDesiredPlayState() == SourceTransport::kNone &&
         transport.GetCurrentPlayState() != SourceTransport::kPlaying;
}

// Sets the two marks that the skipped updates would have set. A voice that went to rest in tick 10
// and is asked in tick 13 is marked once and remembers 13, so a second question in that tick can
// use the cached priority.
void VoiceVirtual::CatchUpMarks() {
  if (!IsResting() || mMarkedTick == mVirtualManager->mTicks) return;
  mMarkedTick = mVirtualManager->mTicks;
  mVirtualFlags |= kRecalculate;
  source3D.flags |= Source3D::kSearchListener;
}

// Reports the flags as CatchUpMarks would leave them, without changing the voice.
uint32_t VoiceVirtual::GetVirtualFlags() const {
  const bool satOut = IsResting() && mMarkedTick != mVirtualManager->mTicks;
  return satOut ? mVirtualFlags | kRecalculate : mVirtualFlags;
}

// Returns the cached priority unless something asks for a fresh one. With assumePlaying the
// hypothetical result is stored as the priority and list key as well.
float VoiceVirtual::CalculatePriority(bool assumePlaying) {
  CatchUpMarks();
  bool recalculate = (mVirtualFlags & kRecalculate) != 0 || assumePlaying;
  if (virtualValues.flags & SourceVirtual::kPriorityChanged) {
    virtualValues.flags &= ~SourceVirtual::kPriorityChanged;
    recalculate = true;
  } else if (virtualValues.flags & SourceVirtual::kWeightChanged) {
    virtualValues.flags &= ~SourceVirtual::kWeightChanged;
    recalculate = true;
  }
  if (!recalculate) return mPriority;
  if (values.Is3D()) source3D.DetermineClosestListener();
  SourceI3DL2 room;
  const SourceI3DL2* roomUsed = nullptr;
  if (const Listener* l = source3D.listener) {
    l->space->SetupSource(&room, l->space->IsPointInside(*source3D.position));
    roomUsed = &room;
  }
  mPriority = virtualValues.CalculatePriority(transport, values, source3D, roomUsed, 1.0f, assumePlaying);
  // Changing the key does not move the node. The active list is put back in order by the sort in
  // the manager's Update.
  mListLink.key = mPriority;
  mVirtualFlags &= ~kRecalculate;
  return mPriority;
}

void VoiceVirtual::Update(float dt) {
  if (values.mode3D & Source2D3D::k3DChanged) {
    values.mode3D &= ~Source2D3D::k3DChanged;
    Update3DMode();
  }
  mVirtualFlags |= kRecalculate;
  source3D.flags |= Source3D::kSearchListener;
  // An idle voice (no request, no real voice, not playing): nothing below would change it.
  if (IsIdle()) return;

  if (transport.GetPlayState() == SourceTransport::kPlaying && mVoice) {
    // The first update after binding hands over the sample and the start. Without kResume the real
    // voice begins at frame 0 unless it already has a position set; with it, a voice that has
    // reached frame 48000 on the clock goes on from there.
    if (mVirtualFlags & kNewlyBound) {
      mVirtualFlags &= ~kNewlyBound;
      mVoice->SetSample(mSample);
      mVoice->transport.RequestPlayState(SourceTransport::kPlaying);
      if (!(mVoice->transport.flags & SourceTransport::kPositionSet)) mVoice->transport.SetPosition(0);
      if (mVirtualFlags & kResume) mVoice->transport.SetPosition(transport.position);
    }
    mVoice->CopyParameters(*this, false);
  }

  const SourceTransport::PlayState request = transport.QueryDesiredPlayState();
  // Cleared before the switch, so a request raised by the inactive callback below survives until
  // the next update.
  transport.flags &= ~SourceTransport::kRequestMask;
  switch (request) {
    case SourceTransport::kPlaying:
      transport.SetPlayState(SourceTransport::kPlaying);
      if (mVoice && (transport.flags & SourceTransport::kPositionSet)) {
        mVoice->transport.SetPosition(transport.position);
        transport.flags &= ~SourceTransport::kPositionSet;
      }
      break;
    case SourceTransport::kPaused:
      transport.SetPlayState(SourceTransport::kPaused);
      if (mVoice) mVoice->transport.RequestPlayState(SourceTransport::kPaused);
      break;
    case SourceTransport::kStopped:
      transport.SetPlayState(SourceTransport::kStopped);
      transport.position = 0;
      CallInactiveCallback();
      mPriority = 0.0f;
      break;
    default: break;
  }

  if (!mSample) return;
  // Taken before the real voice's state overwrites the transport; the test at the end needs the
  // old state to notice that the real voice has just stopped.
  const bool wasPlaying = transport.GetPlayState() == SourceTransport::kPlaying;
  if (mVoice) {
    // The real voice's state as it reports it: a play it has been asked for counts as playing.
    transport.position = mVoice->transport.position;
    transport.SetPlayState(mVoice->transport.GetPlayState());
  } else if (wasPlaying) {
    // The closest listener is found first because the pitch is calculated from source3D. With dt
    // 0.25, pitch 2 and a rate of 44100 the position advances 22050 frames; from 0 in a looping
    // sample of 20000 frames that gives 2050.
    source3D.DetermineClosestListener();
    const float pitch = values.CalculatePitch(&source3D);
    // A pitch from data can ask for any step: the position saturates rather than wraps, and a
    // loop takes its remainder.
    transport.position = uint32_t(std::min<uint64_t>(
        uint64_t(transport.position) + FloatToUnsigned(dt * pitch * float(mSample->GetRate())), UINT32_MAX));
    const uint32_t frames = mSample->GetFrameCount();
    if (transport.position >= frames) {
      // The test for frames keeps an empty looping sample from dividing by zero; it ends like a
      // one-shot.
      if (values.source.IsLooping() && frames > 0) {
        transport.position %= frames;
      } else {
        transport.position = 0;
        transport.RequestPlayState(SourceTransport::kStopped);
        // Leaving the active set puts the voice on the work list, where the next inactive walk
        // turns the stop request into the stopped state.
        if (IsActive()) LeaveActiveSet();
        CallInactiveCallback();
        mPriority = 0.0f;
      }
    }
  }
  // Reached when the real voice has stopped, for example at the end of its sample. The virtual
  // voice then gives it back at once.
  if (wasPlaying && IsActive() && transport.GetPlayState() == SourceTransport::kStopped) {
    transport.RequestPlayState(SourceTransport::kStopped);
    if (mVoice) mVoice->transport.RequestPlayState(SourceTransport::kStopped);
    LeaveActiveSet();
    transport.position = 0;
  }
}

// --- VoiceVirtualManager -----------------------------------------------------------------------

VoiceVirtualManager::VoiceVirtualManager() { mActive.SetFlags(ListSorted::kSorted); }

VoiceVirtualManager::~VoiceVirtualManager() {
  // The voices are unlinked, not deleted: the manager owns the lists and not what is on them.
  ForEach(mActive, [](VoiceVirtual* v) { ListSorted::Remove(v->mListLink); });
  ForEach(mInactive, [](VoiceVirtual* v) { ListSorted::Remove(v->mListLink); });
  while (!mWork.IsEmpty()) List::Remove(*mWork.GetFirst());
  while (!mRealVoices.IsEmpty()) mRealVoices.GetFirst()->Remove();
}

// One link serves both the active and the inactive list, so a voice must be taken off one before
// it joins the other.
void VoiceVirtualManager::Unlink(VoiceVirtual* voice) {
  ListSorted::Remove(voice->mListLink);
  List::Remove(voice->mWorkLink);
}

void VoiceVirtualManager::AddInactive(VoiceVirtual* voice) {
  Unlink(voice);
  mInactive.Insert(voice->mListLink);
  // The newest of the inactive list: the end of the work list too.
  voice->mInactiveSerial = ++mNextSerial;
  mWork.AddTail(voice->mWorkLink);
}

// Keeps the work list in ascending serial order by searching from its end: with serials 3, 7 and 9
// queued, a voice with serial 5 goes in before 7.
void VoiceVirtualManager::AddWork(VoiceVirtual* voice) {
  if (voice->mWorkLink.IsAttached()) return;
  List::Node* before = mWork.GetTerminator();
  while (before->prev != mWork.GetTerminator() &&
         static_cast<VoiceVirtual::WorkLink*>(before->prev)->voice->mInactiveSerial > voice->mInactiveSerial) {
    before = before->prev;
  }
  List::InsertBefore(voice->mWorkLink, *before);
}

// CatchUpMarks comes before Unlink because it recognises a resting voice by its list link. The key
// must be set before Insert, which places the voice in a sorted list.
void VoiceVirtualManager::InsertVoice(VoiceVirtual* voice) {
  voice->CatchUpMarks();
  Unlink(voice);
  voice->source3D.DetermineClosestListener();
  voice->mListLink.key = voice->CalculatePriority(false);
  mActive.Insert(voice->mListLink);
}

// The real voice drops its sample pointer while it is still bound, so it does not hold on to data
// its former user may release.
void VoiceVirtualManager::RemoveVoice(VoiceVirtual* voice) {
  if (VoiceBase* real = voice->mVoice) {
    real->transport.RequestPlayState(SourceTransport::kStopped);
    real->SetSample(nullptr);
    voice->SetVoice(nullptr);
  }
  AddInactive(voice);
}

// A real voice belongs to one manager at a time. Leaving the old one first keeps both counts
// right, also when it is added again to the same manager.
void VoiceVirtualManager::AddRealVoice(VoiceBase* voice) {
  if (voice->mManager) voice->RemoveFromManager();
  mRealVoices.AddTail(voice->mManagerLink);
  voice->mManager = this;
  ++mRealCount;
}

void VoiceVirtualManager::RemoveRealVoice(VoiceBase* voice) {
  if (voice->mManager == this) voice->RemoveFromManager();
}

uint32_t VoiceVirtualManager::GetActiveCount() const {
  uint32_t n = 0;
  ForEach(mActive, [&](VoiceVirtual*) { ++n; });
  return n;
}

void VoiceVirtualManager::UpdateInactive(float dt) {
  // Most inactive voices are idle (the fire-and-forget pool's 64 among them): their update
  // would only mark the priority and the listener for a fresh look, which each catches up on
  // when it is next asked (CatchUpMarks). Only the work list is walked, in inactive-list order;
  // a voice that its update leaves idle rests from then on.
  ++mTicks;
  const List::Node* end = mWork.GetTerminator();
  for (List::Node* node = mWork.GetFirst(); node != end;) {
    VoiceVirtual* v = static_cast<VoiceVirtual::WorkLink*>(node)->voice;
    // Read before the update, whose callbacks may move this voice and give it a new serial. If the
    // voice with serial 6 leaves a list of 4, 6 and 9, the walk resumes at 9.
    const uint64_t serial = v->mInactiveSerial;
    v->Update(dt);
    // Its callbacks may have moved voices: go on with the first one after it.
    if (v->mWorkLink.IsAttached()) {
      // The walk steps on before the idle voice is unlinked, since removal would lose its way to
      // the next node.
      node = node->next;
      if (v->IsIdle()) {
        List::Remove(v->mWorkLink);
        // Update has just set the marks for this tick, so CatchUpMarks has nothing to add until
        // the tick count moves on.
        v->mMarkedTick = mTicks;
      }
    } else {
      node = mWork.GetFirst();
      while (node != end && static_cast<VoiceVirtual::WorkLink*>(node)->voice->mInactiveSerial <= serial) {
        node = node->next;
      }
    }
  }
}

void VoiceVirtualManager::Update(float dt) {
  UpdateInactive(dt);

  uint32_t n = 0;
  ForEach(mActive, [&n](VoiceVirtual* v) {
    v->source3D.DetermineClosestListener();
    v->mListLink.key = v->CalculatePriority(false);
    ++n;
  });

  // With enough real voices for all, the order decides nothing and the sort is skipped.
  if (n > mRealCount) {
    // A stable insertion sort, highest first: the list is mostly in order from the last tick.
    const List::Node* end = mActive.GetTerminator();
    ListSorted::Node* node = mActive.GetFirst();
    if (node != end) node = node->Next();
    while (node != end) {
      ListSorted::Node* next = node->Next();
      List::Node* before = node->prev;
      // For keys 0.9, 0.4 and 0.7 the last node walks back over 0.4, stops at 0.9 and is put in
      // between. If the walk reaches the terminator, its next node is the list's first, so the
      // node becomes the new head.
      if (before != end && static_cast<ListSorted::Node*>(before)->key < node->key) {
        // Walk back over every node of lower priority; equal ones stay in front.
        while (before != end && static_cast<ListSorted::Node*>(before)->key < node->key) before = before->prev;
        List::Node* insertBefore = before->next;
        List::Remove(*node);
        List::InsertBefore(*node, *insertBefore);
      }
      node = next;
    }
  }

  // From the weakest voice up, so that voices losing their real voice free them first.
  uint32_t i = n;
  for (List::Node* node = mActive.GetLast(); node != mActive.GetTerminator();) {
    // Saved first, because the update below may move the voice to the inactive list.
    List::Node* previous = node->prev;
    VoiceVirtual* v = VoiceVirtual::FromNode(static_cast<ListSorted::Node*>(node));
    // i is now the voice's rank, 0 being the highest. With five active voices and three real ones,
    // ranks 4 and 3 lose theirs before ranks 2, 1 and 0 look for a free one.
    --i;
    if (i < mRealCount && !v->mVoice) {
      // If every real voice is locked, the virtual voice stays active, runs on the clock and tries
      // again next tick.
      for (ListSingle::Node* r = mRealVoices.GetFirst(); r != mRealVoices.GetTerminator(); r = r->GetNext()) {
        VoiceBase* real = static_cast<ObjectLink<VoiceBase>*>(r)->object;
        if (!real->IsLocked()) {
          v->SetVoice(real);
          break;
        }
      }
    } else if (i >= mRealCount && v->mVoice) {
      // The virtual voice stays active and keeps its position; its update below already advances
      // it by the clock.
      v->mVoice->transport.RequestPlayState(SourceTransport::kStopped);
      v->SetVoice(nullptr);
    }
    // Runs after the binding, so a newly bound real voice receives its sample and play request in
    // the same tick.
    v->Update(dt);
    node = previous;
  }
}

// --- Real voices -------------------------------------------------------------------------------

void VoiceHardware::UpdatePlayState(SourceTransport::PlayState state) {
  // This base version has no fade to wait for, so pausing becomes paused at once. A stop also
  // rewinds to frame 0.
  transport.SetPlayState(state == SourceTransport::kPausing ? SourceTransport::kPaused : state);
  if (state == SourceTransport::kStopped) transport.position = 0;
  transport.flags &= ~SourceTransport::kPositionSet;
}

void VoiceHardware::UpdateHardware() {
  const SourceTransport::PlayState q = transport.QueryDesiredPlayState();
  transport.flags &= ~SourceTransport::kRequestMask;
  const SourceTransport::PlayState c = transport.GetCurrentPlayState();
  if (q == SourceTransport::kPlaying) {
    room.current.flags |= SourceI3DL2::kReevaluate;
    // A play request on a voice that is already playing is a restart: it is stopped here and
    // started again by the last line.
    if (c == SourceTransport::kPlaying) UpdatePlayState(SourceTransport::kStopped);
  }
  // Gains and pitch are set before the play state changes, so a starting voice has its values from
  // the first frame.
  if (mSample && (c == SourceTransport::kPlaying || q == SourceTransport::kPlaying)) {
    Source& s = values.source;
    // A 3D voice is recalculated on each update, as its source or listener may have moved. A 2D
    // voice is recalculated only when a changed bit is set.
    if (values.Is3D()) {
      source3D.DetermineClosestListener();
      GainMatrix m;
      source3D.CalculateGain(s.gain, s.reverbGain, m);
      const Space* space = source3D.listener ? source3D.listener->space : &Space::smDefaultSpace;
      room.Update(space, *source3D.position, q != SourceTransport::kPlaying);
      UpdateGain(m, false);
      UpdatePitch(s.pitch * source3D.CalculatePitch());
    } else {
      const bool gainBit = (s.flags & Source::kGainChanged) != 0;
      const bool panBit = (values.source2D.flags & Source2D::kPanChanged) != 0;
      const bool reverbBit = (s.flags & Source::kReverbGainChanged) != 0;
      if (gainBit || panBit || reverbBit) {
        s.flags &= ~Source::kGainChanged;
        values.source2D.flags &= ~Source2D::kPanChanged;
        if (!gainBit) s.flags &= ~Source::kReverbGainChanged;
        GainMatrix m;
        values.source2D.CalculateGain(s.gain, s.reverbGain, m);
        // A pan change is applied immediately; a change of gain or reverb alone is not marked so.
        UpdateGain(m, panBit);
      }
      if (s.flags & Source::kPitchChanged) {
        s.flags &= ~Source::kPitchChanged;
        UpdatePitch(s.pitch);
      }
    }
  }
  // A play request without a sample is dropped, not kept for later, as its bits were cleared
  // above. Pause and stop need no sample.
  if (q != SourceTransport::kNone && (q != SourceTransport::kPlaying || mSample)) UpdatePlayState(q);
}

}  // namespace Snd
