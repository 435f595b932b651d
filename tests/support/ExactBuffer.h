#pragma once
// A heap copy of some bytes in a block of exactly their size, so that AddressSanitizer
// reports any read past the end. new[] of bytes is at least 16-byte aligned here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class ExactBuffer {
 public:
  explicit ExactBuffer(const std::vector<uint8_t>& bytes)
      : mSize(bytes.size()), mData(new uint8_t[bytes.size() ? bytes.size() : 1]) {
    if (mSize) std::memcpy(mData.get(), bytes.data(), mSize);
  }
  const uint8_t* data() const { return mData.get(); }
  size_t size() const { return mSize; }

 private:
  size_t mSize;
  std::unique_ptr<uint8_t[]> mData;
};
