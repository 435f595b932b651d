/*
 * Carries voice from microphone samples to coded LPC-10 packets and back, through nodes that hand
 * packets on to one another. Capture, encoder and decoder fill packets of their own, begun with
 * GetReadPacket and finished with PacketComplete, while voice detection and gain control pass on
 * their input's packets. Encoder and decoder keep a half-read input and a half-filled output
 * between calls and resume there. A segment flag closes a talk spurt: the detector sets it, and
 * both coders send it on and start their coder state afresh.
 */
#include "sound/snd/SndStreamVoiceNodes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Snd {

// --- LPC-10 framing ----------------------------------------------------------------------------

void StreamLPC10Encoder::Reset() {
  // The counters go back together with the coder state, so that a part-filled frame or packet from
  // before does not run into the samples that follow.
  if (mAnalysis) mAnalysis->Init();
  ReleasePacket(mHeld);
  mHeld = nullptr;
  mIndex = mCount = mFill = mBits = 0;
  StreamSourceProducer::Flush();
}

// mBits carries on from the frame before: 54 bits are 6.75 bytes, so a second frame begins inside
// byte 6. A byte is cleared only when its first bit is reached, which wipes old buffer contents
// but not the preceding frame's last bits.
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
      // -32768 has no positive counterpart in 16 bits; a plain negation would wrap back to -32768.
      mFrame[mFill++] = s == INT16_MIN ? INT16_MAX : int16_t(-s);
    }
    uint16_t noted = 0;
    bool final = false;
    if (mIndex >= mCount) {
      // The flags are read before the release, and only once the last sample is taken: an input
      // longer than a frame comes round the loop again first.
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
      // A lone frame of 54 bits gives 8 bytes, rounded up to 27, and the 20 bytes after the 7
      // written are zeroed. mBits then becomes 216, so the packet is reported below as 720
      // samples, padding included.
      const uint32_t bytes = (mBits + 15) / 8;
      uint32_t padded = (bytes + kGroupBytes - 1) / kGroupBytes * kGroupBytes;
      padded = padded < capacity ? padded : capacity;
      const uint32_t written = (mBits + 7) / 8;
      if (padded > written) std::memset(out->data + written, 0, padded - written);
      mBits = padded * 8;
    }
    const uint32_t bytes = (mBits + 7) / 8;
    // With a capacity of 27 bytes, 162 bits leave room for another frame (223 / 8 = 27) and 216 do
    // not, so the packet goes out after four frames.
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

// --- LPC-10 synthesis ---------------------------------------------------------------------------

void StreamLPC10Decoder::Reset() {
  if (mSynthesis) mSynthesis->Init();
  ReleasePacket(mHeld);
  mHeld = nullptr;
  mBit = mOffset = 0;
  StreamSourceProducer::Flush();
}

void StreamLPC10Decoder::Update() {
  if (StreamCodec::Update()) Reset();
  if (!mSynthesis || !BufferPackets()) return;
  const uint32_t capacity = GetPacketBufferSize() / kFrameBytes * kFrameBytes;
  if (!capacity) return;
  for (;;) {
    StreamPacket* out = GetReadPacket();
    if (!out) return;
    if (!mHeld) {
      mHeld = input.GetPacket();
      if (!mHeld) return;
      mBit = 0;
    }
    // Whole frames only: the bits after the last one are the encoder's padding.
    const uint32_t bits = mHeld->size * 8;
    // Either limit can end the loop. A 27-byte input holds four frames, 1440 bytes of samples;
    // with an output of 720 bytes two frames go out and the held input continues at bit 108.
    while (mBit + Lpc10Analysis::kFrameBits <= bits && mOffset + kFrameBytes <= capacity) {
      uint8_t frame[Lpc10Analysis::kFrameBits];
      for (uint32_t i = 0; i < Lpc10Analysis::kFrameBits; ++i, ++mBit) {
        frame[i] = (mHeld->data[mBit / 8] >> (7 - mBit % 8)) & 1;
      }
      int16_t samples[Lpc10Analysis::kFrameSamples];
      mSynthesis->Decode(frame, samples);
      for (int16_t& s : samples) s = s == INT16_MIN ? INT16_MAX : int16_t(-s);  // the encoder's sign back
      std::memcpy(out->data + mOffset, samples, sizeof samples);
      mOffset += kFrameBytes;
    }
    uint16_t noted = 0;
    if (mBit + Lpc10Analysis::kFrameBits > bits) {
      noted = mHeld->flags & StreamPacket::kSegmentFlags;
      mHeld->Release();
      mHeld = nullptr;
      if (noted) mSynthesis->Init();  // the next talk spurt starts afresh
    }
    // This happens when the flagged input is too short for a whole frame and no earlier samples
    // are waiting in the output packet.
    if (noted && mOffset == 0) {
      // Nothing pending to carry the segment's end: it rides on one silent sample.
      std::memset(out->data, 0, 2);
      mOffset = 2;
    }
    // A part-filled packet without a segment flag stays open for the next input's frames.
    if (mOffset == capacity || noted) {
      const uint32_t frames = mOffset / 2;
      PacketComplete(out, mOffset, frames, noted & StreamPacket::kLast, noted & StreamPacket::kEndOfSegment,
                     node.transport.position);
      node.transport.position += frames;
      mOffset = 0;
    }
  }
}

