/*
 * Starts, ticks and stops the sound engine, and walks configuration chunks to build its objects.
 * Open builds the real voices in static storage, registers them with the virtual voice manager and
 * makes the stream slots; Update advances them, and Close shuts the streams, then the configured
 * objects, then the voices. LoadConfiguration finds a "DATA" record, picks a loader by its type
 * word and hands over a child cursor; LoadClass and ReadProperties are the shared steps that turn
 * such a cursor into PropertyRecord values. The update thread reads the same voices and streams,
 * which is why Open expects it to stand still and ReleaseSamples pauses it.
 */
#include "sound/snd/SndEngineBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekNotBuilt.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndNestGuard.h"
#include "sound/snd/SndParameterGraph.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSound.h"
#include "sound/snd/SndSoundLayered.h"
#include "sound/snd/SndSoundParameterized.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

namespace {

constexpr uint32_t kTagSnd = vek::chunk::MakeTag("snd_");
constexpr uint32_t kTagData = vek::chunk::MakeTag("DATA");
constexpr uint32_t kTagProp = vek::chunk::MakeTag("PROP");
// Key (4) and count (1) come before the values.
constexpr uint32_t kRecordHeader = 5;

using ClassLoader = void (*)(VekFileChunk& chunk, bool single);

// The record types the engine knows, with their class loaders (null: that class is not built
// yet and its records are passed over).
struct TypeLoader {
  uint32_t type;
  const char* name;
  ClassLoader loader;
};
// Two ids may share a loader, as the two sound ids and the two stream ids do. LoadConfiguration
// uses an entry's index in this table to remember which class it has already noted as not built.
constexpr TypeLoader kTypeLoaders[] = {
    {Key::kTypeBus, "Snd::Bus::Load", &Bus::Load},
    {Key::kTypeSpace, "Snd::Space::Load", &Space::Load},
    {Key::kTypeReverbPreset, "Snd::I3DL2ReverbPreset::Load", &I3DL2ReverbPreset::Load},
    {Key::kTypeSound, "Snd::Sound::Properties::Load", &Sound::Properties::Load},
    {Key::kTypeSoundAlt, "Snd::Sound::Properties::Load", &Sound::Properties::Load},
    {Key::kTypeSoundStream, "Snd::SoundStream::Properties::Load", &SoundStream::Properties::Load},
    {Key::kTypeSoundStreamAlt, "Snd::SoundStream::Properties::Load", &SoundStream::Properties::Load},
    {Key::kTypeSoundLayered, "Snd::SoundLayered::Properties::Load", &SoundLayered::Properties::Load},
    {Key::kTypeSoundParameterized, "Snd::SoundParameterized::Properties::Load",
     &SoundParameterized::Properties::Load},
    {Key::kTypeParameterGraph, "Snd::ParameterGraph::Load", &ParameterGraph::Load},
};

const TypeLoader* FindLoader(uint32_t type) {
  for (const TypeLoader& t : kTypeLoaders) {
    if (t.type == type) return &t;
  }
  return nullptr;
}

// LoadConfiguration searches the same table by child tag and by record type, so an entry's id can
// match either. The first match wins, and a null table gives null whatever the count.
const EngineBase::CallbackOverride* FindOverride(const EngineBase::CallbackOverride* table,
                                                 uint32_t count, uint32_t id) {
  for (uint32_t i = 0; table && i < count; ++i) {
    if (table[i].id == id) return &table[i];
  }
  return nullptr;
}

// Unknown record types are reported once each.
void WarnUnknownType(uint32_t type) {
  // Kept for the life of the process, so a type reported while loading one configuration stays
  // quiet in the next.
  static std::vector<uint32_t> sReported;
  if (std::find(sReported.begin(), sReported.end(), type) != sReported.end()) return;
  sReported.push_back(type);
  VEK_WARN("sound configuration: record type 0x%08X has no loader; its records are skipped", type);
}

// True when the cursor's next child starts after `child` (the cursor has passed it).
bool CursorPassed(const VekFileChunk& cursor, const VekFileChunk& child) {
  if (!cursor.HasNextChild()) return true;
  // The look ahead runs on a copy, so the caller's cursor stays where it is.
  VekFileChunk peek = cursor;
  VekFileChunk next = peek.ReadNextChild();
  // Both chunks come from the same parent, so data starts order them. With children at 8, 40 and
  // 96 and `child` at 40, a cursor about to read 96 has passed it; one about to read 40 has not.
  return !next.IsValid() || next.GetDataStart() > child.GetDataStart();
}

}  // namespace

