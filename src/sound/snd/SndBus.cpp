/*
 * Keeps the tree of sound buses and works out how loud each one is. Load hangs a new bus under the
 * root for a configuration record, and Read fills it in property by property. Gains flow from the
 * root downward: Update handles a bus before its sub-buses, since a final gain multiplies in the
 * parent's. Solo is applied after a record has been read, by muting other buses. Parents and duck
 * targets are looked up while reading, so they must be loaded before the buses that name them.
 */
#include "sound/snd/SndBus.h"

#include <algorithm>
#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"

namespace Snd {

float Envelope::GetLevel(float t) const {
  if (duration == 0.0f || t > duration) return endLevel;
  const float f = (duration - t) / duration;
  return startLevel * f + endLevel * (1.0f - f);
}

void Fader::Update(float dt) {
  gain = envelope.GetLevel(time);
  time += dt;
}

// The pool comes first so that it outlives the root, whose destructor returns the buses left.
FreeList Bus::smFreeList(sizeof(Bus), alignof(Bus), 8, FreeList::kReleaseEmpty);
bool Bus::smBusSolo = false;
namespace {
Bus sRootBus(nullptr, Key::kRootBus);
}  // namespace
Bus* Bus::smRootBus = &sRootBus;

void* Bus::operator new(size_t) noexcept { return smFreeList.Alloc(); }
void Bus::operator delete(void* memory) { smFreeList.Free(memory); }

Bus::Bus(Bus* parent, uint32_t id) : mParent(parent), mId(id) {
  mLink.bus = this;
  if (parent) parent->mSubBuses.AddTail(mLink);
  UpdateFinalGain();
}

Bus::~Bus() {
  DestroySubBuses();
  if (mFlags & kSolo) smBusSolo = false;
  mLink.Remove();
}

void Bus::DestroySubBuses() {
  while (!mSubBuses.IsEmpty()) {
    Bus* child = BusOf(mSubBuses.GetFirst());
    delete child;  // its destructor destroys its own sub-tree first and unlinks it
  }
}

Bus* Bus::FindByHashID(uint32_t id) { return smRootBus->FindSubBusByHashID(id); }

Bus* Bus::FindSubBusByHashID(uint32_t id) {
  if (mId == id) return this;
  for (ListSingle::Node* n = mSubBuses.GetFirst(); n != mSubBuses.GetTerminator(); n = n->GetNext()) {
    if (Bus* found = BusOf(n)->FindSubBusByHashID(id)) return found;
  }
  return nullptr;
}

void Bus::UpdateFinalGain() {
  mFinalGain = mGain * mFader.gain * (mParent ? mParent->mFinalGain : 1.0f);
}

void Bus::SetGain(float gain, bool resetFader) {
  if (mFlags & kMuted) return;
  mGain = gain;
  if (resetFader) {
    // With a zero duration GetLevel returns the end level at any time, so later updates hold the
    // fader at 1.0.
    mFader.envelope = Envelope{mFader.gain, 1.0f, 0.0f};
    mFader.time = 0.0f;
    mFader.gain = 1.0f;
  }
  Update(0.0f, true);
}

// Only sets up the ramp; the fader gain itself changes at the next Update.
void Bus::Fade(float duration, float target, float start) {
  mFader.time = 0.0f;
  mFader.envelope.endLevel = target;
  mFader.envelope.duration = duration;
  mFader.envelope.startLevel = start == -1.0f ? mFader.gain : start;
}

void Bus::Update(float dt, bool force) {
  const float old = mFader.gain;
  mFader.Update(dt);
  const bool recompute = force || mFader.gain != old;
  if (recompute) UpdateFinalGain();
  // Sub-buses are visited even when nothing changed here, because their own faders must advance; a
  // change here forces them to recompute.
  for (ListSingle::Node* n = mSubBuses.GetFirst(); n != mSubBuses.GetTerminator(); n = n->GetNext()) {
    BusOf(n)->Update(dt, recompute);
  }
}

void Bus::MuteAll(Bus* bus) {
  if (!bus) bus = smRootBus;
  for (ListSingle::Node* n = bus->mSubBuses.GetFirst(); n != bus->mSubBuses.GetTerminator();
       n = n->GetNext()) {
    Bus* sub = BusOf(n);
    if (!(sub->mFlags & kSolo)) {
      // SetGain returns at once on a muted bus, so the gain must reach 0 before the flag locks it.
      sub->SetGain(0.0f, true);
      sub->mFlags |= kMuted;
    }
    MuteAll(sub);
  }
}

bool Bus::IsInSubTree(const Bus* bus) const {
  for (const Bus* p = bus; p; p = p->mParent) {
    if (p == this) return true;
  }
  return false;
}

uint32_t Bus::GetDepth() const {
  uint32_t depth = 0;
  for (const Bus* p = mParent; p; p = p->mParent) ++depth;
  return depth;
}

void Bus::SetParent(Bus* parent) {
  mLink.Remove();
  mParent = parent;
  parent->mSubBuses.AddTail(mLink);
  UpdateFinalGain();
}

void Bus::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& properties) {
    // The class's operator new is noexcept, so a null from the free list skips the constructor and
    // arrives here as null.
    Bus* bus = new Bus(smRootBus, 0);
    if (!bus) {
      VEK_WARN("no room for another bus: the record is skipped");
      return;
    }
    bus->Read(properties);
  });
}

