#pragma once
// Parameterized sounds: an owned layered sound whose layers follow named game values. A set names
// a layered set and gives, per layer, controllers: each maps one named input through a
// parameter graph and multiplies one of the eleven parameters of that layer (the parameter table
// of Snd::Sound: gain, pitch, reverb gain, pan, distances, roll-off, trigger, roll-in). The owner
// resets the factors, feeds its inputs each frame, and the engine's tick applies the factors
// times the layer's sound values to the layer voices while the sound plays (the trigger factor
// is not applied). Factors keep their values until ResetParameters.
//
// Property sets live from their load to DestroyAll. Main thread only.

#include <cstdint>

#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSoundLayered.h"

class VekFileChunk;

namespace Snd {

class ParameterGraph;

class SoundParameterized : public SoundLayered {
 public:
  struct Controller {
    const ParameterGraph* graph = nullptr;  // null: only raw values act
    uint32_t input = 0;                     // the game value's name
    uint32_t target = 0;                    // one of the eleven parameter names
    ObjectLink<Controller> link;
  };
  struct LayerControl {
    uint32_t layerName = 0;
    ListSingle controllers;
    ObjectLink<LayerControl> link;
    void Read(VekFileChunk& control);
    bool AddController(const ParameterGraph* graph, uint32_t input, uint32_t target);
  };

  class Properties {
   public:
    Properties();
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    static void Load(VekFileChunk& chunk, bool single);
    void Read(VekFileChunk& set);
    static Properties* FindByHashID(uint32_t name);
    // Whether any controller of any layer takes that input.
    bool QueryParameter(uint32_t input) const;
    static void DestroyAll();
    static uint32_t GetCount() { return smPropertyList.GetCount(); }
    // A new layer control (also for sets built in code); null when none could be had.
    LayerControl* AddLayerControl(uint32_t layerName);
    template <typename Fn>
    void ForEachLayerControl(Fn fn) const {
      ForEachObject<LayerControl>(layerControls, fn);
    }

    uint32_t name = 0;
    ListSingle layerControls;
    const SoundLayered::Properties* layered = nullptr;  // null until read or when not loaded

   private:
    ObjectLink<Properties> mLink;
    static ListSingle smPropertyList;
  };

  // A layer with its eleven factors, in the parameter table's order, 1.0 when made.
  struct Layer : SoundLayered::SoundLayer {
    float factors[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  };

  SoundParameterized();
  ~SoundParameterized();

  void SetProperties(const Properties* properties);
  const Properties* GetParameterizedProperties() const { return mProperties; }
  static SoundLayer* LayerCreate();
  static void LayerDestroy(SoundLayer* layer);

  void ResetParameters();
  // Multiplies the factor of every controller taking `input`: by the value when raw, else by
  // its graph's output (nothing without a graph).
  void SetParameter(uint32_t input, float value, bool raw);
  // The layer object of a layer control (null when its layered set lacks that layer).
  Layer* FindLayer(uint32_t layerName) const { return static_cast<Layer*>(FindLayerByHashID(layerName)); }

  void Update(float dt);
  static void UpdateAll(float dt);
  static void RemoveAll();

 private:
  const Properties* mProperties = nullptr;
  static ListSingle smSoundParameterizedList;
};

}  // namespace Snd
