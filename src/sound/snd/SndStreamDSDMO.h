#pragma once
// Snd::StreamDSDMO: a stream node that runs a media object (DSDMO) on its input. It collects
// input packets into the blocks the object needs (at least 160 ms for the DirectSound effect
// classes), hands each block over whole, and writes what the object produces straight into
// its output packets. The stream's last block is padded with zeros to a full block, and the
// segment and last flags of its input reach the output packet that holds its end.
//
// The owner gives the collection buffer (SetInputBuffer) and the output packets. Update and
// GetPacket run on the sound update thread; CreateDMO, SetInputBuffer and Flush on the game
// thread with that thread paused.

#include <cstdint>

#include "sound/snd/SndDSDMO.h"
#include "sound/snd/SndStreamNode.h"

namespace Snd {

// The class ids of the nine DirectSound effects (the node gives these 160 ms input blocks).
extern const _GUID directSoundFXIDs[9];

class StreamDSDMO : public StreamSourceProducer {
 public:
  // End flags.
  enum : uint8_t { kEndSegment = 0x1, kEndLast = 0x2, kEndDelivered = 0x4 };

  ~StreamDSDMO() override { Flush(); }

  // Makes the node's object (any earlier one is destroyed first). False, with alignment and
  // sizes 0, when it cannot be made.
  bool CreateDMO(const _GUID& classId, const StreamFormat& input, const StreamFormat& output);
  // The collection buffer: whole alignments of `bytes` at `buffer`. Flushes the node.
  void SetInputBuffer(void* buffer, uint32_t bytes);
  uint32_t GetInputAligment() const { return mAlignment; }
  uint32_t GetMinInputSize() const { return mMinInput; }
  DSDMO& GetDMO() { return mDMO; }

  void Update();
  void Flush();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;  // position counts output frames
  StreamNodeConnection input;

 private:
  // Takes input into the collection buffer (or holds a packet as it is); true when a block is
  // ready for the object. False as well when no input came.
  bool Collect(bool& inputCame);

  DSDMO mDMO;
  StreamPacketIO mHeld;
  BufferIO mCollect;
  StreamPacketIOLite mOut;
  uint32_t mAlignment = 0;
  uint32_t mMinInput = 0;   // bytes
  uint32_t mOutBlock = 0;   // bytes of an output frame
  uint32_t mInBlock = 0;    // bytes of an input frame
  uint32_t mCollectSize = 0;
  uint8_t mEnd = 0;
};

}  // namespace Snd
