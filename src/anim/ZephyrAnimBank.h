#pragma once
// ZephyrAnimBank: the clips of one bank file, in one allocation with the clip objects, the
// joint objects and a copy of the key data (ZephyrAnimBankReader makes it). Clips are found
// by their name hash in a 256-slot table; a bank holds at most 256 clips.

#include <cstddef>
#include <cstdint>
#include <span>

#include "anim/ZephyrAnim.h"

class ZephyrAnimBank {
 public:
  static constexpr int kNameSlots = 256;

  // The header fields the reader relies on.
  struct FileHeader {
    uint32_t magic = 0;
    uint16_t major = 0;
    uint16_t minor = 0;
    uint32_t jointCount = 0;  // J, the sum of the clips' joint counts
    uint32_t sizeValue = 0;   // carried by the file, not relied on
    uint16_t clipCount = 0;   // N
  };

  // Where the objects of a bank lie in its allocation (offsets from the bank object).
  struct Layout {
    size_t clipsOffset = 0;
    size_t jointsOffset = 0;
    size_t keyDataOffset = 0;  // after the joints and the reserved area
    size_t size = 0;           // the whole allocation, key data included
  };

  // The descriptor block's size, and the layout of a bank with keyDataBytes of key data.
  static uint64_t GetRequiredMemSize(const FileHeader& header, uint64_t keyDataBytes,
                                     uint64_t& descriptorBytes, Layout& layout);

  // Builds the clips in the memory after this object. descriptors: the descriptor block;
  // keyData: the bank's own copy. False on a bad tag word, a bad clip or joint counts that
  // do not add up to the header's J.
  bool Open(const Layout& layout, std::span<const uint8_t> descriptors, const FileHeader& header,
            std::span<const uint8_t> keyData);

  // The clip filed under the name hash, or null.
  const ZephyrAnim* Find(uint32_t nameHash) const;
  ZephyrAnim* Find(uint32_t nameHash) {
    return const_cast<ZephyrAnim*>(static_cast<const ZephyrAnimBank*>(this)->Find(nameHash));
  }

  int GetClipCount() const { return mClipCount; }
  ZephyrAnim* GetClip(int index) const { return &mClips[index]; }

 private:
  uint32_t mEnteredClips = 0;
  uint32_t mNameKeys[kNameSlots] = {};  // VekHashTableCode layout
  void* mNameValues[kNameSlots] = {};
  ZephyrAnim* mClips = nullptr;
  uint16_t mClipCount = 0;
};
