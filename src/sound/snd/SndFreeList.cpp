/*
 * Hands out fixed-size entries from blocks, each a single allocation laid out as entries, then
 * header, then bitmap. Alloc takes a free entry from the oldest block that has one and may add a
 * block when none has. Free finds the owning block by address range, so entries carry no header,
 * and both calls walk the block list.
 */
#include "sound/snd/SndFreeList.h"

#include <cstddef>
#include <new>

namespace Snd {

namespace {
// Works only when a is a power of two: RoundUp(13, 8) is 20 & ~7 = 16.
uintptr_t RoundUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }
}  // namespace

FreeList::FreeList(uint32_t entrySize, uint32_t alignment, uint32_t entriesPerBlock, uint8_t flags,
                   AllocFunction alloc, FreeFunction free)
    : mEntrySize(entrySize),
      mAlignment(alignment ? alignment : 1),
      mEntriesPerBlock(entriesPerBlock ? entriesPerBlock : 1),
      mAllocFn(alloc),
      mFreeFn(free),
      mFlags(flags) {
  // Entries lie back to back, so the size must be a multiple of the alignment to align those after
  // the first: 12 at alignment 16 becomes 16.
  if (mAlignment > 1) mEntrySize = uint32_t(RoundUp(mEntrySize, mAlignment));
  if (mEntrySize == 0) mEntrySize = 1;
}

FreeList::~FreeList() { mBlocks.Reset(); }

FreeList::Block* FreeList::BlockOf(ListSingle::Node* node) const {
  return static_cast<Block*>(node->GetObject(mBlocks, offsetof(Block, link)));
}

uint8_t* FreeList::EntryArea(Block* block) const {
  return reinterpret_cast<uint8_t*>(block) - size_t(mEntriesPerBlock) * mEntrySize;
}

FreeList::Block* FreeList::NewBlock() {
  // The global hooks are read when a block is first made, so a pool built before they are
  // installed still uses them. Both are kept as a pair, so later hook changes don't affect this
  // pool.
  if (!mAllocFn || !mFreeFn) {
    mAllocFn = Globals::smAlloc;
    mFreeFn = Globals::smFree;
  }
  const size_t area = size_t(mEntriesPerBlock) * mEntrySize;
  const size_t bitBytes = (mEntriesPerBlock + 7) / 8;
  // The header follows the entry area; the area's size is padded so the header is aligned.
  const size_t headerAlign = alignof(Block);
  const size_t total = area + sizeof(Block) + bitBytes + 2 * (mAlignment + headerAlign);
  void* raw = mAllocFn(uint32_t(total));
  if (!raw) return nullptr;
  // Place the header so that the entry area just before it starts on the alignment.
  uintptr_t areaStart = RoundUp(reinterpret_cast<uintptr_t>(raw), mAlignment);
  uintptr_t header = RoundUp(areaStart + area, headerAlign);
  areaStart = header - area;
  while (areaStart % mAlignment != 0) {  // keep both alignments
    header += headerAlign;
    areaStart = header - area;
  }
  auto* block = new (reinterpret_cast<void*>(header)) Block{2, {}, {}, raw};
  block->bitmap.Initialize(reinterpret_cast<uint8_t*>(block + 1), mEntriesPerBlock);
  mBlocks.AddTail(block->link);
  return block;
}

void* FreeList::Alloc() {
  AllocBitmap::Handle h;
  for (ListSingle::Node* n = mBlocks.GetFirst(); n != mBlocks.GetTerminator(); n = n->GetNext()) {
    Block* block = BlockOf(n);
    if (block->bitmap.Alloc(1, h)) return EntryArea(block) + size_t(h.first) * mEntrySize;
  }
  if (mFlags & kFixed) return nullptr;
  Block* block = NewBlock();
  if (!block || !block->bitmap.Alloc(1, h)) return nullptr;
  return EntryArea(block) + size_t(h.first) * mEntrySize;
}

void FreeList::Free(void* entry) {
  if (!entry) return;
  auto* p = static_cast<uint8_t*>(entry);
  const size_t area = size_t(mEntriesPerBlock) * mEntrySize;
  for (ListSingle::Node* n = mBlocks.GetFirst(); n != mBlocks.GetTerminator(); n = n->GetNext()) {
    Block* block = BlockOf(n);
    uint8_t* start = EntryArea(block);
    if (p >= start && p < start + area) {
      // An address anywhere inside an entry gives its index: with 16-byte entries, offset 40 gives
      // 2.
      block->bitmap.Reserve(uint32_t((p - start) / mEntrySize), 1, false);
      break;
    }
  }
  if (!(mFlags & kReleaseEmpty) || (mFlags & kFixed)) return;
  for (ListSingle::Node* n = mBlocks.GetFirst(); n != mBlocks.GetTerminator();) {
    // Taken first, because Remove clears the link and the block is then freed.
    ListSingle::Node* next = n->GetNext();
    Block* block = BlockOf(n);
    if (block->bitmap.GetFreeEntries() == mEntriesPerBlock) {
      block->link.Remove();
      // The header lies inside the memory being freed, so the pointer is copied out before the
      // header is destroyed.
      void* raw = block->allocation;
      block->~Block();
      mFreeFn(raw);
    }
    n = next;
  }
}

}  // namespace Snd
