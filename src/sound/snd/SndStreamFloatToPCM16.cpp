/*
 * Converts a pulled float packet into the single packet the node owns, so a new conversion waits
 * until the consumer has released the last one, and a long input is spread over several calls.
 */
#include "sound/snd/SndStreamFloatToPCM16.h"

#include <algorithm>
#include <cstring>

namespace Snd {

void StreamFloatToPCM16::SetBuffer(uint8_t* buffer, uint32_t bytes) {
  Flush();
  mOwn.data = buffer;
  mCapacity = buffer ? bytes & ~1u : 0;
}

void StreamFloatToPCM16::Flush() {
  ReleasePacket(mHeld);
  mHeld = nullptr;
  mOffset = 0;
  if (!mOwn.IsReferenced()) mOwn.size = 0;
}

StreamPacket* StreamFloatToPCM16::GetPacket(uint32_t) {
  if (!mCapacity || !mOwn.IsFree()) return nullptr;
  if (!mHeld) {
    mHeld = input.GetPacket();
    mOffset = 0;
    if (!mHeld) return nullptr;
  }
  const uint32_t left = mHeld->size > mOffset ? (mHeld->size - mOffset) / 4 : 0;
  const uint32_t samples = std::min(left, mCapacity / 2);
  const uint8_t* from = mHeld->data + mOffset;
  for (uint32_t i = 0; i < samples; ++i) {
    float f;
    std::memcpy(&f, from + size_t(i) * 4, 4);
    // Full scale maps to plus or minus 32767, so -32768 never comes out; 0.5 gives 16383, the
    // fraction being cut.
    const auto s = int16_t(std::clamp(f, -1.0f, 1.0f) * 32767.0f);
    std::memcpy(mOwn.data + size_t(i) * 2, &s, 2);
  }
  mOwn.position = mHeld->position + mOffset / 4;
  mOffset += samples * 4;
  mOwn.flags = 0;
  if (mOffset + 4 > mHeld->size) {
    // The whole input packet is in: its end flags go on.
    mOwn.flags = mHeld->flags;
    // Has to follow the copy of the flags, since the last release clears them.
    mHeld->Release();
    mHeld = nullptr;
  }
  mOwn.size = samples * 2;
  if (mOwn.size == 0 && !mOwn.flags) return nullptr;
  mOwn.AddRef();
  return &mOwn;
}

}  // namespace Snd
