/*
 * Turns the unread rest of a chunk into a bank in one heap block. ReadFile drops the earlier bank,
 * checks header and length, gets the layout, allocates, copies the key data and lets the bank's
 * Open build the clips on that copy. The members are set only after all of this succeeds, so
 * GetBank is null after a failure.
 */
#include "anim/ZephyrAnimBankReader.h"

#include <cstring>
#include <new>

#include "core/ByteReader.h"
#include "core/VekMemChunk.h"
#include "anim/ZephyrAnimBank.h"
#include "anim/ZephyrFormat.h"

namespace fmt = zephyr::format;

bool ZephyrAnimBankReader::ReadFile(VekMemChunk& chunk) {
  Release();
  const auto whole = chunk.GetData();
  // The size less what remains is the read position: 100 bytes with 76 remaining start at 24.
  const std::span<const uint8_t> file = whole.subspan(whole.size() - chunk.Remaining());

  ByteReader r(file);
  ZephyrAnimBank::FileHeader header;
  header.magic = r.U32LE();
  r.U32LE();
  header.major = r.U16LE();
  header.minor = r.U16LE();
  header.jointCount = r.U32LE();
  header.sizeValue = r.U32LE();
  header.clipCount = r.U16LE();
  r.U16LE();
  // The joint limit keeps the size sums small: 2 clips allow at most 128 joints, and 256 clips
  // 16384.
  if (r.Failed() || header.magic != fmt::kBankMagic || header.major != fmt::kBankMajor ||
      header.minor != fmt::kBankMinor || header.clipCount > fmt::kMaxClips ||
      uint64_t(header.jointCount) > uint64_t(header.clipCount) * fmt::kMaxClipJoints) {
    return false;
  }
  // The key data is what follows the descriptors; a chunk too short to hold them is refused
  // (the length would otherwise wrap).
  const uint64_t descriptorBytes = fmt::DescriptorBytes(header.clipCount, header.jointCount);
  if (uint64_t(file.size()) < fmt::BankHeader::kBytes + descriptorBytes) return false;
  const auto descriptors = file.subspan(fmt::BankHeader::kBytes, descriptorBytes);
  const auto keyData = file.subspan(fmt::BankHeader::kBytes + descriptorBytes);

  uint64_t measured = 0;
  ZephyrAnimBank::Layout layout;
  const uint64_t size =
      ZephyrAnimBank::GetRequiredMemSize(header, keyData.size(), measured, layout);
  // Kept with the block, because another heap may be current when Release runs.
  const uint32_t heap = VuvGetCurrentHeap();
  void* block = VuvAllocFromHeap(heap, size);
  if (!block) return false;
  // The object is constructed at this very address, and the layout's offsets count from it.
  if (reinterpret_cast<uintptr_t>(block) % alignof(ZephyrAnimBank) != 0) {
    VuvFreeToHeap(heap, block);
    return false;
  }
  auto* bank = new (block) ZephyrAnimBank;
  uint8_t* keyCopy = static_cast<uint8_t*>(block) + layout.keyDataOffset;
  // The copy must be in place before Open, which gives the clips this memory and not the chunk's.
  if (!keyData.empty()) std::memcpy(keyCopy, keyData.data(), keyData.size());
  if (!bank->Open(layout, descriptors, header, {keyCopy, keyData.size()})) {
    VuvFreeToHeap(heap, block);
    return false;
  }
  mBank = bank;
  mHeap = heap;
  return true;
}

void ZephyrAnimBankReader::Release() {
  // The bank holds only plain values and pointers into its own block, so no destructor call is
  // needed.
  if (mBank) VuvFreeToHeap(mHeap, mBank);
  mBank = nullptr;
  mHeap = kVuvNoHeap;
}

void ZephyrAnimBankReader::Detach() {
  mBank = nullptr;
  mHeap = kVuvNoHeap;
}
