/*
 * Adapts spandsp's LPC-10 coder and decoder to the voice nodes, one frame a call, converting
 * between packed bytes and one bit per byte. Each side makes its state on first use and frees it
 * in its destructor; if there is still no state, Encode gives zero bits and Decode gives silence.
 */
#include "sound/snd/SndSpandspLpc10.h"

#include <spandsp/telephony.h>
#include <spandsp/lpc10.h>

#include "core/VekError.h"

namespace Snd {

namespace {
// The standard 2400 bit/s coder protects an unvoiced frame's spare bits with a Hamming code.
constexpr int kErrorCorrection = 1;
}  // namespace

SpandspLpc10::~SpandspLpc10() {
  if (mState) lpc10_encode_free(mState);
}

void SpandspLpc10::Init() {
  // spandsp sets a given state up afresh; the first call makes it.
  lpc10_encode_state_t* state = lpc10_encode_init(mState, kErrorCorrection);
  VEK_FAIL_COND(!state, "sound: no room for the voice coder's state");
  mState = state;
}

void SpandspLpc10::Encode(const int16_t* samples, uint8_t* bits) {
  if (!mState) Init();
  uint8_t packed[kPackedBytes] = {};
  if (mState) lpc10_encode(mState, packed, samples, int(kFrameSamples));
  Unpack(packed, bits);
}

void SpandspLpc10::Unpack(const uint8_t* packed, uint8_t* bits) {
  // Bit 9 sits in byte 1 and is shifted down by 6.
  for (uint32_t i = 0; i < kFrameBits; ++i) bits[i] = (packed[i / 8] >> (7 - i % 8)) & 1;
}

void SpandspLpc10::Pack(const uint8_t* bits, uint8_t* packed) {
  // The bits are ORed in below, so the bytes must start at zero; this also keeps the two spare
  // bits zero.
  for (uint32_t i = 0; i < kPackedBytes; ++i) packed[i] = 0;
  for (uint32_t i = 0; i < kFrameBits; ++i) {
    if (bits[i]) packed[i / 8] = uint8_t(packed[i / 8] | (0x80u >> (i % 8)));
  }
}

SpandspLpc10Synthesis::~SpandspLpc10Synthesis() {
  if (mState) lpc10_decode_free(mState);
}

void SpandspLpc10Synthesis::Init() {
  lpc10_decode_state_t* state = lpc10_decode_init(mState, kErrorCorrection);
  VEK_FAIL_COND(!state, "sound: no room for the voice decoder's state");
  mState = state;
}

void SpandspLpc10Synthesis::Decode(const uint8_t* bits, int16_t* samples) {
  if (!mState) Init();
  uint8_t packed[SpandspLpc10::kPackedBytes];
  SpandspLpc10::Pack(bits, packed);
  int n = mState ? lpc10_decode(mState, samples, packed, int(SpandspLpc10::kPackedBytes)) : 0;
  // A short or failed decode is filled up with silence, so the caller gets a full frame.
  for (int i = n < 0 ? 0 : n; i < int(Lpc10Analysis::kFrameSamples); ++i) samples[i] = 0;
}

}  // namespace Snd