bool EngineBase::smOpened = false;
Listener EngineBase::smListeners[EngineBase::kListenerCount];
VoiceVirtualManager EngineBase::smVoiceVirtualManager;
Voice* EngineBase::smVoices = nullptr;
Stream* EngineBase::smStreams = nullptr;
namespace {
// Raw aligned bytes rather than an array of Voice, so no voice is constructed before Open does it.
alignas(Voice) unsigned char gVoiceStorage[EngineBase::kVoiceCount * sizeof(Voice)];
}  // namespace
MemoryBitmap EngineBase::smSoundRAMAllocator;
float EngineBase::smTimeElapsed = 0.0f;
uint32_t EngineBase::smSpeakerConfig = 3;

float FiniteValue(float value, uint32_t key) {
  if (std::isfinite(value)) return value;
  VEK_WARN("sound configuration: record 0x%08X holds a value that is not a finite number; 0 is taken", key);
  return 0.0f;
}

float PropertyRecord::Float(uint32_t i) const {
  const uint32_t w = Word(i);
  float f;
  // The word's bits are taken over unchanged: 0x3F800000 gives 1.0, while 0x7F800000 is infinity
  // and comes back as 0 with a warning that names the record's key.
  std::memcpy(&f, &w, sizeof f);
  return FiniteValue(f, key);
}

bool PropertyRecord::Has(uint32_t n) const {
  if (count >= n) return true;
  VEK_WARN("sound configuration: record 0x%08X has %u values, %u needed; skipped", key, count, n);
  return false;
}

bool IsStrayPropertyChunk(const VekFileChunk& child, const char* what) {
  if (child.GetId() != kTagProp) return false;
  VEK_WARN("%s: a property chunk without its \"DATA\" record; skipped", what);
  return true;
}

bool HasPropertyRecord(const VekFileChunk& properties, uint32_t key) {
  // Searches with a copy, so the caller can still read the properties from the same place
  // afterwards.
  VekFileChunk walk = properties;
  while (walk.HasNextChild()) {
    VekFileChunk record = walk.ReadNextChild();
    if (!record.IsValid()) return false;
    // The key is the record's first four bytes; a shorter record is passed over, not read beyond
    // its end.
    if (record.GetSize() >= 4 && record.Read32() == key) return true;
  }
  return false;
}

namespace detail {

void ReadProperties(VekFileChunk& properties, std::span<const PropertyKey> keys,
                    RecordFunction fn, void* user) {
  // Room for the largest record: the count is one byte, so 5 + 4 * 255 = 1025 bytes.
  // PropertyRecord::values points into this buffer and the next record overwrites it, so fn must
  // copy what it wants to keep.
  uint8_t bytes[kRecordHeader + 4 * 255];
  while (properties.HasNextChild()) {
    VekFileChunk record = properties.ReadNextChild();
    if (!record.IsValid()) return;  // the walk has warned and ends here
    const uint32_t size = std::min<uint32_t>(record.GetSize(), sizeof bytes);
    if (size < kRecordHeader || !record.ReadData(bytes, size)) {
      VEK_WARN("sound configuration: a %u-byte property record is too short; skipped",
               record.GetSize());
      continue;
    }
    PropertyRecord r;
    r.key = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
            uint32_t(bytes[3]) << 24;
    r.count = bytes[4];
    r.values = bytes + kRecordHeader;
    // A count of 3 needs 5 + 12 = 17 bytes: a 16-byte record is skipped, while a 20-byte one
    // passes and its last 3 bytes go unused.
    if (kRecordHeader + 4u * r.count > size) {
      VEK_WARN("sound configuration: record 0x%08X gives %u values but holds %u bytes; skipped",
               r.key, r.count, size);
      continue;
    }
    if (keys.empty()) {  // the caller takes every record and checks its counts itself
      fn(r, user);
      continue;
    }
    const PropertyKey* known = nullptr;
    for (const PropertyKey& k : keys) {
      if (k.key == r.key) known = &k;
    }
    if (!known) continue;  // a key this class does not read is left unread
    // The table gives a minimum: a record with more values than the key reads still goes to fn,
    // which sees the full count.
    if (r.count < known->values) {
      VEK_WARN("sound configuration: record 0x%08X has %u values, %u needed; skipped", r.key,
               r.count, known->values);
      continue;
    }
    fn(r, user);
  }
}

// With single set the cursor is left just after the property chunk, and LoadConfiguration goes on
// from that place.
void LoadClass(VekFileChunk& chunk, bool single, ObjectFunction fn, void* user) {
  while (chunk.HasNextChild()) {
    VekFileChunk data = chunk.ReadNextChild();
    if (!data.IsValid()) return;
    if (data.GetId() != kTagData) continue;
    const uint32_t type = data.Read32();  // the caller has already dispatched on it
    if (!chunk.HasNextChild()) {
      VEK_WARN("sound configuration: a \"DATA\" record without its property chunk");
      return;
    }
    VekFileChunk properties = chunk.ReadNextChild();
    if (!properties.IsValid()) return;
    // Both checks only warn. The chunk goes to fn whatever its tag is, and with or without a name.
    if (properties.GetId() != kTagProp) {
      VEK_WARN("sound configuration: a record of type 0x%08X is followed by chunk 0x%08X, not "
               "its property chunk",
               type, properties.GetId());
    } else if (!HasPropertyRecord(properties, Key::kName)) {
      VEK_WARN("sound configuration: a record of type 0x%08X has no name", type);
    }
    fn(properties, user);
    if (single) return;
  }
}

}  // namespace detail

