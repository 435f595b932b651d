/*
 * Builds sample banks from chunks and owns them through one global list. LoadBank reads an "Info"
 * chunk, allocates the bank with its sample array in one block and has LoadSamples construct the
 * samples and give them their addresses; the "data" chunk that follows goes to LoadData, which
 * fills those addresses. A bank loaded against an existing one takes only the samples that one
 * holds, and a temporary offset table carries their places from LoadSamples to LoadData. Destroy
 * undoes all of it, and depends on mCount being the number of samples really constructed.
 */
#include "sound/snd/SndSampleBankBase.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "port/BXCoreAudioConverter.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndNestGuard.h"

namespace Snd {

namespace {

struct FormatRow {
  uint32_t samplesPerFrame;
  uint32_t frameSize;
  uint32_t bitDepth;
};
// Indexed by format number minus one, so the order of the rows matters.
constexpr FormatRow kFormats[] = {
    {28, 16, 4},  // 1
    {1, 2, 16},   // 2
    {1, 1, 8},    // 3
    {64, 36, 4},  // 4
    {64, 36, 4},  // 5
};

// Samples kept as 16-bit data when loaded from the common bank.
constexpr uint32_t kUnconvertedIds[] = {0x9303449Fu, 0x9AD8961Du, 0x1C04FBF5u};

// The smallest sample entry: its marker and its end key.
constexpr uint32_t kMinEntryBytes = 8;

bool NoOutput() { return Engine::GetMixConfig() == Engine::kMixNoOutput; }

struct Header {
  uint32_t id = 0;
  uint32_t format = 0;
  uint32_t count = 0;
  uint32_t size = 0;
  uint8_t external = 0;
};

// Header words up to the end-of-header key (or the end of the chunk).
Header ReadHeader(ByteReader& words) {
  // Fields whose key is absent stay zero; a format left at zero makes LoadBank refuse the bank.
  Header h;
  while (words.Remaining() >= 4) {
    const uint32_t key = words.U32LE();
    if (key == Key::kBankHeaderEnd) break;
    switch (key) {
      case Key::kName: h.id = words.U32LE(); break;
      case Key::kBankFormat: h.format = words.U32LE(); break;
      case Key::kBankCount: h.count = words.U32LE(); break;
      case Key::kSize: h.size = words.U32LE(); break;
      case Key::kBankExternalData: h.external = words.U32LE() == 1 ? 1 : 0; break;
      default: break;  // a lone word
    }
  }
  return h;
}

struct Entry {
  uint32_t id = 0;
  uint32_t rate = 0;
  uint32_t size = 0;
  uint32_t frames = 0;
  uint32_t alias = 0;
  bool hasAlias = false;
};

// The next entry: skips to its marker, then key/value words to its end key. False when the
// chunk ends first: cut tells whether it ended inside an entry (said here).
bool ReadEntry(ByteReader& words, Entry& e, bool& cut) {
  bool marker = false;
  while (!marker && words.Remaining() >= 4) marker = words.U32LE() == Key::kSampleMarker;
  if (!marker) return false;
  // Starts from a blank entry, so a key missing here does not inherit the previous entry's value.
  e = Entry{};
  while (words.Remaining() >= 4) {
    const uint32_t key = words.U32LE();
    switch (key) {
      case Key::kSampleEnd: return true;
      case Key::kSampleId: e.id = words.U32LE(); break;
      case Key::kSampleFrequency: e.rate = words.U32LE(); break;
      case Key::kSize: e.size = words.U32LE(); break;
      case Key::kSampleFrames: e.frames = words.U32LE(); break;
      case Key::kSampleAlias:
        e.alias = words.U32LE();
        e.hasAlias = true;
        break;
      default: break;
    }
  }
  VEK_WARN("sample bank: an entry without its end key; the entries stop at the chunk's end");
  cut = true;
  return false;
}

// The bank block: the bank record, then its sample array.
constexpr size_t BankRecordBytes() {
  // Rounds the record size up to the alignment of Sample so that the array can start right behind
  // it: a size of 100 with an alignment of 8 would give 104.
  return (sizeof(SampleBank) + alignof(Sample) - 1) / alignof(Sample) * alignof(Sample);
}

}  // namespace

namespace SampleInfo {
// Zero is excluded because the lookups below subtract one from the number; for an invalid format
// they return 0 instead of reading outside the table.
bool IsValidFormat(uint32_t format) { return format >= 1 && format <= 5; }
uint32_t GetSamplesPerFrame(uint32_t f) { return IsValidFormat(f) ? kFormats[f - 1].samplesPerFrame : 0; }
uint32_t GetFrameSize(uint32_t f) { return IsValidFormat(f) ? kFormats[f - 1].frameSize : 0; }
uint32_t GetBitDepth(uint32_t f) { return IsValidFormat(f) ? kFormats[f - 1].bitDepth : 0; }
}  // namespace SampleInfo

ListSingle SampleBankBase::smSampleBankList;

namespace {
// A run that ends without closing the engine (a fatal start-up error) still returns its banks,
// before the bank list itself goes.
struct BankListExit {
  // It is defined below the bank list because statics of one source file are destroyed in reverse
  // order, so this destructor still finds the list whole.
  ~BankListExit() { SampleBankBase::DestroyAllBanks(); }
} sBankListExit;
}  // namespace

Sample::Sample(uint32_t id, void* data, uint32_t size, uint32_t frames, float rate,
               uint32_t format, Sample* source)
    : mFormat(uint8_t(format)),
      mRate(FloatToUnsigned(rate)),
      mSize(size),
      mId(id),
      mData(data),
      mFrameCount(frames),
      mSource(source) {
  // Without sound output the sample keeps its size and frame count but has no data pointer.
  if (NoOutput() && (size || frames)) mData = nullptr;
}

Sample::~Sample() {
  for (DSBuffer& b : mBuffers) b.Destroy();
}

bool Sample::UploadData(void*, uint32_t) { return true; }

// Banks are appended as they load, so of two banks with one id the earlier is found.
SampleBankBase* SampleBankBase::FindBankByHashID(uint32_t id) {
  for (ListSingle::Node* n = smSampleBankList.GetFirst(); n != smSampleBankList.GetTerminator();
       n = n->GetNext()) {
    SampleBankBase* bank = static_cast<Link*>(n)->bank;
    if (bank->mId == id) return bank;
  }
  return nullptr;
}

Sample* SampleBankBase::AllBanksFindSampleByHashID(uint32_t id, bool includeExternal) {
  for (ListSingle::Node* n = smSampleBankList.GetFirst(); n != smSampleBankList.GetTerminator();
       n = n->GetNext()) {
    SampleBankBase* bank = static_cast<Link*>(n)->bank;
    // Samples of external banks have a null data pointer, so a caller has to ask for them
    // explicitly.
    if (bank->mExternalData && !includeExternal) continue;
    for (uint32_t i = 0; i < bank->mCount; ++i) {
      if (bank->mSamples[i].mId == id) return &bank->mSamples[i];
    }
  }
  return nullptr;
}

bool SampleBankBase::HoldsSample(uint32_t id) const {
  for (uint32_t i = 0; i < mCount; ++i) {
    if (mSamples[i].mId == id) return true;
  }
  return false;
}

void SampleBankBase::DestructSamples() {
  for (uint32_t i = 0; i < mCount; ++i) mSamples[i].~Sample();
  // Makes a second call harmless: LoadSamples may already have destroyed the samples when Destroy
  // runs.
  mCount = 0;
}

// The samples lie in the same block as the bank record, so they must be destroyed before that
// block is released.
void SampleBankBase::Destroy(SampleBankBase* bank) {
  EngineBase::smSoundRAMAllocator.Free(bank->mMemory);
  bank->DestructSamples();
  bank->mLink.Remove();
  // Copied out first, since the record that holds the tag is gone after the destructor call.
  // LoadBank marks its banks embedded, and those are freed here under the general tag.
  const uint8_t tag = bank->mAllocTag;
  static_cast<SampleBank*>(bank)->~SampleBank();
  FreeByTag(bank, tag == kAllocEmbedded ? uint8_t(kAllocGeneral) : tag);
}

void SampleBankBase::DestroyAllBanks() {
  while (!smSampleBankList.IsEmpty()) Destroy(static_cast<Link*>(smSampleBankList.GetFirst())->bank);
}

// Returns the bank made last, or null. The offset table belongs to this method from the moment
// LoadSamples hands it over, so each way out has to free it.
SampleBankBase* SampleBankBase::LoadBank(VekFileChunk& chunk, const char* name, bool single,
                                         uint32_t existingBankId) {
  SampleBankBase* result = nullptr;
  SampleBank* current = nullptr;  // the bank the next "data" chunk belongs to
  bool described = false;         // an "Info" chunk was met, taken or refused
  uint32_t* table = nullptr;
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t tag = child.GetId();
    if (tag == Key::kBankChunk || tag == Key::kBankChunkNested) {
      // The guard lives until the end of this block and so covers the recursive call; a refused
      // level skips just this nested chunk.
      NestGuard nest("sample bank");
      if (!nest.Entered()) continue;
      result = LoadBank(child, name, single, existingBankId);
      // Stops after the first nested bank when the caller wants a single one.
      if (single) break;
      continue;
    }
    if (tag == Key::kDataChunk) {
      if (!current && !described) {
        VEK_WARN("sample bank: data without its \"Info\" chunk; its samples are not made");
      }
      // The table is null for a bank loaded without an existing one, and that selects the direct
      // read in LoadData.
      if (current) current->LoadData(child, name, table);
      if (table) FreeTemp(table);
      table = nullptr;
      continue;
    }
    if (tag != Key::kInfoChunk) continue;
    described = true;

    std::vector<uint8_t> info(child.GetSize());
    if (!child.ReadData(info.data(), uint32_t(info.size()))) {
      VEK_WARN("sample bank: its \"Info\" chunk cannot be read");
      break;
    }
    ByteReader words(info.data(), info.size());
    const Header h = ReadHeader(words);
    if (!SampleInfo::IsValidFormat(h.format)) {
      VEK_WARN("sample bank 0x%08X: format %u is not 1 to 5; the bank is refused", h.id, h.format);
      break;
    }
    // Checks the count before it sizes an allocation: 80 bytes left can describe at most 10
    // samples.
    if (h.count > words.Remaining() / kMinEntryBytes) {
      VEK_WARN("sample bank 0x%08X: %u samples do not fit its \"Info\" chunk; the bank is refused",
               h.id, h.count);
      break;
    }
    SampleBankBase* existing = existingBankId ? FindBankByHashID(existingBankId) : nullptr;
    uint32_t size = h.size;
    uint32_t count = h.count;
    if (existing) {
      // How many bytes are needed is known only after matching the entries against the existing
      // bank, so no sound memory is taken here and LoadSamples grows the block instead.
      size = 0;
      count = std::min(count, existing->mCount);
    }
    // The allocation hook takes 32-bit sizes: a count that passes them is refused, never cut.
    const uint64_t blockBytes = BankRecordBytes() + uint64_t(count) * sizeof(Sample);
    void* block = blockBytes <= UINT32_MAX ? Alloc(uint32_t(blockBytes)) : nullptr;
    if (!block) {
      VEK_WARN("sample bank 0x%08X: no memory for its %u samples; the bank is refused", h.id, count);
      break;
    }
    auto* bank = new (block) SampleBank();
    bank->mAllocTag = kAllocEmbedded;
    bank->mSamples = reinterpret_cast<Sample*>(static_cast<uint8_t*>(block) + BankRecordBytes());
    // For now this is the capacity, over raw storage. It must go to zero before any Destroy, or
    // destructors would run on samples that were never constructed.
    bank->mCount = count;
    bank->mCapacity = count;
    bank->mId = h.id;
    bank->mFormat = h.format;
    bank->mExternalData = h.external;
    bank->mLink.bank = bank;
    if (size != 0 && !existing && !h.external &&
        !EngineBase::smSoundRAMAllocator.Alloc(size, bank->mMemory)) {
      VEK_WARN("sample bank 0x%08X: sound memory is exhausted (%u bytes wanted)", h.id, size);
      bank->mCount = 0;
    }
    // The bank is on the list from here on, so a later refusal has to go through Destroy, which
    // unlinks it.
    smSampleBankList.AddTail(bank->mLink);
    // Covers both a failed allocation and a header size of zero: a bank that should own its data
    // but has no memory is dropped, and the whole call ends with null.
    if (bank->mMemory.count == 0 && !bank->mExternalData && !existing) {
      bank->mCount = 0;  // no sample is built yet: the count is still the capacity
      Destroy(bank);
      if (table) FreeTemp(table);
      return nullptr;
    }
    if (table) FreeTemp(table);
    table = nullptr;
    if (!bank->LoadSamples(words, existing, &table, h.count)) {
      Destroy(bank);
      current = nullptr;
      if (table) FreeTemp(table);
      table = nullptr;
      result = nullptr;
      break;
    }
    current = bank;
    result = bank;
  }
  if (table) FreeTemp(table);
  return result;
}

