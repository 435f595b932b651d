#pragma once
// VuvCircularBuffer: a view of a ring of bytes it does not own: the read offset, the unread
// (used) count and the capacity. Writers fill the free block at the write offset and commit it
// (UpdateWritePos); readers copy from the read offset (ReadData). A plain value: copying copies
// the view, which is how the movie reader keeps two views of one memory.

#include <cstdint>

class VuvCircularBuffer {
 public:
  void SetBuffer(uint8_t* buffer, uint32_t size) {
    mBuffer = buffer;
    mSize = size;
    Flush();
  }
  void Flush() {
    mReadOffset = 0;
    mUsed = 0;
  }
  uint8_t* GetBuffer() const { return mBuffer; }
  uint32_t GetUsed() const { return mUsed; }
  uint32_t GetSize() const { return mSize; }
  uint32_t GetFree() const { return mSize - mUsed; }
  uint32_t GetReadOffset() const { return mReadOffset; }
  uint32_t GetWriteOffset() const;
  uint8_t* GetWritePos() const { return mBuffer + GetWriteOffset(); }

  // Commits n bytes written at the write offset (at most the free bytes).
  void UpdateWritePos(uint32_t n);
  // Drops n unread bytes (at most the used bytes).
  void UpdateReadPos(uint32_t n);
  // Contiguous free bytes at the write offset.
  uint32_t GetFreeBlock() const;
  // Free bytes between the write offset rounded up and the read offset rounded down to the
  // alignment (a power of two or any positive number).
  uint32_t GetFreeAligned(uint32_t alignment) const;
  // Copies up to n unread bytes into dest (in at most two pieces); consuming drops them.
  // Returns the bytes copied.
  uint32_t ReadData(void* dest, uint32_t n, bool consume);

 private:
  uint8_t* mBuffer = nullptr;
  uint32_t mReadOffset = 0;
  uint32_t mUsed = 0;
  uint32_t mSize = 0;
};
