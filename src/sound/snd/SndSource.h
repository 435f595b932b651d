#pragma once
// The source classes: the small records every playing thing of the engine (virtual voice, real
// voice, stream slot) is built from. Each reads its own configuration keys and computes its own
// part of how a voice sounds: base values (pitch, gain, reverb send, looping), stereo pan, the
// 3D distances and Doppler of a positional source with its speaker gains, the play-state word
// shared by every transport, play controls and random variation, virtualisation priority, the
// link to a bus with its ducking, the I3DL2 room parameters, and weighted lists of objects.
//
// Plain records without virtual operations. Changed bits sit beside their values; the update
// that passes a value on clears its bit. Random draws come from the engine's own generator
// (Snd::RandomFloat), never from the simulation's. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"

class VekFileChunk;

namespace Snd {

class Bus;
class Space;
class Listener;
class Sample;
struct PropertyRecord;

// Five linear gains: front left, front right, rear left, rear right, reverb send.
struct GainMatrix {
  float m[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

struct Source {
  enum : uint8_t {
    kPitchChanged = 1,
    kLoopSet = 2,
    kGainChanged = 4,
    kReverbGainChanged = 8,
    kLooping = 16,
    kParametersCopied = 32,
  };
  // The highest pitch data may set: four octaves up, beyond any sound's use, so that pitch x
  // rate x Doppler stays a rate a buffer takes.
  static constexpr float kMaxPitch = 16.0f;
  float pitch = 1.0f;
  float gain = 1.0f;
  float reverbGain = 0.0f;
  uint8_t flags = 0x0F;
  bool Read(const PropertyRecord& r);
  bool IsLooping() const { return (flags & kLooping) != 0; }
};

struct Source2D {
  enum : uint8_t { kPanChanged = 1 };
  float pan = 0.0f;  // -1 full left .. 1 full right
  uint8_t flags = 0;
  bool Read(const PropertyRecord& r);
  // Speaker gains of a non-positional source with gain g and send s.
  void CalculateGain(float g, float s, GainMatrix& out) const;
};

class Source3D {
 public:
  struct Properties {
    enum : uint8_t { kDoppler = 0x40, kCentrePeak = 0x80 };
    float rollIn = 0.0f;  // read and copied; no calculation uses it
    float rollInDistance = 0.0f;
    float minDistance = 0.0f;
    float muteDistance = 1.0f;
    float maxDistance = 1.0f;
    float rollOff = 0.0f;
    float centrePeakFloor = 0.6f;
    uint8_t flags = kDoppler;  // bits 0-5 the six values changed, in order
    bool Read(const PropertyRecord& r);
    // Takes over another set's six distance values, each marked changed, and its Doppler flag;
    // this set's centre-peak flag stays its own. Every set that passes its 3D values on (an
    // inherited set, a played voice, a stream slot or object) does so through this.
    void CopyDistances(const Properties& from);
  };
  enum : uint8_t {
    kPositionLink = 1,
    kVelocityLink = 2,
    kSearchListener = 4,
    kPhaseInverted = 8,
  };

  explicit Source3D(Properties* properties = nullptr);

  // Finds the closest listener when asked (flag bit 2, kept set) or when there is none yet.
  void DetermineClosestListener();
  // The distance gain with centre-peak shaping.
  void CalculateGain(float& out) const;
  // Speaker gains with gain g and send s; updates the last angle and the phase flag.
  void CalculateGain(float g, float s, GainMatrix& out);
  // The Doppler factor (1 without a listener or with Doppler off), at least kMinDoppler; 1 when
  // the positions or factors give no finite value. A source receding at the speed of sound or
  // faster, whose factor would be 0 or below, plays at the lowest one. There is no top: the
  // voice bounds the rate it plays at.
  static constexpr float kMinDoppler = 1.0f / 64.0f;
  float CalculatePitch() const;
  void CopyParameters(const Source3D& other);

  VekVector3 relativePosition{0.0f, 0.0f, 0.0f};
  const VekVector3* position;
  const VekVector3* velocity;
  float distance = 0.0f;
  Listener* listener = nullptr;
  Properties* properties;
  float lastAngle = 0.0f;
  uint8_t flags = kSearchListener;
};

// The values of a property set or voice that can be 2D or 3D.
struct Source2D3D {
  enum : uint8_t { k3D = 1, kPrevious3D = 2, k3DChanged = 4 };
  Source source;
  Source2D source2D;
  Source3D::Properties properties3D;
  uint8_t mode3D = 0;
  bool Read(const PropertyRecord& r);
  bool Is3D() const { return (mode3D & k3D) != 0; }
  void Set3D(bool on) { mode3D = uint8_t((mode3D & k3D ? kPrevious3D : 0) | (on ? k3D : 0) | k3DChanged); }
  // pitch x the 3D source's Doppler factor in 3D mode, else pitch.
  float CalculatePitch(const Source3D* source3D) const;
};

struct SourceTransport {
  enum PlayState : uint8_t { kNone = 0, kPlaying = 1, kPausing = 2, kPaused = 3, kStopped = 4 };
  enum : uint16_t {
    kRequestPlay = 0x1,
    kRequestStop = 0x2,
    kRequestPause = 0x4,
    kRequestMask = 0x7,
    kCurrentPlaying = 0x8,
    kCurrentPaused = 0x10,
    kCurrentPausing = 0x20,
    kCurrentStopped = 0x40,
    kCurrentMask = 0x78,
    kPositionSet = 0x80,
    kReportCurrent = 0x100,
  };
  uint32_t position = 0;  // sample frames
  uint16_t flags = kCurrentStopped;

  // Asked of every voice each engine tick: here, where they inline.
  PlayState GetCurrentPlayState() const {
    if (flags & kCurrentPlaying) return kPlaying;
    if (flags & kCurrentPaused) return kPaused;
    if (flags & kCurrentPausing) return kPausing;
    if (flags & kCurrentStopped) return kStopped;
    return kNone;
  }
  PlayState QueryDesiredPlayState() const {
    if (flags & kRequestPlay) return kPlaying;
    if (flags & kRequestPause) return kPaused;
    if (flags & kRequestStop) return kStopped;
    return kNone;
  }
  PlayState GetPlayState() const {
    const PlayState desired = QueryDesiredPlayState();
    if (desired != kNone && !(flags & kReportCurrent)) return desired;
    return GetCurrentPlayState();
  }
  void SetPlayState(PlayState state);
  // Requests a state (replacing any pending request).
  void RequestPlayState(PlayState state);
  void SetPosition(uint32_t frames) {
    position = frames;
    flags |= kPositionSet;
  }
};

struct SourceTransportControl {
  float playProbability = 1.0f;  // also the choice threshold of a weighted entry
  float minInterval = 0.0f;
  float intervalVariation = 0.0f;
  float nextAllowedTime = 0.0f;
  uint8_t randomStart = 0;
  bool Read(const PropertyRecord& r);
  // May a play start now; sets the next allowed time.
  bool DeterminePlaySource(bool force);
};

struct SourceVariation : SourceTransportControl {
  float gainVariation = 0.0f;
  float pitchVariation = 0.0f;
  bool Read(const PropertyRecord& r);
  float CalculateGain(float gain) const;
  float CalculatePitch(float pitch) const;
};

struct SourceI3DL2;

struct SourceVirtual {
  enum : uint8_t { kPriorityChanged = 1, kWeightChanged = 2 };
  float priority = 1.0f;
  float weight = 0.5f;
  uint8_t flags = 0;
  bool Read(const PropertyRecord& r);
  // The priority of a voice: its gain (times its distance gain in 3D, times the room estimate)
  // weighted against the base priority; 0 unless playing.
  float CalculatePriority(const SourceTransport& transport, const Source2D3D& values,
                          Source3D& source3D, const SourceI3DL2* room, float scale,
                          bool assumePlaying) const;
  // The priority of a sound not yet on a voice.
  float CalculatePriority(uint8_t playState, float age, bool fresh, float gain) const;
};

// The link of a source to its bus, with the bus's ducking.
class SourceBus {
 public:
  Bus* GetBus() const { return mBus; }
  void SetBus(Bus* bus);  // null: the root bus
  float GetGain() const { return mGainFactor; }
  // factor x the bus's final gain into the source, with its changed bit.
  void SetGain(Source& source, float factor);
  void Play(const SourceTransport& transport);
  void Stop(const SourceTransport& transport);
  void Update(Source& source, const SourceTransport& transport);
  uint8_t GetState() const { return mState; }

 private:
  void Release();
  Bus* mBus = nullptr;  // null stands for the root bus
  float mGainFactor = 1.0f;
  uint8_t mState = 4;
};

struct SourceI3DL2 {
  enum : uint16_t { kAllChanged = 0x1FF, kSameSpace = 0x200, kReevaluate = 0x400 };
  const Space* space = nullptr;
  // direct, direct HF, room, room HF, room roll-off factor, obstruction, obstruction LF ratio,
  // occlusion, occlusion LF ratio.
  float params[9] = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const Space* listenerSpace = nullptr;
  uint16_t flags = kAllChanged;

  bool Read(const PropertyRecord& r);
  // Re-evaluates the source's space; true when it changed (then, with apply, the listener's
  // space fills the parameters).
  bool Update(const Space* listenerSpace, const VekVector3& position, bool apply, bool* same);
  void CopyParameters(const SourceI3DL2& other);
  float CalculateGainEstimate() const { return 0.5f * (params[5] + params[7]); }
};

struct SourceI3DL2Interpolated {
  SourceI3DL2 current;
  SourceI3DL2 target;
  uint8_t interpolating = 0;
  void Update(const Space* listenerSpace, const VekVector3& position, bool interpolate);
};

// A weighted list of objects (samples, stream entries), chosen by weight or in sequence.
class ObjectWeightList {
 public:
  struct Entry : SourceTransportControl {  // playProbability holds the choice threshold
    ObjectLink<Entry> link;
    uintptr_t object = 0;  // a pointer, or an id as the owner resolves it
  };
  using Resolver = uintptr_t (*)(uint32_t id);

  ObjectWeightList();
  ~ObjectWeightList();
  ObjectWeightList(const ObjectWeightList&) = delete;
  ObjectWeightList& operator=(const ObjectWeightList&) = delete;

  bool Read(const PropertyRecord& r);  // the sequential key
  // Reads an entry chunk (each child: key, count, id, weight[, interval, variation]); false when
  // an entry cannot be had or the list is empty.
  bool ReadObjectWeights(VekFileChunk& chunk, uint32_t key, Resolver resolve);
  // A list record's entries follow as the set chunk's next child: reads them. A missing list, or
  // one that holds no entry, is warned about naming the set (`what` and its name hash) and what
  // the list holds (`entries`); a child that cannot be read is left to the chunk's walker.
  enum class ListRead { kMissing, kUnreadable, kEmpty, kRead };
  ListRead ReadFollowingList(VekFileChunk& set, uint32_t key, Resolver resolve, const char* what,
                             uint32_t name, const char* entries);
  // Appends an entry holding its weight; Finish turns the weights of all entries into
  // thresholds (call it once after the last Add).
  bool Add(uintptr_t object, float weight, float minInterval, float intervalVariation);
  void Finish();
  // Chooses an entry; 0 when nothing may play.
  uintptr_t GetObject();
  void Clear();
  uint32_t GetCount() const { return mEntries.GetCount(); }
  bool IsEmpty() const { return mEntries.IsEmpty(); }
  void SetSequential(bool on) { mSequential = on; }
  // The thresholds, in list order (for tests and the debug display).
  float GetThreshold(uint32_t index) const;

  static FreeList smFreeList;

 private:
  ListSingle mEntries;
  Entry* mLast = nullptr;
  uint8_t mSequential = 0;
};

}  // namespace Snd
