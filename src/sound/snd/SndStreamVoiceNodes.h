#pragma once
// The voice-chat capture nodes of the stream graph.
//  - Lpc10Analysis: the LPC-10e analysis behind a small interface (180 samples in, 54 bits
//    out), set up again on a stop and after a final frame.
//  - StreamLPC10Encoder: frames 16-bit 8 kHz input (sign inverted, as the analysis expects;
//    -32768 becomes 32767) into 180-sample frames and packs each frame's 54 bits most significant bit first into
//    output packets of whole 27-byte groups (four frames). A final input is padded to a whole
//    frame and its packet to a multiple of 27 bytes.
//  - StreamVAD: voice activity detection. A packet whose level reaches kSpeechLevel starts or
//    continues speech; speech goes on for kHangover samples of quiet after it, then the next
//    quiet packet passes flagged end of segment (the encoder pads and sends its last frame)
//    and the quiet after it is dropped. Nothing is sent while nobody speaks.
//  - StreamAGC: automatic gain control in place on 16-bit samples. The gain (8.8 fixed point,
//    kUnityGain = 1.0) moves by at most a step per packet toward what brings a packet's level
//    to kTargetLevel, within kMinGain..kMaxGain, never so far that the packet's peak clips;
//    quiet packets (below kFloorLevel) leave it alone, so silence is not pumped up.
//  - StreamCapture: the capture device's samples (16-bit, 8 kHz mono) into an output ring,
//    through a read function; a read that reports the device gone stops the node.
//  - Lpc10Synthesis / StreamLPC10Decoder: the LPC-10e synthesis behind a small interface
//    (54 bits in, 180 samples out), and the node that turns the encoder's packets (whole
//    54-bit frames, most significant bit first; bits after the last whole frame are dropped,
//    and a final packet's zero padding decodes as quiet frames) into 16-bit samples, the sign
//    turned back. A segment's end completes the output packet (on one silent sample when
//    nothing is pending) and starts the synthesis afresh.
// Update thread only (the voice chat's nodes run on the game thread, which owns them).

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

class Lpc10Synthesis {
 public:
  virtual ~Lpc10Synthesis() = default;
  virtual void Init() = 0;
  // One frame: bits[i] is 0 or 1, in the coder's stream order; 180 samples out.
  virtual void Decode(const uint8_t* bits, int16_t* samples) = 0;
};

class StreamLPC10Decoder : public StreamCodec {
 public:
  enum : uint32_t { kFrameBytes = Lpc10Analysis::kFrameSamples * 2 };
  ~StreamLPC10Decoder() override { Reset(); }

  void SetSynthesis(Lpc10Synthesis* synthesis) {
    mSynthesis = synthesis;
    if (mSynthesis) mSynthesis->Init();
  }
  // Output packets hold whole frames (a buffer below 360 bytes produces nothing).
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;
  void Reset();

 private:
  Lpc10Synthesis* mSynthesis = nullptr;
  StreamPacket* mHeld = nullptr;
  uint32_t mBit = 0;     // bits of the held input taken
  uint32_t mOffset = 0;  // bytes written into the output packet being filled
};

class StreamCapture : public StreamSourceProducer {
 public:
  // Up to max samples into out; the count delivered (0: none yet), or -1 when the device is
  // gone (the node then stops).
  using ReadProc = int32_t (*)(int16_t* out, uint32_t max);
  void SetRead(ReadProc read) { mRead = read; }
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;  // position counts samples

 private:
  ReadProc mRead = nullptr;
};

class StreamVAD : public StreamNodeSource {
 public:
  static constexpr int32_t kSpeechLevel = 400;  // mean magnitude of a speaking packet
  static constexpr int32_t kHangover = 2400;    // samples of quiet (0.3 s at 8 kHz) still speech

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

  // Whether a packet goes on (it may gain the end-of-segment flag); false: drop it.
  bool Detect(StreamPacket& packet);

  StreamPacket* mItems[4] = {};
  QueueBase::State mStates[4] = {};
  QueueBase mQueue{false};
  int32_t mDetector = 0;  // samples of hangover left while speaking
  bool mSpeaking = false;
};

class StreamAGC : public StreamNodeSource {
 public:
  static constexpr int32_t kUnityGain = 256;
  static constexpr int32_t kMinGain = 64;     // x 0.25
  static constexpr int32_t kMaxGain = 2048;   // x 8
  static constexpr int32_t kTargetLevel = 4000;  // mean magnitude the gain aims at
  static constexpr int32_t kFloorLevel = 200;    // below this a packet is quiet
  // The configured gain (8.8), also the working gain until the packets move it.
  void SetLevel(int32_t level) { mLevel = mWorking = level; }
  int32_t GetWorkingLevel() const { return mWorking; }
  // Applies requests; a stop sets the working level back to the configured one.
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;
  StreamNodeConnection input;

 private:
  void Apply(StreamPacket& packet);

  int32_t mLevel = kUnityGain;
  int32_t mWorking = kUnityGain;
};

}  // namespace Snd
