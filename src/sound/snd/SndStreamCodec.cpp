/*
 * Turns compressed or raw sound packets into 16-bit PCM, and changes its rate or tone, inside a
 * graph where the consumer pulls. Each GetPacket call either hands on something ready or draws a
 * packet from the node's input, keeps that input across calls until it is used up, and returns an
 * output the consumer must release before its storage can be reused. Segment flags travel with the
 * data, so an output carries an input's flags only once the end of that input is reached. Flushing
 * drops the held input, and in the decoder and resampler also the position state that links one
 * packet to the next.
 */
#include "sound/snd/SndStreamCodec.h"

#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "core/VuvWarning.h"

namespace Snd {

namespace {

uint32_t CodecMin(uint32_t a, uint32_t b) { return a < b ? a : b; }

void StoreSamples(uint8_t* destination, const int16_t* samples, uint32_t count) {
  std::memcpy(destination, samples, size_t(count) * 2);  // little-endian, as the stream
}
}  // namespace

// --- Codec base --------------------------------------------------------------------------------

bool StreamCodec::BufferPackets() {
  // While pausing, the node keeps accepting work as long as the ring has a free packet. The first
  // call that finds none turns it paused, so a resumed stream starts with a full ring.
  switch (node.GetState()) {
    case SourceTransport::kPlaying:
      return true;
    case SourceTransport::kPausing:
      if (GetReadPacket()) return true;
      node.SetState(SourceTransport::kPaused);
      return false;
    default:
      return false;
  }
}

StreamPacket* StreamCodec::GetPacket(uint32_t output) {
  if (node.GetState() != SourceTransport::kPlaying) return nullptr;
  StreamPacket* p = StreamSourceProducer::GetPacket(output);
  // The stop is only requested here, so the consumer still receives the last packet. A later
  // Update applies the request and reports it, which is when the decoder flushes.
  if (p && (p->flags & StreamPacket::kLast)) node.Request(SourceTransport::kStopped);
  return p;
}

// --- IMA ADPCM ---------------------------------------------------------------------------------

const int16_t StreamIMAADPCMDecoder::smAsStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int8_t StreamIMAADPCMDecoder::smAsNextStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                       -1, -1, -1, -1, 2, 4, 6, 8};

// The first sample comes straight from the block's header and the other 63 from 4-bit codes, low
// half of each byte first, so the high half of byte 35 goes unread. Each code moves the sample by
// a fraction of the current step and then changes the step. With index 0 (step 7), code 7 adds 0 +
// 7 + 3 + 1 = 11 and raises the index to 8, where the step is 16.
void StreamIMAADPCMDecoder::DecodeImaAdpcmFrame(const uint8_t* block, int16_t* out) {
  int32_t sample = int16_t(uint16_t(block[0] | (block[1] << 8)));
  int32_t index = block[2] & 0x7F;
  // The mask lets through values up to 127, but the step table ends at 88, so a larger index would
  // read past it.
  if (index > 88) {
    std::memset(out, 0, kFramesPerBlock * sizeof(int16_t));
    return;
  }
  out[0] = int16_t(sample);
  for (uint32_t k = 1; k < kFramesPerBlock; ++k) {
    const uint8_t byte = block[4 + (k - 1) / 2];
    const uint32_t code = ((k - 1) & 1) ? byte >> 4 : byte & 0xF;
    const int32_t step = smAsStep[index];
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    if (code & 8) diff = -diff;
    sample += diff;
    sample = sample < -32768 ? -32768 : sample > 32767 ? 32767 : sample;
    index += smAsNextStep[code];
    index = index < 0 ? 0 : index > 88 ? 88 : index;
    out[k] = int16_t(sample);
  }
}

// The frame starts with two 4-byte headers, left then right, followed by 4-byte words of codes
// that alternate between the channels. Right's first word is at byte 12 and its last at byte 68.
// Each channel is gathered into an ordinary mono block so that one decoder serves both layouts.
void StreamIMAADPCMDecoder::DecodeImaAdpcmFrameInterleaved(const uint8_t* frame, int16_t* out) {
  uint8_t blocks[2][kBlockBytes];
  for (uint32_t c = 0; c < 2; ++c) {
    std::memcpy(blocks[c], frame + 4 * c, 4);
    for (uint32_t w = 0; w < 8; ++w) std::memcpy(blocks[c] + 4 + 4 * w, frame + 8 + 8 * w + 4 * c, 4);
  }
  int16_t mono[2][kFramesPerBlock];
  DecodeImaAdpcmFrame(blocks[0], mono[0]);
  DecodeImaAdpcmFrame(blocks[1], mono[1]);
  for (uint32_t k = 0; k < kFramesPerBlock; ++k) {
    out[2 * k] = mono[0][k];
    out[2 * k + 1] = mono[1][k];
  }
}

