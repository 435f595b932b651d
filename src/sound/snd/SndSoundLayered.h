#pragma once
// Layered sounds: several sounds played together, each layer after its own start delay with a
// random spread (delay + variation x (2r - 1)). Two forms:
//  - fire-and-forget (Play): layers of delay exactly 0 start at once on the sound pool; the
//    others wait in one of 64 static pending slots at a copy of the source's position and fire
//    from UpdateAll once their delay has passed. With every slot pending, a layer takes the
//    weakest slot only when it is strictly stronger, else it is dropped.
//  - owned (SoundLayered objects): one sound object per layer; the owner requests play, pause
//    or stop on the transport and the next Update applies the last request. While playing, a
//    layer that is not sounding starts on the first tick at which a fresh delay draw does not
//    exceed the time since play was requested (so a layer that ended early starts again).
//
// Property sets live from their configuration load to DestroyAll; layer objects and sets come
// from block free lists, the pending slots allocate nothing. Main thread only; the engine's tick
// runs UpdateAll with the update thread paused.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSource.h"

class VekFileChunk;

namespace Snd {

class SoundLayered {
 public:
  class Properties {
   public:
    struct Layer {
      Sound::Properties* sound = nullptr;  // never null
      float delay = 0.0f;                         // seconds after the start
      float delayVariation = 0.0f;                // seconds of spread
      uint32_t name = 0;                          // the layer's name inside its set
      ObjectLink<Layer> link;
      // delay + variation x (2r - 1).
      float DrawDelay() const;
    };

    Properties();
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    static void Load(VekFileChunk& chunk, bool single);
    void Read(VekFileChunk& set);
    static Properties* FindByHashID(uint32_t name);
    const Layer* FindLayerByHashID(uint32_t layerName) const;
    static void DestroyAll();
    static uint32_t GetCount() { return smPropertyList.GetCount(); }

    // Appends a layer (also for sets built in code); false when no record could be had.
    bool AddLayer(Sound::Properties* sound, float delay, float variation, uint32_t layerName);
    uint32_t GetLayerCount() const { return layers.GetCount(); }
    template <typename Fn>
    void ForEachLayer(Fn fn) const {
      ForEachObject<Layer>(layers, [&](Layer* l) { fn(*l); });
    }

    uint32_t name = 0;
    ListSingle layers;

   private:
    ObjectLink<Properties> mLink;
    static ListSingle smPropertyList;
    static FreeList smFreeList;
    static FreeList smLayerFreeList;
  };

  // A layer object: a sound object with its link in its layered sound's list.
  struct SoundLayer : Sound {
    SoundLayer() : Sound(nullptr) { layerLink.object = this; }
    ObjectLink<SoundLayer> layerLink;
  };
  using LayerCreate = SoundLayer* (*)();
  using LayerDestroy = void (*)(SoundLayer* layer);

  SoundLayered();
  ~SoundLayered();
  SoundLayered(const SoundLayered&) = delete;
  SoundLayered& operator=(const SoundLayered&) = delete;

  // Destroys the current layers and makes one per layer of properties (null: none). A failed
  // layer leaves the object without layers and without properties.
  void SetProperties(const Properties* properties, LayerCreate create, LayerDestroy destroy);
  static SoundLayer* SoundLayerCreate();
  static void SoundLayerDestroy(SoundLayer* layer);

  void Update(float dt);
  static void UpdateAll(float dt);
  // Points every layer's position (velocity) at the vector; null: the engine's null vector.
  void SetPosition(const VekVector3* position);
  void SetVelocity(const VekVector3* velocity);
  // The layer object at the place of the properties' first layer of that name; null if none.
  SoundLayer* FindLayerByHashID(uint32_t layerName) const;
  template <typename Fn>
  void ForEachLayer(Fn fn) const {
    ForEachObject<SoundLayer>(mLayers, fn);
  }
  uint16_t GetLayerCount() const { return mLayerCount; }
  uint16_t GetStartedCount() const { return mStartedCount; }
  const Properties* GetProperties() const { return mProperties; }
  static void RemoveAll();

  // A pending fire-and-forget layer: the copied source (whose links point at the slot's own
  // vectors), the drawn delay and the priority its sound would start with.
  struct FireForgetLayer : List::Node {
    VekVector3 position{0.0f, 0.0f, 0.0f};
    VekVector3 velocity{0.0f, 0.0f, 0.0f};
    float elapsed = 0.0f;
    float delay = 0.0f;
    float priority = 0.0f;
    Source3D source;
    bool positional = false;  // filled with a source: its layer sounds where the source was
    const Properties::Layer* layer = nullptr;

    // Fills the slot, draws its delay and makes it the newest pending slot; priority 0 is
    // computed at the source. Without a source the layer sounds without a position (never at
    // the position of the slot's previous layer).
    static void Play(FireForgetLayer& slot, Source3D* source, const Properties::Layer* layer, float priority);
    // Cancels every pending layer; layers already sounding go on.
    static void StopAll();
    static uint32_t GetPendingCount();
  };
  static constexpr uint32_t kFireForgetLayers = 64;

  // Fire-and-forget play of every layer of the set at the source; without a source (a
  // controllable sound given no position) the layers sound without a position.
  static void Play(Source3D* source, const Properties* properties);
  static bool Open();
  static void Close();
  static bool IsOpen() { return smIsOpen; }
  // The priority the layer's sound would start with at the source now (null: without a
  // position).
  static float LayerPriority(const Properties::Layer& layer, Source3D* source);

  SourceTransport transport;

 protected:
  // The parameterized sound keeps its objects in a list of its own.
  void MoveToList(ListSingle& list);
  void UnlinkFromList() { mLink.Remove(); }

 private:
  static void FireDue(float dt);

  ListSingle mLayers;
  ObjectLink<SoundLayered> mLink;
  uint16_t mLayerCount = 0;
  uint16_t mStartedCount = 0;
  float mElapsed = 0.0f;
  const Properties* mProperties = nullptr;

  static ListSingle smSoundLayeredList;
  static FreeList smSoundLayerFreeList;
  static FireForgetLayer smFireForgetLayerStorage[kFireForgetLayers];
  static List smActiveList;
  static List smInactiveList;
  static bool smIsOpen;
};

}  // namespace Snd
