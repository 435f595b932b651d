#include "net/transport/NetPktGroup.h"

#include <cmath>
#include <cstring>

void NetPktGroup::WriteBits(uint32_t value, int n) {
  for (int i = 0; i < n && i < 32; ++i, ++mBitsWritten) {
    if (mBitsWritten / 8 >= mBytes.size()) mBytes.push_back(0);
    if ((value >> i) & 1u) mBytes[mBitsWritten / 8] |= uint8_t(1u << (mBitsWritten % 8));
  }
}

uint32_t NetPktGroup::ReadBits(int n) {
  if (n < 0 || n > 32 || mFailed || BitsLeft() < size_t(n)) {
    mFailed = true;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < n; ++i, ++mBitsRead) {
    if ((mBytes[mBitsRead / 8] >> (mBitsRead % 8)) & 1u) value |= 1u << i;
  }
  return value;
}

void NetPktGroup::WriteBytes(const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) WriteBits(bytes[i], 8);
}

void NetPktGroup::ReadBytes(void* out, size_t count) {
  auto* bytes = static_cast<uint8_t*>(out);
  if (mFailed || BitsLeft() / 8 < count) {
    mFailed = true;
    std::memset(bytes, 0, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(ReadBits(8));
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
