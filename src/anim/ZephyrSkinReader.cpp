/*
 * Loads a skin in two passes over the same bytes: the first measures, then one block is allocated
 * and the second builds the skin in it. The reader keeps the block together with its heap, so
 * Release can return it there even after the current heap has changed.
 */
#include "anim/ZephyrSkinReader.h"

#include <new>

#include "core/VekMemChunk.h"
#include "anim/ZephyrSkinShared.h"

namespace {

// The skin file inside the "BIN_" chunk, from its read position on.
VekMemChunk SkinChunk(const VekMemChunk& bin) {
  const auto data = bin.GetData();
  // With 100 bytes of data and 96 remaining, the skin starts at byte 4.
  const size_t position = data.size() - bin.Remaining();
  return VekMemChunk(data.subspan(position));
}

}  // namespace

bool ZephyrSkinReader::ReadFile(VekMemChunk& chunk) {
  // The old skin goes first, so a refused file leaves the reader empty.
  Release();
  ZephyrSkinShared::DataOffsets offsets;
  VekMemChunk measure = SkinChunk(chunk);
  const size_t size = ZephyrSkinShared::GetRequiredMemSize(measure, offsets);
  if (size == 0) return false;

  // Joint records hold matrices that are multiplied four floats at a time.
  const uint32_t heap = VuvGetCurrentHeap();
  void* block = VuvAllocFromHeap(heap, size);
  if (!block) return false;
  if (reinterpret_cast<uintptr_t>(block) % alignof(ZephyrSkeletonShared::Joint) != 0) {
    VuvFreeToHeap(heap, block);
    return false;
  }
  auto* skin = new (block) ZephyrSkinShared;
  // The first pass used up its chunk, so filling starts from a fresh one.
  VekMemChunk fill = SkinChunk(chunk);
  if (!skin->Open(fill, offsets, size)) {
    VuvFreeToHeap(heap, block);
    return false;
  }
  mSkin = skin;
  mHeap = heap;
  return true;
}

void ZephyrSkinReader::Release() {
  if (mSkin) VuvFreeToHeap(mHeap, mSkin);
  mSkin = nullptr;
  mHeap = kVuvNoHeap;
}

void ZephyrSkinReader::Detach() {
  mSkin = nullptr;
  mHeap = kVuvNoHeap;
}