bool EngineBase::Open() {
  if (smOpened) return true;
  // The update thread's renderers read the voices and streams made here.
  VEK_ASSERT(Engine::GetThreadUpdate().IsStill());
  smVoices = reinterpret_cast<Voice*>(gVoiceStorage);
  // The voices are built in place and given to the manager one by one; Close undoes both steps in
  // the opposite order.
  for (uint32_t i = 0; i < kVoiceCount; ++i) {
    new (&smVoices[i]) Voice;
    smVoiceVirtualManager.AddRealVoice(&smVoices[i]);
  }
  smStreams = new Stream[kStreamCount];
  Sound::Open();
  SoundLayered::Open();
  SoundStream::Init();
  Space::Open();
  smTimeElapsed = 0.0f;
  smOpened = true;
  return true;
}

Stream* EngineBase::GetFreeStream() {
  // While the engine is closed smStreams is null, the loop does not run and the caller gets null,
  // the same answer as when the slots are taken.
  for (uint32_t i = 0; smStreams && i < kStreamCount; ++i) {
    if (!smStreams[i].HasHeader()) return &smStreams[i];
  }
  return nullptr;
}

Stream* EngineBase::GetOpenStream(uint32_t name) {
  Stream* last = nullptr;
  for (uint32_t i = 0; smStreams && i < kStreamCount; ++i) {
    Stream& s = smStreams[i];
    if (!s.HoldsStream(name)) continue;
    if (s.transport.GetPlayState() == SourceTransport::kStopped) return &s;
    last = &s;
  }
  return last;
}

Listener* EngineBase::GetFreeListener() {
  for (Listener& l : smListeners) {
    if (!l.IsInUse()) return &l;
  }
  return nullptr;
}

void EngineBase::ReleaseSamples() {
  // A sound whose owner never stopped it, or a real voice its virtual voice let go, still names
  // a sample of a bank: each stops and lets it go, the update thread standing still meanwhile.
  const auto release = [](VoiceVirtual* v) {
    // A virtual voice with neither a sample nor a real voice has nothing to let go and is left as
    // it is.
    if (!v->GetSample() && !v->GetVoice()) return;
    v->Stop();
    v->SetSample(nullptr);
  };
  VoiceVirtualManager::ForEach(smVoiceVirtualManager.GetActiveList(), release);
  VoiceVirtualManager::ForEach(smVoiceVirtualManager.GetInactiveList(), release);
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  thread.Pause(false);
  for (uint32_t i = 0; smVoices && i < kVoiceCount; ++i) {
    if (smVoices[i].GetSample()) smVoices[i].LetGoOfSample();
  }
  thread.Resume();
}

void EngineBase::DestroyAll() {
  // Parameterized sets name layered sets and graphs; layered sets name sounds.
  SoundParameterized::Properties::DestroyAll();
  SoundLayered::Properties::DestroyAll();
  ParameterGraph::DestroyAll();
  Sound::Properties::DestroyAll();
  SoundStream::Properties::DestroyAll();
  Space::DestroyAll();
  I3DL2ReverbPreset::DestroyAll();
  ReleaseSamples();
  SampleBankBase::DestroyAllBanks();
  // The slots live on until Close while the buses below the root go now, so a slot drops its bus
  // first; otherwise it would still name a destroyed one.
  for (uint32_t i = 0; smStreams && i < kStreamCount; ++i) smStreams[i].bus.SetBus(nullptr);
  Bus::smRootBus->DestroySubBuses();
}

void EngineBase::Close() {
  for (uint32_t i = 0; smStreams && i < kStreamCount; ++i) smStreams[i].Close();
  DestroyAll();
  Space::Close();
  SoundStream::Init();
  SoundLayered::Close();
  Sound::Close();
  if (smVoices) {
    for (uint32_t i = 0; i < kVoiceCount; ++i) {
      // A voice leaves the manager before it is destroyed, so the manager does not keep a pointer
      // to a dead one. The destructor is called by hand because the storage is static: there is
      // nothing to delete.
      smVoices[i].RemoveFromManager();
      smVoices[i].~Voice();
    }
  }
  smVoices = nullptr;
  delete[] smStreams;
  smStreams = nullptr;
  smOpened = false;
}

