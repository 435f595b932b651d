#pragma once
// ByteReader: the one reader of outside bytes (level files, record files, profiles,
// packets). It reads explicitly in the byte order asked for, over a span it does not own.
//
// Every read checks the bytes left first. A read past the end sets the failed state, which
// stays set, reads nothing and returns zeros; a parser reads its fields and checks Failed()
// once at the end. Counts from the data are checked against the bytes left with CheckCount
// before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const uint8_t> data) : mData(data) {}
  ByteReader(const void* data, size_t size)
      : mData(static_cast<const uint8_t*>(data), data ? size : 0) {}

  size_t Size() const { return mData.size(); }
  size_t Position() const { return mPos; }
  size_t Remaining() const { return mData.size() - mPos; }
  bool Failed() const { return mFailed; }
  bool AtEnd() const { return mPos == mData.size(); }
  const uint8_t* Current() const { return mData.data() + mPos; }
  std::span<const uint8_t> Data() const { return mData; }

  // Marks the reader failed (a parser found a bad value); stays set.
  void Fail() { mFailed = true; }

  uint8_t U8() {
    uint8_t b[1];
    return Take(b, 1) ? b[0] : 0;
  }
  int8_t S8() { return static_cast<int8_t>(U8()); }

  uint16_t U16LE() {
    uint8_t b[2];
    return Take(b, 2) ? uint16_t(b[0] | b[1] << 8) : 0;
  }
  uint16_t U16BE() {
    uint8_t b[2];
    return Take(b, 2) ? uint16_t(b[0] << 8 | b[1]) : 0;
  }
  int16_t S16LE() { return static_cast<int16_t>(U16LE()); }

  uint32_t U32LE() {
    uint8_t b[4];
    if (!Take(b, 4)) return 0;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint32_t U32BE() {
    uint8_t b[4];
    if (!Take(b, 4)) return 0;
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
  }
  int32_t S32LE() { return static_cast<int32_t>(U32LE()); }

  float F32LE() {
    uint32_t bits = U32LE();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }

  // Copies n bytes; on over-read copies nothing, zero-fills out and fails.
  bool Bytes(void* out, size_t n) {
    if (Take(out, n)) return true;
    if (out && n) std::memset(out, 0, n);
    return false;
  }

  // Takes the next n bytes as a view; an empty view and the failed state when fewer remain.
  std::span<const uint8_t> Span(size_t n) {
    if (!Check(n)) return {};
    std::span<const uint8_t> view = mData.subspan(mPos, n);
    mPos += n;
    return view;
  }

  bool Skip(size_t n) {
    if (!Check(n)) return false;
    mPos += n;
    return true;
  }

  // Moves to an absolute position (at most Size()).
  bool Seek(size_t position) {
    if (position > mData.size()) {
      mFailed = true;
      return false;
    }
    mPos = position;
    return true;
  }

  // Skips to the next multiple of n (a power of two) counted from the start of the span,
  // or to the end when fewer bytes are left.
  void Align(size_t n) {
    size_t aligned = (mPos + (n - 1)) & ~(n - 1);
    mPos = aligned < mData.size() ? aligned : mData.size();
  }

  // True when count elements of elemSize bytes fit in what is left; otherwise fails.
  // Overflow-safe: call before allocating or looping over a count read from the data.
  bool CheckCount(uint64_t count, size_t elemSize) {
    if (elemSize != 0 && count > Remaining() / elemSize) {
      mFailed = true;
      return false;
    }
    return true;
  }

  // Reads a NUL-terminated string into out (capacity bytes, terminator included) and
  // consumes it to its terminator. False (out holds "") when the string does not fit or has
  // no terminator before the end of the data.
  bool String(char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    const uint8_t* begin = Current();
    const void* nul = std::memchr(begin, 0, Remaining());
    if (!nul) {
      mFailed = true;
      mPos = mData.size();
      out[0] = 0;
      return false;
    }
    size_t len = static_cast<const uint8_t*>(nul) - begin;
    mPos += len + 1;
    if (len + 1 > capacity) {
      out[0] = 0;
      return false;
    }
    std::memcpy(out, begin, len);
    out[len] = 0;
    return true;
  }

 private:
  bool Check(size_t n) {
    if (mFailed || n > Remaining()) {
      mFailed = true;
      return false;
    }
    return true;
  }
  bool Take(void* out, size_t n) {
    if (!Check(n)) return false;
    if (n) std::memcpy(out, mData.data() + mPos, n);
    mPos += n;
    return true;
  }

  std::span<const uint8_t> mData;
  size_t mPos = 0;
  bool mFailed = false;
};
