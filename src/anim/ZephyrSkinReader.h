#pragma once
// ZephyrSkinReader: reads a skin file (the "BIN_" child of a "zaf_" chunk) into one block
// from the current heap and owns that block. Reading again, or destroying the reader, gives
// the previous block back to the heap it came from.

#include <cstdint>

#include "core/VuvMemory.h"

class VekMemChunk;
class ZephyrSkinShared;

class ZephyrSkinReader {
 public:
  ZephyrSkinReader() = default;
  ~ZephyrSkinReader() { Release(); }
  ZephyrSkinReader(const ZephyrSkinReader&) = delete;
  ZephyrSkinReader& operator=(const ZephyrSkinReader&) = delete;

  // chunk: the "BIN_" chunk; the skin's "ZAFF" header starts at its read position. False,
  // with no block kept, when the file is refused or the heap has no room.
  bool ReadFile(VekMemChunk& chunk);

  // The loaded skin, null when none.
  ZephyrSkinShared* GetSkin() const { return mSkin; }

  void Release();
  // Forgets the block without giving it back: it stays where users of the data may still
  // point, and dies with its heap.
  void Detach();

 private:
  ZephyrSkinShared* mSkin = nullptr;
  uint32_t mHeap = kVuvNoHeap;
};
