#pragma once
// The two fan-out nodes of the stream graph.
//  - StreamSplitter: every output receives every input packet. Slots keep the input packets
//    until every output has taken them, so the fastest output runs at most the slot count of
//    packets ahead of the slowest.
//  - SubstreamSplitter: input packets carry several substreams one after another (a block per
//    substream); each output receives its substream's slices. A slice keeps its input packet
//    referenced until the slice is released. Data is never copied.
// Arrays belong to the owner. Update thread only.

#include <cstdint>

#include "sound/snd/SndStreamNode.h"

namespace Snd {

class StreamSplitter : public StreamNodeSource {
 public:
  ~StreamSplitter() override { Setup(nullptr, nullptr, 0, nullptr, 0); }

  // With slots and outputs: takes the arrays, empty slots, zero counts. Without: drains every
  // output and forgets everything.
  void Setup(StreamPacket** slots, uint16_t* taken, uint16_t slotCount, uint16_t* pending,
             uint16_t outputCount);
  void Flush();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;
  StreamNodeConnection input;

 private:
  void DrainOutputs();

  StreamPacket** mSlots = nullptr;
  uint16_t* mPending = nullptr;
  uint16_t* mTaken = nullptr;
  uint16_t mOutputCount = 0;
  uint16_t mSlotCount = 0;
  uint16_t mWrite = 0;
  uint16_t mFlushing = 0;
};

class SubstreamSplitter : public StreamNodeSource {
 public:
  ~SubstreamSplitter() override { Flush(); }

  void Setup(uint32_t substreams, uint32_t blockSize, StreamPacket* packets, uint16_t* writeIndices,
             uint16_t* readIndices, uint32_t totalPackets);
  // Applies requests and slices input packets while playing or pausing.
  void Update();
  // Runs Update, then hands out substream `output`'s next slice while playing.
  StreamPacket* GetPacket(uint32_t output) override;
  void Flush();
  // Release callback of the slices: drops one reference of the input packet.
  static void PacketCompleteCallback(StreamPacket* packet, void* input);

  StreamNode node;
  StreamNodeConnection input;

 private:
  bool AnyWriteSlotFilled() const;
  StreamPacket& Slot(uint32_t substream, uint32_t index) const {
    return mPackets[substream * mPerSubstream + index];
  }

  uint32_t mTotal = 0;
  uint32_t mPerSubstream = 0;
  StreamPacket* mPackets = nullptr;
  uint32_t mSubstreams = 0;
  uint32_t mBlockSize = 0;
  uint32_t mInputPacketSize = 0;
  uint16_t* mWrite = nullptr;
  uint16_t* mRead = nullptr;
};

}  // namespace Snd
