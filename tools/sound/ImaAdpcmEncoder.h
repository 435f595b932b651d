#pragma once
// Encodes 16-bit samples into the engine's IMA ADPCM stream layout: 36-byte mono blocks
// (initial sample, step index, a reserved byte, 32 bytes of 4-bit codes low nibble first; 64
// samples, the last nibble unused) and 72-byte stereo frames (both block headers, then the
// data in 4-byte words alternating left and right). The encoder follows the decoder's own
// state, so decoding reproduces its predictions exactly. A short final block is padded with
// the last sample.

#include <cstdint>
#include <vector>

namespace ImaAdpcmEncoder {

// Mono: samples.size() / 64 blocks (rounded up).
std::vector<uint8_t> EncodeMono(const std::vector<int16_t>& samples);
// Stereo from interleaved left/right pairs.
std::vector<uint8_t> EncodeStereo(const std::vector<int16_t>& interleaved);
// One block of 64 samples; `index` carries the step index from block to block.
void EncodeBlock(const int16_t* samples, int32_t& index, uint8_t* block);

}  // namespace ImaAdpcmEncoder
