#pragma once
// NetPktGroup: a group of packet data as a bit stream. Placeholder until the network
// transport is built: the stream the records are written to and read from, in memory.
// Values go least significant bit first; fixed-point floats are quantised over a range with
// 0 for the minimum, all ones for the maximum and rounding in between. Reading past the end
// sets a failed state that stays set and gives zeros. Main thread only.

#include <cstdint>
#include <vector>

class NetPktGroup {
 public:
  // n: 0 to 32 bits of value.
  void WriteBits(uint32_t value, int n);
  uint32_t ReadBits(int n);
  // A float in [min, max] as n bits: floor(0.5 + (v - min) / (max - min) x (2^n - 2)), with
  // min and below 0 and max and above all ones.
  void WriteFixed(float value, float min, float max, int n);
  float ReadFixed(float min, float max, int n);

  int GetBitCount() const { return mBitCount; }
  int GetReadPosition() const { return mReadBit; }
  bool Failed() const { return mFailed; }
  // Back to the first bit for reading.
  void Rewind() { mReadBit = 0; mFailed = false; }

 private:
  std::vector<uint8_t> mBytes;
  int mBitCount = 0;
  int mReadBit = 0;
  bool mFailed = false;
};
