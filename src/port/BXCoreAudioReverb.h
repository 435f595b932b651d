#pragma once
// BXCoreAudioReverb: the offline reverb of the I3DL2 effect object. It adds reverb in place
// to blocks of the sound engine's stream samples (signed little-endian integers, interleaved,
// 8 or 16 bits) at the stream's own rate and channel count, over whole frames of a block of
// any length; the tails carry from one block to the next.
//
// One thread at a time (the engine's mixing thread).

#include <cstdint>

#include "port/BXReverbUnit.h"

struct BXSoundDesc;

class BXCoreAudioReverb {
 public:
  // The stream's rate, channel count and bits per sample. Blocks are left untouched until a
  // format with 1 or more channels of 8 or 16 bits has been set.
  void SetFormat(const BXSoundDesc* description);
  void SetReverb(const _ReverbParamters* parameters);
  const _ReverbParamters& Parameters() const { return mUnit.Parameters(); }
  // The linear gain of what the unit gives back (1 at first; negative or not finite is 0).
  void SetLevel(float level);
  float Level() const { return mLevel; }
  // Runs the unit over the whole frames of `bytes` bytes at `data` and scales what it gives
  // by the level; a trailing partial frame is left as it is.
  void AddReverbToBuffer(void* data, uint32_t bytes);

 private:
  BXReverbUnit mUnit;
  uint32_t mChannels = 0;
  uint32_t mBits = 0;
  float mLevel = 1.0f;
};
