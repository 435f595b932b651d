/*
 * Two producers feed the stream graph here, one from asynchronous file reads and one from a buffer
 * in memory. For files, Update claims the packet at the write index and issues a read,
 * FileOpComplete gives it a size and moves the index on, and GetPacket hands out the packet at the
 * read index, calling Update when it finds none. Segment changes wait in mNext until Update sees
 * the next-read switch flag. The memory producer needs no lock or completion: its Update points
 * ring packets into the buffer, and its GetPacket can run that on demand.
 */
#include "sound/snd/SndStreamSource.h"

#include <numeric>
#include <thread>

#include "sound/snd/SndGlobals.h"

namespace Snd {

namespace {
// The sum is 64-bit and the result saturates, so a value near the top of the range cannot wrap to
// a small one. 5000 rounded to 2048 gives 6144; a multiple of 0 or 1 leaves the value alone.
uint32_t SourceRoundUp(uint32_t value, uint32_t multiple) {
  if (multiple <= 1) return value;
  const uint64_t r = (uint64_t(value) + multiple - 1) / multiple * multiple;
  return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(r);
}
}  // namespace

// --- File source -------------------------------------------------------------------------------

StreamSource::~StreamSource() {
  if (mFile.IsOpen()) Close();
}

bool StreamSource::Open(File& file, uint32_t readSize, uint8_t packetCount, StreamPacket* packets,
                        uint32_t blockSize) {
  mBlockSize = blockSize ? blockSize : 1;
  SetFlag(kBlockBase2, IsBase2(mBlockSize));
  // A packet is free only with no holders and size 0, so leftover references are dropped and the
  // size is cleared even on packets nobody held.
  for (uint32_t i = 0; packets && i < packetCount; ++i) {
    while (packets[i].IsReferenced()) packets[i].Release();
    packets[i].size = 0;
  }
  // The lock comes before the move, so on failure the caller still has its file.
  if (!mLock.Create(1, 1)) return false;
  mFile = std::move(file);
  mFile.SetCallback(&StreamSource::FileOpComplete, this);
  mCount = packets ? packetCount : 0;
  mReadSize = readSize;
  mPackets = packets;
  mWrite = mRead = 0;
  return true;
}

// Callers hold mLock. A paused node counts as playing here, since just the stopped state is ruled
// out.
void StreamSource::ArmSwitch() {
  const bool playing = Has(kSegmentActive) && node.GetState() != SourceTransport::kStopped;
  SetFlag(playing ? kSwitchAtSegmentEnd : kSwitchAtNextRead, true);
}

void StreamSource::SetSegmentOffsetLength(uint32_t offset, uint32_t length, uint32_t endTrim) {
  mLock.Wait();
  mNext = {offset, length, endTrim};
  // A start position asked for earlier belonged to the replaced segment, so it is dropped.
  mStartInNext = 0;
  ArmSwitch();
  mLock.Signal();
}

void StreamSource::SetLooping(bool looping) {
  mLock.Wait();
  SetFlag(kLooping, looping);
  mLock.Signal();
}

void StreamSource::Update() {
  if (!mCount || !mLock.IsValid()) return;
  const SourceTransport::PlayState request = node.TakeRequest();
  const SourceTransport::PlayState current = node.GetState();
  if (node.transport.flags & SourceTransport::kPositionSet) {
    node.transport.flags &= uint16_t(~SourceTransport::kPositionSet);
    // Whole blocks for the file layer and whole frames for the decoder; never past the end.
    const uint32_t unit = std::lcm(mBlockSize, mFrameSize);
    // With 2048-byte blocks and 36-byte frames the unit is 18432, so a wanted 20000 becomes 36864,
    // or the segment's length if that is shorter.
    const uint32_t wanted = node.transport.position < mNext.length ? node.transport.position : mNext.length;
    uint32_t start = SourceRoundUp(wanted, unit);
    if (start > mNext.length) start = mNext.length;
    mLock.Wait();
    mStartInNext = start;
    ArmSwitch();
    mLock.Signal();
  }
  mLock.Wait();
  // Has is true when at least one of the bits is set. With no segment active or armed, a play or
  // pause request is lost, as TakeRequest has already cleared it.
  const bool segment = Has(kSegmentActive | kSwitchAtSegmentEnd | kSwitchAtNextRead);
  if (request != SourceTransport::kNone && request != current) {
    if (request == SourceTransport::kPlaying && segment) {
      node.SetState(SourceTransport::kPlaying);
    } else if (request == SourceTransport::kPaused && segment) {
      node.SetStarved(false);
      // While the write packet could still take a read, the node is only pausing and the request
      // is posted again for a later Update to decide.
      if (!Has(kReadInFlight) && mPackets[mWrite].IsFree()) {
        node.SetState(SourceTransport::kPausing);
        node.Request(SourceTransport::kPaused);
      } else {
        node.SetState(SourceTransport::kPaused);
      }
    } else if (request == SourceTransport::kStopped) {
      SetFlag(kLastReadIssued, false);
      node.SetStarved(false);
      node.SetState(SourceTransport::kStopped);
      // Flush waits on mLock itself, so it must run with the lock released. It can also call
      // Update, and the flushing check stops the two from recursing.
      if (!node.IsFlushing()) {
        mLock.Signal();
        Flush();
        mLock.Wait();
      }
    }
  }
  const SourceTransport::PlayState state = node.transport.GetPlayState();
  // Looked up after the stop handling, because a read that ends during Flush moves mWrite.
  StreamPacket& packet = mPackets[mWrite];
  if ((state != SourceTransport::kPlaying && state != SourceTransport::kPaused) || !packet.IsFree() ||
      Has(kReadInFlight)) {
    mLock.Signal();
    return;
  }
  if (Has(kSwitchAtNextRead)) {
    SetFlag(kSwitchAtNextRead, false);
    mCurrent = mNext;
    mFile.SetRequestPosition(mCurrent.start + mStartInNext);
    SetFlag(kSegmentActive, true);
  } else if (Has(kLastReadIssued)) {
    // Without looping there is nothing left to read. With it, the file goes back to the segment's
    // start, and the flag is cleared so that the size check below can set it afresh.
    if (!Has(kLooping)) {
      mLock.Signal();
      return;
    }
    mFile.SetRequestPosition(mCurrent.start);
    SetFlag(kLastReadIssued, false);
  }
  if (!Has(kSegmentActive)) {
    mLock.Signal();
    return;
  }
  const uint32_t filePosition = mFile.GetRequestPosition();
  const uint32_t segmentEnd = mCurrent.start + mCurrent.length;
  uint32_t readSize = mReadSize;
  // Clearing user matters: completion takes it as the trim, which must be 0 for reads that do not
  // reach the segment's end.
  packet.flags = 0;
  packet.callback = nullptr;
  packet.user = nullptr;
  // An exact fit counts as the end, so no empty read follows. For a segment at 4096 of 5000 bytes
  // and 4096-byte reads, the second read starts at 8192, is cut to 904 bytes and is flagged.
  if (uint64_t(filePosition) + readSize >= segmentEnd) {
    packet.flags = uint16_t(StreamPacket::kEndOfSegment | (Has(kLooping) ? 0 : StreamPacket::kLast));
    SetFlag(kLastReadIssued, true);
    packet.user = reinterpret_cast<void*>(uintptr_t(mCurrent.endTrim));  // trimmed at completion
    readSize = filePosition < segmentEnd ? segmentEnd - filePosition : 0;
  }
  packet.position = filePosition - mCurrent.start;
  node.transport.position = packet.position;
  // Set before the lock is released, since the completion takes the same lock and relies on both
  // the flag and the size.
  SetFlag(kReadInFlight, true);
  mInFlightSize = readSize;
  mLock.Signal();
  // The packet's buffer needs room for the rounded size: 904 bytes with 2048-byte blocks asks for
  // 2048.
  mFile.Read(packet.data, SourceRoundUp(readSize, mBlockSize));
}

void StreamSource::FileOpComplete(File* file, void* user, bool success) {
  auto* self = static_cast<StreamSource*>(user);
  self->mLock.Wait();
  StreamPacket& packet = self->mPackets[self->mWrite];
  // The read is rounded up to whole blocks; only the bytes of the segment must be there (the
  // last block of a file may be short).
  if (!success && self->Has(kReadInFlight) && file->GetRequestCount() >= self->mInFlightSize) success = true;
  if (success && self->Has(kReadInFlight)) {
    const uint32_t trim = uint32_t(reinterpret_cast<uintptr_t>(packet.user));
    // 904 bytes with a trim of 100 deliver 804; a trim as large as the read leaves the packet
    // empty instead of wrapping.
    packet.size = self->mInFlightSize > trim ? self->mInFlightSize - trim : 0;
    packet.callback = nullptr;
    packet.user = nullptr;
    if (self->Has(kSwitchAtSegmentEnd)) {
      self->SetFlag(kSwitchAtSegmentEnd, false);
      self->SetFlag(kSwitchAtNextRead, true);
      packet.flags |= StreamPacket::kEndOfSegment;
    }
    // An empty packet would stall the ring.
    if (packet.size) self->mWrite = uint8_t(self->mWrite + 1 >= self->mCount ? 0 : self->mWrite + 1);
  }
  self->SetFlag(kReadInFlight, false);
  if (!success) {
    // Read the same data again; a failed last read is the last read once more.
    file->SetRequestPosition(self->mCurrent.start + packet.position);
    // The size is still 0, so the packet stays free and the next Update reads into it again. Left
    // set, this flag would make Update return or rewind instead.
    if (packet.flags & StreamPacket::kEndOfSegment) self->SetFlag(kLastReadIssued, false);
    packet.user = nullptr;
  }
  self->mLock.Signal();
}

StreamPacket* StreamSource::GetPacket(uint32_t) {
  if (!mFile.IsOpen() || !mCount) return nullptr;
  mLock.Wait();
  // A stopped node gives nothing, except to Flush, which drains the ring through this method.
  if (node.GetState() == SourceTransport::kStopped && !node.IsFlushing()) {
    mLock.Signal();
    return nullptr;
  }
  StreamPacket& p = mPackets[mRead];
  if (p.IsFilled()) {
    node.SetStarved(false);
    if (p.flags & StreamPacket::kLast) node.Request(SourceTransport::kStopped);
    mRead = uint8_t(mRead + 1 >= mCount ? 0 : mRead + 1);
    // Taken under the lock, so the packet passes from filled to held before anyone else can test
    // it.
    p.AddRef();
    mLock.Signal();
    return &p;
  }
  node.SetStarved(true);
  mLock.Signal();
  // Update takes the lock, so it is released first. The read is asynchronous and its packet is for
  // a later call; during a flush no read is started, or the ring would refill.
  if (!node.IsFlushing()) Update();
  return nullptr;
}

void StreamSource::Flush() {
  if (!mLock.IsValid()) return;
  // A read in flight still writes to its packet, so wait for it; the lock is released between
  // polls to let the completion in.
  for (;;) {
    mLock.Wait();
    const bool inFlight = Has(kReadInFlight);
    mLock.Signal();
    if (!inFlight) break;
    std::this_thread::yield();
  }
  node.StartFlush();
  while (StreamPacket* p = GetPacket(0)) p->Release();
  // Update applies the stop at once and, as the node is flushing, does not flush again.
  if (Has(kLastReadIssued) && node.GetState() != SourceTransport::kStopped) {
    SetFlag(kLastReadIssued, false);
    node.Request(SourceTransport::kStopped);
    Update();
  }
  // No completion is coming to turn this flag into a switch at the next read, so it is done here.
  if (Has(kSwitchAtSegmentEnd)) {
    SetFlag(kSwitchAtSegmentEnd, false);
    SetFlag(kSwitchAtNextRead, true);
  }
  node.EndFlush();
}

void StreamSource::Close() {
  // Stopping and flushing come first because they need the packets, the file and the lock that are
  // given up next.
  node.SetState(SourceTransport::kStopped);
  Flush();
  mFile.Close();
  mLock.Destroy();
  mWrite = mRead = mCount = 0;
  mPackets = nullptr;
  mReadSize = 0;
  mFlags = 0;
  mInFlightSize = 0;
  mStartInNext = 0;
  mCurrent = mNext = Segment();
}

// --- Memory source -----------------------------------------------------------------------------

void StreamSourceMemory::Setup(uint32_t frameSize, uint8_t* buffer, uint32_t bufferSize, uint32_t packetBufferSize,
                               StreamPacket* packets, uint8_t count, bool setPackets) {
  mBuffer = buffer;
  mBufferSize = buffer ? bufferSize : 0;
  if (setPackets) SetPackets(packetBufferSize, packets, count);
  if (buffer) {
    mFrameSize = frameSize ? frameSize : 1;
    mCurrent = {0, bufferSize};
  }
  mNext = {};
}

void StreamSourceMemory::Update() {
  if (node.IsFlushing()) return;
  if (!mBufferSize || !GetPacketBufferSize()) {
    node.Request(SourceTransport::kStopped);
    return;
  }
  const SourceTransport::PlayState request = node.TakeRequest();
  const SourceTransport::PlayState state = node.GetState();
  bool producing = false, endMarked = false;
  if (state == SourceTransport::kPlaying || state == SourceTransport::kPausing) {
    uint32_t bytePosition = mFrameSize * node.transport.position;
    producing = bytePosition < mCurrent.size;
    // A pending stop or pause lets one more packet out, marked as the end of the segment, before
    // the loop ends.
    const bool markEnd = request != SourceTransport::kNone && request != SourceTransport::kPlaying;
    while (StreamPacket* p = GetReadPacket()) {
      if (bytePosition >= mCurrent.size || endMarked) break;
      p->data = mBuffer + mCurrent.start + bytePosition;
      const uint32_t left = mCurrent.size - bytePosition;
      // A region of 10000 bytes with 4096-byte packets gives 4096, 4096 and 1808.
      const uint32_t size = left < GetPacketBufferSize() ? left : GetPacketBufferSize();
      bytePosition += size;
      bool last = false;
      if (bytePosition >= mCurrent.size) {
        // Looping wins over a queued next region, which stays queued; a region taken over is used
        // once.
        if (mLooping) {
          bytePosition = 0;
        } else if (mNext.size) {
          mCurrent = mNext;
          mNext = {};
          bytePosition = 0;
        } else {
          last = true;
        }
      }
      node.transport.position = bytePosition / mFrameSize;
      PacketComplete(p, size, size / mFrameSize, last, markEnd, node.transport.position);
      endMarked = markEnd;
    }
  }
  if (request == SourceTransport::kPaused) {
    node.SetState(SourceTransport::kPausing);
  } else if (request == SourceTransport::kPlaying) {
    node.SetState(SourceTransport::kPlaying);
  } else if (request == SourceTransport::kStopped) {
    // If the ring had no room for the end-marked packet, the stop is posted again and retried by
    // the next Update.
    if (endMarked || !producing) {
      node.transport.position = 0;
      node.SetState(SourceTransport::kStopped);
    } else {
      node.Request(SourceTransport::kStopped);
    }
  }
}

StreamPacket* StreamSourceMemory::GetPacket(uint32_t output, bool update) {
  StreamPacket* p = StreamSourceProducer::GetPacket(output);
  if (!p && update) {
    Update();
    p = StreamSourceProducer::GetPacket(output);
  }
  // The position is then at the region's end, so the next Update produces nothing and applies the
  // stop, rewinding to 0.
  if (p && (p->flags & StreamPacket::kLast)) node.Request(SourceTransport::kStopped);
  return p;
}

}  // namespace Snd
