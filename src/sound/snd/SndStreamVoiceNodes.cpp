#include "sound/snd/SndStreamVoiceNodes.h"

#include <cstdint>
#include <cstring>

namespace Snd {

// --- LPC-10 framing ----------------------------------------------------------------------------

void StreamLPC10Encoder::Reset() {
  if (mAnalysis) mAnalysis->Init();
  ReleasePacket(mHeld);
  mHeld = nullptr;
  mIndex = mCount = mFill = mBits = 0;
  StreamSourceProducer::Flush();
}

void StreamLPC10Encoder::AppendBits(uint8_t* data, const uint8_t* bits) {
  for (uint32_t i = 0; i < Lpc10Analysis::kFrameBits; ++i, ++mBits) {
    uint8_t& byte = data[mBits / 8];
    if (mBits % 8 == 0) byte = 0;
    if (bits[i]) byte = uint8_t(byte | (0x80u >> (mBits % 8)));
  }
}

void StreamLPC10Encoder::Update() {
  if (StreamCodec::Update()) Reset();
  if (!mAnalysis || !BufferPackets()) return;
  // Whole 27-byte groups only: four frames fill one exactly.
  const uint32_t capacity = GetPacketBufferSize() / kGroupBytes * kGroupBytes;
  if (!capacity) return;
  for (;;) {
    StreamPacket* out = GetReadPacket();
    if (!out) return;
    if (!mHeld) {
      mHeld = input.GetPacket();
      if (!mHeld) return;
      mCount = mHeld->size / 2;
      mIndex = 0;
    }
    while (mFill < Lpc10Analysis::kFrameSamples && mIndex < mCount) {
      int16_t s;
      std::memcpy(&s, mHeld->data + size_t(mIndex++) * 2, 2);
      mFrame[mFill++] = s == INT16_MIN ? INT16_MAX : int16_t(-s);
    }
    uint16_t noted = 0;
    bool final = false;
    if (mIndex >= mCount) {
      noted = mHeld->flags & StreamPacket::kSegmentFlags;
      final = noted != 0;
      if (final) {
        while (mFill < Lpc10Analysis::kFrameSamples) mFrame[mFill++] = 0;
      }
      mHeld->Release();
      mHeld = nullptr;
    }
    if (mFill == Lpc10Analysis::kFrameSamples) {
      uint8_t bits[Lpc10Analysis::kFrameBits];
      mAnalysis->Encode(mFrame, bits);
      if (final) mAnalysis->Init();
      AppendBits(out->data, bits);
      mFill = 0;
    }
    if (final && mBits) {
      const uint32_t bytes = (mBits + 15) / 8;
      uint32_t padded = (bytes + kGroupBytes - 1) / kGroupBytes * kGroupBytes;
      padded = padded < capacity ? padded : capacity;
      const uint32_t written = (mBits + 7) / 8;
      if (padded > written) std::memset(out->data + written, 0, padded - written);
      mBits = padded * 8;
    }
    const uint32_t bytes = (mBits + 7) / 8;
    if ((mBits + Lpc10Analysis::kFrameBits + 7) / 8 > capacity || final) {  // the next frame would not fit
      if (bytes) {
        const uint32_t frames = mBits / Lpc10Analysis::kFrameBits * Lpc10Analysis::kFrameSamples;
        PacketComplete(out, bytes, frames, noted & StreamPacket::kLast, noted & StreamPacket::kEndOfSegment,
                       node.transport.position);
        node.transport.position += frames;
      }
      mBits = 0;
    }
  }
}

// --- Voice activity and gain -------------------------------------------------------------------

void StreamVAD::Release() {
  mQueue.Empty(
      sizeof(StreamPacket*), mItems, mStates, 4,
      [](void* item, void*) { (*static_cast<StreamPacket**>(item))->Release(); }, nullptr);
}

void StreamVAD::Update() {
  if (node.UpdateNode(false)) {
    Release();
    mDetector = 0;
    mSpeaking = false;
  }
  if (node.GetState() != SourceTransport::kPlaying) return;
  while (!mQueue.IsFull(mStates)) {
    StreamPacket* p = input.GetPacket();
    if (!p) return;
    *static_cast<StreamPacket**>(mQueue.Add(sizeof(StreamPacket*), mItems, mStates, 4)) = p;
  }
}

StreamPacket* StreamVAD::GetPacket(uint32_t) {
  Update();
  if (node.GetState() != SourceTransport::kPlaying || mQueue.IsEmpty(mStates)) return nullptr;
  StreamPacket* p = *static_cast<StreamPacket**>(mQueue.Lock(sizeof(StreamPacket*), mItems, mStates, 4));
  mQueue.Unlock(nullptr, sizeof(StreamPacket*), mItems, mStates, 4);
  return p;  // its reference passes on to the caller
}

void StreamAGC::Update() {
  if (node.UpdateNode(false)) mWorking = mLevel;
}

StreamPacket* StreamAGC::GetPacket(uint32_t) {
  Update();
  return node.GetState() == SourceTransport::kPlaying ? input.GetPacket() : nullptr;
}

}  // namespace Snd
