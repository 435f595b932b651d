/*
 * Adds 16-bit inputs into 32-bit accumulators and, when a block is ready, clamps the sums into a
 * packet of the inherited ring. Each pass of Update visits the inputs in turn, takes a packet
 * through GetInputPacket, has Sum add what fits and records progress in mOffsets, mDone and
 * mActive. The accumulators are zero whenever mMixLength is 0. Setup has an order: channels and
 * input connections before the gain and cursor arrays, and the ring's packets before the mix
 * buffer, since sizes are worked out in those calls.
 */
#include "sound/snd/SndStreamMixer.h"

#include <cstring>

namespace Snd {

namespace {

// Positive gains scale by 32767 and negative ones by 32768, so both ends fit 16 bits: 1.0 gives
// 0x7FFF0000, 0.5 gives 0x3FFF0000 and -1.0 gives the lowest int32_t.
int32_t MixGainValue(float gain) {
  const int32_t q15 = int32_t(gain > 0.0f ? gain * 32767.0f : gain * 32768.0f);
  return int32_t(int64_t(q15) * 65536);
}

// One glide step, in 64 bits: opposite full-scale gains differ by more than 32 bits hold.
inline int32_t MixGlide(int32_t g, int32_t t, uint8_t shift) {
  // The shift rounds down, so a falling gain reaches its target, while a rising one stops once the
  // gap is below 1 << shift: with shift 10, a long rise to 0x7FFF0000 ends at 0x7FFEFC01.
  return int32_t(int64_t(g) + ((int64_t(t) - int64_t(g)) >> shift));
}

inline int32_t MixSample(const uint8_t* data, uint32_t index) {
  int16_t s;
  std::memcpy(&s, data + size_t(index) * 2, 2);
  return s;
}
}  // namespace

void StreamMixer::SetChannels(uint8_t inputChannels, uint8_t outputChannels) {
  // Zero is raised to 1 because Update divides by frame sizes made from these counts.
  mInputChannels = inputChannels ? inputChannels : 1;
  mOutputChannels = outputChannels ? outputChannels : 1;
}

void StreamMixer::SetGainArray(int32_t* gains) {
  mGains = InputCount() ? gains : nullptr;
  if (!mGains) return;
  // Three inputs and two output channels take 12 values: 0 to 5 are the current gains, 6 to 11 the
  // targets.
  const uint32_t n = 2 * InputCount() * mOutputChannels;
  for (uint32_t i = 0; i < n; ++i) mGains[i] = kUnity;
}

void StreamMixer::SetGain(uint32_t input, uint32_t channel, float gain, bool immediate) {
  if (!mGains || input >= InputCount() || channel >= mOutputChannels) return;
  gain = gain < -1.0f ? -1.0f : gain > 1.0f ? 1.0f : gain;
  const uint32_t at = input * mOutputChannels + channel;
  mGains[InputCount() * mOutputChannels + at] = MixGainValue(gain);
  if (immediate) mGains[at] = MixGainValue(gain);
}

void StreamMixer::SetMixBuffer(int32_t* buffer) {
  mMix = buffer;
  // Sixteen-bit samples become 32-bit sums, so the buffer is twice the packet size: 1024-byte
  // packets need 2048 bytes, which hold 256 stereo frames.
  mMixSize = buffer ? (GetPacketBufferSize() * 2) & ~3u : 0;
  if (mMix) std::memset(mMix, 0, mMixSize);
  mMixLength = 0;
}

// Pass both arrays or neither: Update uses mOffsets wherever mCursors is set.
void StreamMixer::SetPacketArray(StreamPacketIO* cursors, uint32_t* offsets) {
  mCursors = cursors;
  mOffsets = offsets;
  if (mOffsets) std::memset(mOffsets, 0, InputCount() * sizeof(uint32_t));
}

void StreamMixer::Discontinuity(uint32_t input, bool drain) {
  if (input >= InputCount()) return;
  if (drain) {
    if (mCursors) mCursors[input].Flush();
    while (StreamPacket* p = inputs.ConnectionGetPacket(input)) p->Release();
  }
  SetBit(mActive, input, false);
}

// Throws away the unfinished sums, the cursors' packets and the queued output but keeps the gains,
// so a restarted stream goes on at its last levels.
void StreamMixer::Flush() {
  std::memset(mActive, 0, sizeof mActive);
  std::memset(mDone, 0, sizeof mDone);
  if (mCursors) {
    for (uint32_t i = 0; i < InputCount(); ++i) mCursors[i].Flush();
  }
  if (mOffsets) std::memset(mOffsets, 0, InputCount() * sizeof(uint32_t));
  if (mMix) std::memset(mMix, 0, mMixSize);
  mMixLength = 0;
  mTailLeft = 0;
  StreamSourceProducer::Flush();
}

// With cursors the same packet comes back until it is used up, so it can span several output
// packets. Without them each call pulls a new packet, which the caller has to finish or release at
// once.
StreamPacket* StreamMixer::GetInputPacket(uint32_t input) {
  if (!mCursors) return inputs.ConnectionGetPacket(input);
  StreamPacketIO& cursor = mCursors[input];
  if (cursor.GetPacket() && cursor.GetDataLeft(cursor.GetPacket()->size) > 0) return cursor.GetPacket();
  cursor.Flush();
  cursor.SetPacket(inputs.ConnectionGetPacket(input));
  return cursor.GetPacket();
}

void StreamMixer::ReleaseInputPacket(uint32_t input, StreamPacket* packet) {
  if (mCursors) {
    mCursors[input].Flush();
  } else {
    packet->Release();
  }
}

uint32_t StreamMixer::DataLeft(uint32_t input, const StreamPacket& packet) const {
  return mCursors ? mCursors[input].GetDataLeft(packet.size) : packet.size;
}

const uint8_t* StreamMixer::InputData(uint32_t input, const StreamPacket& packet) const {
  return mCursors ? mCursors[input].GetData() : packet.data;
}

// Gains advance once per frame and are written back, so a glide continues across packets. A sample
// times a Q15 factor stays within 2^30, and the shift by 15 brings it back to sample range: 20000
// at unity gives 19999.
void StreamMixer::Sum(uint32_t input, const uint8_t* in, uint32_t frames, uint32_t start, uint8_t shift) {
  const uint32_t inCh = mInputChannels, outCh = mOutputChannels;
  int32_t* out = mMix + size_t(start) * outCh;
  if (!mGains) {
    for (uint32_t k = 0; k < frames; ++k) {
      for (uint32_t c = 0; c < outCh; ++c) out[k * outCh + c] += MixSample(in, k * inCh + c % inCh);
    }
    return;
  }
  int32_t* g = mGains + input * outCh;
  const int32_t* t = mGains + (InputCount() + input) * outCh;
  if (inCh == 1 && outCh == 2) {
    int32_t g0 = g[0], g1 = g[1];
    const int32_t t0 = t[0], t1 = t[1];
    for (uint32_t k = 0; k < frames; ++k) {
      g0 = MixGlide(g0, t0, shift);
      g1 = MixGlide(g1, t1, shift);
      const int32_t s = MixSample(in, k);
      out[2 * k] += (s * (g0 >> 16)) >> 15;
      out[2 * k + 1] += (s * (g1 >> 16)) >> 15;
    }
    g[0] = g0;
    g[1] = g1;
  } else if (inCh == 2 && outCh == 2) {
    int32_t g0 = g[0], g1 = g[1];
    const int32_t t0 = t[0], t1 = t[1];
    for (uint32_t k = 0; k < frames; ++k) {
      g0 = MixGlide(g0, t0, shift);
      g1 = MixGlide(g1, t1, shift);
      out[2 * k] += (MixSample(in, 2 * k) * (g0 >> 16)) >> 15;
      out[2 * k + 1] += (MixSample(in, 2 * k + 1) * (g1 >> 16)) >> 15;
    }
    g[0] = g0;
    g[1] = g1;
  } else if (inCh < outCh) {
    for (uint32_t k = 0; k < frames; ++k) {
      const int32_t s = MixSample(in, k);  // read as mono
      for (uint32_t c = 0; c < outCh; ++c) {
        g[c] = MixGlide(g[c], t[c], shift);
        out[c + k * outCh] += (s * (g[c] >> 16)) >> 15;
      }
    }
  } else if (inCh > outCh) {
    // Mixdown into the first output channel at half level, with that channel's gain.
    for (uint32_t k = 0; k < frames; ++k) {
      g[0] = MixGlide(g[0], t[0], shift);
      // Shifting by 16 instead of 15 halves the level: 10000 on both sides of a stereo input at
      // unity adds 4999 twice.
      for (uint32_t ch = 0; ch < inCh; ++ch) out[k * outCh] += (MixSample(in, ch + k * inCh) * (g[0] >> 16)) >> 16;
    }
  } else {
    for (uint32_t k = 0; k < frames; ++k) {
      for (uint32_t ch = 0; ch < outCh; ++ch) {
        g[ch] = MixGlide(g[ch], t[ch], shift);
        out[ch + k * outCh] += (MixSample(in, ch + k * outCh) * (g[ch] >> 16)) >> 16;
      }
    }
  }
}

void StreamMixer::Update() {
  if (!mMix) return;
  if (node.UpdateNode(true)) Flush();
  const SourceTransport::PlayState state = node.GetState();
  if (state == SourceTransport::kPausing) {
    if (!GetReadPacket()) {
      node.SetState(SourceTransport::kPaused);
      return;
    }
  } else if (state != SourceTransport::kPlaying) {
    return;
  }
  const uint32_t n = InputCount();
  const uint32_t inFrameBytes = mInputChannels * 2u;
  const uint32_t mixFrameBytes = mOutputChannels * 4u;
  const uint32_t capacity = mMixSize / mixFrameBytes;
  if (!capacity) return;
  bool delivered = true;
  while (delivered) {
    delivered = false;
    StreamPacket* out = GetReadPacket();
    if (!out) return;
    // Once an input has ended in this mode, idle inputs are not started until no input is active;
    // those already active play on.
    const bool pullAllowed = !((mMode & kSyncDeactivation) && (mMode & kInputEnded));
    uint32_t activeCount = 0, doneCount = 0;
    for (uint32_t i = 0; i < n; ++i) {
      StreamPacket* p = nullptr;
      if (!mSynchronizedMixing && pullAllowed) {
        p = GetInputPacket(i);
      } else if (!Bit(mActive, i)) {
        if (pullAllowed) {
          p = GetInputPacket(i);
          if (p && DataLeft(i, *p) > 0) {
            SetBit(mActive, i, true);
            ++activeCount;
          } else if (p) {
            ReleaseInputPacket(i, p);
            p = nullptr;
          }
        }
      } else {
        ++activeCount;
        if (!Bit(mDone, i)) {
          p = GetInputPacket(i);
        } else {
          ++doneCount;
        }
      }
      if (p && DataLeft(i, *p) < 2) {
        ReleaseInputPacket(i, p);
        p = nullptr;
      }
      if (!p) continue;

      uint32_t frames, start, end;
      if (mCursors) {
        // Unless the size is constant, the first input to arrive sets the packet's length and the
        // others fill up to it: after one of 100 frames, an input with 160 gives 100 and keeps 60
        // in its cursor.
        const uint32_t room = mMixLength == 0 ? capacity : mMixLength - mOffsets[i] / mixFrameBytes;
        frames = DataLeft(i, *p) / inFrameBytes;
        frames = frames < room ? frames : room;
        start = mOffsets[i] / mixFrameBytes;
        end = start + frames;
      } else {
        frames = p->size / inFrameBytes;
        frames = frames < capacity ? frames : capacity;
        start = 0;
        end = frames;
      }
      if (frames == 0) {
        // Nothing fits or nothing whole is left: done for this packet, without looping on it.
        SetBit(mDone, i, true);
        ++doneCount;
        if (!mCursors) p->Release();
        continue;
      }
      delivered = true;
      if (mMode & kConstantOutputSize) {
        mMixLength = capacity;
      } else if (end > mMixLength) {
        mMixLength = end;
        std::memset(mDone, 0, sizeof mDone);
        doneCount = 0;
      }
      const uint8_t* data = InputData(i, *p);
      if (mCursors) {
        // Counted in accumulator bytes, while the cursor moves in input bytes.
        mOffsets[i] += frames * mixFrameBytes;
        mCursors[i].UpdateOffset(p->size, frames * inFrameBytes);
      }
      const bool usedUp = !mCursors || DataLeft(i, *p) == 0;
      const bool endsInput = usedUp && (p->flags & StreamPacket::kSegmentFlags);
      if (endsInput && !(p->flags & StreamPacket::kLast) && mGains) {
        // A segment end that is not the stream's: fade out within these frames, not a click.
        int32_t* t = mGains + (n + i) * mOutputChannels;
        int32_t saved[8] = {};
        const uint32_t channels = mOutputChannels < 8 ? mOutputChannels : 8;
        for (uint32_t c = 0; c < channels; ++c) {
          saved[c] = t[c];
          t[c] = 0;
        }
        // Shift 1 halves the gain at each frame, so a full one reaches a factor of 0 after 15
        // frames. The real targets are put back afterwards for the next packet to glide up to.
        Sum(i, data, frames, start, 1);
        for (uint32_t c = 0; c < channels; ++c) t[c] = saved[c];
      } else {
        Sum(i, data, frames, start, mGlideShift);
      }
      const uint32_t full = mMixLength * mixFrameBytes;
      if (!usedUp) {
        if (mOffsets && mOffsets[i] >= full) {
          SetBit(mDone, i, true);
          ++doneCount;
        }
        continue;
      }
      if (endsInput) {
        SetBit(mActive, i, false);
        mMode |= kInputEnded;
      }
      if (!mOffsets) {
        SetBit(mDone, i, true);
        ++doneCount;
      } else if (mOffsets[i] == full || endsInput) {
        // An input that ends early counts as having filled the packet, so its next segment cannot
        // start within this one.
        mOffsets[i] = full;
        SetBit(mDone, i, true);
        ++doneCount;
      }
      ReleaseInputPacket(i, p);
    }

    bool anyActive = false;
    for (uint32_t w : mActive) anyActive = anyActive || w;
    if (mMode & kSyncActivation) {
      // Arming happens when nothing is active. While armed, no packet is finished until every
      // connected input is active: with three connected and two active, the sums wait.
      if (!anyActive && activeCount == 0) mMode |= kActivationArmed;
      if (mMode & kActivationArmed) {
        uint32_t connected = 0;
        for (uint32_t i = 0; i < n; ++i) connected += inputs.ConnectionGetNode(i) ? 1 : 0;
        if (activeCount < connected) continue;
        mMode &= uint8_t(~kActivationArmed);
      }
    }
    bool ready;
    // With synchronised mixing the packet waits for every active input; otherwise one finished
    // input is enough to send it.
    if (mSynchronizedMixing) {
      ready = activeCount > 0;
      for (uint32_t i = 0; i < n && ready; ++i) ready = !Bit(mActive, i) || Bit(mDone, i);
    } else {
      ready = doneCount > 0;
    }
    // Nothing is playing but the tail still rings: a packet of silence (the sums are clear).
    const bool tailPacket = !ready && !anyActive && activeCount == 0 && mTailLeft > 0;
    if (tailPacket) mMixLength = capacity;
    if ((!ready && !tailPacket) || mMixLength == 0) continue;

    const uint32_t samples = mMixLength * mOutputChannels;
    int16_t* dst = reinterpret_cast<int16_t*>(out->data);
    for (uint32_t s = 0; s < samples; ++s) {
      const int32_t v = mMix[s];
      const int16_t clamped = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
      std::memcpy(dst + s, &clamped, 2);
      mMix[s] = 0;
    }
    if (mOffsets) std::memset(mOffsets, 0, n * sizeof(uint32_t));
    std::memset(mDone, 0, sizeof mDone);
    bool ends = !anyActive;
    if (ends && mTailFrames) {
      if (tailPacket) {
        // With a tail of 600 frames and 256-frame packets the remainder goes 344, 88, 0, so the
        // third silent packet ends the mix.
        mTailLeft -= mTailLeft < mMixLength ? mTailLeft : mMixLength;
        ends = mTailLeft == 0;
      } else {
        mTailLeft = mTailFrames;  // the last input has just ended: the tail starts
        ends = false;
      }
    }
    PacketComplete(out, samples * 2, mMixLength, (mMode & kLastPacketInfo) && ends, ends, node.transport.position);
    node.transport.position += mMixLength;
    mMixLength = 0;
    if (!anyActive) mMode &= uint8_t(~kInputEnded);
    if (ends && (mMode & kStopOnLast)) {
      node.Request(SourceTransport::kStopped);
      return;
    }
    delivered = true;  // a free output packet may take more
  }
}

StreamPacket* StreamMixer::GetPacket(uint32_t output) {
  // Queued packets go first; mixing is done only when the ring has none to give.
  if (StreamPacket* p = StreamSourceProducer::GetPacket(output)) return p;
  Update();
  return StreamSourceProducer::GetPacket(output);
}

}  // namespace Snd
