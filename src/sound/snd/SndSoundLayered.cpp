/*
 * Plays groups of sounds whose members start after individual delays, from sets read out of
 * configuration chunks. Load builds each set with its layers, which refer to sounds already
 * loaded. Owned objects turn a set into one voice object per layer through SetProperties; their
 * transport takes requests, and Update applies them and starts the layers. Unowned play needs Open
 * first: Play either starts a layer at once or parks it in a slot, and FireDue starts it later.
 * UpdateAll drives both forms. Objects and slots keep plain pointers into the sets, so they have
 * to let go of them before DestroyAll.
 */
#include "sound/snd/SndSoundLayered.h"

#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndKeys.h"

namespace Snd {

using Layer = SoundLayered::Properties::Layer;
using FireForgetLayer = SoundLayered::FireForgetLayer;

ListSingle SoundLayered::Properties::smPropertyList;
FreeList SoundLayered::Properties::smFreeList(sizeof(SoundLayered::Properties), alignof(SoundLayered::Properties), 8,
                                              FreeList::kReleaseEmpty);
FreeList SoundLayered::Properties::smLayerFreeList(sizeof(Layer), alignof(Layer), 8, FreeList::kReleaseEmpty);
ListSingle SoundLayered::smSoundLayeredList;
FreeList SoundLayered::smSoundLayerFreeList(sizeof(SoundLayered::SoundLayer), alignof(SoundLayered::SoundLayer), 8,
                                            FreeList::kReleaseEmpty);
FireForgetLayer SoundLayered::smFireForgetLayerStorage[SoundLayered::kFireForgetLayers];
// While open, a slot is in exactly one of the two lists. New pending slots go to the tail, so the
// active list runs from oldest to newest.
List SoundLayered::smActiveList;
List SoundLayered::smInactiveList;
bool SoundLayered::smIsOpen = false;

// With delay 0.5, variation 0.2 and r = 0.75 the result is 0.5 + 0.2 x 0.5 = 0.6 seconds. A
// variation larger than the delay can give a negative result, which both forms treat as already
// due.
float Layer::DrawDelay() const { return RandomVariation(delay, delayVariation); }

// --- Property sets -----------------------------------------------------------------------------

SoundLayered::Properties::Properties() { mLink.object = this; }

SoundLayered::Properties::~Properties() {
  // The layers live in free-list memory, so each is unlinked and destroyed by hand before its
  // record goes back.
  while (Layer* l = FirstObject<Layer>(layers)) {
    l->link.Remove();
    l->~Layer();
    smLayerFreeList.Free(l);
  }
  mLink.Remove();
}

void SoundLayered::Properties::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& set) {
    void* memory = smFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another layered sound: the record is skipped");
      return;
    }
    auto* props = new (memory) Properties;
    // Linked before its records are read, so DestroyAll frees the set even when it ends up without
    // a name or layers.
    smPropertyList.AddTail(props->mLink);
    props->Read(set);
  });
}

void SoundLayered::Properties::Read(VekFileChunk& set) {
  ReadProperties(set, {}, [this](const PropertyRecord& r) {
    if (r.key == Key::kName) {
      if (r.Has(1)) name = r.Word(0);
    } else if (r.key == Key::kLayer) {
      // Layer name, sound name, delay; a record of exactly four values adds the delay's
      // variation.
      if (!r.Has(3)) return;
      // The sound is looked up now and kept as a pointer, so sounds have to be loaded before the
      // layered sets that use them. An unknown sound drops the layer without a warning.
      if (Sound::Properties* sound = Sound::Properties::FindByHashID(r.Word(1))) {
        AddLayer(sound, r.Float(2), r.count == 4 ? r.Float(3) : 0.0f, r.Word(0));
      }
    }
  });
}

bool SoundLayered::Properties::AddLayer(Sound::Properties* sound, float delay, float variation, uint32_t layerName) {
  if (!sound) return false;
  void* memory = smLayerFreeList.Alloc();
  if (!memory) {
    VEK_WARN("no room for another sound layer: the layer is skipped");
    return false;
  }
  auto* l = new (memory) Layer;
  l->sound = sound;
  l->delay = delay;
  l->delayVariation = variation;
  l->name = layerName;
  l->link.object = l;
  layers.AddTail(l->link);
  return true;
}

SoundLayered::Properties* SoundLayered::Properties::FindByHashID(uint32_t name) {
  return FindObjectByName<Properties>(smPropertyList, name);
}