void StreamIMAADPCMDecoder::SetPackets(uint32_t bufferSize, StreamPacket* packets, uint32_t count,
                                       uint32_t channels) {
  mChannels = channels == 2 ? 2 : 1;
  StreamSourceProducer::SetPackets(bufferSize, packets, count);
}

// StartFlush and EndFlush bracket the clearing, because GetPacket tests IsFlushing and must not
// run Update while the cursors and ring are half reset.
void StreamIMAADPCMDecoder::Flush() {
  node.StartFlush();
  mIn.Flush();
  mAssemblyCursor.Reset();
  mOut.Reset();
  StreamSourceProducer::Flush();
  mExpected = 0;
  node.EndFlush();
}

// Decodes until the ring is full or the input has nothing to give. Both cursors outlive the call,
// so a partly read input and a partly filled output are continued next time. An input of 110592
// bytes holds 3072 mono blocks, which decode to 393216 bytes: three full outputs of 110592 bytes
// and 61440 bytes of a fourth.
void StreamIMAADPCMDecoder::Update() {
  if (StreamCodec::Update()) Flush();
  if (!BufferPackets()) return;
  const uint32_t frameBytes = mChannels * kBlockBytes;
  const uint32_t outBytes = mChannels * kFramesPerBlock * 2;
  if (GetPacketBufferSize() < outBytes) return;
  for (;;) {
    StreamPacket* out = GetReadPacket();
    if (!out) return;
    if (!mIn.GetPacket()) {
      StreamPacket* in = input.GetPacket();
      if (!in) return;
      // An expectation of 0 (after a flush, a seek or a segment end) takes any position.
      if (mExpected != 0 && in->position != mExpected && !(in->flags & StreamPacket::kSegmentFlags)) {
        in->Release();
        Flush();
        return;
      }
      mExpected = (in->flags & StreamPacket::kSegmentFlags) ? 0 : in->position + in->size;
      mIn.SetPacket(in, in->size);
    }
    uint16_t noted = 0;
    bool endedWithFlag = false;
    while (mIn.GetPacket() && out) {
      // Frames may straddle packets, so bytes collect in mAssembly until one is whole. A 100-byte
      // stereo input gives one 72-byte frame and leaves 28 bytes, and the next input supplies the
      // missing 44.
      const uint32_t n = CodecMin(frameBytes - mAssemblyCursor.GetOffset(), mIn.GetDataLeft());
      std::memcpy(mAssembly + mAssemblyCursor.GetOffset(), mIn.GetData(), n);
      if (mAssemblyCursor.UpdateOffset(frameBytes, n)) {
        int16_t samples[2 * kFramesPerBlock];
        if (mChannels == 2) {
          DecodeImaAdpcmFrameInterleaved(mAssembly, samples);
        } else {
          DecodeImaAdpcmFrame(mAssembly, samples);
        }
        StoreSamples(mOut.GetData(*out), samples, mChannels * kFramesPerBlock);
        mOut.UpdateOffset(GetPacketBufferSize(), outBytes);
        mAssemblyCursor.Reset();
      }
      if (mIn.UpdateOffset(n)) {
        // The flags must be read before mIn.Flush lets go of the packet.
        noted = mIn.GetPacket()->flags & StreamPacket::kSegmentFlags;
        mIn.Flush();
        if (noted) {
          mExpected = 0;
          mAssemblyCursor.Reset();  // a partial frame at a segment end is dropped
          endedWithFlag = true;
        }
      }
      // An output is completed when another decoded frame would not fit, or early at a segment's
      // end, so samples of two segments never share a packet and the flags sit on the segment's
      // last samples.
      if (mOut.GetDataLeft(GetPacketBufferSize()) < outBytes || endedWithFlag) {
        uint32_t size = mOut.GetOffset();
        if (size == 0 && noted) {
          // The segment's end holds no whole frame (its packets ended on one, or only a partial
          // frame followed): an empty packet never leaves the ring, and the flags are what
          // moves on to the next segment or stops the stream. One silent sample frame carries them.
          std::memset(mOut.GetData(*out), 0, mChannels * 2);
          size = mChannels * 2;
        }
        if (size) {
          const uint32_t frames = size / (mChannels * 2);
          PacketComplete(out, size, frames, noted & StreamPacket::kLast, noted & StreamPacket::kEndOfSegment,
                         node.transport.position);
          node.transport.position += frames;
        }
        mOut.Reset();
        endedWithFlag = false;
        noted = 0;
        // Null here means the ring is full. The inner loop ends with the rest of the input still
        // in mIn for a later Update.
        out = GetReadPacket();
      }
    }
  }
}

