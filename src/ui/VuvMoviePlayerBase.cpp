/*
 * Reads a movie's header into a shared, reference-counted list, then streams segment bytes through
 * a ring and cycles frame textures between a free stack and a decoded queue. Open leaves a restart
 * pending; each Update commits a finished read or issues the next one, then carries out a pending
 * rewind. Data goes from ReadStep through CommitRead to BufferReadData, and ResetStart must run
 * when the decoder moves on to the segment buffered behind the current one. Textures go from
 * GetTexture through TextureComplete and LockTexture to UnlockTexture. Segment pointers lead into
 * the header and hold only while it is referenced.
 */
#include "ui/VuvMoviePlayerBase.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "platform/PlatformClock.h"

namespace {

// Tags of the movie file's chunks and the words of its Info chunk.
constexpr uint32_t kChunkInfo = 0x0FB40705;
constexpr uint32_t kChunkContainer = 0x2F1F7060;
constexpr uint32_t kChunkContainer2 = 0xF9F40518;
constexpr uint32_t kChunkData = 0xD872E2A5;
constexpr uint32_t kWordName = 0x8D39BDE6;
constexpr uint32_t kWordNumSegments = 0x40FBDEBD;
constexpr uint32_t kWordSegmentInfo = 0xB969BE96;
constexpr uint32_t kWordSegment = 0xF3C342E6;
constexpr uint32_t kWordLength = 0x83D03615;
constexpr uint32_t kWordPadding = 0x809608B6;
constexpr uint32_t kWordSegmentEnd = 0x7DB1D043;
// An Info chunk this large is no header.
constexpr uint32_t kMaxInfoBytes = 1u << 20;
// The fewest bytes an entry takes: its Segment and SegmentEnd words.
constexpr uint32_t kMinEntryBytes = 8;

// The sum is taken in 64 bits so that a large n does not wrap before the division. RoundUp(0x1234,
// 0x800) gives 0x1800; a step of 0 means no rounding.
uint32_t RoundUp(uint32_t n, uint32_t to) { return to ? uint32_t((uint64_t(n) + to - 1) / to * to) : n; }

// Walks a chunk's children for the header; true once one is known after a container.
bool WalkHeader(VekFileChunk& chunk, VuvMoviePlayerBase::Info*& header, bool& fresh) {
  while (chunk.HasNextChild()) {
    VekFileChunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    switch (child.GetId()) {
      case kChunkInfo: {
        bool isNew = false;
        VuvMoviePlayerBase::Info* read = VuvMoviePlayerBase::Info::Read(child, &isNew);
        if (read) {
          // Read handed out a reference, so an Info chunk that replaces an earlier one must give
          // that one back.
          if (header) VuvMoviePlayerBase::Info::Release(header);
          header = read;
          fresh = isNew;
        }
        break;
      }
      case kChunkContainer:
      case kChunkContainer2:
        if (WalkHeader(child, header, fresh) || header) return true;
        break;
      case kChunkData:
        // Read leaves the offsets relative to the Data chunk's start. A shared header is not
        // shifted again, because that would move its segments twice.
        if (header && fresh) {
          for (uint32_t i = 0; i < header->GetSegmentCount(); ++i) {
            header->GetSegments()[i].offset += child.GetDataStart();
          }
        }
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

std::vector<VuvMoviePlayerBase::Info*> VuvMoviePlayerBase::Info::sInfoList;

VuvMoviePlayerBase::Info* VuvMoviePlayerBase::Info::Find(uint32_t nameHash) {
  for (Info* i : sInfoList) {
    if (i->mName == nameHash) return i;
  }
  return nullptr;
}

// Words are taken in file order: the name and the count must come before the segment entries,
// which use both.
VuvMoviePlayerBase::Info* VuvMoviePlayerBase::Info::Read(VekFileChunk& chunk, bool* fresh) {
  if (fresh) *fresh = false;
  VEK_FAIL_COND_V(chunk.GetSize() > kMaxInfoBytes, nullptr, "Movie header of %u bytes refused", chunk.GetSize());
  std::vector<uint8_t> bytes(chunk.GetSize());
  if (!chunk.ReadData(bytes.data(), uint32_t(bytes.size()))) return nullptr;
  ByteReader r(bytes.data(), bytes.size());
  uint32_t name = 0, count = 0;
  while (r.Remaining() >= 4) {
    const uint32_t word = r.U32LE();
    if (word == kWordName) {
      name = r.U32LE();
      if (Info* shared = Find(name)) {
        ++shared->mReferences;
        return shared;
      }
    } else if (word == kWordNumSegments) {
      count = r.U32LE();
    } else if (word == kWordSegmentInfo) {
      // Each entry takes at least two words: a count the chunk cannot hold is refused before
      // anything is allocated.
      VEK_FAIL_COND_V(count == 0, nullptr, "Movie 0x%08x has no segments", name);
      // With 80 bytes left, at most 80 / 8 = 10 segments are accepted.
      VEK_FAIL_COND_V(count > r.Remaining() / kMinEntryBytes, nullptr,
                      "Movie 0x%08x counts %u segments in %u bytes", name, count, uint32_t(r.Remaining()));
      Info* info = new Info();
      info->mName = name;
      info->mSegments.reserve(count);
      Segment entry;
      uint32_t padding = 0;
      // Sum of lengths and paddings so far, in 64 bits so that passing 4 GB is noticed. Entries of
      // length 100 with padding 28 start at 0, 128 and 256.
      uint64_t running = 0;
      bool inEntry = false;
      while (info->mSegments.size() < count && r.Remaining() >= 4) {
        const uint32_t key = r.U32LE();
        if (key == kWordSegment) {
          entry = Segment();
          padding = 0;
          inEntry = true;
        } else if (key == kWordName) {
          entry.name = r.U32LE();
        } else if (key == kWordLength) {
          entry.length = r.U32LE();
        } else if (key == kWordPadding) {
          padding = r.U32LE();
        } else if (key == kWordSegmentEnd) {
          // An end word without its Segment word is skipped; otherwise it would enter the previous
          // entry a second time.
          if (!inEntry) continue;
          inEntry = false;
          if (running > 0xFFFFFFFFu) break;  // past any file this reader opens
          entry.offset = uint32_t(running);
          info->mSegments.push_back(entry);
          running += uint64_t(entry.length) + padding;
        } else if (key != 0) {
          VEK_WARN("Invalid chunk ID (0x%08x)", key);
        }
      }
      // An incomplete header is deleted before it enters sInfoList, so Find cannot return it.
      if (info->mSegments.size() < count) {
        VEK_WARN("Movie 0x%08x: %u of %u segments complete", name, uint32_t(info->mSegments.size()), count);
        delete info;
        return nullptr;
      }
      info->mReferences = 1;
      sInfoList.push_back(info);
      if (fresh) *fresh = true;
      return info;
    } else if (word != 0) {
      VEK_WARN("Invalid chunk ID (0x%08x)", word);
    }
  }
  return nullptr;
}

void VuvMoviePlayerBase::Info::Release(Info* info) {
  if (!info || --info->mReferences > 0) return;
  // Unlinked before the delete, or Find would read through a dangling pointer.
  std::erase(sInfoList, info);
  delete info;
}

// The first match wins when names repeat.
const VuvMoviePlayerBase::Segment* VuvMoviePlayerBase::Info::FindSegmentByHashID(uint32_t nameHash) const {
  for (const Segment& s : mSegments) {
    if (s.name == nameHash) return &s;
  }
  return nullptr;
}

VuvMoviePlayerBase::Info* VuvMoviePlayerBase::OpenHeader(VekFileChunk& root, uint32_t fileSize) {
  Info* header = nullptr;
  bool fresh = false;
  // The result is not needed: an Info chunk directly under the root sets header although the walk
  // returns false.
  WalkHeader(root, header, fresh);
  if (!header) {
    VEK_WARN("Movie file has no header");
    return nullptr;
  }
  for (uint32_t i = 0; i < header->GetSegmentCount(); ++i) {
    const Segment* s = header->GetSegment(i);
    // In 32 bits a large offset plus length could wrap to a small value and pass.
    if (uint64_t(s->offset) + s->length > fileSize) {
      VEK_WARN("Movie 0x%08x: segment 0x%08x lies outside the file", header->GetHashID(), s->name);
      Info::Release(header);
      return nullptr;
    }
  }
  return header;
}

VuvMoviePlayerBase::VuvMoviePlayerBase(uint32_t readAlignment) : mReadAlignment(readAlignment) {}

VuvMoviePlayerBase::~VuvMoviePlayerBase() {
  // The platform half closes first (its textures need its own FreeTexture).
  if (IsOpen()) VuvMoviePlayerBase::Close();
}

void VuvMoviePlayerBase::Notify(NotifyType type) {
  if (mNotify) mNotify(this, type, mNotifyData);
}

// Update acts on mState, not on the desired state, so reading goes on until mState itself becomes
// kStopped.
void VuvMoviePlayerBase::Stop() {
  mDesiredState = kStopped;
  mSeekHead = mSeekCount = 0;
}

void VuvMoviePlayerBase::SeekSegment(const Segment* segment, bool wait) {
  if (!segment) return;
  // With head 3 and 10 entries, the head moves to 4 and the new entry goes to (4 + 9) % 10 = 3,
  // the place just vacated.
  if (mSeekCount == kSeekQueueSize) {
    mSeekHead = (mSeekHead + 1) % kSeekQueueSize;
    --mSeekCount;
  }
  mSeekQueue[(mSeekHead + mSeekCount) % kSeekQueueSize] = {segment, wait};
  ++mSeekCount;
}

// ---- Frame textures ----

bool VuvMoviePlayerBase::OnFreeStack(const VuvTexture* t) const {
  const VuvTexture* const* f = Free();
  return std::find(f, f + mFreeCount, t) != f + mFreeCount;
}

void VuvMoviePlayerBase::RemoveFromFree(const VuvTexture* t) {
  VuvTexture** f = Free();
  VuvTexture** at = std::find(f, f + mFreeCount, t);
  if (at == f + mFreeCount) return;
  // Closing the gap keeps the order of the remaining textures, so the top stays the top unless it
  // was the one removed.
  std::copy(at + 1, f + mFreeCount, at);
  --mFreeCount;
  f[mFreeCount] = nullptr;
}

void VuvMoviePlayerBase::TextureComplete(VuvTexture* texture) {
  // Only the top of the free stack, which GetTexture returns, can be completed; a call with
  // another texture does nothing.
  if (mFreeCount == 0 || Free()[mFreeCount - 1] != texture || mDecodedCount == mTextureCount) return;
  Free()[--mFreeCount] = nullptr;
  Decoded()[mDecodedWrite] = texture;
  mDecodedWrite = (mDecodedWrite + 1) % mTextureCount;
  ++mDecodedCount;
}

// The texture is on neither list afterwards. The caller holds it until UnlockTexture puts it back.
VuvTexture* VuvMoviePlayerBase::LockTexture() {
  if (mDecodedCount == 0) return nullptr;
  // With 4 textures, write index 1 and 3 decoded frames, the oldest is at (1 + 4 - 3) % 4 = 2,
  // followed by 3 and 0.
  const uint32_t oldest = (mDecodedWrite + mTextureCount - mDecodedCount) % mTextureCount;
  VuvTexture* t = Decoded()[oldest];
  Decoded()[oldest] = nullptr;
  --mDecodedCount;
  return t;
}

void VuvMoviePlayerBase::UnlockTexture(VuvTexture* texture) {
  // A second unlock is ignored; a texture twice on the stack could be decoded into while it is
  // still shown.
  if (!texture || mFreeCount == mTextureCount || OnFreeStack(texture)) return;
  Free()[mFreeCount++] = texture;
}

void VuvMoviePlayerBase::ReturnDecoded() {
  while (VuvTexture* t = LockTexture()) UnlockTexture(t);
  mDecodedWrite = 0;
}

uint32_t VuvMoviePlayerBase::MakeTextureName(uint32_t slot, uint32_t flags) const {
  // Without flag bit 0 the name is 0. Otherwise the player's address and the slot keep names
  // apart, and the newline is part of the hashed text.
  if (!(flags & 1)) return 0;
  char text[64];
  std::snprintf(text, sizeof text, "VuvMoviePlayer_0x%08x_0x%08x\n",
                uint32_t(reinterpret_cast<uintptr_t>(this)), slot);
  return VekHash(text).Get();
}

bool VuvMoviePlayerBase::CreateTextures(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t flags) {
  for (uint32_t i = 0; i < mTextureCount; ++i) {
    // Filled slots are kept, so after a failed allocation another call goes on with the empty
    // ones.
    if (mTextures[i] || Recreate()[i]) continue;
    VuvTexture* t = AllocTexture(MakeTextureName(i, flags), width, height, bitsPerPixel, i, flags);
    if (!t) return false;
    mTextures[i] = t;
    Free()[mFreeCount++] = t;
  }
  return true;
}

// With all, every texture is freed, even one a caller still holds from LockTexture. Without it,
// decoded and locked textures stay alive and are listed for ReallocTextures.
void VuvMoviePlayerBase::DestroyTextures(bool all, uint32_t flags) {
  std::fill(Recreate(), Recreate() + mTextureCount, nullptr);
  mRecreateCount = 0;
  if (all) {
    // The queue is emptied first so that it keeps no pointers to textures freed below.
    std::fill(Decoded(), Decoded() + mTextureCount, nullptr);
    mDecodedCount = mDecodedWrite = 0;
  }
  for (uint32_t i = 0; i < mTextureCount; ++i) {
    VuvTexture* t = mTextures[i];
    if (!t) continue;
    if (!all && !OnFreeStack(t)) {
      Recreate()[i] = t;  // in use: replaced once released
      ++mRecreateCount;
      continue;
    }
    RemoveFromFree(t);
    FreeTexture(t, i, flags);
    mTextures[i] = nullptr;
  }
}

// Replaces the textures DestroyTextures had to leave, each once it is back on the free stack.
// Those still in use wait for a later call.
void VuvMoviePlayerBase::ReallocTextures(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t flags) {
  for (uint32_t i = 0; i < mTextureCount; ++i) {
    VuvTexture* old = Recreate()[i];
    if (!old || !OnFreeStack(old)) continue;
    RemoveFromFree(old);
    FreeTexture(old, i, flags);
    mTextures[i] = AllocTexture(MakeTextureName(i, flags), width, height, bitsPerPixel, i, flags);
    if (mTextures[i]) Free()[mFreeCount++] = mTextures[i];
    // Cleared even when the allocation failed: the slot is then empty and CreateTextures can fill
    // it.
    Recreate()[i] = nullptr;
    --mRecreateCount;
  }
}

// ---- Reader ----

bool VuvMoviePlayerBase::Open(const char* name, uint32_t textureCount, uint8_t* buffer, uint32_t bufferSize,
                              uint32_t readSize, uint32_t priorityRank) {
  VEK_FAIL_COND_V(IsOpen(), false, "Movie player already open");
  VEK_FAIL_COND_V(!name || !buffer || readSize == 0 || bufferSize < 2 * readSize, false, "Bad movie open");
  VekFile file;
  if (!file.Open(name)) {
    VEK_WARN("Unable to open movie \"%s\"", name);
    return false;
  }
  VekFileChunk root(&file);
  Info* header = root.IsValid() ? OpenHeader(root, file.GetSize()) : nullptr;
  file.Close();
  if (!header) return false;
  if (!mFile.Open(name, priorityRank, true)) {
    VEK_WARN("Unable to open movie \"%s\" for streaming", name);
    Info::Release(header);
    return false;
  }
  mHeader = header;
  mFileSize = mFile.GetSize();
  // Both rings lie over the same memory and differ only in their positions.
  mRingA.SetBuffer(buffer, bufferSize);
  mRingB.SetBuffer(buffer, bufferSize);
  mCurrentSegment = header->GetSegment(0);
  mPending = 0;
  mWriteRing = &mRingA;
  mTextureCount = textureCount;
  // The four sections are the slots, the free stack, the decoded queue and the textures to
  // recreate, in that order.
  mTextures.assign(size_t(textureCount) * 4, nullptr);
  mFreeCount = mDecodedCount = mDecodedWrite = mRecreateCount = 0;
  mReadSize = readSize;
  mRequested = 0;
  mReadAbandoned = false;
  // The pending restart makes Update seek to the first segment before anything is read. The
  // looping flag survives.
  mFlags = uint8_t((mFlags & ~(kFlagReadInFlight | kFlagBufferFull)) | kFlagRestartPending);
  return true;
}

// True when no read is in flight any more. The finished read's bytes are dropped, not committed;
// after a time-out the flag stays set.
bool VuvMoviePlayerBase::WaitForRead(const char* what) {
  if (!(mFlags & kFlagReadInFlight)) return true;
  if (!mFile.WaitComplete(kReadWait)) {
    VEK_WARN("Movie read still in flight at %s", what);
    return false;
  }
  mFlags &= ~kFlagReadInFlight;
  mRequested = 0;
  return true;
}

uint32_t VuvMoviePlayerBase::BufferReadData(void* dest, uint32_t n, bool consume) {
  const uint32_t copied = mRingA.ReadData(dest, n, consume);
  // Ring B began as a copy of ring A, so its read position must follow for the space to become
  // free to the writer. mPending counts the old bytes and padding still ahead of the new segment,
  // and the skip never goes beyond them.
  if (consume && mWriteRing == &mRingB) {
    const uint32_t skip = std::min(copied, mPending);
    mRingB.UpdateReadPos(skip);
    mPending -= skip;
  }
  return copied;
}

void VuvMoviePlayerBase::BufferDiscard() {
  const uint32_t n = mRingA.GetUsed();
  mRingA.UpdateReadPos(n);
  if (mWriteRing == &mRingB) {
    const uint32_t skip = std::min(n, mPending);
    mRingB.UpdateReadPos(skip);
    mPending -= skip;
  }
}

// While ring B is being written the current segment is already the next one, so the answer is then
// false.
bool VuvMoviePlayerBase::IsDataComplete() const {
  if (!mCurrentSegment || mWriteRing != &mRingA || (mFlags & (kFlagReadInFlight | kFlagLooping)) || mSeekCount) {
    return false;
  }
  return mFile.GetPos() >= uint64_t(mCurrentSegment->offset) + mCurrentSegment->length;
}

void VuvMoviePlayerBase::ResetStart() {
  if (mWriteRing != &mRingB) return;
  // Skips what is left of the old segment and the padding, so that ring A takes over at the new
  // segment's first byte. A read in flight is later committed through mWriteRing, now ring A.
  mRingB.UpdateReadPos(mPending);
  mPending = 0;
  mRingA = mRingB;
  mWriteRing = &mRingA;
  // Clearing these lets the new segment announce its own data end and be followed by another
  // switch.
  mFlags &= ~(kFlagSwitchedAtEnd | kFlagCut | kFlagDataEndNotified);
  mRingB.Flush();
}

void VuvMoviePlayerBase::Flush() {
  if (!mWriteRing) return;
  WaitForRead("flush");
  ResetStart();
  mRingA.Flush();
  mFlags &= ~kFlagBufferFull;
  ReturnDecoded();
}

void VuvMoviePlayerBase::Close() {
  if (mWriteRing) {
    ResetStart();
    // After a time-out the file thread may still write into the buffer, which ReadMemoryReleasable
    // reports to its owner.
    if (!WaitForRead("close")) mReadAbandoned = true;
    mRingA.Flush();
    mFlags &= ~kFlagBufferFull;
    ReturnDecoded();
  }
  Info::Release(mHeader);
  mHeader = nullptr;
  mFile.Close();
  mRingA.SetBuffer(nullptr, 0);
  mRingB.SetBuffer(nullptr, 0);
  mPending = mFreeCount = mDecodedCount = mDecodedWrite = mRequested = mReadSize = mRecreateCount = 0;
  mCurrentSegment = nullptr;
  mSeekHead = mSeekCount = 0;
  mWriteRing = nullptr;
  // Only the pointers go. DestroyTextures must have run before, while the slots still name the
  // textures.
  mTextures.clear();
  mTextureCount = 0;
  mFlags &= ~kFlagReadInFlight;
}

void VuvMoviePlayerBase::CommitRead() {
  mFlags &= ~kFlagReadInFlight;
  const uint32_t asked = mRequested;
  mRequested = 0;
  // The bytes belong to a position about to be left, so they are not committed. The in-flight flag
  // is already clear, which lets Restart proceed.
  if (mFlags & kFlagRestartPending) return;
  // The read may have been rounded up: with 1000 bytes asked and 2048 delivered, only 1000 count.
  const uint32_t got = std::min(asked, mFile.GetTransferred());
  mWriteRing->UpdateWritePos(got);
  if (got < asked && mCurrentSegment) {
    // Bytes never read are never decoded: the segment's data ends here.
    VEK_WARN("Movie read of %u bytes delivered %u: segment 0x%08x ends early", asked, got, mCurrentSegment->name);
    // At this position ReadStep finds nothing remaining and treats the segment as fully read.
    mFile.Seek(mCurrentSegment->offset + mCurrentSegment->length);
  }
}

void VuvMoviePlayerBase::Update() {
  if (!mWriteRing) return;
  if (mState == kStopped) {
    // While stopped nothing is committed; a read still in flight is waited for without blocking,
    // across updates.
    mFlags = uint8_t((mFlags | kFlagRestartPending) & ~kFlagBufferFull);
    if ((mFlags & kFlagReadInFlight) && mFile.FileOperationComplete()) {
      mFlags &= ~kFlagReadInFlight;
      mRequested = 0;
    }
  } else if (mState == kBuffering || mState == kReady || mState == kPlaying) {
    if (mFlags & kFlagReadInFlight) {
      if (mFile.FileOperationComplete()) CommitRead();
    } else if (!(mFlags & kFlagRestartPending)) {
      ReadStep();
    }
  }
  // Last, so that a read completed in this update allows the rewind at once.
  Restart();
}

void VuvMoviePlayerBase::ReadStep() {
  if (!mCurrentSegment) return;
  uint32_t free = mWriteRing->GetFreeBlock();
  const uint64_t end = uint64_t(mCurrentSegment->offset) + mCurrentSegment->length;
  const uint32_t pos = mFile.GetPos();
  // A rounded-up read can leave the position past the segment's end, which counts as nothing
  // remaining.
  uint32_t remaining = pos < end ? uint32_t(end - pos) : 0;
  const SeekEntry* next = mSeekCount ? &mSeekQueue[mSeekHead] : nullptr;
  // A queued segment without wait gets here in the middle of the current one and cuts it.
  if (remaining == 0 || (next && !next->wait)) {
    if (!(mFlags & kFlagDataEndNotified)) {
      mFlags |= kFlagDataEndNotified;
      Notify(kNotifyDataEnd);
      // The notice may have queued what follows.
      next = mSeekCount ? &mSeekQueue[mSeekHead] : nullptr;
    }
    // One switch at a time: ring B is taken until ResetStart, so a further segment stays queued.
    const bool switchNow = (GetLooping() || next) && !(mFlags & (kFlagSwitchedAtEnd | kFlagCut));
    if (switchNow) {
      // Only from ring A, and only when a whole request fits at the next read-size boundary.
      if (mWriteRing != &mRingA || mRingA.GetFreeAligned(mReadSize) < mReadSize) return;
      const uint32_t write = mRingA.GetWriteOffset();
      // With a read size of 0x20000 and the write offset at 0x1A000, pad is 0x6000 and the new
      // data starts at 0x20000. If 0x5000 bytes are unread, mPending becomes 0xB000.
      const uint32_t pad = RoundUp(write, mReadSize) - write;
      if (pad > mRingA.GetFree()) return;
      mRingB = mRingA;
      mWriteRing = &mRingB;
      mPending = mRingB.GetUsed() + pad;
      mRingB.UpdateWritePos(pad);
      // Without a queued segment this is looping, and the same segment is read again.
      const Segment* target = next ? next->segment : mCurrentSegment;
      if (next) {
        mSeekHead = (mSeekHead + 1) % kSeekQueueSize;
        --mSeekCount;
      }
      mFile.Seek(target->offset);
      mCurrentSegment = target;
      // Bytes left unread make it a cut; otherwise the old segment was read to its end.
      mFlags |= remaining > 0 ? kFlagCut : kFlagSwitchedAtEnd;
      free = mWriteRing->GetFreeBlock();
      remaining = target->length;
    }
  }
  const uint32_t n = std::min({free, remaining, mReadSize});
  // Only a segment's last piece may be shorter than the read size. With 0x8000 free and 0x50000
  // remaining the reader waits; with 0x3000 remaining it asks for 0x3000.
  if (n < mReadSize && n != remaining) {
    mFlags |= kFlagBufferFull;
    return;
  }
  // Rounded up for the file layer, but never past the end of the file: a read that meets the
  // end comes back short.
  uint32_t size = RoundUp(n, mReadAlignment);
  const uint32_t at = mFile.GetPos();
  // In a file of 10000 bytes, 1000 wanted at 9000 and rounded to 2048 are cut back to 1000.
  if (uint64_t(at) + size > mFileSize && mFileSize >= uint64_t(at) + n) size = mFileSize - at;
  // The rounded size has to fit, since the extra bytes also land in the ring. At the data end with
  // nothing to follow, size is 0 and the buffer is marked full, so a short segment also counts as
  // buffered.
  if (size > 0 && mWriteRing->GetFreeBlock() >= size) {
    mFlags &= ~kFlagBufferFull;
    mFlags |= kFlagReadInFlight;
    mRequested = n;
    mFile.Read(mWriteRing->GetWritePos(), size);
  } else {
    mFlags |= kFlagBufferFull;
  }
}

void VuvMoviePlayerBase::Restart() {
  if (!(mFlags & kFlagRestartPending) || (mFlags & kFlagReadInFlight) || !mCurrentSegment) return;
  mFlags &= ~kFlagRestartPending;
  // Nothing of the segment has been requested yet, so there is nothing to rewind.
  if (mFile.GetPos() == mCurrentSegment->offset) return;
  mFile.Seek(mCurrentSegment->offset);
  // Makes ring A the write ring again before both are emptied.
  ResetStart();
  mRingA.Flush();
  mRingB.Flush();
  mFlags &= ~(kFlagBufferFull | kFlagSwitchedAtEnd | kFlagCut | kFlagDataEndNotified);
  ReturnDecoded();
}
