/*
 * Turns bank descriptions into nested chunks: SampleBankInfoWords lays out the header and sample
 * entries as words, and WriteSampleBank writes them, then the sample data, then the nested banks
 * by recursion. CommonBankFile wraps several banks in one outer chunk that has no info or data of
 * its own.
 */
#include "tools/sound/SampleBankWriter.h"

namespace {

// An override changes the declared size only: 100 bytes of data with size 80 count as 80 in the
// header and 40 frames, yet all 100 bytes are written.
uint32_t OwnSize(const SampleDesc& s) { return s.size.value_or(uint32_t(s.data.size())); }

}  // namespace

std::vector<uint32_t> SampleBankInfoWords(const BankDesc& bank) {
  namespace K = Snd::Key;
  uint32_t total = 0;
  for (const SampleDesc& s : bank.samples) {
    // Aliases add nothing here because their data is also left out of the data chunk; an alias id
    // of 0 still counts as an alias.
    if (!s.alias) total += OwnSize(s);
  }
  std::vector<uint32_t> w = {
      K::kName, bank.id,                                                   // bank id
      K::kBankFormat, bank.format,                                         // sample format
      K::kBankCount, bank.count.value_or(uint32_t(bank.samples.size())),  // entries
      K::kSize, bank.size.value_or(total),                                 // bytes of "data"
  };
  if (bank.externalData) w.insert(w.end(), {K::kBankExternalData, 1});
  w.insert(w.end(), bank.extraHeaderWords.begin(), bank.extraHeaderWords.end());
  if (bank.headerEndKey) w.push_back(K::kBankHeaderEnd);
  for (const SampleDesc& s : bank.samples) {
    const uint32_t size = OwnSize(s);
    w.insert(w.end(), {K::kSampleMarker, K::kSampleId, s.id, K::kSampleFrequency, s.rate,
                       K::kSize, size, K::kSampleFrames, s.frames.value_or(size / 2)});
    if (s.alias) w.insert(w.end(), {K::kSampleAlias, *s.alias});
    w.insert(w.end(), s.extraWords.begin(), s.extraWords.end());
    if (s.endKey) w.push_back(K::kSampleEnd);
  }
  return w;
}

void WriteSampleBank(ChunkWriter& out, const BankDesc& bank, uint32_t tag) {
  out.Begin(tag);
  out.Begin(Snd::Key::kInfoChunk);
  for (uint32_t word : SampleBankInfoWords(bank)) out.U32(word);
  out.End();
  if (bank.writeData) {
    out.Begin(Snd::Key::kDataChunk);
    for (const SampleDesc& s : bank.samples) {
      if (!s.alias) out.Bytes(s.data);
    }
    out.End();
  }
  // Nested banks take the default tag, whatever tag this bank was given.
  for (const BankDesc& nested : bank.nested) WriteSampleBank(out, nested);
  out.End();
}

std::vector<uint8_t> CommonBankFile(const std::vector<BankDesc>& banks) {
  ChunkWriter out;
  out.Begin(Snd::Key::kBankChunk);
  for (const BankDesc& b : banks) WriteSampleBank(out, b);
  out.End();
  return out.Data();
}