const Layer* SoundLayered::Properties::FindLayerByHashID(uint32_t layerName) const {
  return FindObjectByName<Layer>(layers, layerName);
}

void SoundLayered::Properties::DestroyAll() {
  // The destructor unlinks the set, which is what moves this loop on to the next one.
  while (Properties* p = FirstObject<Properties>(smPropertyList)) {
    p->~Properties();
    smFreeList.Free(p);
  }
}

// --- Owned layered sounds ----------------------------------------------------------------------

SoundLayered::SoundLayered() {
  mLink.object = this;
  smSoundLayeredList.AddTail(mLink);
}

SoundLayered::~SoundLayered() {
  // Remaining layers go to SoundLayerDestroy. A user that supplied another create function has to
  // clear its layers with the matching destroy function before this runs.
  SetProperties(nullptr, &SoundLayerCreate, &SoundLayerDestroy);
  mLink.Remove();
}

// Once in another list, the object is no longer reached by UpdateAll or RemoveAll, so whoever
// keeps that list has to call Update.
void SoundLayered::MoveToList(ListSingle& list) {
  mLink.Remove();
  list.AddTail(mLink);
}

// The destroy function has to unlink the layer it is given, because the clearing loops end only
// when mLayers is empty. New layers do not take over positions or velocities set on the old ones.
void SoundLayered::SetProperties(const Properties* properties, LayerCreate create, LayerDestroy destroy) {
  mProperties = nullptr;
  while (SoundLayer* l = FirstObject<SoundLayer>(mLayers)) destroy(l);
  mLayerCount = 0;
  if (!properties) return;
  bool failed = false;
  properties->ForEachLayer([&](const Layer& layer) {
    // ForEachLayer cannot be left early, so after a failure the remaining calls do nothing.
    if (failed) return;
    SoundLayer* object = create();
    if (!object) {
      failed = true;
      return;
    }
    mLayers.AddTail(object->layerLink);
    object->properties = layer.sound;
    layer.sound->SetupVoiceVirtual(&object->voice, &object->voice.source3D, nullptr);
    ++mLayerCount;
  });
  if (failed) {
    VEK_WARN("no room for the layers of a layered sound: it stays silent");
    while (SoundLayer* l = FirstObject<SoundLayer>(mLayers)) destroy(l);
    mLayerCount = 0;
    return;
  }
  // Set only once every layer exists, so a non-null mProperties means that objects and property
  // layers match by place. Update and FindLayerByHashID rely on this.
  mProperties = properties;
}

SoundLayered::SoundLayer* SoundLayered::SoundLayerCreate() {
  void* memory = smSoundLayerFreeList.Alloc();
  return memory ? new (memory) SoundLayer : nullptr;
}

void SoundLayered::SoundLayerDestroy(SoundLayer* layer) {
  if (!layer) return;
  layer->layerLink.Remove();
  layer->voice.bus.Stop(layer->voice.transport);
  layer->voice.Stop();
  layer->properties = nullptr;
  layer->~SoundLayer();
  smSoundLayerFreeList.Free(layer);
}

void SoundLayered::Update(float dt) {
  using PS = SourceTransport::PlayState;
  PS current = transport.GetCurrentPlayState();
  const PS requested = transport.QueryDesiredPlayState();
  // A request is used up here even if it has no effect: one made without a property set is lost,
  // and asking for play while already playing does not restart anything.
  transport.flags &= uint16_t(~SourceTransport::kRequestMask);
  if (mProperties && requested != SourceTransport::kNone && requested != current) {
    if (requested == SourceTransport::kPaused) {
      ForEachLayer([](SoundLayer* l) { l->voice.Pause(); });
    } else if (requested == SourceTransport::kPlaying) {
      // Resuming from pause also passes through here, so the delays are counted from zero again.
      mElapsed = 0.0f;
    } else if (requested == SourceTransport::kStopped) {
      ForEachLayer([](SoundLayer* l) {
        l->voice.bus.Stop(l->voice.transport);
        l->voice.Stop();
      });
    }
    mStartedCount = 0;
    transport.SetPlayState(requested);
    current = requested;
  }
  if (current != SourceTransport::kPlaying || !mProperties || mStartedCount == mLayerCount) return;
  // Property layers and layer objects in step: each not sounding starts once a fresh draw of
  // its delay has passed.
  ListSingle::Node* object = mLayers.GetFirst();
  mProperties->ForEachLayer([&](const Layer& layer) {
    if (object == mLayers.GetTerminator()) return;
    SoundLayer* l = static_cast<ObjectLink<SoundLayer>*>(object)->object;
    object = object->GetNext();
    if (l->voice.transport.GetPlayState() == SourceTransport::kPlaying) return;
    // The delay is drawn anew on each tick, unlike the single draw of a pending slot. With delay
    // 1.0 and variation 0.5, a tick at 0.75 seconds starts the layer if r is at most 0.25; from
    // 1.5 seconds on any draw does.
    if (layer.DrawDelay() <= mElapsed) {
      l->Play(true);
      ++mStartedCount;
    }
  });
  mElapsed += dt;
}

