#pragma once
// The node bases of the stream graph. Audio is pulled: a consumer calls GetPacket on its input
// node and gets a packet holding one reference for it, or null when none is ready; each node's
// own update pulls from its inputs to fill its outputs.
//  - StreamNodeSource: anything that produces packets.
//  - StreamNode: a node's play state (a SourceTransport) and its starving / flushing flags.
//    Nodes are built stopped; requests are applied by the node's own update.
//  - StreamNodeConnection / StreamNodeSinkNInput: a node's inputs.
//  - StreamSourceProducer: the output ring of a one-output node over packets its owner gives;
//    a packet is handed out once and refilled only after its consumer released it.
//  - StreamSourceNProducer: one such ring per output.
//
// Graphs run on the sound update thread; the game thread builds, connects and tears them down
// while it holds that thread paused, or posts play-state requests.

#include <cstdint>

#include "sound/snd/SndSource.h"
#include "sound/snd/SndStreamPacket.h"

namespace Snd {

class StreamNodeSource {
 public:
  StreamNodeSource() = default;
  virtual ~StreamNodeSource() = default;
  StreamNodeSource(const StreamNodeSource&) = delete;
  StreamNodeSource& operator=(const StreamNodeSource&) = delete;

  // A ready packet with one reference for the caller, or null.
  virtual StreamPacket* GetPacket(uint32_t output) {
    (void)output;
    return nullptr;
  }
};

struct StreamNode {
  enum : uint8_t { kStarving = 0x1, kFlushing = 0x2 };

  SourceTransport transport;  // position in the node's unit; built stopped
  uint8_t nodeFlags = 0;

  // Applies and clears a pending request; a pause becomes pausing when keepPausing, else
  // paused. True when a stop was applied (the caller then flushes).
  bool UpdateNode(bool keepPausing);
  SourceTransport::PlayState GetState() const { return transport.GetCurrentPlayState(); }
  void SetState(SourceTransport::PlayState state) { transport.SetPlayState(state); }
  void Request(SourceTransport::PlayState state) { transport.RequestPlayState(state); }
  // Reads and clears the pending request (kNone when none).
  SourceTransport::PlayState TakeRequest();
  void SetStarved(bool starved) {
    nodeFlags = uint8_t(starved ? nodeFlags | kStarving : nodeFlags & ~kStarving);
  }
  bool IsStarving() const { return nodeFlags & kStarving; }
  void StartFlush() { nodeFlags |= kFlushing; }
  void EndFlush() { nodeFlags &= uint8_t(~kFlushing); }
  bool IsFlushing() const { return nodeFlags & kFlushing; }
};

struct StreamNodeConnection {
  StreamNodeSource* source = nullptr;
  uint32_t output = 0;

  StreamPacket* GetPacket() const { return source ? source->GetPacket(output) : nullptr; }
};

class StreamNodeSinkNInput {
 public:
  void SetConnectionArray(StreamNodeConnection* connections, uint32_t count) {
    mConnections = connections;
    mCount = connections ? count : 0;
  }
  void Connect(StreamNodeSource* source, uint32_t output, uint32_t input) {
    if (input >= mCount) return;
    mConnections[input].source = source;
    mConnections[input].output = output;
  }
  StreamPacket* ConnectionGetPacket(uint32_t input) const {
    return input < mCount ? mConnections[input].GetPacket() : nullptr;
  }
  StreamNodeSource* ConnectionGetNode(uint32_t input) const {
    return input < mCount ? mConnections[input].source : nullptr;
  }
  uint32_t GetNumInputs() const { return mCount; }

 private:
  StreamNodeConnection* mConnections = nullptr;
  uint32_t mCount = 0;
};

class StreamSourceProducer : public StreamNodeSource {
 public:
  ~StreamSourceProducer() override { Flush(); }

  // Takes the owner's packets (all marked empty) when size, array and count are non-zero;
  // otherwise forgets them.
  void SetPackets(uint32_t bufferSize, StreamPacket* packets, uint32_t count);
  // Producer: the packet to fill next, or null while it is filled or still held.
  StreamPacket* GetReadPacket() const;
  // Producer: the packet at the write index is filled; the frame count is not stored.
  void PacketComplete(StreamPacket* packet, uint32_t size, uint32_t frames, bool last,
                      bool endOfSegment, uint32_t position);
  StreamPacket* GetPacket(uint32_t output) override;
  // Filled packets not yet handed out.
  uint32_t GetNumQueuedPackets() const;
  // Takes and releases every queued packet.
  void Flush();

  uint32_t GetPacketBufferSize() const { return mBufferSize; }
  uint32_t GetPacketCount() const { return mCount; }
  StreamPacket* GetPacketArray() const { return mPackets; }

 private:
  StreamPacket* mPackets = nullptr;
  uint32_t mCount = 0;
  uint32_t mBufferSize = 0;
  uint32_t mWrite = 0;
  uint32_t mRead = 0;
};

class StreamSourceNProducer : public StreamNodeSource {
 public:
  void SetProducers(StreamSourceProducer* producers, uint32_t count) {
    mProducers = producers;
    mCount = producers ? count : 0;
  }
  StreamPacket* GetReadPacket(uint32_t output) const {
    return output < mCount ? mProducers[output].GetReadPacket() : nullptr;
  }
  void PacketComplete(StreamPacket* packet, uint32_t size, uint32_t frames, bool last,
                      bool endOfSegment, uint32_t position, uint32_t output) {
    if (output < mCount) mProducers[output].PacketComplete(packet, size, frames, last, endOfSegment, position);
  }
  StreamPacket* GetPacket(uint32_t output) override {
    return output < mCount ? mProducers[output].GetPacket(0) : nullptr;
  }

 private:
  StreamSourceProducer* mProducers = nullptr;
  uint32_t mCount = 0;
};

}  // namespace Snd
