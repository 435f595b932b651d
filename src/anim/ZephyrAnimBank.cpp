/*
 * Places a bank and everything it owns in a single block and builds the clips there.
 * GetRequiredMemSize works out the offsets first; the caller then allocates layout.size bytes,
 * constructs the bank at their start, copies the key data to keyDataOffset and passes the same
 * layout to Open. Open checks the tag words, hands each clip the next run of joint objects and
 * files it by name hash for Find. When Open returns false some clips may already be built, so the
 * bank must be discarded.
 */
#include "anim/ZephyrAnimBank.h"

#include <new>

#include "core/ByteReader.h"
#include "core/VekHashTable.h"
#include "anim/ZephyrFormat.h"

namespace {

namespace fmt = zephyr::format;

constexpr size_t kReservedPerClip = 16;  // an area per clip that nothing reads

constexpr uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  // Works only for an alignment that is a power of two: 13 aligned to 8 is 20 with its low three
  // bits cleared, 16.
  return (value + alignment - 1) & ~(alignment - 1);
}

// A tag word and the unused word after it.
bool TagWordAt(std::span<const uint8_t> block, uint64_t offset, uint32_t tag) {
  // Tested first because subspan has no defined result for a range outside the block.
  if (offset + fmt::kTagWordBytes > block.size()) return false;
  ByteReader r(block.subspan(offset, fmt::kTagWordBytes));
  const uint32_t word = r.U32LE();
  r.U32LE();
  return !r.Failed() && word == tag;
}

}  // namespace

uint64_t ZephyrAnimBank::GetRequiredMemSize(const FileHeader& header, uint64_t keyDataBytes,
                                            uint64_t& descriptorBytes, Layout& layout) {
  descriptorBytes = fmt::DescriptorBytes(header.clipCount, header.jointCount);
  layout.clipsOffset = AlignUp(sizeof(ZephyrAnimBank), alignof(ZephyrAnim));
  layout.jointsOffset = AlignUp(layout.clipsOffset + sizeof(ZephyrAnim) * uint64_t(header.clipCount),
                                alignof(ZephyrAnimJoint));
  // The key data needs no alignment of its own, since the stream decoder assembles its values from
  // single bytes.
  layout.keyDataOffset = layout.jointsOffset +
                         sizeof(ZephyrAnimJoint) * uint64_t(header.jointCount) +
                         kReservedPerClip * uint64_t(header.clipCount);
  layout.size = AlignUp(layout.keyDataOffset + keyDataBytes, 8);
  return layout.size;
}

bool ZephyrAnimBank::Open(const Layout& layout, std::span<const uint8_t> descriptors,
                          const FileHeader& header, std::span<const uint8_t> keyData) {
  const uint64_t clipCount = header.clipCount;
  const uint64_t jointCount = header.jointCount;
  const uint64_t clipsAt = fmt::kTagWordBytes;
  // With 2 clips and 3 joints the joints tag is at 8 + 32 = 40, the joint descriptors at 48 and
  // the data tag at 48 + 144 = 192.
  const uint64_t jointsTagAt = clipsAt + clipCount * fmt::ClipDesc::kBytes;
  const uint64_t jointsAt = jointsTagAt + fmt::kTagWordBytes;
  const uint64_t dataTagAt = jointsAt + jointCount * fmt::JointDesc::kBytes;
  // The data tag comes last, so finding it inside the block also proves that every descriptor
  // before it is there, which the subspans below depend on.
  if (!TagWordAt(descriptors, 0, fmt::kTagClips) ||
      !TagWordAt(descriptors, jointsTagAt, fmt::kTagJoints) ||
      !TagWordAt(descriptors, dataTagAt, fmt::kTagData)) {
    return false;
  }

  char* base = reinterpret_cast<char*>(this);
  mClips = reinterpret_cast<ZephyrAnim*>(base + layout.clipsOffset);
  auto* joints = reinterpret_cast<ZephyrAnimJoint*>(base + layout.jointsOffset);
  mClipCount = uint16_t(clipCount);
  VekHashTableCode::_Clear(mNameKeys, kNameSlots);
  mEnteredClips = 0;

  ByteReader clipDescs(descriptors.subspan(clipsAt, jointsTagAt - clipsAt));
  ByteReader jointDescs(descriptors.subspan(jointsAt, dataTagAt - jointsAt));
  uint64_t jointsUsed = 0;
  for (uint64_t c = 0; c < clipCount; ++c) {
    ZephyrAnim* clip = new (&mClips[c]) ZephyrAnim;
    // The clip's joints must lie among the J joint objects the allocation holds.
    ByteReader peek(descriptors.subspan(clipsAt + c * fmt::ClipDesc::kBytes, fmt::ClipDesc::kBytes));
    // A separate reader takes the joint count, so clipDescs still stands at the start of this
    // descriptor when the clip reads it.
    peek.Skip(fmt::ClipDesc::kJoints);
    const uint16_t clipJoints = peek.U16LE();
    // With J = 10 and 8 joints used, a clip of 3 is refused here, before it can write past the
    // joint objects.
    if (peek.Failed() || jointsUsed + clipJoints > jointCount) return false;
    if (!clip->Open(clipDescs, jointDescs, joints + jointsUsed, keyData)) return false;
    jointsUsed += clipJoints;
    if (VekHashTableCode::_Store(mNameKeys, mNameValues, kNameSlots, clip->GetNameHash(), clip)) {
      ++mEnteredClips;
    }
  }
  // Joints left over are an error too; a bank without clips passes only with J = 0.
  return jointsUsed == jointCount;
}

const ZephyrAnim* ZephyrAnimBank::Find(uint32_t nameHash) const {
  return static_cast<const ZephyrAnim*>(
      VekHashTableCode::_Find(mNameKeys, mNameValues, kNameSlots, nameHash));
}