// Decoding happens on demand: an empty ring is filled within the pull and then tried again. A pull
// during pausing also gets nothing at first, but its Update helps fill the ring and so complete
// the pause.
StreamPacket* StreamIMAADPCMDecoder::GetPacket(uint32_t output) {
  StreamPacket* p = StreamCodec::GetPacket(output);
  if (p || node.IsFlushing()) return p;
  Update();
  return node.GetState() == SourceTransport::kPlaying ? StreamCodec::GetPacket(output) : nullptr;
}

// --- Resampler ---------------------------------------------------------------------------------

void StreamResampler::SetBuffer(uint8_t* buffer, uint32_t size) {
  mOwn.data = buffer;
  mBufferSize = buffer ? size : 0;
  mOwn.size = 0;
}

void StreamResampler::Flush() {
  mPhase = 0;
  mPrevious = 0;
  if (mHeld && mHeld->IsReferenced()) mHeld->Release();
  mHeld = nullptr;
  mReadPosition = 0;
}

// Finishes a pull for both the copying and the interpolating path. The reference added to mOwn
// marks its buffer as busy until the consumer releases it. Overshoot carries into the next input:
// with a step of 3.0 and 100 samples, the last read is at 99, the position becomes 102, and the
// next packet starts at sample 2.
StreamPacket* StreamResampler::Complete(StreamPacket* in, bool produced) {
  mHeld = in;
  if (produced) mOwn.AddRef();
  mOwn.position = in->position;
  const uint32_t samples = in->size / 2;
  if (mReadPosition >= samples) {
    // A position past a whole packet skips it by its sample count.
    mOwn.flags = in->flags & StreamPacket::kSegmentFlags;
    mReadPosition -= samples;
    mHeld = nullptr;
    in->Release();
  } else {
    mOwn.flags = 0;
  }
  return mOwn.IsReferenced() ? &mOwn : nullptr;
}

StreamPacket* StreamResampler::GetPacket(uint32_t) {
  const uint32_t capacity = mBufferSize / 2;
  // At a step of exactly 1.0 input packets pass through uncopied. A packet left half read by an
  // earlier step is first copied out from where reading stopped, so a rate change loses none of
  // it.
  if (mStep == 0x10000) {
    if (!mHeld) return input.GetPacket();
    if (mOwn.IsReferenced() || !capacity) return nullptr;
    const uint32_t samples = mHeld->size / 2;
    const uint32_t n = mReadPosition < samples ? CodecMin(samples - mReadPosition, capacity) : 0;
    std::memcpy(mOwn.data, mHeld->data + size_t(mReadPosition) * 2, size_t(n) * 2);
    mReadPosition += n;
    mOwn.size = n * 2;
    return Complete(mHeld, n > 0);
  }
  if (!mStep || mOwn.IsReferenced() || !capacity) return nullptr;
  StreamPacket* in = mHeld ? mHeld : input.GetPacket();
  if (!in) return nullptr;
  const uint32_t samples = in->size / 2;
  int16_t* out = reinterpret_cast<int16_t*>(mOwn.data);
  uint32_t produced = 0;
  while (mReadPosition < samples && produced < capacity) {
    int16_t cur;
    std::memcpy(&cur, in->data + size_t(mReadPosition) * 2, 2);
    const int32_t f = int32_t(mPhase & 0xFFFF);
    // Blends the previous and current samples by the phase; both products fit in 32 bits. With
    // step 0x8000 and inputs 1000 and 2000 after a flush, the outputs are 0, 500, 999 and 1499, so
    // the result runs one input sample late.
    out[produced++] = int16_t(((mPrevious * (65535 - f)) >> 16) + ((int32_t(cur) * f) >> 16));
    mPhase = uint32_t(f) + mStep;
    if (mPhase >= 0x10000) {
      mPrevious = cur;
      mReadPosition += mPhase >> 16;
      mPhase &= 0xFFFF;
    }
  }
  mOwn.size = produced * 2;
  return Complete(in, produced > 0);
}

// --- Butterworth filter ------------------------------------------------------------------------