void SoundLayered::UpdateAll(float dt) {
  ForEachObject<SoundLayered>(smSoundLayeredList, [dt](SoundLayered* s) { s->Update(dt); });
  FireDue(dt);
}

// Only the pointer is kept, so the vector has to outlive its use by the layers; call again with
// another vector or null before it goes away.
void SoundLayered::SetPosition(const VekVector3* position) {
  ForEachLayer([position](SoundLayer* l) {
    l->voice.source3D.position = position ? position : &Globals::smNullVector;
    l->voice.source3D.flags |= Source3D::kPositionLink;
  });
}

void SoundLayered::SetVelocity(const VekVector3* velocity) {
  ForEachLayer([velocity](SoundLayer* l) {
    l->voice.source3D.velocity = velocity ? velocity : &Globals::smNullVector;
    l->voice.source3D.flags |= Source3D::kVelocityLink;
  });
}

SoundLayered::SoundLayer* SoundLayered::FindLayerByHashID(uint32_t layerName) const {
  if (!mProperties) return nullptr;
  SoundLayer* found = nullptr;
  bool done = false;
  ListSingle::Node* object = mLayers.GetFirst();
  mProperties->ForEachLayer([&](const Layer& layer) {
    // A set that gained layers after SetProperties has more entries than there are objects; the
    // walk stops at the last object.
    if (done || object == mLayers.GetTerminator()) return;
    if (layer.name == layerName) {
      found = static_cast<ObjectLink<SoundLayer>*>(object)->object;
      done = true;
    }
    object = object->GetNext();
  });
  return found;
}

// The objects belong to their owners and are not deleted, only emptied and unlinked, so UpdateAll
// no longer ticks them.
void SoundLayered::RemoveAll() {
  while (SoundLayered* s = FirstObject<SoundLayered>(smSoundLayeredList)) {
    s->transport.RequestPlayState(SourceTransport::kStopped);
    s->mLink.Remove();
    s->SetProperties(nullptr, &SoundLayerCreate, &SoundLayerDestroy);
  }
}

// --- Fire-and-forget ---------------------------------------------------------------------------

float SoundLayered::LayerPriority(const Layer& layer, Source3D* source) {
  // A new transport with a play request rates the layer as a sound about to start. Both callers
  // that pass a source first point its properties at the layer's 3D values.
  SourceTransport fresh;
  fresh.RequestPlayState(SourceTransport::kPlaying);
  const Sound::Properties& s = *layer.sound;
  const Bus* bus = s.bus ? s.bus : Bus::smRootBus;
  if (!source) {  // no distance to weigh: the sound's own gain
    return s.virtualValues.CalculatePriority(SourceTransport::kPlaying, 0.0f, true,
                                             s.values.source.gain * bus->GetFinalGain());
  }
  return s.virtualValues.CalculatePriority(fresh, s.values, *source, nullptr, bus->GetFinalGain(), true);
}

void FireForgetLayer::Play(FireForgetLayer& slot, Source3D* source, const Layer* layer, float priority) {
  slot.positional = source != nullptr;
  if (source) {
    slot.source = *source;
    slot.position = source->position ? *source->position : Globals::smNullVector;
    slot.velocity = source->velocity ? *source->velocity : Globals::smNullVector;
    // The copied source still points at the caller's vectors, which may be gone when the delay
    // ends, so it is redirected to the slot's copies.
    slot.source.position = &slot.position;
    slot.source.velocity = &slot.velocity;
    slot.source.flags |= Source3D::kPositionLink | Source3D::kVelocityLink;
  }
  slot.layer = layer;
  slot.elapsed = 0.0f;
  slot.delay = layer->DrawDelay();
  // The slot may come from either list; a stolen one is pending and moves to the tail, and its
  // former layer is never played.
  List::Remove(slot);
  smActiveList.AddTail(slot);
  if (priority == 0.0f && slot.positional) {
    slot.source.properties = &layer->sound->values.properties3D;
    priority = LayerPriority(*layer, &slot.source);
    slot.source.properties = nullptr;
  } else if (priority == 0.0f) {
    priority = LayerPriority(*layer, nullptr);
  }
  // Rated once and then kept: later changes of bus gain or listener position do not alter how the
  // slot compares when others compete for it.
  slot.priority = priority;
}

