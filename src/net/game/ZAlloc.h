#pragma once
// ZAlloc and ZFree: the allocator of the journals' compression streams. Requests are served
// from one 256 KiB arena of the runtime heap, taken while any block is alive, in five size
// classes whose freed blocks are reused. A block that does not fit in the arena comes from the
// runtime heap itself (the global allocator while no runtime heap exists), and its header says
// so. A block's class is chosen by the request and a 4-byte size word (ZAlloc (96) is a 100-byte
// block); the header is 16 bytes wide all the same (zlib keeps pointers in its blocks), so
// each block takes 12 bytes more than its class size. Main thread only.

#include <cstddef>
#include <cstdint>

namespace netgame {

constexpr size_t kZArenaBytes = 262144;
constexpr size_t kZHeaderBytes = 16;
constexpr size_t kZSizeWordBytes = 4;  // what a block's size counts of its header
constexpr uint32_t kZClassSizes[5] = {100, 1300, 6000, 12000, 33000};

void* ZAlloc(int32_t size);
void ZFree(void* block);
// The arena's state, for tests: blocks alive, the arena's base and next unused byte.
int ZLiveBlocks();
const char* ZArenaBase();
const char* ZArenaTop();

// zlib's hook signatures over the two.
void* ZAllocHook(void* opaque, unsigned items, unsigned size);
void ZFreeHook(void* opaque, void* block);

}  // namespace netgame
