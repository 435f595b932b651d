#pragma once
// Snd::StreamPacket: the reference-counted unit of streamed audio that every stream node passes
// on, and the cursors nodes walk packets and buffers with.
//
// A packet is free for its producer when its size is 0 and nobody holds it. A consumer gets a
// packet with one reference, reads its data in place and releases it; the last release calls
// the packet's release callback (if any), then empties it. The reference count is atomic: the
// file thread's completion of a source read and the update thread both look at it. Nothing
// here copies packet data except BufferIO::Write.

#include <atomic>
#include <cstdint>

namespace Snd {

struct StreamPacket {
  enum : uint16_t { kLast = 0x1, kEndOfSegment = 0x2, kSegmentFlags = kLast | kEndOfSegment };
  using ReleaseCallback = void (*)(StreamPacket* packet, void* user);

  uint32_t position = 0;  // first datum's place in the stream, in the producer's unit
  uint8_t* data = nullptr;
  uint32_t size = 0;  // valid bytes; 0 = empty
  std::atomic<uint16_t> refCount{0};
  uint16_t flags = 0;
  ReleaseCallback callback = nullptr;
  void* user = nullptr;

  StreamPacket() = default;
  StreamPacket(const StreamPacket&) = delete;
  StreamPacket& operator=(const StreamPacket&) = delete;

  void AddRef() { refCount.fetch_add(1); }
  // Drops one holder. At 0 holders (also when called on an unheld packet, which must not wrap
  // the count) the release callback runs and the packet empties.
  void Release();
  bool IsFree() const { return size == 0 && refCount.load() == 0; }
  bool IsFilled() const { return size > 0 && refCount.load() == 0; }
  bool IsReferenced() const { return refCount.load() != 0; }
};

// Releases a packet when it is not null.
inline void ReleasePacket(StreamPacket* packet) {
  if (packet) packet->Release();
}

// A read or write offset into a packet or buffer its owner tracks.
class StreamPacketIOLite {
 public:
  void Reset() { mOffset = 0; }
  uint32_t GetOffset() const { return mOffset; }
  uint8_t* GetData(const StreamPacket& packet) const { return packet.data + mOffset; }
  uint32_t GetDataLeft(uint32_t size) const { return size - mOffset; }
  // Adds count; true when the offset now equals size.
  bool UpdateOffset(uint32_t size, uint32_t count) {
    mOffset += count;
    return mOffset == size;
  }
  uint32_t ClampToDataLeft(uint32_t size, uint32_t count) const {
    return size - mOffset < count ? size - mOffset : count;
  }

 private:
  uint32_t mOffset = 0;
};

// An offset and the packet it walks; the cursor owns one reference of the packet it holds.
class StreamPacketIO {
 public:
  StreamPacketIO() = default;
  ~StreamPacketIO() { Flush(); }
  StreamPacketIO(const StreamPacketIO&) = delete;
  StreamPacketIO& operator=(const StreamPacketIO&) = delete;

  // Releases the held packet and holds `packet` (its reference passes to the cursor).
  void SetPacket(StreamPacket* packet) {
    if (mPacket) {
      mPacket->Release();
      mOffset = 0;
    }
    mPacket = packet;
  }
  void Flush() {
    ReleasePacket(mPacket);
    mPacket = nullptr;
    mOffset = 0;
  }
  StreamPacket* GetPacket() const { return mPacket; }
  uint32_t GetOffset() const { return mOffset; }
  uint8_t* GetData() const { return mPacket->data + mOffset; }
  uint32_t GetDataLeft(uint32_t size) const { return size - mOffset; }
  bool UpdateOffset(uint32_t size, uint32_t count) {
    mOffset += count;
    return mOffset == size;
  }

 private:
  uint32_t mOffset = 0;
  StreamPacket* mPacket = nullptr;
};

// A cursor that also remembers how many bytes of its packet it walks.
class StreamPacketIOHeavy {
 public:
  StreamPacketIOHeavy() = default;
  ~StreamPacketIOHeavy() { ReleasePacket(mPacket); }
  StreamPacketIOHeavy(const StreamPacketIOHeavy&) = delete;
  StreamPacketIOHeavy& operator=(const StreamPacketIOHeavy&) = delete;

  void SetPacket(StreamPacket* packet, uint32_t size) {
    ReleasePacket(mPacket);
    mPacket = packet;
    mSize = size;
    mOffset = 0;
  }
  void Flush() {
    ReleasePacket(mPacket);
    mPacket = nullptr;
    mOffset = 0;
    mSize = 0;
  }
  StreamPacket* GetPacket() const { return mPacket; }
  uint32_t GetPacketSize() const { return mSize; }
  uint32_t GetOffset() const { return mOffset; }
  uint8_t* GetData() const { return mPacket->data + mOffset; }
  uint32_t GetDataLeft() const { return mSize - mOffset; }
  bool UpdateOffset(uint32_t count) {
    mOffset += count;
    return mOffset >= mSize;
  }

 private:
  uint32_t mOffset = 0;
  StreamPacket* mPacket = nullptr;
  uint32_t mSize = 0;
};

// A write cursor over a plain buffer.
class BufferIO {
 public:
  void SetBuffer(uint8_t* buffer, uint32_t size) {
    mBuffer = buffer;
    mSize = size;
    mOffset = 0;
  }
  void Reset() { mOffset = 0; }
  // Copies what fits of count bytes at the offset; returns the bytes copied.
  uint32_t Write(const void* source, uint32_t count);
  uint8_t* GetData() const { return mBuffer + mOffset; }
  uint32_t GetDataLeft() const { return mSize - mOffset; }
  bool UpdateOffset(uint32_t count) {
    mOffset += count;
    return mOffset >= mSize;
  }
  uint32_t GetOffset() const { return mOffset; }
  uint8_t* GetBuffer() const { return mBuffer; }

 private:
  uint8_t* mBuffer = nullptr;
  uint32_t mSize = 0;
  uint32_t mOffset = 0;
};

}  // namespace Snd
