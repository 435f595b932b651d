#pragma once
// ZephyrAnimBankReader: reads a bank file (the data of the "BIN_" child of a "zaa_" chunk)
// into one block from the current heap and owns it. The allocation is sized from the real
// chunk length; reading again, or destroying the reader, gives the block back.

#include <cstdint>

#include "core/VuvMemory.h"

class VekMemChunk;
class ZephyrAnimBank;

class ZephyrAnimBankReader {
 public:
  ZephyrAnimBankReader() = default;
  ~ZephyrAnimBankReader() { Release(); }
  ZephyrAnimBankReader(const ZephyrAnimBankReader&) = delete;
  ZephyrAnimBankReader& operator=(const ZephyrAnimBankReader&) = delete;

  // chunk: the "BIN_" chunk; the file is its data from the read position to its end. False,
  // with no block kept, for another magic or version, a chunk too short for its descriptors,
  // a bad descriptor block, or no room in the heap.
  bool ReadFile(VekMemChunk& chunk);

  ZephyrAnimBank* GetBank() const { return mBank; }
  void Release();
  // Forgets the block without giving it back: it stays where users of the data may still
  // point, and dies with its heap.
  void Detach();

 private:
  ZephyrAnimBank* mBank = nullptr;
  uint32_t mHeap = kVuvNoHeap;
};
