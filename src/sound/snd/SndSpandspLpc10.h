#pragma once
// SpandspLpc10: the LPC-10e analysis of the voice-chat encoder, done by spandsp (and its
// synthesis, for the playback of what others say). spandsp
// packs each 180-sample frame into 7 bytes, its 54 bits most significant first and two zero
// bits at the end; the framing wants them one a byte, in the same order.

#include <cstdint>

#include "sound/snd/SndStreamVoiceNodes.h"

struct lpc10_encode_state_s;
struct lpc10_decode_state_s;

namespace Snd {

class SpandspLpc10 final : public Lpc10Analysis {
 public:
  enum : uint32_t { kPackedBytes = 7 };
  SpandspLpc10() = default;
  ~SpandspLpc10() override;
  SpandspLpc10(const SpandspLpc10&) = delete;
  SpandspLpc10& operator=(const SpandspLpc10&) = delete;

  void Init() override;
  void Encode(const int16_t* samples, uint8_t* bits) override;

  // spandsp's 7-byte frame and the 54 bits of the stream order, either way.
  static void Unpack(const uint8_t* packed, uint8_t* bits);
  static void Pack(const uint8_t* bits, uint8_t* packed);

 private:
  lpc10_encode_state_s* mState = nullptr;
};

// The LPC-10e synthesis of the voice-chat playback, done by spandsp.
class SpandspLpc10Synthesis final : public Lpc10Synthesis {
 public:
  SpandspLpc10Synthesis() = default;
  ~SpandspLpc10Synthesis() override;
  SpandspLpc10Synthesis(const SpandspLpc10Synthesis&) = delete;
  SpandspLpc10Synthesis& operator=(const SpandspLpc10Synthesis&) = delete;

  void Init() override;
  void Decode(const uint8_t* bits, int16_t* samples) override;

 private:
  lpc10_decode_state_s* mState = nullptr;
};

}  // namespace Snd