// Makes the samples in entry order while tracking two offsets: running is the place in the data
// chunk, ownTotal the place in the bank's memory. Take entries of 100, 200 and 300 bytes where the
// existing bank lacks the second: the first and third lie at 0 and 300 in the chunk, but at 0 and
// 100 in memory. Data addresses are set only at the end. On false the caller destroys the bank and
// frees the table.
bool SampleBankBase::LoadSamples(ByteReader& words, const SampleBankBase* existing,
                                 uint32_t** table, uint32_t n) {
  MemoryBitmap& memory = EngineBase::smSoundRAMAllocator;
  const uint32_t capacity = mCount;
  mCount = 0;  // rises with every sample made
  *table = nullptr;
  if (existing) {
    *table = static_cast<uint32_t*>(AllocTemp(capacity ? capacity * 4 : 4));
    if (!*table) return false;
    std::memset(*table, 0, capacity * 4);
  }
  // Entries of the common bank that the level bank does not name, for aliases of them.
  struct Skipped {
    uint32_t id, offset, size, rate, frames;
  };
  std::vector<Skipped> skipped;
  // Runs parallel to mSamples; UINT32_MAX marks a sample with no data of its own.
  std::vector<uint32_t> memoryOffset(capacity, 0);
  // Whole allocator entries, so this can be more than the size in the header. It is zero while a
  // bank loaded against an existing one has no memory yet.
  const uint64_t block = uint64_t(mMemory.count) * memory.GetEntrySize();
  const uint32_t frameSize = SampleInfo::GetFrameSize(mFormat);
  uint64_t running = 0;   // offset in the "data" chunk
  uint64_t ownTotal = 0;  // bytes of the samples with data of their own
  uint32_t created = 0;

  auto fail = [&](const char* why) {
    VEK_WARN("sample bank 0x%08X: %s; the bank is refused", mId, why);
    // Destroys what was built so far and leaves mCount at zero for the Destroy call in LoadBank.
    mCount = created;
    DestructSamples();
    return false;
  };

  Entry e;
  bool cut = false;
  uint32_t listed = 0;
  uint32_t rateless = 0;
  // Skipped entries count as listed but not as created, so a bank matched against an existing one
  // can read past its capacity in entries, up to the header's count n.
  for (; listed < n && created < capacity && ReadEntry(words, e, cut); ++listed) {
    if (mExternalData) e.size = e.frames = 0;
    // An alias has no bytes in the data chunk, so it must not move the offset of the entries after
    // it.
    if (!e.hasAlias) running += e.size;
    // The entry's own size is taken off again to get its start. An offset beyond 32 bits is held
    // at the maximum rather than wrapping round to a wrong place.
    const uint32_t dataOffset = uint32_t(std::min<uint64_t>(running - (e.hasAlias ? 0 : e.size), UINT32_MAX));
    // No more sample frames than the data holds: whole blocks of the format times the sample
    // frames each block decodes to (64 for a 36-byte ADPCM block, 1 for PCM).
    if (frameSize) {
      // In format 1, 40 bytes hold two whole 16-byte blocks, so at most 56 frames are kept.
      e.frames = uint32_t(std::min<uint64_t>(e.frames, uint64_t(e.size / frameSize) * SampleInfo::GetSamplesPerFrame(mFormat)));
    }

    Sample* source = nullptr;
    bool own = !e.hasAlias;
    if (existing && !existing->HoldsSample(e.id)) {
      // Remembered although no sample is made, because a later alias may need this data.
      skipped.push_back({e.id, dataOffset, e.size, e.rate, e.frames});
      continue;
    }
    uint32_t offset = dataOffset;
    if (e.hasAlias) {
      // Looks only at samples already made, so a source has to be listed before its alias. That
      // order also means the source has its address first in the loop at the end.
      for (uint32_t k = 0; k < created && !source; ++k) {
        if (mSamples[k].mId == e.alias) source = &mSamples[k];
      }
      if (source) {
        e.rate = source->mRate;
        e.size = source->mSize;
        e.frames = source->mFrameCount;
      } else {
        auto it = std::find_if(skipped.begin(), skipped.end(),
                               [&](const Skipped& s) { return s.id == e.alias; });
        if (it != skipped.end()) {
          // The alias stands in for a sample the bank does not hold: it takes that sample's data.
          own = true;
          // This offset goes into the table, so LoadData copies the skipped sample's bytes for the
          // alias.
          offset = it->offset;
          e.size = it->size;
          e.rate = it->rate;
          e.frames = it->frames;
        } else {
          e.size = e.frames = 0;  // a sample without data
        }
      }
    }
    // A sample without a rate could never reach its end: a voice's position moves by the rate.
    if (e.rate == 0 && e.frames) {
      ++rateless;
      e.frames = 0;
    }
    if (own && e.size) {
      if (existing) {
        const uint64_t total = ownTotal + e.size;
        // The first sample with data allocates the block and later ones enlarge it; the total must
        // fit the 32-bit size the allocator takes.
        const bool ok = total <= UINT32_MAX &&
                        (mMemory.count == 0 ? memory.Alloc(uint32_t(total), mMemory)
                                            : memory.Resize(uint32_t(total), mMemory));
        if (!ok) return fail("sound memory is exhausted");
      } else if (!mExternalData && ownTotal + e.size > block) {
        // Keeps each address computed below inside the bank's memory even if the entries claim
        // more than the header did.
        return fail("its samples' sizes add up beyond its block");
      }
      memoryOffset[created] = uint32_t(ownTotal);
      ownTotal += e.size;
      if (*table) (*table)[created] = offset;
    }
    // The data pointer stays null for now because a later Resize may still move the block.
    Sample* s = new (&mSamples[created]) Sample(e.id, nullptr, e.size, e.frames, float(e.rate),
                                               mFormat, source);
    s->mAllocTag = kAllocEmbedded;
    if (source) s->mPreConverted = source->mPreConverted;
    if (!own) memoryOffset[created] = UINT32_MAX;
    mCount = ++created;
  }
  if (rateless) {
    VEK_WARN("sample bank 0x%08X: %u of its samples have no rate; they end as soon as they start",
             mId, rateless);
  }
  // A list that ends on an entry's boundary before the header's count keeps what it holds.
  if (listed < n && created < capacity && !cut) {
    // Not said when ReadEntry has already warned of a cut entry, or when a full array ended the
    // loop.
    VEK_WARN("sample bank 0x%08X: its \"Info\" lists %u of its %u samples; the rest are not made",
             mId, listed, n);
  }

  // Addresses once the bank's block is final.
  uint8_t* start = mMemory.count ? memory.GetAddress(mMemory.first) : nullptr;
  for (uint32_t i = 0; i < mCount; ++i) {
    Sample& s = mSamples[i];
    if (mExternalData || NoOutput() || !start) {
      s.mData = nullptr;
    } else if (s.mSource) {
      // An alias shares its source's bytes and owns none.
      s.mData = s.mSource->mData;
    } else if (memoryOffset[i] != UINT32_MAX && s.mSize) {
      s.mData = start + memoryOffset[i];
    }
  }
  return true;
}