void FireForgetLayer::StopAll() {
  while (!smActiveList.IsEmpty()) {
    List::Node* n = smActiveList.GetFirst();
    List::Remove(*n);
    smInactiveList.AddTail(*n);
  }
}

uint32_t FireForgetLayer::GetPendingCount() {
  uint32_t n = 0;
  for (const List::Node* p = smActiveList.GetFirst(); p != smActiveList.GetTerminator(); p = p->next) ++n;
  return n;
}

void SoundLayered::Play(Source3D* source, const Properties* properties) {
  if (!smIsOpen || !properties) return;
  properties->ForEachLayer([source](const Layer& layer) {
    Sound::Properties* sound = layer.sound;
    if (layer.delay == 0.0f) {  // only exactly 0 bypasses the slots; the variation is not drawn
      Sound::Play(sound->Is3D() ? source : nullptr, sound, nullptr, nullptr, true);
      return;
    }
    if (source) {
      // The caller's source is lent to each delayed layer in turn for the listener search and the
      // rating, and its properties are null afterwards.
      source->properties = &sound->values.properties3D;
      source->flags |= Source3D::kSearchListener;
      source->DetermineClosestListener();
    }
    FireForgetLayer* slot = nullptr;
    float priority = 0.0f;
    if (!smInactiveList.IsEmpty()) {
      slot = static_cast<FireForgetLayer*>(smInactiveList.GetFirst());
    } else {
      // Every slot pending: the weakest (the first of equal weakest) gives way to a strictly
      // stronger layer; otherwise this layer is dropped.
      priority = LayerPriority(layer, source);
      for (List::Node* n = smActiveList.GetFirst(); n != smActiveList.GetTerminator(); n = n->next) {
        auto* s = static_cast<FireForgetLayer*>(n);
        // With pending priorities 0.5, 0.2 and 0.2, a new layer of 0.3 takes the first 0.2, while
        // a new layer of 0.2 finds no slot.
        if (s->priority < priority && (!slot || s->priority < slot->priority)) slot = s;
      }
    }
    if (slot) FireForgetLayer::Play(*slot, source, &layer, priority);
    if (source) source->properties = nullptr;
  });
}

void SoundLayered::FireDue(float dt) {
  if (!smIsOpen) return;
  for (List::Node* n = smActiveList.GetFirst(); n != smActiveList.GetTerminator();) {
    // Firing moves the slot to the inactive list, so its successor has to be read first.
    List::Node* next = n->next;
    auto* slot = static_cast<FireForgetLayer*>(n);
    // Tested before dt is added, so a new slot is first seen at 0. With a delay of 0.1 and ticks
    // of 0.04 the calls see 0, 0.04, 0.08 and 0.12, and the fourth one fires.
    if (slot->elapsed >= slot->delay) {
      Sound::Properties* sound = slot->layer->sound;
      Sound::Play(sound->Is3D() && slot->positional ? &slot->source : nullptr, sound, nullptr,
                  nullptr, true);
      List::Remove(*slot);
      smInactiveList.AddTail(*slot);
    }
    slot->elapsed += dt;
    n = next;
  }
}

bool SoundLayered::Open() {
  // A second call must not add slots that are already linked.
  if (smIsOpen) return true;
  for (FireForgetLayer& slot : smFireForgetLayerStorage) {
    slot.position = slot.velocity = Globals::smNullVector;
    slot.elapsed = slot.delay = slot.priority = 0.0f;
    slot.source = Source3D();
    slot.positional = false;
    slot.layer = nullptr;
    smInactiveList.AddTail(slot);
  }
  smIsOpen = true;
  return true;
}

void SoundLayered::Close() {
  if (!smIsOpen) return;
  // Removal works whichever list holds the slot, and leaves both lists empty for the next Open.
  // Pending layers are dropped unplayed.
  for (FireForgetLayer& slot : smFireForgetLayerStorage) List::Remove(slot);
  smIsOpen = false;
}

}  // namespace Snd
