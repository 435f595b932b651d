/*
 * Compresses 16-bit samples to IMA ADPCM by running the decoder's arithmetic alongside the
 * encoder. EncodeMono and EncodeStereo cut the input into 64-sample pieces, EncodeBlock packs each
 * piece, and EncodeSample picks each 4-bit code and advances the predicted value and step index.
 * The prediction restarts with every block, while the step index runs on through a channel, so
 * blocks must be encoded in order.
 */
#include "tools/sound/ImaAdpcmEncoder.h"

#include <cstring>

#include "sound/snd/SndStreamCodec.h"

namespace ImaAdpcmEncoder {

namespace {
constexpr uint32_t kSamples = 64;
constexpr uint32_t kBlock = 36;

using Decoder = Snd::StreamIMAADPCMDecoder;

// The code whose decoded step lands nearest the target, and the decoder's new state.
uint8_t EncodeSample(int32_t target, int32_t& predicted, int32_t& index) {
  const int32_t step = Decoder::smAsStep[index];
  int32_t delta = target - predicted;
  uint8_t code = 0;
  if (delta < 0) {
    code = 8;
    delta = -delta;
  }
  int32_t s = step;
  // Takes off the step, its half and its quarter in turn. With step 16 and a difference of 27,
  // bits 4 and 2 are set and 3 remains, under the quarter of 4; code 6 decodes to 2 + 16 + 8 = 26.
  if (delta >= s) {
    code |= 4;
    delta -= s;
  }
  s >>= 1;
  if (delta >= s) {
    code |= 2;
    delta -= s;
  }
  s >>= 1;
  if (delta >= s) code |= 1;
  // Decode exactly as the decoder does.
  int32_t diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  if (code & 8) diff = -diff;
  predicted += diff;
  predicted = predicted < -32768 ? -32768 : predicted > 32767 ? 32767 : predicted;
  index += Decoder::smAsNextStep[code];
  index = index < 0 ? 0 : index > 88 ? 88 : index;
  return code;
}
}  // namespace

void EncodeBlock(const int16_t* samples, int32_t& index, uint8_t* block) {
  // Clearing first lets the codes be ORed in and leaves byte 3 and the last high nibble zero.
  std::memset(block, 0, kBlock);
  int32_t predicted = samples[0];
  block[0] = uint8_t(uint16_t(samples[0]) & 0xFF);
  block[1] = uint8_t(uint16_t(samples[0]) >> 8);
  block[2] = uint8_t(index);
  for (uint32_t k = 1; k < kSamples; ++k) {
    const uint8_t code = EncodeSample(samples[k], predicted, index);
    // Samples 1 and 2 share byte 4, low nibble then high; sample 63 lands in the low nibble of
    // byte 35.
    uint8_t& byte = block[4 + (k - 1) / 2];
    byte = uint8_t(((k - 1) & 1) ? byte | (code << 4) : byte | code);
  }
}

std::vector<uint8_t> EncodeMono(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  int32_t index = 0;
  for (size_t start = 0; start < samples.size(); start += kSamples) {
    int16_t block[kSamples];
    for (uint32_t k = 0; k < kSamples; ++k) {
      block[k] = start + k < samples.size() ? samples[start + k] : samples.back();
    }
    const size_t at = out.size();
    out.resize(at + kBlock);
    EncodeBlock(block, index, out.data() + at);
  }
  return out;
}

std::vector<uint8_t> EncodeStereo(const std::vector<int16_t>& interleaved) {
  std::vector<uint8_t> out;
  // Each channel adapts its step on its own, so the indices must not be shared.
  int32_t index[2] = {0, 0};
  const size_t frames = interleaved.size() / 2;
  for (size_t start = 0; start < frames; start += kSamples) {
    uint8_t blocks[2][kBlock];
    for (uint32_t c = 0; c < 2; ++c) {
      int16_t channel[kSamples];
      for (uint32_t k = 0; k < kSamples; ++k) {
        const size_t f = start + k < frames ? start + k : frames - 1;
        channel[k] = interleaved[2 * f + c];
      }
      EncodeBlock(channel, index[c], blocks[c]);
    }
    const size_t at = out.size();
    out.resize(at + 2 * kBlock);
    uint8_t* frame = out.data() + at;
    std::memcpy(frame, blocks[0], 4);
    std::memcpy(frame + 4, blocks[1], 4);
    for (uint32_t w = 0; w < 8; ++w) {
      // Word 0 goes to bytes 8 (left) and 12 (right), word 7 to 64 and 68, ending the frame at 72.
      std::memcpy(frame + 8 + 8 * w, blocks[0] + 4 + 4 * w, 4);
      std::memcpy(frame + 12 + 8 * w, blocks[1] + 4 + 4 * w, 4);
    }
  }
  return out;
}

}  // namespace ImaAdpcmEncoder
