#pragma once
// The nodes at the head of a stream graph.
//  - StreamSource: reads a segment of an open stream file into a ring of packets, one
//    asynchronous file read per packet, with looping, a switch to a next segment and
//    repositioning. Three threads touch it (update thread: Update, GetPacket, Flush; the file
//    thread: FileOpComplete; the game thread: Open, Close, SetLooping, SetSegmentOffsetLength,
//    position requests); its flags, indices, segments and the packet being filled change only
//    under its lock, and the file request is made with the lock released.
//    A requested position is rounded up to a multiple of both the read block and the stream's
//    frame size (so it never lands inside an ADPCM block), and one that would pass the segment's
//    end starts at its end.
//  - StreamSourceMemory: packets that point into a buffer already in memory (nothing is copied).
//    Update thread only.

#include <atomic>
#include <cstdint>

#include "sound/snd/SndFile.h"
#include "sound/snd/SndStreamNode.h"
#include "sound/snd/SndThread.h"

namespace Snd {

class StreamSource : public StreamNodeSource {
 public:
  enum Flag : uint8_t {
    kReadInFlight = 0x1,
    kLooping = 0x2,
    kLastReadIssued = 0x4,
    kSegmentActive = 0x10,
    kSwitchAtSegmentEnd = 0x20,
    kSwitchAtNextRead = 0x40,
    kBlockBase2 = 0x80,
  };
  struct Segment {
    uint32_t start = 0;   // file offset, bytes
    uint32_t length = 0;  // bytes
    uint32_t endTrim = 0;  // bytes of the last read not delivered
  };

  StreamSource() = default;
  ~StreamSource() override;

  // Takes the owner's open file over (the owner's is left closed). False when the lock cannot
  // be made.
  bool Open(File& file, uint32_t readSize, uint8_t packetCount, StreamPacket* packets, uint32_t blockSize);
  // Bytes of one frame of the stream (2 for mono 16-bit PCM, 36 for mono IMA ADPCM); position
  // requests are rounded to it as well as to the block size.
  void SetFrameSize(uint32_t bytes) { mFrameSize = bytes ? bytes : 1; }
  void SetSegmentOffsetLength(uint32_t offset, uint32_t length, uint32_t endTrim);
  void SetLooping(bool looping);
  // Game thread: the next read starts at `bytes` into the next segment (see above).
  void RequestPosition(uint32_t bytes) {
    node.transport.position = bytes;
    node.transport.flags |= SourceTransport::kPositionSet;
  }
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;
  void Flush();
  void Close();
  static void FileOpComplete(File* file, void* user, bool success);

  uint8_t GetFlags() const { return mFlags.load(); }
  const File& GetFile() const { return mFile; }

  StreamNode node;  // position: byte offset of the last read within the current segment

 private:
  void SetFlag(uint8_t bits, bool on) {
    if (on) {
      mFlags.fetch_or(bits);
    } else {
      mFlags.fetch_and(uint8_t(~bits));
    }
  }
  bool Has(uint8_t bits) const { return mFlags.load() & bits; }
  // Switch at the segment's end when one plays, else at the next read.
  void ArmSwitch();

  Segment mCurrent;
  Segment mNext;
  File mFile;
  Semaphore mLock;
  std::atomic<uint8_t> mFlags{kBlockBase2};
  uint8_t mWrite = 0;
  uint8_t mRead = 0;
  uint8_t mCount = 0;
  uint32_t mReadSize = 0;
  StreamPacket* mPackets = nullptr;
  uint32_t mStartInNext = 0;
  uint32_t mInFlightSize = 0;
  uint32_t mBlockSize = 2048;
  uint32_t mFrameSize = 1;
};

class StreamSourceMemory : public StreamSourceProducer {
 public:
  ~StreamSourceMemory() override { StreamSourceProducer::Flush(); }

  // frameSize: bytes of one frame over all channels. With setPackets the ring takes the packets.
  void Setup(uint32_t frameSize, uint8_t* buffer, uint32_t bufferSize, uint32_t packetBufferSize,
             StreamPacket* packets, uint8_t count, bool setPackets);
  void SetLooping(bool looping) { mLooping = looping; }
  // A region played after the current one (size 0: none).
  void SetNextRegion(uint32_t start, uint32_t size) {
    mNext = {start, size};
  }
  void Update();
  StreamPacket* GetPacket(uint32_t output) override { return GetPacket(output, true); }
  StreamPacket* GetPacket(uint32_t output, bool update);

  StreamNode node;  // position counts frames

 private:
  struct Region {
    uint32_t start = 0;
    uint32_t size = 0;
  };
  Region mCurrent;
  Region mNext;
  uint8_t* mBuffer = nullptr;
  uint32_t mBufferSize = 0;
  uint32_t mFrameSize = 1;
  bool mLooping = false;
};

}  // namespace Snd