void EngineBase::Update(float dt, bool full) {
  // Written as a negated comparison so that a NaN step is refused as well; `dt <= 0` would let it
  // through and spoil the clock for good.
  if (!(dt > 0.0f)) return;
  smTimeElapsed += dt;
  // Without full, the clock, the buses, the sounds and the virtual voices still advance, while
  // listeners, real voices and streams wait for a full tick.
  if (full) {
    for (Listener& l : smListeners) {
      if (l.IsInUse()) l.Update();
    }
    // Without an output most real voices rest: only the ones with work are updated.
    const bool noOutput = Engine::GetMixConfig() == Engine::kMixNoOutput;
    Voice* const voices = smVoices;  // a voice's update opens and closes no engine
    for (uint32_t i = 0; voices && i < kVoiceCount; ++i) {
      if (!voices[i].IsAtRest(noOutput)) voices[i].Update(dt);
    }
    for (uint32_t i = 0; smStreams && i < kStreamCount; ++i) smStreams[i].Update(dt);
    StreamBase::Info::UpdateManagers(dt);
  }
  Bus::smRootBus->Update(dt, false);
  SoundParameterized::UpdateAll(dt);
  SoundLayered::UpdateAll(dt);
  Sound::UpdateAll(dt);
  SoundStream::UpdateAll();
  smVoiceVirtualManager.Update(dt);
}

void EngineBase::LoadConfiguration(VekFileChunk& chunk, const char* name, bool loadBanks,
                                   const CallbackOverride* overrides, uint32_t count) {
  // Two cursors walk the same children. `chunk` reads a child to learn what it is, and `records`
  // stays behind so that a loader can read the same "DATA" child again from its start. It may lag
  // by several nested or bank chunks, which LoadClass skips on its way to the next "DATA".
  VekFileChunk records = chunk;  // the record cursor
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) return;
    const uint32_t tag = child.GetId();
    // Overrides by tag come before the built-in handling, so a caller can take over bank or nested
    // chunks too. These get the child itself; an override by record type gets the `records` cursor
    // instead.
    if (const CallbackOverride* o = FindOverride(overrides, count, tag)) {
      o->function(child, name, o->user);
      continue;
    }
    if (tag == kTagSnd) {
      NestGuard nest("sound configuration");
      // The caller's name, overrides and loadBanks choice stop at this level: inside a nested
      // chunk banks load and the built-in loaders apply. If the guard does not let the call in,
      // the nested chunk is skipped.
      if (nest.Entered()) LoadConfiguration(child, nullptr, true, nullptr, 0);
      continue;
    }
    if (tag == Key::kBankChunk || tag == Key::kBankChunkNested) {
      if (loadBanks) SampleBankBase::LoadBank(child, name, true, 0);
      continue;
    }
    if (IsStrayPropertyChunk(child, "sound configuration")) continue;
    if (tag != kTagData) continue;  // streams and anything else

    const uint32_t type = child.Read32();
    if (child.Failed()) VEK_WARN("sound configuration: a \"DATA\" record without its type word");
    // When the type word could not be read, no override or loader is looked up, and the record
    // ends in the branch below that passes over it.
    const CallbackOverride* o = child.Failed() ? nullptr : FindOverride(overrides, count, type);
    const TypeLoader* loader = (o || child.Failed()) ? nullptr : FindLoader(type);
    if (o) {
      o->function(records, name, o->user);
    } else if (loader && loader->loader) {
      loader->loader(records, true);
    } else if (loader) {
      static bool sNoted[std::size(kTypeLoaders)] = {};
      bool& noted = sNoted[loader - kTypeLoaders];
      if (!noted) VekNoteNotBuilt(loader->name);
      noted = true;
    } else if (!child.Failed()) {
      WarnUnknownType(type);
    }
    // An override may return without reading anything, so its cursor is adopted only once it lies
    // beyond this record. For children DATA, PROP, DATA, a loader leaves `records` before the
    // second DATA, and `chunk`, which stood before PROP, jumps there. A cursor that did not get
    // past the record is brought level with `chunk` instead.
    if ((o || (loader && loader->loader)) && CursorPassed(records, child)) {
      chunk = records;
    } else {
      // Nothing took the record: pass over it and its property chunk.
      if (chunk.HasNextChild()) chunk.ReadNextChild();
      records = chunk;
    }
  }
}

}  // namespace Snd
