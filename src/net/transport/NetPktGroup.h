#pragma once
// NetPktGroup: the bit stream of one group of network packets. Until the transport is built it
// is a plain in-memory stream: writes append bits, least significant first, to its buffer;
// reads take them back in the same order from a buffer it was given or wrote itself.
// Fixed-point floats are quantised over a range with 0 for the minimum, all ones for the
// maximum and rounding in between.
//
// A read past the end sets the failed state, which stays set, reads nothing and returns zeros;
// a reader of a record reads its fields and checks Failed() once at the end. Main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class NetPktGroup {
 public:
  NetPktGroup() = default;
  // A stream to read from a copy of the bytes.
  explicit NetPktGroup(std::span<const uint8_t> bytes) : mBytes(bytes.begin(), bytes.end()) {
    mBitsWritten = mBytes.size() * 8;
  }

  // The low n bits of value (n 0..32).
  void WriteBits(uint32_t value, int n);
  uint32_t ReadBits(int n);
  void WriteBytes(const void* data, size_t count);
  // Reads count bytes into out; on a short read out is zeroed.
  void ReadBytes(void* out, size_t count);
  // A float in [min, max] as n bits: floor(0.5 + (v - min) / (max - min) x (2^n - 2)), with
  // min and below 0 and max and above all ones.
  void WriteFixed(float value, float min, float max, int n);
  float ReadFixed(float min, float max, int n);

  bool Failed() const { return mFailed; }
  size_t BitsWritten() const { return mBitsWritten; }
  size_t BitsRead() const { return mBitsRead; }
  size_t BitsLeft() const { return mBitsWritten - mBitsRead; }
  int GetBitCount() const { return int(mBitsWritten); }
  int GetReadPosition() const { return int(mBitsRead); }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  // Back to the first bit for reading.
  void Rewind() {
    mBitsRead = 0;
    mFailed = false;
  }

 private:
  std::vector<uint8_t> mBytes;
  size_t mBitsWritten = 0;
  size_t mBitsRead = 0;
  bool mFailed = false;
};
