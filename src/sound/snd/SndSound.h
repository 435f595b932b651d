#pragma once
// Sounds: the engine's one-shot or looping sample sound. A property set (bus, gains, pitch, pan,
// reverb send, 3D distances, priority, variation, play control and a weighted sample list) is
// loaded from configuration and played on a virtual voice. Snd::Sound::Play starts sounds that
// nobody owns on the fire-and-forget pool of 64 static virtual voices, stealing the weakest
// pool voice for a strictly stronger sound; owners that want control take a callback and a
// 16-bit handle (pool index + 1). Sound objects (the layers of layered and parameterized
// sounds) carry their own voice. The parameter table scales property values of a sound object.
//
// Property sets live from their configuration load to DestroyAll; the pool between Open and
// Close. Playing allocates nothing. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSource.h"
#include "sound/snd/SndVoiceVirtual.h"

class VekFileChunk;

namespace Snd {

class Bus;
class Sample;

// What every sound property set shares: its bus, name and group.
struct SoundProperties {
  Bus* bus = nullptr;  // null stands for the root bus
  uint32_t name = 0;
  uint32_t group = 0;
  bool Read(const PropertyRecord& r);
};

// What a sound or stream-sound set takes over from the set it inherits: its bus, the source's
// pitch, gain, reverb and looping, its pan, the 3D properties, priority and weight, and the
// variation; each marked changed so that the next play applies it.
template <class Set>
void InheritPlayValues(Set& to, const Set& from) {
  Source& s = to.values.source;
  const Source& f = from.values.source;
  s.pitch = f.pitch;
  s.gain = f.gain;
  s.reverbGain = f.reverbGain;
  s.flags = uint8_t((s.flags & ~Source::kLooping) | (f.flags & Source::kLooping) | Source::kPitchChanged |
                    Source::kGainChanged | Source::kReverbGainChanged | Source::kLoopSet);
  to.bus = from.bus;
  to.values.source2D.pan = from.values.source2D.pan;
  to.values.source2D.flags |= Source2D::kPanChanged;
  to.values.properties3D.CopyDistances(from.values.properties3D);
  to.values.Set3D(from.values.Is3D());
  to.virtualValues.priority = from.virtualValues.priority;
  to.virtualValues.weight = from.virtualValues.weight;
  to.virtualValues.flags |= SourceVirtual::kPriorityChanged | SourceVirtual::kWeightChanged;
  to.variation.playProbability = from.variation.playProbability;
  to.variation.minInterval = from.variation.minInterval;
  to.variation.intervalVariation = from.variation.intervalVariation;
  to.variation.randomStart = from.variation.randomStart;
  to.variation.gainVariation = from.variation.gainVariation;
  to.variation.pitchVariation = from.variation.pitchVariation;
}

// A virtual voice with its bus link.
class VoiceVirtualBus : public VoiceVirtual {
 public:
  VoiceVirtualBus(uintptr_t owner, VoiceVirtualManager* manager, bool resume)
      : VoiceVirtual(owner, manager, resume) {}
  SourceBus bus;
};

class Sound {
 public:
  class Properties : public SoundProperties {
   public:
    Properties();
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    static void Load(VekFileChunk& chunk, bool single);
    void Read(VekFileChunk& set);
    static Properties* FindByHashID(uint32_t name);
    // Every set of that name hash, in load order.
    static void ForEachByHashID(uint32_t name, void (*visit)(Properties& set, void* user), void* user);
    static uintptr_t SampleFindByHashID(uint32_t name);
    static void DestroyAll();
    static uint32_t GetCount() { return smPropertyList.GetCount(); }
    // Stops the voice and loads it with a sample (null: chosen from the list in use) and every
    // value of the set; a null source leaves the voice's 3D links as they are.
    void SetupVoiceVirtual(VoiceVirtualBus* voice, Source3D* source, const Sample* sample);
    const Sample* ChooseSample() const;

    bool Is3D() const { return values.Is3D(); }
    bool IsLooping() const { return values.source.IsLooping(); }

    Source2D3D values;
    SourceVirtual virtualValues;
    SourceVariation variation;
    ObjectWeightList samples;
    ObjectWeightList* samplesInUse = &samples;

   private:
    void Inherit(const Properties& from);
    ObjectLink<Properties> mLink;
    static ListSingle smPropertyList;
    static FreeList smFreeList;
  };

  using UserCallback = void (*)(VoiceVirtual* voice, void* user);

  // A sound object: a voice of its own on the properties' bus, in smSoundList.
  explicit Sound(Properties* properties);
  ~Sound();
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  static bool Open();
  static void Close();
  static void UpdateAll(float dt);
  // Plays fire-and-forget; the pool voice when a callback is given, else null (null also when
  // nothing was played).
  static VoiceVirtual* Play(Source3D* source, Properties* props, UserCallback callback,
                            void* user, bool skipIfSilent);
  // Restarts the sound object with a new sample and variation.
  void Play(bool fromStart);
  static VoiceVirtual* StealVoice(VoiceVirtualManager* manager, float priority);
  static void StopAll();
  static void RemoveAll();
  // Forgets the pool voice's user callback without stopping it; it keeps sounding at its own
  // copy of its last position and velocity.
  static void VoiceVirtualRelease(VoiceVirtual* voice);
  // Writes a pool voice's own velocity and points the voice at it.
  static void VoiceVirtualSetVelocity(VoiceVirtual* voice, const VekVector3& velocity);
  static uint16_t VoiceVirtualToVoiceVirtualHandle(const VoiceVirtual* voice);
  static VoiceVirtual* VoiceVirtualHandleToVoiceVirtual(uint16_t handle);
  static bool IsPoolVoice(const VoiceVirtual* voice);
  static int FindParameterIndexByHashID(uint32_t name);

  static void ParamSetGain(Sound* s, float v);
  static void ParamSetPitch(Sound* s, float v);
  static void ParamSetReverbGain(Sound* s, float v);
  static void ParamSetPan(Sound* s, float v);
  static void ParamSetMinDistance(Sound* s, float v);
  static void ParamSetMuteDistance(Sound* s, float v);
  static void ParamSetMaxDistance(Sound* s, float v);
  static void ParamSetRollOff(Sound* s, float v);
  static void ParamSetTrigger(Sound* s, float v);
  static void ParamSetRollIn(Sound* s, float v);
  static void ParamSetRollInDistance(Sound* s, float v);

  struct ParameterFunction {
    void (*set)(Sound* s, float v);
    uint32_t name;
  };
  static const ParameterFunction smParameterFunctions[11];

  VoiceVirtualBus voice;
  Properties* properties;  // null when detached

  static constexpr uint32_t kPoolSize = 64;

 private:
  struct PoolVoice {
    VoiceVirtualBus voice;
    UserCallback callback = nullptr;
    void* user = nullptr;
    PoolVoice();
  };
  static PoolVoice* PoolOf(const VoiceVirtual* voice);
  static void FireForgetInactiveCallback(const VoiceVirtual* voice, void* user);
  static VoiceVirtual* FindFreePoolVoice(VoiceVirtualManager* manager);
  static uintptr_t PoolOwner();

  ObjectLink<Sound> mLink;
  static ListSingle smSoundList;
  static PoolVoice* smVoiceVirtuals;
  static Source3D smSource3Ds[kPoolSize];
  static VekVector3 smSource3DPositions[kPoolSize];
  static VekVector3 smSource3DVelocities[kPoolSize];
};

}  // namespace Snd
