#pragma once
// Snd::StreamFloatToPCM16: a stream node that turns 32-bit float samples (the engine's
// pre-converted samples, in [-1, 1]) into 16-bit PCM for the paths that mix integers. Each
// output packet holds what one pass converts of its input packet, in the node's own memory;
// the input packet's flags and position go with the packet that finishes it.
//
// Update thread (pulled through GetPacket); Flush with that thread paused.

#include <cstdint>

#include "sound/snd/SndStreamNode.h"

namespace Snd {

class StreamFloatToPCM16 : public StreamNodeSource {
 public:
  ~StreamFloatToPCM16() override { Flush(); }

  // The output packet's memory (`bytes` bytes, whole 16-bit samples).
  void SetBuffer(uint8_t* buffer, uint32_t bytes);
  StreamPacket* GetPacket(uint32_t output) override;
  // Drops the input packet held and what the output packet held (unless it is still out).
  void Flush();

  StreamNodeConnection input;

 private:
  StreamPacket mOwn;
  uint32_t mCapacity = 0;  // bytes
  StreamPacket* mHeld = nullptr;
  uint32_t mOffset = 0;  // bytes of the held packet converted
};

}  // namespace Snd
