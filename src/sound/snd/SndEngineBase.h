#pragma once
// Snd::EngineBase: the platform-neutral heart of the sound engine. It owns the engine's fixed
// resources (the sound memory allocator, the engine clock, the speaker configuration), opens and
// closes them, runs the per-tick update that drives the other Snd classes in a fixed order, and
// loads "snd_" configuration chunks, handing each record to the loader of its class.
//
// The configuration format: a "snd_" chunk holds nested "snd_" chunks, sample bank chunks,
// stream chunks (skipped here) and configured objects. An object is two children: a "DATA"
// chunk with its class's type hash, then a property chunk whose children are property records
// of key (u32), count (u8) and count 4-byte values (tags of both are not examined). A record
// whose values would run past its chunk, or with fewer values than its key reads, is skipped
// with a warning; a "DATA" record of an unknown type is skipped with its property chunk.
//
// All static; main thread only.

#include <cstdint>
#include <cstring>
#include <span>

#include "core/VekFileChunk.h"
#include "sound/snd/SndAllocBitmap.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndStream.h"
#include "sound/snd/SndVoice.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace Snd {

// One well-formed property record: its key, its count and the bytes of its values.
struct PropertyRecord {
  uint32_t key = 0;
  uint8_t count = 0;
  // True when the record holds at least n values; else warns once per record.
  bool Has(uint32_t n) const;
  const uint8_t* values = nullptr;  // count x 4 bytes, little-endian

  uint32_t Word(uint32_t i) const {
    const uint8_t* v = values + 4 * i;
    return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
  }
  // Value i as a float; a value that is not a finite number is warned about and read as 0.
  float Float(uint32_t i) const;
};

// A float value of the sound configuration under a key: a value that is not a finite number is
// warned about and read as 0 (clamps let NaN through, and infinities make every product and
// conversion undefined).
float FiniteValue(float value, uint32_t key);

// A key a class reader knows, with the values it reads.
struct PropertyKey {
  uint32_t key;
  uint8_t values;
};

// The configuration chunks of the sound engine, the music and the foley tables pair each "DATA"
// record with the property chunk that follows it. A property chunk met where a record should
// be (its record is missing) is warned about, naming what reads it (what: "sound
// configuration", "music", "foley"); true when the child was one.
bool IsStrayPropertyChunk(const VekFileChunk& child, const char* what);
// True when a property chunk holds a record of the key (the name that finds the object).
bool HasPropertyRecord(const VekFileChunk& properties, uint32_t key);

namespace detail {
using RecordFunction = void (*)(const PropertyRecord& record, void* user);
void ReadProperties(VekFileChunk& properties, std::span<const PropertyKey> keys,
                    RecordFunction fn, void* user);
using ObjectFunction = void (*)(VekFileChunk& properties, void* user);
void LoadClass(VekFileChunk& chunk, bool single, ObjectFunction fn, void* user);
}  // namespace detail

// Reads the records of a property chunk, calling fn for each well-formed record whose key is in
// `keys` with at least the values that key reads (an empty table: every well-formed record,
// whose count the reader checks). Malformed records are skipped with a warning. fn may read the
// next child of `properties` itself (a record that announces a chunk of entries).
template <typename Fn>
void ReadProperties(VekFileChunk& properties, std::span<const PropertyKey> keys, Fn fn) {
  detail::ReadProperties(
      properties, keys,
      [](const PropertyRecord& r, void* user) { (*static_cast<Fn*>(user))(r); }, &fn);
}

// The class loader every configurable class shares: from the chunk's child cursor, finds the
// next "DATA" child, takes the child after it as the property chunk and calls fn with it; with
// single set it stops after that record, else it goes on with every further "DATA" record.
template <typename Fn>
void LoadClass(VekFileChunk& chunk, bool single, Fn fn) {
  detail::LoadClass(
      chunk, single, [](VekFileChunk& p, void* user) { (*static_cast<Fn*>(user))(p); }, &fn);
}

class EngineBase {
 public:
  // An entry of a caller's override table for LoadConfiguration: a child tag or a record type,
  // and the function that takes that child (or the record cursor) instead.
  struct CallbackOverride {
    uint32_t id;
    void (*function)(VekFileChunk& chunk, const char* name, void* user);
    void* user;
  };

  static bool Open();
  static void Close();
  // Destroys every configured object: parameter graphs, sounds, spaces, reverb presets and
  // sample banks, then every bus below the root. Voices still holding a sample stop and let it
  // go before the banks are freed.
  static void DestroyAll();
  // The per-tick update; nothing for dt <= 0.
  static void Update(float dt, bool full);
  // Loads one configuration chunk (see the header note); bank chunks load only with loadBanks.
  static void LoadConfiguration(VekFileChunk& chunk, const char* name, bool loadBanks,
                                const CallbackOverride* overrides, uint32_t count);
  static float GetTimeElapsed() { return smTimeElapsed; }
  // The first listener not in use; null when all four are.
  static Listener* GetFreeListener();
  // The engine's voice manager, for 2D and 3D voices alike.
  static VoiceVirtualManager* GetVoiceVirtualManager(bool) { return &smVoiceVirtualManager; }
  // Real voice i (0 to 31); null while closed.
  static Voice* GetVoice(uint32_t i) { return smVoices && i < kVoiceCount ? &smVoices[i] : nullptr; }

  // Stream slot i (0 to 5); null while closed or out of range.
  static Stream* GetStream(uint32_t i) { return smStreams && i < kStreamCount ? &smStreams[i] : nullptr; }
  // The first slot that holds no stream header; null when all six do.
  static Stream* GetFreeStream();
  // Among the slots holding a stream header of that name: the first one that is stopped, else
  // the last one found; null when none holds it.
  static Stream* GetOpenStream(uint32_t name);
  static uint32_t GetStreamIndex(const Stream* slot) { return uint32_t(slot - smStreams); }

  static constexpr uint32_t kStreamCount = 6;
  static constexpr uint32_t kVoiceCount = 32;
  static constexpr uint32_t kListenerCount = 4;

  static bool smOpened;  // between Open and Close
  static Listener smListeners[kListenerCount];
  static VoiceVirtualManager smVoiceVirtualManager;
  static Voice* smVoices;  // the 32 real voices, built in place by Open
  static Stream* smStreams;  // the 6 stream slots, made by Open
  static MemoryBitmap smSoundRAMAllocator;
  static float smTimeElapsed;  // seconds since Open
  static uint32_t smSpeakerConfig;

  // The sound memory the back end sets up: 32 MiB in 128-byte entries.
  static constexpr uint32_t kSoundMemorySize = 0x2000000u;
  static constexpr uint32_t kSoundMemoryEntrySize = 128u;

 private:
  static void ReleaseSamples();
};

}  // namespace Snd
