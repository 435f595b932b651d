#pragma once
// The engine's two bitmap allocators. AllocBitmap hands out runs of entries of a bitmap
// (entry i is bit i mod 8 of byte i div 8, least significant bit first; a set bit is in use),
// first fit; the free lists use it for their blocks. MemoryBitmap maps the entries of an
// AllocBitmap onto a block of memory of fixed-size entries; the sound memory is one.
//
// Neither owns its bit bytes or its memory. Main thread (or under the update thread's pause).

#include <cstdint>

namespace Snd {

class AllocBitmap {
 public:
  struct Handle {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  AllocBitmap() = default;
  AllocBitmap(uint8_t* bits, uint32_t entries) { Initialize(bits, entries); }

  // bytes = (entries + 7) / 8; all entries free, the bits past the last entry in use.
  void Initialize(uint8_t* bits, uint32_t entries);
  // First fit of count entries; false (nothing reserved) when no run is long enough.
  bool Alloc(uint32_t count, Handle& out);
  // Sets or clears the bits of entries first .. first + count - 1.
  void Reserve(uint32_t first, uint32_t count, bool inUse);
  // The clear bits of all bytes.
  uint32_t GetFreeEntries() const;
  // Calls fn for every entry in use, ascending, until it returns false; false then.
  bool ForEachEntry(bool (*fn)(uint32_t entry, void* user), void* user) const;

  uint8_t* GetBits() const { return mBits; }
  uint32_t GetByteCount() const { return mBytes; }

 private:
  uint8_t* mBits = nullptr;
  uint32_t mBytes = 0;
};

class MemoryBitmap {
 public:
  struct MemoryHandle {
    uint32_t first = 0;
    uint32_t count = 0;  // {0, 0}: none
  };

  MemoryBitmap() = default;
  MemoryBitmap(void* start, uint32_t size, uint32_t entrySize, uint8_t* bits) {
    Initialize(start, size, entrySize, bits);
  }

  // entries = size / entry size; bits must hold (entries + 7) / 8 bytes. The start may be
  // null: the entries are then handed out without memory behind them.
  void Initialize(void* start, uint32_t size, uint32_t entrySize, uint8_t* bits);
  // Takes ceil(bytes / entry size) entries.
  bool Alloc(uint32_t bytes, MemoryHandle& out);
  // Releases the handle's entries and takes ceil(bytes / entry size) again; when that fails,
  // takes the old count again (first fit, not necessarily in place) and returns false.
  bool Resize(uint32_t bytes, MemoryHandle& handle);
  // Releases the entries and sets the handle to {0, 0}.
  void Free(MemoryHandle& handle);

  // The address of an entry; null without memory behind the entries.
  uint8_t* GetAddress(uint32_t entry) const;
  uint32_t GetEntrySize() const { return mEntrySize; }
  void* GetStartAddress() const { return mStart; }
  uint32_t GetSize() const { return mSize; }
  AllocBitmap& GetBitmap() { return mBitmap; }
  const AllocBitmap& GetBitmap() const { return mBitmap; }

 private:
  uint32_t EntriesFor(uint32_t bytes) const;

  AllocBitmap mBitmap;
  void* mStart = nullptr;
  uint32_t mSize = 0;
  uint32_t mEntrySize = 0;
};

}  // namespace Snd