namespace DSP {

void HighLowPassFilter::SetCutOffFrequency(float hz) {
  // Written as a negated test so that a NaN is refused too.
  if (!(hz > 0.0f)) {
    VEK_WARN("sound filter: cut-off frequency %g Hz refused", double(hz));
    return;
  }
  const float half = mSampleRate * 0.5f;
  mCutOff = hz < half ? hz : half;
  CalculateCoefficents();
}

// Both modes share the same denominator form and differ in c and the signs. For a low-pass at
// 12000 Hz and 48000 Hz sampling, w is a quarter of pi and c is 1, giving a0 = 0.2929, a1 =
// 0.5858, b1 = 0 and b2 = 0.1716, a gain of 1 for a constant signal.
void HighLowPassFilter::CalculateCoefficents() {
  const float w = 3.1415927f * mCutOff / mSampleRate;
  for (Channel& ch : mChannel) {
    const float q = ch.q;
    if (mMode == kHighPass) {
      ch.c = std::tan(w);
      ch.a0 = 1.0f / (1.0f + q * ch.c + ch.c * ch.c);
      ch.a1 = -2.0f * ch.a0;
      ch.a2 = ch.a0;
      ch.b1 = 2.0f * ch.a0 * (ch.c * ch.c - 1.0f);
    } else {
      ch.c = 1.0f / std::tan(w);
      ch.a0 = 1.0f / (1.0f + q * ch.c + ch.c * ch.c);
      ch.a1 = 2.0f * ch.a0;
      ch.a2 = ch.a0;
      ch.b1 = 2.0f * ch.a0 * (1.0f - ch.c * ch.c);
    }
    ch.b2 = ch.a0 * (1.0f - q * ch.c + ch.c * ch.c);
  }
}

// Each channel's history stays in its Channel, so consecutive buffers filter as one signal. Every
// input is read before its output is written, so in and out may be the same array.
void HighLowPassFilter::Process16(const int16_t* in, uint32_t count, int16_t* out) {
  for (uint32_t c = 0; c < mChannels; ++c) {
    Channel& ch = mChannel[c];
    for (uint32_t i = c; i < count; i += mChannels) {
      const float x = float(in[i]) / 32767.0f;
      float y = ch.a0 * x + ch.a1 * ch.x1 + ch.a2 * ch.x2 - ch.b1 * ch.y1 - ch.b2 * ch.y2;
      // Limits the value before the conversion to 16 bits, which would otherwise be undefined out
      // of range. The limited value is also what feeds back through y1 and y2.
      y = y < -1.0f ? -1.0f : y > 1.0f ? 1.0f : y;
      out[i] = int16_t(y * 32767.0f);
      ch.x2 = ch.x1;
      ch.x1 = x;
      ch.y2 = ch.y1;
      ch.y1 = y;
    }
  }
}

}  // namespace DSP

void StreamLowHighPass::SetBuffer(uint8_t* buffer, uint32_t size) {
  mOwn.data = buffer;
  mBufferSize = buffer ? size & ~1u : 0;
  mOwn.size = 0;
}

// Splits an input larger than the buffer over several pulls. With a 1000-byte buffer, a 2500-byte
// input leaves as 1000, 1000 and 500 bytes at positions +0, +500 and +1000, and only the third
// carries its flags.
StreamPacket* StreamLowHighPass::GetPacket(uint32_t) {
  if (!mIn.GetPacket()) mIn.SetPacket(input.GetPacket());
  StreamPacket* in = mIn.GetPacket();
  if (!in || mOwn.IsReferenced() || !mBufferSize) return nullptr;
  const uint32_t n = CodecMin(mBufferSize, mIn.GetDataLeft(in->size)) & ~1u;
  int16_t samples[512];
  int16_t* out = reinterpret_cast<int16_t*>(mOwn.data);
  // The input's bytes may sit at any offset: filtered through a small aligned copy.
  for (uint32_t done = 0; done < n; done += sizeof samples) {
    // A chunk holds at most 512 samples, an even number, so each chunk of stereo data starts on
    // the same channel as the one before.
    const uint32_t chunk = CodecMin(n - done, sizeof samples);
    std::memcpy(samples, mIn.GetData() + done, chunk);
    filter.Process16(samples, chunk / 2, samples);
    std::memcpy(reinterpret_cast<uint8_t*>(out) + done, samples, chunk);
  }
  mOwn.size = n;
  mOwn.position = in->position + mIn.GetOffset() / 2;
  // An n of 0 means an empty input or a single odd byte left over. It could never advance, so the
  // input is let go and an empty packet passes on its flags.
  if (mIn.UpdateOffset(in->size, n) || n == 0) {
    mOwn.flags = in->flags & StreamPacket::kSegmentFlags;
    mIn.Flush();
  } else {
    mOwn.flags = 0;
  }
  mOwn.AddRef();
  return &mOwn;
}

}  // namespace Snd
