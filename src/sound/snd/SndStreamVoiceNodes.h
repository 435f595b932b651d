#pragma once
// The voice-chat capture nodes of the stream graph.
//  - Lpc10Analysis: the LPC-10e analysis behind a small interface (180 samples in, 54 bits
//    out), set up again on a stop and after a final frame.
//  - StreamLPC10Encoder: frames 16-bit 8 kHz input (sign inverted, as the analysis expects;
//    -32768 becomes 32767) into 180-sample frames and packs each frame's 54 bits most significant bit first into
//    output packets of whole 27-byte groups (four frames). A final input is padded to a whole
//    frame and its packet to a multiple of 27 bytes.
//  - StreamVAD / StreamAGC: voice activity detection and automatic gain control. They keep
//    their play-state handling and pass the signal through unchanged.
// Update thread only.

#include <cstdint>

#include "sound/snd/SndQueueBase.h"
#include "sound/snd/SndStreamCodec.h"

namespace Snd {

class Lpc10Analysis {
 public:
  enum : uint32_t { kFrameSamples = 180, kFrameBits = 54 };
  virtual ~Lpc10Analysis() = default;
  // Sets the analysis state up afresh.
  virtual void Init() = 0;
  // One frame: bits[i] is 0 or 1, in the coder's stream order.
  virtual void Encode(const int16_t* samples, uint8_t* bits) = 0;
};

class StreamLPC10Encoder : public StreamCodec {
 public:
  enum : uint32_t { kGroupBytes = 27 };
  ~StreamLPC10Encoder() override { Reset(); }

  void SetAnalysis(Lpc10Analysis* analysis) {
    mAnalysis = analysis;
    if (mAnalysis) mAnalysis->Init();
  }
  void Update();

 private:
  void Reset();
  void AppendBits(uint8_t* data, const uint8_t* bits);

  Lpc10Analysis* mAnalysis = nullptr;
  StreamPacket* mHeld = nullptr;
  uint32_t mIndex = 0;  // samples of the held input taken
  uint32_t mCount = 0;  // samples in the held input
  uint32_t mFill = 0;   // samples in the frame
  uint32_t mBits = 0;   // bit position in the output packet
  int16_t mFrame[Lpc10Analysis::kFrameSamples] = {};
};

class StreamVAD : public StreamNodeSource {
 public:
  ~StreamVAD() override { Release(); }
  // Applies requests (a pause is at once paused); a stop releases what is queued and clears
  // the detector. While playing, input packets are queued (four at most).
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;
  bool IsSpeaking() const { return mSpeaking; }

  StreamNode node;
  StreamNodeConnection input;

 private:
  void Release();

  StreamPacket* mItems[4] = {};
  QueueBase::State mStates[4] = {};
  QueueBase mQueue{false};
  int32_t mDetector = 0;
  bool mSpeaking = false;
};

class StreamAGC : public StreamNodeSource {
 public:
  void SetLevel(int32_t level) { mLevel = mWorking = level; }
  int32_t GetWorkingLevel() const { return mWorking; }
  // Applies requests; a stop sets the working level back to the configured one.
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;
  StreamNodeConnection input;

 private:
  int32_t mLevel = 0;
  int32_t mWorking = 0;
};

}  // namespace Snd
