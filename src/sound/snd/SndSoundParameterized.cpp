/*
 * Keeps the parameterized property sets read from the sound configuration and applies game-driven
 * factors to the voices of layered sounds. A set owns layer controls and each control owns its
 * controllers, all taken from the free lists below. When a sound gets a set, the layered base
 * class builds its layers through LayerCreate, which makes the larger Layer type that carries the
 * factors. SetParameter multiplies into those factors and Update writes factor times set value to
 * each voice, so a caller resets, then feeds its inputs, before the tick.
 */
#include "sound/snd/SndSoundParameterized.h"

#include <algorithm>
#include <cfloat>
#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndParameterGraph.h"

namespace Snd {

namespace {

// Objects from these lists are built with placement new, so whoever releases one runs its
// destructor by hand and then frees it to the list of its own type.
FreeList gSetFreeList(sizeof(SoundParameterized::Properties), alignof(SoundParameterized::Properties), 16,
                      FreeList::kReleaseEmpty);
FreeList gControlFreeList(sizeof(SoundParameterized::LayerControl), alignof(SoundParameterized::LayerControl), 16,
                          FreeList::kReleaseEmpty);
FreeList gControllerFreeList(sizeof(SoundParameterized::Controller), alignof(SoundParameterized::Controller), 16,
                             FreeList::kReleaseEmpty);
FreeList gParameterizedLayerFreeList(sizeof(SoundParameterized::Layer), alignof(SoundParameterized::Layer), 16,
                                     FreeList::kReleaseEmpty);

void DestroyControllers(ListSingle& controllers) {
  while (auto* c = FirstObject<SoundParameterized::Controller>(controllers)) {
    c->link.Remove();
    c->~Controller();
    gControllerFreeList.Free(c);
  }
}

}  // namespace

ListSingle SoundParameterized::Properties::smPropertyList;
ListSingle SoundParameterized::smSoundParameterizedList;

// --- Property sets -----------------------------------------------------------------------------

SoundParameterized::Properties::Properties() { mLink.object = this; }

SoundParameterized::Properties::~Properties() {
  // Controllers go before the control that holds their list, because nothing else leads to them
  // once it is gone.
  while (LayerControl* l = FirstObject<LayerControl>(layerControls)) {
    DestroyControllers(l->controllers);
    l->link.Remove();
    l->~LayerControl();
    gControlFreeList.Free(l);
  }
  mLink.Remove();
}

void SoundParameterized::Properties::Load(VekFileChunk& chunk, bool single) {
  LoadClass(chunk, single, [](VekFileChunk& set) {
    void* memory = gSetFreeList.Alloc();
    if (!memory) {
      VEK_WARN("no room for another parameterized sound: the record is skipped");
      return;
    }
    auto* props = new (memory) Properties;
    smPropertyList.AddTail(props->mLink);
    props->Read(set);
  });
}

void SoundParameterized::Properties::Read(VekFileChunk& set) {
  ReadProperties(set, {}, [this, &set](const PropertyRecord& r) {
    if (r.key == Key::kName) {
      if (r.Has(1)) name = r.Word(0);
    } else if (r.key == Key::kLayeredSet) {
      // The lookup happens once, here, so the layered set has to be loaded before this one;
      // otherwise the pointer is null and SetProperties leaves the sound without a set.
      if (r.Has(1)) layered = SoundLayered::Properties::FindByHashID(r.Word(0));
    } else if (r.key == Key::kLayer) {
      // The layer's control chunk is the set chunk's next child.
      if (!set.HasNextChild()) {
        VEK_WARN("sound configuration: a parameterized layer record without its control chunk");
        return;
      }
      VekFileChunk control = set.ReadNextChild();
      if (!control.IsValid()) return;
      // The control chunk is already taken at this point, so if no control can be had only this
      // layer is lost and the next layer record still meets its own chunk.
      if (LayerControl* l = AddLayerControl(0)) l->Read(control);
    }
  });
}

SoundParameterized::LayerControl* SoundParameterized::Properties::AddLayerControl(uint32_t layerName) {
  void* memory = gControlFreeList.Alloc();
  if (!memory) {
    VEK_WARN("no room for another parameterized layer: it is skipped");
    return nullptr;
  }
  auto* l = new (memory) LayerControl;
  l->layerName = layerName;
  l->link.object = l;
  layerControls.AddTail(l->link);
  return l;
}

void SoundParameterized::LayerControl::Read(VekFileChunk& control) {
  ReadProperties(control, {}, [this](const PropertyRecord& r) {
    if (r.key == Key::kName) {
      if (r.Has(1)) layerName = r.Word(0);
    } else if (r.key == Key::kController) {
      if (r.Has(3)) AddController(ParameterGraph::FindByHashID(r.Word(1)), r.Word(0), r.Word(2));
    }
  });
}

bool SoundParameterized::LayerControl::AddController(const ParameterGraph* graph, uint32_t input, uint32_t target) {
  void* memory = gControllerFreeList.Alloc();
  if (!memory) return false;  // skipped, as a missing controller changes nothing
  auto* c = new (memory) Controller;
  c->graph = graph;
  c->input = input;
  c->target = target;
  c->link.object = c;
  controllers.AddTail(c->link);
  return true;
}

SoundParameterized::Properties* SoundParameterized::Properties::FindByHashID(uint32_t name) {
  return FindObjectByName<Properties>(smPropertyList, name);
}

bool SoundParameterized::Properties::QueryParameter(uint32_t input) const {
  bool used = false;
  ForEachLayerControl([&](LayerControl* l) {
    ForEachObject<Controller>(l->controllers, [&](Controller* c) { used = used || c->input == input; });
  });
  return used;
}

void SoundParameterized::Properties::DestroyAll() {
  while (Properties* p = FirstObject<Properties>(smPropertyList)) {
    // The destructor unlinks the set, which ends the loop. Sounds only borrow their set, so they
    // must be taken off it first, for example by RemoveAll.
    p->~Properties();
    gSetFreeList.Free(p);
  }
}

// --- Parameterized sounds ----------------------------------------------------------------------

SoundParameterized::SoundParameterized() { MoveToList(smSoundParameterizedList); }

SoundParameterized::~SoundParameterized() {
  transport.RequestPlayState(SourceTransport::kStopped);
  SoundLayered::Update(0.0f);
  if (mProperties) {
    mProperties = nullptr;
    // The layer functions are passed even when clearing, since layers made by LayerCreate must
    // return to this class's free list.
    SoundLayered::SetProperties(nullptr, &LayerCreate, &LayerDestroy);
  }
}

void SoundParameterized::SetProperties(const Properties* properties) {
  if (mProperties || GetLayerCount() > 0) {
    mProperties = nullptr;
    SoundLayered::SetProperties(nullptr, &LayerCreate, &LayerDestroy);
  }
  if (!properties) return;
  SoundLayered::SetProperties(properties->layered, &LayerCreate, &LayerDestroy);
  // The set is kept only if the base now holds a layered set. Otherwise mProperties stays null,
  // and ResetParameters, SetParameter and the factor part of Update do nothing.
  if (GetProperties()) mProperties = properties;
}

SoundLayered::SoundLayer* SoundParameterized::LayerCreate() {
  void* memory = gParameterizedLayerFreeList.Alloc();
  // FindLayer and LayerDestroy cast to Layer without a check, so the layers of this sound have to
  // come from here.
  return memory ? new (memory) Layer : nullptr;
}

void SoundParameterized::LayerDestroy(SoundLayer* layer) {
  if (!layer) return;
  // The layer is unlinked and silenced first, so that nothing reaches or plays it once its memory
  // is back in the free list.
  layer->layerLink.Remove();
  layer->voice.bus.Stop(layer->voice.transport);
  layer->voice.Stop();
  layer->properties = nullptr;
  auto* l = static_cast<Layer*>(layer);
  l->~Layer();
  gParameterizedLayerFreeList.Free(l);
}

void SoundParameterized::ResetParameters() {
  if (!mProperties) return;
  mProperties->ForEachLayerControl([this](LayerControl* control) {
    if (Layer* l = FindLayer(control->layerName)) std::fill(std::begin(l->factors), std::end(l->factors), 1.0f);
  });
}

void SoundParameterized::SetParameter(uint32_t input, float value, bool raw) {
  if (!mProperties) return;
  mProperties->ForEachLayerControl([&](LayerControl* control) {
    ForEachObject<Controller>(control->controllers, [&](Controller* c) {
      // Controllers that share a target combine: from 1.0, outputs of 0.5 and 0.8 leave a factor
      // of 0.4. A second call for the same input multiplies again, which is why the factors are
      // reset before a new round of inputs.
      if (c->input != input) return;
      Layer* l = FindLayer(control->layerName);
      // An unknown target gives no index: such a controller is skipped.
      const int index = Sound::FindParameterIndexByHashID(c->target);
      if (!l || index < 0) return;
      if (raw) {
        l->factors[index] *= value;
      } else if (c->graph) {
        l->factors[index] *= c->graph->CalculateOutputValue(value);
      }
    });
  });
}

void SoundParameterized::Update(float dt) {
  SoundLayered::Update(dt);
  if (!mProperties || transport.GetCurrentPlayState() != SourceTransport::kPlaying) return;
  mProperties->ForEachLayerControl([this](LayerControl* control) {
    Layer* l = FindLayer(control->layerName);
    if (!l || !l->properties) return;
    // Each value starts from the layer's sound set and not from the voice, so running this every
    // tick does not compound the factors.
    const Sound::Properties& s = *l->properties;
    const float* f = l->factors;
    VoiceVirtualBus& v = l->voice;
    Source& source = v.values.source;
    // Gain cannot be raised above 1: a factor of 1.5 on a set gain of 0.8 gives 1.2, which is cut
    // to 1.0.
    v.bus.SetGain(source, std::clamp(f[0] * s.values.source.gain, 0.0f, 1.0f));
    source.pitch = std::clamp(f[1] * s.values.source.pitch, 0.1f, FLT_MAX);
    source.reverbGain = std::clamp(f[2] * s.values.source.reverbGain, 0.0f, FLT_MAX);
    source.flags |= Source::kPitchChanged | Source::kReverbGainChanged;
    v.values.source2D.pan = std::clamp(f[3] * s.values.source2D.pan, -1.0f, 1.0f);
    v.values.source2D.flags |= Source2D::kPanChanged;
    Source3D::Properties& p = v.values.properties3D;
    const Source3D::Properties& q = s.values.properties3D;
    // The order of these three matters, as each finished distance is the floor of the next, which
    // keeps minimum <= mute <= maximum. With a minimum of 10 at factor 2 and a mute distance of 15
    // at factor 1, the minimum becomes 20 and the mute distance is raised to 20.
    p.minDistance = std::clamp(f[4] * q.minDistance, 0.0f, FLT_MAX);
    p.muteDistance = std::clamp(f[5] * q.muteDistance, p.minDistance, FLT_MAX);
    p.maxDistance = std::clamp(f[6] * q.maxDistance, p.muteDistance, FLT_MAX);
    p.rollOff = std::clamp(f[7] * q.rollOff, 0.0f, FLT_MAX);
    // Index 8, the trigger, is passed over, so the roll-in values start at 9.
    p.rollIn = std::clamp(f[9] * q.rollIn, 0.0f, FLT_MAX);
    p.rollInDistance = std::clamp(f[10] * q.rollInDistance, 0.0f, FLT_MAX);
    p.flags |= 0x3F;
  });
}

void SoundParameterized::UpdateAll(float dt) {
  // The list links its objects as SoundLayered. The cast back holds because a sound joins this
  // list in the SoundParameterized constructor.
  ForEachObject<SoundLayered>(smSoundParameterizedList,
                              [dt](SoundLayered* s) { static_cast<SoundParameterized*>(s)->Update(dt); });
}

void SoundParameterized::RemoveAll() {
  while (SoundLayered* layered = FirstObject<SoundLayered>(smSoundParameterizedList)) {
    auto* s = static_cast<SoundParameterized*>(layered);
    s->transport.RequestPlayState(SourceTransport::kStopped);
    // Unlinking ends the loop. The object itself stays with its owner, but UpdateAll no longer
    // reaches it.
    s->UnlinkFromList();
    if (s->mProperties) {
      s->mProperties = nullptr;
      s->SoundLayered::SetProperties(nullptr, &LayerCreate, &LayerDestroy);
    }
  }
}

}  // namespace Snd