void Bus::ReadProperty(const PropertyRecord& r) {
  switch (r.key) {
    case Key::kName:
      mId = r.Word(0);
      break;
    case Key::kBusGain:
      SetGain(std::clamp(r.Float(0), 0.0f, 1.0f), true);
      break;
    case Key::kBusParent: {
      Bus* parent = FindByHashID(r.Word(0));
      // The parent must exist and lie outside this bus's own sub-tree.
      if (!parent || IsInSubTree(parent)) {
        VEK_WARN("bus 0x%08X: parent 0x%08X %s; the bus stays where it was", mId, r.Word(0),
                 parent ? "is the bus itself or below it" : "names no bus");
        break;
      }
      // The bus being read has no sub-buses yet: its own depth is all that grows.
      if (parent->GetDepth() + 1 > kMaxDepth) {
        VEK_WARN("bus 0x%08X: parent 0x%08X would put it more than %u buses below the root; the "
                 "bus stays where it was", mId, r.Word(0), kMaxDepth);
        break;
      }
      SetParent(parent);
      break;
    }
    case Key::kBusMute:
      SetGain(0.0f, true);
      mFlags |= kMuted;
      break;
    case Key::kBusSolo:
      mFlags = uint8_t((mFlags | kSolo) & ~kMuted);
      smBusSolo = true;
      break;
    case Key::kBusDuckTarget:
      mDuckTarget = FindByHashID(r.Word(0));
      break;
    case Key::kBusDuckLevel:
      mDuckLevel = std::clamp(r.Float(0), 0.0f, 1.0f);
      break;
    case Key::kBusDuckAttack:
      mDuckAttack = r.Float(0);
      break;
    case Key::kBusDuckRelease:
      mDuckRelease = r.Float(0);
      break;
    default:
      break;  // unknown keys are left unread
  }
}

void Bus::Read(VekFileChunk& properties) {
  static constexpr PropertyKey kKeys[] = {
      {Key::kName, 1},          {Key::kBusGain, 1},      {Key::kBusParent, 1},
      {Key::kBusMute, 1},       {Key::kBusSolo, 1},      {Key::kBusDuckTarget, 1},
      {Key::kBusDuckLevel, 1},  {Key::kBusDuckAttack, 1}, {Key::kBusDuckRelease, 1},
  };
  ReadProperties(properties, kKeys, [this](const PropertyRecord& r) { ReadProperty(r); });
  if (smBusSolo) {
    // The buses above are marked before MuteAll runs: a muted one would have a final gain of 0 and
    // silence the solo bus below it.
    for (Bus* p = mParent; p && p != smRootBus; p = p->mParent) p->mFlags |= kSolo;
    MuteAll(smRootBus);
  }
}

}  // namespace Snd
