#pragma once
// SampleBankWriter: writes sample bank chunks as Snd::SampleBankBase reads them: an "Info"
// child of little-endian words (the header's key/value pairs up to the end-of-header key, then
// one entry per sample from its "sample" marker to its end key) and a "data" child holding the
// data of every sample with data of its own, in entry order, back to back. Banks may nest; the
// common bank file is one bank chunk holding banks.
//
// Fields left at their defaults are derived: the header's Size is the sum of the own data, a
// sample's frame count its size / 2 (16-bit mono). Overrides exist for malformed fixtures.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sound/snd/SndKeys.h"
#include "tools/chunk/ChunkWriter.h"

struct SampleDesc {
  uint32_t id = 0;
  uint32_t rate = 22050;
  std::vector<uint8_t> data;        // own data (16-bit little-endian for format 2)
  std::optional<uint32_t> size;     // default: data.size()
  std::optional<uint32_t> frames;   // default: size / 2
  std::optional<uint32_t> alias;    // id of an earlier sample whose data this one shares
  std::vector<uint32_t> extraWords; // written inside the entry (unknown keys)
  bool endKey = true;
};

struct BankDesc {
  uint32_t id = 0;
  uint32_t format = 2;
  bool externalData = false;
  std::vector<SampleDesc> samples;
  std::optional<uint32_t> size;   // default: the sum of the own data
  std::optional<uint32_t> count;  // default: samples.size()
  std::vector<uint32_t> extraHeaderWords;
  bool headerEndKey = true;
  std::vector<BankDesc> nested;   // written after "data"
  bool writeData = true;
};

// One bank chunk (tag Snd::Key::kBankChunk or kBankChunkNested).
void WriteSampleBank(ChunkWriter& out, const BankDesc& bank,
                     uint32_t tag = Snd::Key::kBankChunkNested);
// A common bank file: one top bank chunk holding the banks.
std::vector<uint8_t> CommonBankFile(const std::vector<BankDesc>& banks);
// The words of a bank's "Info" chunk.
std::vector<uint32_t> SampleBankInfoWords(const BankDesc& bank);
