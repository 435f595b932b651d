#pragma once
// Sample banks and their samples. A bank chunk lists its samples in an "Info" chunk (header
// words, then one entry per sample) and carries their data in a "data" chunk; the data lives in
// the engine's sound memory, one contiguous run of entries per bank. A level bank with the
// external-data flag names samples of the common bank file instead; loading that file with the
// level bank's id (the subset load) makes new banks holding exactly those samples, converted by
// the port layer's converter. Lookups follow load order and pass over external-data banks.
//
// A bank is one block from Snd::Alloc: the bank record with its sample array behind it. Banks
// live until DestroyAllBanks. Samples stay native little-endian. Loading and destroying run on
// the main thread.

#include <cstdint>

#include "sound/snd/SndAllocBitmap.h"
#include "sound/snd/SndDSBuffer.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndList.h"

class ByteReader;
class VekFileChunk;

namespace Snd {

namespace SampleInfo {
enum Format : uint32_t {
  kADPCM16 = 1,  // 4-bit ADPCM in 16-byte frames of 28 samples
  kPCM16 = 2,
  kPCM8 = 3,
  kADPCM36 = 4,  // 4-bit ADPCM in 36-byte frames of 64 samples
  kIMAADPCM = 5,
};
bool IsValidFormat(uint32_t format);
// The columns of the format table; 0 for a format outside 1 to 5.
uint32_t GetSamplesPerFrame(uint32_t format);
uint32_t GetFrameSize(uint32_t format);
uint32_t GetBitDepth(uint32_t format);
}  // namespace SampleInfo

class Sample {
 public:
  // Pre-converted flag 0, reserved words 0; the data becomes null when the engine runs without
  // sound output (mix configuration 4) and the sample has a size or frame count.
  Sample(uint32_t id, void* data, uint32_t size, uint32_t frames, float rate, uint32_t format,
         Sample* source);
  ~Sample();
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;

  // True: the engine keeps sample data where it was loaded.
  bool UploadData(void* data, uint32_t size);

  uint32_t GetId() const { return mId; }
  uint32_t GetRate() const { return mRate; }
  uint32_t GetSize() const { return mSize; }
  uint32_t GetFrameCount() const { return mFrameCount; }
  uint32_t GetFormat() const { return mFormat; }
  void* GetData() const { return mData; }
  Sample* GetSource() const { return mSource; }
  bool IsPreConverted() const { return mPreConverted != 0; }

 private:
  friend class SampleBankBase;
  friend class SampleBank;

  uint8_t mAllocTag = kAllocEmbedded;
  uint8_t mFormat = 0;
  uint32_t mRate = 0;
  uint32_t mSize = 0;
  uint32_t mId = 0;
  uint8_t mPreConverted = 0;
  void* mData = nullptr;
  uint32_t mFrameCount = 0;
  Sample* mSource = nullptr;  // the sample whose data this alias shares
  uint32_t mReserved[3] = {0, 0, 0};
  DSBuffer mBuffers[3];
};

class SampleBankBase {
 public:
  // Loads the bank chunk's children: "Info" makes a bank, "data" fills the bank made last,
  // nested bank chunks load recursively (with single set, loading ends after the first). A
  // non-zero existing bank id selects the subset load. Returns the last bank made; null when
  // none or when loading failed.
  static SampleBankBase* LoadBank(VekFileChunk& chunk, const char* name, bool single,
                                  uint32_t existingBankId);
  // For every bank in load order: releases its sound memory, destructs its samples, unlinks it
  // and frees its block.
  static void DestroyAllBanks();
  // The first sample with this id in load order; external-data banks only when asked.
  static Sample* AllBanksFindSampleByHashID(uint32_t id, bool includeExternal);
  // The first bank with this id in load order.
  static SampleBankBase* FindBankByHashID(uint32_t id);
  static uint32_t GetBankCount() { return smSampleBankList.GetCount(); }

  uint32_t GetId() const { return mId; }
  uint32_t GetCount() const { return mCount; }
  uint32_t GetFormat() const { return mFormat; }
  Sample* GetSample(uint32_t i) const { return i < mCount ? &mSamples[i] : nullptr; }
  const MemoryBitmap::MemoryHandle& GetMemory() const { return mMemory; }
  bool HasExternalData() const { return mExternalData != 0; }
  // 1 when the bank's samples come from the common bank file.
  uint8_t GetCommonBankFlag() const { return mExternalData; }

 protected:
  SampleBankBase() = default;
  ~SampleBankBase() = default;

  // Reads the sample entries of an "Info" chunk (the reader stands behind the header) into this
  // bank; n is the header's count. With an existing bank, hands back the table of data offsets
  // (Snd::AllocTemp; the caller frees it).
  bool LoadSamples(ByteReader& words, const SampleBankBase* existing, uint32_t** table,
                   uint32_t n);
  static void Destroy(SampleBankBase* bank);
  bool HoldsSample(uint32_t id) const;
  void DestructSamples();

  uint8_t mAllocTag = kAllocEmbedded;
  Sample* mSamples = nullptr;
  uint32_t mCount = 0;
  uint32_t mCapacity = 0;  // sample records behind the bank
  uint32_t mId = 0;
  uint32_t mFormat = 0;
  MemoryBitmap::MemoryHandle mMemory;
  struct Link : ListSingle::Node {
    SampleBankBase* bank = nullptr;
  } mLink;
  uint8_t mExternalData = 0;
  uint32_t mWords[2] = {0, 0};

  static ListSingle smSampleBankList;
};

class SampleBank : public SampleBankBase {
 public:
  // Loads the bank's sample data from its "data" chunk: the whole block for an ordinary bank,
  // each sample at its table offset (then converted) for a subset bank. Nothing without sound
  // output. Reads stop at the smaller of the chunk and the block.
  void LoadData(VekFileChunk& data, const char* name, const uint32_t* offsets);

 private:
  friend class SampleBankBase;
};

}  // namespace Snd
