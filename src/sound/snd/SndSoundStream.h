#pragma once
// Stream sounds: named property sets, loaded from the sound configuration like sounds, whose
// sound is a segment of a stream instead of a sample. A set names its stream, holds a weighted
// list of segment ids and the usual bus, gain, pitch, pan, 3D, priority, variation and play
// control values. Play starts an idle engine slot that holds the stream at once, or queues the
// request on that slot so that the strongest requests made before the next engine tick play
// first, one after another as the slot comes free (at most 4 waiting per slot, 24 in all).
// Music loads its slot with SetupStream directly.
//
// A SoundStream object is the other way: a virtual voice whose sample is a segment. Set up from
// a property set, it moves to the voice manager of its stream's header, whose real voices are
// the slots holding that header, so stream sounds are ranked and virtualised like the others: a
// voice without a slot plays on silently and takes one back when it ranks high enough.
//
// Property sets live from their load to DestroyAll; requests are static. Main thread only; the
// engine's tick runs UpdateAll with the update thread paused.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/snd/SndFreeList.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSource.h"

class VekFileChunk;

namespace Snd {

class Stream;

class SoundStream {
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
    static void DestroyAll();
    static uint32_t GetCount() { return smPropertyList.GetCount(); }

    // The audibility priority of a play at the position with the velocity (null: the origin).
    float CalculatePriority(const VekVector3* position, const VekVector3* velocity) const;
    // Loads the slot with a segment (entry 0: chosen from the entries in use) and the set's
    // values; false when the slot holds no header or none of its headers has that segment.
    bool SetupStream(Stream* slot, uint32_t entry) const;
    // Prepares a stream sound object: its voice moves to the manager of the header that holds
    // the set's stream and takes the set's values. Without that header the object stays as it
    // was (its properties are still stored) and plays nothing.
    void SetupSoundStream(SoundStream* object) const;
    bool Is3D() const { return values.Is3D(); }

    SourceVirtual virtualValues;
    Source2D3D values;
    SourceVariation variation;
    ObjectWeightList entries;
    ObjectWeightList* entriesInUse = &entries;
    uint32_t stream = 0;  // name hash of the stream whose segments play

   private:
    void Inherit(const Properties& from);
    ObjectLink<Properties> mLink;
    static ListSingle smPropertyList;
    static FreeList smFreeList;
  };

  // A queued request.
  struct FireForget {
    const Properties* properties = nullptr;
    VekVector3 position{0.0f, 0.0f, 0.0f};
    VekVector3 velocity{0.0f, 0.0f, 0.0f};
    float pitch = 1.0f;
    float gain = 0.0f;
    uint32_t entry = 0;
    float priority = 0.0f;
    FireForget* next = nullptr;  // in a queue or the free list
  };

  // A stream sound object, in smList from construction to destruction.
  SoundStream();
  ~SoundStream();
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;
  // Chooses a segment and plays it through the voice; the header's manager then gives the voice
  // a slot. Nothing without properties, on a play-control refusal, or when the header or the
  // segment is not loaded.
  void Play(bool fromStart);
  VoiceVirtualBus voice;
  const Properties* properties = nullptr;
  static uint32_t GetObjectCount() { return smList.GetCount(); }

  static constexpr uint32_t kRequests = 24;
  static constexpr uint32_t kQueueLimit = 4;
  static constexpr uint32_t kSlots = 6;

  // Plays the set on the first stopped slot that holds its stream: at once, or queued.
  static void Play(const Properties* properties, const Source3D* source, bool queue);
  static void Play(const Properties* properties, bool queue) { Play(properties, nullptr, queue); }
  // Starts the set at once on the first stopped slot that holds its stream, as Play without
  // queue, but the slot keeps copies of the source's vectors (as a queued request's): for a
  // caller whose vectors go before the sound ends.
  static void PlayCopied(const Properties* properties, const Source3D* source);
  // Queues a request of that priority on slot i; null when none is free or it was dropped.
  static FireForget* AllocFireForget(uint32_t slot, float priority, bool dropSelfWhenWeakest);
  // Takes the strongest request of slot i off its queue (its values stay readable).
  static FireForget* GetFireForget(uint32_t slot);
  static uint32_t GetQueuedCount(uint32_t slot) { return slot < kSlots ? smCount[slot] : 0; }
  static void StopAll();
  // Stops every slot whose sound follows *position and lets it follow nothing: a sound's owner
  // calls it before the vector it handed to Play goes away.
  static void StopFollowing(const VekVector3* position);
  // Lets every slot, and the renderers its substreams play through, follow nothing: at a
  // state's end the owners of the vectors they follow may be gone before the slots stop.
  static void StopFollowingAll();
  static void Init();
  // Hands the queued requests to stopped slots and refreshes every object's bus gain.
  static void UpdateAll();

 private:
  static void Play(const Properties* properties, const Source3D* source, bool queue, bool copy);
  static void Free(FireForget* request);
  ObjectLink<SoundStream> mLink;
  static ListSingle smList;
  static FireForget smFireForget[kRequests];
  static FireForget* smQueue[kSlots];
  static uint32_t smCount[kSlots];
  static FireForget* smFree;
  static VekVector3 smPlayingPos[kSlots];
  static VekVector3 smPlayingVel[kSlots];
};

}  // namespace Snd
