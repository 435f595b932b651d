#pragma once
// The processing nodes of the stream graph that change the data itself.
//  - StreamCodec: a node with an output ring, one input and a play state. A pause request
//    makes it pausing until its ring is full; handing out a packet flagged last stops it.
//  - StreamIMAADPCMDecoder: 36-byte mono blocks or 72-byte stereo frames to 16-bit PCM, 64
//    frames per input frame. An input that does not follow on from the previous one (without
//    a segment flag) flushes the decoder; after a flush or a segment end any position is taken.
//  - StreamResampler: linear interpolation of mono 16-bit samples by a 16.16 step.
//  - DSP::HighLowPassFilter / StreamLowHighPass: the second-order Butterworth low- or
//    high-pass (bilinear transform) on 16-bit samples, worked in float.
// All run on the sound update thread as part of a pull; setters are called while the update
// thread is held paused.

#include <cstdint>

#include "sound/snd/SndStreamNode.h"

namespace Snd {

class StreamCodec : public StreamSourceProducer {
 public:
  // Applies requests (a pause keeps filling); true when a stop was applied.
  bool Update() { return node.UpdateNode(true); }
  // Whether to fill output packets now; a pausing codec with a full ring becomes paused.
  bool BufferPackets();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;  // position counts output frames
  StreamNodeConnection input;
};

class StreamIMAADPCMDecoder : public StreamCodec {
 public:
  enum : uint32_t { kBlockBytes = 36, kFramesPerBlock = 64 };
  static const int16_t smAsStep[89];
  static const int8_t smAsNextStep[16];

  ~StreamIMAADPCMDecoder() override { Flush(); }

  // The output buffer size is a multiple of channels x 128 bytes; channels is 1 or 2.
  void SetPackets(uint32_t bufferSize, StreamPacket* packets, uint32_t count, uint32_t channels);
  void Update();
  void Flush();
  StreamPacket* GetPacket(uint32_t output) override;

  // One 36-byte block to 64 samples; a step index above 88 gives silence.
  static void DecodeImaAdpcmFrame(const uint8_t* block, int16_t* out);
  // One 72-byte stereo frame to 64 interleaved left/right pairs.
  static void DecodeImaAdpcmFrameInterleaved(const uint8_t* frame, int16_t* out);

 private:
  StreamPacketIOHeavy mIn;
  StreamPacketIOLite mOut;
  uint8_t mAssembly[2 * kBlockBytes] = {};
  StreamPacketIOLite mAssemblyCursor;
  uint32_t mChannels = 1;
  uint32_t mExpected = 0;  // byte position the next input should start at; 0 = any
};

class StreamResampler : public StreamNodeSource {
 public:
  ~StreamResampler() override { Flush(); }

  void SetBuffer(uint8_t* buffer, uint32_t size);
  // Applies requests (a pause goes straight to paused); nothing else.
  void Update() { node.UpdateNode(false); }
  void Flush();
  StreamPacket* GetPacket(uint32_t output) override;
  void SetStep(uint32_t step) { mStep = step; }  // 16.16 input samples per output sample
  uint32_t GetStep() const { return mStep; }

  StreamNode node;
  StreamNodeConnection input;

 private:
  StreamPacket* Complete(StreamPacket* in, bool produced);

  uint32_t mBufferSize = 0;
  uint32_t mStep = 0x10000;
  StreamPacket* mHeld = nullptr;
  uint32_t mReadPosition = 0;  // samples into the held packet; may run past its end
  StreamPacket mOwn;
  uint32_t mPhase = 0;  // low 16 bits
  int32_t mPrevious = 0;
};

namespace DSP {

class HighLowPassFilter {
 public:
  enum Mode : uint32_t { kLowPass = 1, kHighPass = 2 };

  HighLowPassFilter() { CalculateCoefficents(); }

  void SetSampleRate(float rate) { mSampleRate = rate; }
  void SetMode(uint32_t mode) { mMode = mode; }
  void SetNumChannels(uint32_t count) { mChannels = count == 2 ? 2 : 1; }
  // Limited to half the sample rate; a cut-off of 0 or less is refused with a warning and the
  // coefficients stay. Call it after the other setters.
  void SetCutOffFrequency(float hz);
  float GetCutOffFrequency() const { return mCutOff; }
  void CalculateCoefficents();
  // `count` samples over all channels, interleaved.
  void Process16(const int16_t* in, uint32_t count, int16_t* out);

 private:
  struct Channel {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    float q = 1.4142135f;
    float c = 0, a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  };
  float mSampleRate = 48000.0f;
  float mCutOff = 24000.0f;
  uint32_t mMode = kLowPass;
  uint32_t mChannels = 1;
  Channel mChannel[2];
};

}  // namespace DSP

class StreamLowHighPass : public StreamSourceProducer {
 public:
  ~StreamLowHighPass() override { Flush(); }

  void SetBuffer(uint8_t* buffer, uint32_t size);
  void Flush() { mIn.Flush(); }
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;
  StreamNodeConnection input;
  DSP::HighLowPassFilter filter;

 private:
  uint32_t mBufferSize = 0;
  StreamPacket mOwn;
  StreamPacketIO mIn;
};

}  // namespace Snd
