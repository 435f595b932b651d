#include "net/transport/NetPktGroup.h"

#include <cmath>

void NetPktGroup::WriteBits(uint32_t value, int n) {
  for (int i = 0; i < n && i < 32; ++i, ++mBitCount) {
    if (mBitCount % 8 == 0) mBytes.push_back(0);
    if (value & (uint32_t{1} << i)) mBytes.back() |= static_cast<uint8_t>(1u << (mBitCount % 8));
  }
}

uint32_t NetPktGroup::ReadBits(int n) {
  if (n < 0 || n > 32 || mFailed || mReadBit + n > mBitCount) {
    mFailed = true;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < n; ++i, ++mReadBit) {
    if (mBytes[static_cast<size_t>(mReadBit / 8)] & (1u << (mReadBit % 8))) value |= uint32_t{1} << i;
  }
  return value;
}

void NetPktGroup::WriteFixed(float value, float min, float max, int n) {
  const uint32_t top = n >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << n) - 1u;
  uint32_t q = 0;
  if (!(value > min)) {
    q = 0;
  } else if (value >= max) {
    q = top;
  } else {
    q = static_cast<uint32_t>(std::floor(0.5f + (value - min) / (max - min) * float(top - 1u)));
  }
  WriteBits(q, n);
}

float NetPktGroup::ReadFixed(float min, float max, int n) {
  const uint32_t top = n >= 32 ? 0xFFFFFFFFu : (uint32_t{1} << n) - 1u;
  const uint32_t q = ReadBits(n);
  if (q == top) return max;
  return top > 1u ? min + float(q) / float(top - 1u) * (max - min) : min;
}