StreamPacket* StreamLPC10Decoder::GetPacket(uint32_t output) {
  if (StreamPacket* p = StreamCodec::GetPacket(output)) return p;
  Update();
  return StreamCodec::GetPacket(output);
}

// --- Capture -----------------------------------------------------------------------------------

void StreamCapture::Update() {
  if (node.UpdateNode(false)) Flush();
  if (node.GetState() != SourceTransport::kPlaying || !mRead) return;
  const uint32_t max = GetPacketBufferSize() / 2;
  if (!max) return;
  while (StreamPacket* out = GetReadPacket()) {
    int16_t samples[1024];
    const int32_t n = mRead(samples, std::min<uint32_t>(max, 1024));
    if (n < 0) {  // the device went away
      node.Request(SourceTransport::kStopped);
      return;
    }
    if (n == 0) return;
    // Bounding the count by what was asked for keeps the copy within both samples and the packet.
    const uint32_t count = std::min(uint32_t(n), std::min<uint32_t>(max, 1024));
    std::memcpy(out->data, samples, size_t(count) * 2);
    PacketComplete(out, count * 2, count, false, false, node.transport.position);
    node.transport.position += count;
  }
}

StreamPacket* StreamCapture::GetPacket(uint32_t output) {
  if (StreamPacket* p = StreamSourceProducer::GetPacket(output)) return p;
  Update();
  return StreamSourceProducer::GetPacket(output);
}

// --- Voice activity and gain -------------------------------------------------------------------

namespace {
// The mean magnitude of a packet's 16-bit samples (0 for an empty one).
int32_t MeanLevel(const StreamPacket& packet, int32_t* peak) {
  const uint32_t count = packet.size / 2;
  int64_t sum = 0;
  int32_t top = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int16_t s;
    std::memcpy(&s, packet.data + size_t(i) * 2, 2);
    const int32_t m = std::abs(int32_t(s));
    sum += m;
    top = std::max(top, m);
  }
  if (peak) *peak = top;
  return count ? int32_t(sum / count) : 0;
}
}  // namespace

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
  // Dropped packets take no slot, so the loop reads on through silence until four packets are
  // queued or the input has none.
  while (!mQueue.IsFull(mStates)) {
    StreamPacket* p = input.GetPacket();
    if (!p) return;
    if (!Detect(*p)) {
      p->Release();
      continue;
    }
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

bool StreamVAD::Detect(StreamPacket& packet) {
  const uint32_t count = packet.size / 2;
  if (MeanLevel(packet, nullptr) >= kSpeechLevel) {
    mSpeaking = true;
    mDetector = kHangover;
    return true;
  }
  if (!mSpeaking) return false;
  // With packets of 180 samples, 13 quiet ones leave 60 of the 2400 and pass; the 14th brings -120
  // and ends the spurt. Capping the count first keeps the cast to a signed number in range.
  mDetector -= int32_t(std::min<uint32_t>(count, uint32_t(kHangover)));
  if (mDetector > 0) return true;
  // The quiet outlasted the hangover: this packet ends the talk spurt.
  mSpeaking = false;
  mDetector = 0;
  packet.flags = uint16_t(packet.flags | StreamPacket::kEndOfSegment);
  return true;
}

void StreamAGC::Update() {
  if (node.UpdateNode(false)) mWorking = mLevel;
}

void StreamAGC::Apply(StreamPacket& packet) {
  int32_t peak = 0;
  const int32_t level = MeanLevel(packet, &peak);
  if (level >= kFloorLevel) {
    // A level of 1000 wants 4000 * 256 / 1000 = 1024, four times as loud. From 256 the gain gets
    // there in seven packets: 320, 400, 500, 625, 781, 976, 1024. The floor test above also keeps
    // the divisor from being 0.
    const int32_t wanted = int32_t(std::min<int64_t>(int64_t(kTargetLevel) * kUnityGain / level, kMaxGain));
    // At most a quarter up or a fifth down per packet: a word's start is not pumped.
    const int32_t step = wanted > mWorking ? std::min(wanted, mWorking + std::max(1, mWorking / 4))
                                           : std::max(wanted, mWorking - std::max(1, mWorking / 5));
    mWorking = std::clamp(step, kMinGain, kMaxGain);
    // Never so loud that the packet's own peak clips.
    if (peak > 0) mWorking = std::max(kMinGain, std::min<int32_t>(mWorking, int32_t(int64_t(32767) * kUnityGain / peak)));
  }
  // Quiet is never raised: noise must not reach the activity detector as speech.
  const int32_t gain = level >= kFloorLevel ? mWorking : std::min(mWorking, kUnityGain);
  if (gain == kUnityGain) return;
  const uint32_t count = packet.size / 2;
  for (uint32_t i = 0; i < count; ++i) {
    int16_t s;
    std::memcpy(&s, packet.data + size_t(i) * 2, 2);
    const int32_t v = std::clamp<int32_t>(int32_t(s) * gain / kUnityGain, -32768, 32767);
    s = int16_t(v);
    std::memcpy(packet.data + size_t(i) * 2, &s, 2);
  }
}

// Nothing is queued here: one packet is changed in place and its reference goes on to the caller.
// The input is not read unless the node is playing.
StreamPacket* StreamAGC::GetPacket(uint32_t) {
  Update();
  if (node.GetState() != SourceTransport::kPlaying) return nullptr;
  StreamPacket* p = input.GetPacket();
  if (p) Apply(*p);
  return p;
}

}  // namespace Snd
