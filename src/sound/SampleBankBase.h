#pragma once
// Snd::SampleBankBase: a bank of sound samples read from level data. A bank may draw its
// samples from the shared common bank.
// Placeholder until sound is built: no bank is loaded.

#include <cstdint>

class VekFileChunk;

namespace Snd {

class SampleBankBase {
 public:
  // Loads the bank in chunk; commonBankId names the bank whose samples it shares (0 for
  // none). Null when no bank was loaded.
  static SampleBankBase* LoadBank(VekFileChunk& chunk, const char* fileName, bool flag,
                                  uint32_t commonBankId);

  uint32_t GetId() const { return mId; }
  // 1 when the bank's samples come from the shared common bank.
  uint8_t GetCommonBankFlag() const { return mCommonBankFlag; }

 private:
  uint32_t mId = 0;
  uint8_t mCommonBankFlag = 0;
};

}  // namespace Snd