// Works in two ways. Without offsets the chunk is laid out like the bank's memory and is read
// straight into it. With offsets the wanted samples are scattered through the chunk, so it is read
// into a temporary buffer, and each sample is copied out and, where possible, converted.
void SampleBank::LoadData(VekFileChunk& data, const char*, const uint32_t* offsets) {
  if (NoOutput()) return;
  MemoryBitmap& memory = EngineBase::smSoundRAMAllocator;
  if (!offsets) {
    uint8_t* start = mMemory.count ? memory.GetAddress(mMemory.first) : nullptr;
    if (start) {
      const uint64_t block = uint64_t(mMemory.count) * memory.GetEntrySize();
      // The smaller of the two sizes: the block may be rounded up beyond the chunk, and the chunk
      // may hold more than the block.
      const uint32_t n = uint32_t(std::min<uint64_t>(block, data.GetSize()));
      if (!data.ReadData(start, n)) VEK_WARN("sample bank 0x%08X: its data cannot be read", mId);
    }
    for (uint32_t i = 0; i < mCount; ++i) {
      mSamples[i].mPreConverted = 0;
      mSamples[i].UploadData(mSamples[i].mData, mSamples[i].mSize);
    }
    return;
  }
  std::vector<uint8_t> bytes(data.GetSize());
  if (!data.ReadData(bytes.data(), uint32_t(bytes.size()))) {
    VEK_WARN("sample bank 0x%08X: its data cannot be read", mId);
    return;
  }
  for (uint32_t i = 0; i < mCount; ++i) {
    Sample& s = mSamples[i];
    // Aliases wait for the second loop, when their source's data is final.
    if (s.mSource || !s.mSize || !s.mData) continue;
    const uint64_t offset = offsets[i];
    // An offset past the end yields zero. With 1000 bytes in the chunk, a 300-byte sample at 900
    // gets 100 bytes and a warning.
    const uint64_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(s.mSize, available));
    if (n < s.mSize) {
      VEK_WARN("sample 0x%08X: %u of its %u bytes are in the data chunk", s.mId, n, s.mSize);
    }
    if (n) std::memcpy(s.mData, bytes.data() + offset, n);
    if (std::find(std::begin(kUnconvertedIds), std::end(kUnconvertedIds), s.mId) !=
        std::end(kUnconvertedIds)) {
      // These samples keep the bytes, rate and size they were loaded with.
      continue;
    }
    uint32_t outSize = 0, outRate = 0;
    void* converted =
        BXCoreAudioConverter::CreateAndFillBuffer(s.mData, s.mRate, s.mSize, s.mId, &outSize, &outRate);
    if (converted) {
      // From here the sample points at the converter's buffer instead of the bank's memory, so
      // rate, size and frame count must change with it. A frame is counted as four bytes: 4096
      // bytes make 1024 frames.
      s.mData = converted;
      s.mRate = outRate;
      s.mSize = outSize;
      s.mFrameCount = outSize / 4;
      s.mPreConverted = 1;
    } else {
      s.mPreConverted = 0;
    }
  }
  // Aliases follow their source's converted data.
  for (uint32_t i = 0; i < mCount; ++i) {
    Sample& s = mSamples[i];
    if (s.mSource) {
      s.mData = s.mSource->mData;
      s.mRate = s.mSource->mRate;
      s.mSize = s.mSource->mSize;
      s.mFrameCount = s.mSource->mFrameCount;
      s.mPreConverted = s.mSource->mPreConverted;
    }
    // Uploading waits for this loop so that it gets the final pointer and size, for aliases too.
    s.UploadData(s.mData, s.mSize);
  }
}

}  // namespace Snd
