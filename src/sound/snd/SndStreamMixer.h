#pragma once
// Snd::StreamMixer: sums up to 256 inputs of 16-bit PCM into one 16-bit output stream, with a
// gain per input and output channel that glides toward its target, mono/stereo channel
// mapping, input activation and deactivation that can be synchronised across inputs, and
// saturation of the sums.
//
// Gains are 16.16 values whose upper half is a Q15 factor (unity 0x7FFF0000). Per frame and
// output channel a gain moves by (target - current) >> glide shift, worked in 64 bits so that
// full-scale gains of opposite sign glide without overflow. An input packet that ends a
// segment without being the last fades out within its own frames; the next fades back in.
//
// The owner provides every array (connections, gains, cursors, offsets, the mix buffer, the
// output packets). Update and GetPacket run on the sound update thread; the setters while it
// is held paused.

#include <cstdint>

#include "sound/snd/SndStreamNode.h"

namespace Snd {

class StreamMixer : public StreamSourceProducer {
 public:
  enum : uint32_t { kMaxInputs = 256 };
  enum Mode : uint8_t {
    kSyncActivation = 0x1,
    kActivationArmed = 0x2,
    kConstantOutputSize = 0x4,
    kSyncDeactivation = 0x8,
    kInputEnded = 0x10,
    kLastPacketInfo = 0x20,
    kStopOnLast = 0x40,
  };
  static constexpr int32_t kUnity = 0x7FFF0000;

  ~StreamMixer() override { Flush(); }

  void SetChannels(uint8_t inputChannels, uint8_t outputChannels);
  // Current gains then target gains, inputs x output channels each; set to unity. Dropped
  // while no inputs are connected.
  void SetGainArray(int32_t* gains);
  // gain in [-1, 1]; immediate sets the current gain too.
  void SetGain(uint32_t input, uint32_t channel, float gain, bool immediate);
  // One 32-bit accumulator per output sample of an output packet (after the packets are set).
  void SetMixBuffer(int32_t* buffer);
  void SetPacketArray(StreamPacketIO* cursors, uint32_t* offsets);
  void SetSynchronizedMixing(bool on) { mSynchronizedMixing = on; }
  void SetSynchronizedActivation(bool on) { SetMode(kSyncActivation | kActivationArmed, on); }
  void SetSynchronizedDeactivation(bool on) { SetMode(kSyncDeactivation, on); }
  void SetConstantOutputPacketSize(bool on) { SetMode(kConstantOutputSize, on); }
  void SetLastPacketInfo(bool on) { SetMode(kLastPacketInfo, on); }
  void SetStopOnLast(bool on) { SetMode(kStopOnLast, on); }
  // After the last active input ends, silence goes on for this many frames (whole output
  // packets) before the packet that ends the mix, so that an effect pulling from the mixer
  // rings out; an input that starts meanwhile is mixed at once. 0 (the default): the mix ends
  // with its last input.
  void SetTailFrames(uint32_t frames) {
    mTailFrames = frames;
    mTailLeft = 0;
  }
  bool IsActive(uint32_t input) const { return input < kMaxInputs && Bit(mActive, input); }
  int32_t GetCurrentGain(uint32_t input, uint32_t channel) const {
    return mGains[input * mOutputChannels + channel];
  }

  // The input's stream broke off: with drain, everything it still has is released. The input
  // becomes inactive.
  void Discontinuity(uint32_t input, bool drain);
  void Flush();
  void Update();
  StreamPacket* GetPacket(uint32_t output) override;

  StreamNode node;  // position counts output frames
  StreamNodeSinkNInput inputs;

 private:
  static bool Bit(const uint32_t* bits, uint32_t i) { return bits[i >> 5] & (1u << (i & 31)); }
  static void SetBit(uint32_t* bits, uint32_t i, bool on) {
    bits[i >> 5] = on ? bits[i >> 5] | (1u << (i & 31)) : bits[i >> 5] & ~(1u << (i & 31));
  }
  void SetMode(uint8_t bits, bool on) { mMode = uint8_t(on ? mMode | bits : mMode & ~bits); }
  uint32_t InputCount() const { return inputs.GetNumInputs() < kMaxInputs ? inputs.GetNumInputs() : kMaxInputs; }
  // The input's packet with data: the one in its cursor, or a new one.
  StreamPacket* GetInputPacket(uint32_t input);
  void ReleaseInputPacket(uint32_t input, StreamPacket* packet);
  uint32_t DataLeft(uint32_t input, const StreamPacket& packet) const;
  const uint8_t* InputData(uint32_t input, const StreamPacket& packet) const;
  // Sums frames of 16-bit input into the accumulators from `start` (in frames).
  void Sum(uint32_t input, const uint8_t* data, uint32_t frames, uint32_t start, uint8_t shift);

  uint32_t mActive[kMaxInputs / 32] = {};
  uint32_t mDone[kMaxInputs / 32] = {};
  int32_t* mGains = nullptr;
  StreamPacketIO* mCursors = nullptr;
  uint32_t* mOffsets = nullptr;
  int32_t* mMix = nullptr;
  uint32_t mMixSize = 0;  // bytes
  uint32_t mMixLength = 0;  // frames of the output packet being mixed
  uint32_t mTailFrames = 0;
  uint32_t mTailLeft = 0;   // frames of silence still to give before the mix ends
  bool mSynchronizedMixing = false;
  uint8_t mMode = 0;
  uint8_t mInputChannels = 1;
  uint8_t mOutputChannels = 1;
  uint8_t mGlideShift = 10;
};

}  // namespace Snd
