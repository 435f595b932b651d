/*
 * Keeps a listener's space and reverb preset in step with its position, and finds the listener in
 * use nearest to a point. Update clears the change flags, looks the space up and raises them again
 * on a change; the Listener version then reads those flags to decide on the engine's global
 * reverb. SetInUse keeps the count that both the nearest search and the reverb choice read.
 */
#include "sound/snd/SndListener.h"

#include <cfloat>

#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

uint32_t ListenerBase::smActiveListeners = 0;

ListenerBase::ListenerBase()
    : position(&Globals::smNullVector),
      spacePosition(&Globals::smNullVector),
      front(&Globals::smFrontVector),
      up(&Globals::smUpVector),
      velocity(&Globals::smNullVector),
      space(&Space::smDefaultSpace) {}

ListenerBase::~ListenerBase() {
  if (space) {
    space = &Space::smDefaultSpace;
    reverb = space->GetReverb();
  }
  reverb = nullptr;
}

Listener* ListenerBase::GetClosestListener(const VekVector3* position, VekVector3* relative,
                                           float* distance) {
  Listener* best = nullptr;
  float bestDistance = FLT_MAX;
  // With one listener in use there is nothing to compare, so the distance pass is left out and the
  // fallback loop below picks it.
  if (smActiveListeners > 1) {
    for (Listener& l : EngineBase::smListeners) {
      if (!l.IsInUse()) continue;
      const float d = Length(*position - *l.position);
      if (!best || d < bestDistance) {
        best = &l;
        bestDistance = d;
      }
    }
  }
  if (!best) {
    for (Listener& l : EngineBase::smListeners) {
      if (l.IsInUse()) {
        best = &l;
        break;
      }
    }
  }
  if (!best) {
    if (relative) *relative = Globals::smNullVector;
    if (distance) *distance = FLT_MAX;
    return nullptr;
  }
  const VekVector3 r = *position - *best->position;
  if (relative) *relative = r;
  if (distance) *distance = Length(r);
  return best;
}

void ListenerBase::SetSpace(Space* s) {
  Space* next = s ? s : &Space::smDefaultSpace;
  if (next == space && s) return;
  if (s) flags |= kSpaceChanged;
  space = next;
  if (space->GetReverb() != reverb) {
    if (space->GetReverb()) flags |= kReverbChanged;
    reverb = space->GetReverb();
  }
}

void ListenerBase::SetI3DL2ReverbPreset(const I3DL2ReverbPreset* preset) {
  if (preset == reverb) return;
  reverb = preset;
  if (preset) flags |= kReverbChanged;
}

void ListenerBase::SetInUse(bool inUse) {
  // Without this return a repeated call would count the same listener twice.
  if (inUse == IsInUse()) return;
  if (inUse) {
    flags |= kInUse;
    ++smActiveListeners;
  } else {
    flags &= ~kInUse;
    if (smActiveListeners > 0) --smActiveListeners;
  }
}

void ListenerBase::Update() {
  flags &= ~(kSpaceChanged | kReverbChanged);
  // A listener still inside its space keeps it without a search. The default space gets no such
  // shortcut, or the listener would never leave it.
  if (space != &Space::smDefaultSpace && space->IsPointInside(*spacePosition)) return;
  Space* s = Space::GetSpace(*spacePosition);
  if (s == space) return;
  flags |= kSpaceChanged;
  space = s;
  if (s->GetReverb() != reverb) {
    if (s->GetReverb()) flags |= kReverbChanged;
    reverb = s->GetReverb();
  }
}

void Listener::Update() {
  ListenerBase::Update();
  // Both flags are needed: entering a space with no preset, or with the one already held, leaves
  // the global reverb alone.
  if ((flags & (kSpaceChanged | kReverbChanged)) != (kSpaceChanged | kReverbChanged)) return;
  const I3DL2ReverbPreset* r =
      smActiveListeners < 2 ? space->GetReverb() : Space::smDefaultSpace.GetReverb();
  if (r != Engine::GetGlobalReverb()) Engine::SetGlobalReverb(r);
}

}  // namespace Snd
