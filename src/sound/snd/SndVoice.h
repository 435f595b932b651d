#pragma once
// Snd::Voice: one of the engine's 32 real voices. The voice virtualisation decides its state
// (VoiceHardware); this class turns that state into a small graph per voice: a memory source
// over the sample and a resampler that applies rate and pitch, ending in the voice's own
// renderer with a looping device buffer (mix configurations 2 and 3) or in an input of the
// software output's mixer (configuration 1). Voices play 16-bit PCM
// and pre-converted float samples (4-byte frames, played at the device rate); any other
// format plays nothing, with one warning per sample.
//
// Initialize (by Snd::Engine::Open) connects the voice to the output. A voice of an engine
// base opened without the back end is never initialised: it binds and is not heard, its play
// position running with the clock so that its sample ends as it would.
//
// Game thread, inside the engine's pause bracket (the renderer pulls the voice's nodes on the
// update thread).

#include <cstdint>

#include "sound/snd/SndDSBufferRenderer.h"
#include "sound/snd/SndStreamCodec.h"
#include "sound/snd/SndStreamFloatToPCM16.h"
#include "sound/snd/SndStreamSource.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace Snd {

class Voice : public VoiceHardware {
 public:
  static constexpr uint32_t kResamplerBytes = 512;
  static constexpr uint32_t kPacketBytes = 512;

  Voice();
  ~Voice() override;

  // Connects the voice to the output: takes an input of the software output (configuration 1)
  // or formats its renderer (configurations 2 and 3); a renderer that cannot be formatted
  // locks the voice.
  void Initialize();
  void Update(float dt);
  // Rebuilds the source after a sample change; without a sample nothing of the voice keeps
  // pointing into the last one's data.
  void UpdateSample();
  // Stops at once and drops the sample, so that its bank may go (call inside the engine's
  // pause bracket).
  void LetGoOfSample();

  bool IsInitialized() const { return mInitialized; }
  // Whether an update would change nothing: the voice is idle (no request, not playing) and
  // either runs without an output connection, or is connected to no output (no node runs)
  // with nothing changed and at its start. The engine's walk passes such voices by.
  // Asked of all 32 voices every tick, so each part is one mask test: no request pending
  // (the desired state is none) and not playing, then the rest.
  bool IsAtRest(bool noOutput) const {
    constexpr uint16_t kBusy = SourceTransport::kRequestMask | SourceTransport::kCurrentPlaying;
    if (!mInitialized) return (transport.flags & kBusy) == 0;
    return noOutput && (transport.flags & (kBusy | SourceTransport::kPositionSet)) == 0 && transport.position == 0 &&
           !mStarting && ((values.mode3D & Source2D3D::k3DChanged) | (mFlags & kSampleChanged)) == 0;
  }
  StreamRenderer& GetRenderer() { return mRenderer; }
  const StreamResampler& GetResampler() const { return mResampler; }
  int32_t GetSoftOutputInput() const { return mSoftInput; }
  // Bytes of one frame of the sample as the voice plays it (4 when pre-converted).
  static uint32_t FrameBytes(const Sample& sample);
  // A start position (frames) kept inside the sample: one in its last partial frame moves back
  // a frame, one at or past its end becomes 0.
  static uint32_t ClampStart(uint32_t frames, uint32_t sizeBytes, uint32_t frameBytes);
  // The resampler step (16.16) for a sample rate, the output rate and a pitch.
  static uint32_t Step(uint32_t sampleRate, uint32_t outputRate, float pitch, bool preConverted);

 protected:
  void UpdatePlayState(SourceTransport::PlayState state) override;
  void UpdateGain(const GainMatrix& gains, bool immediate) override;
  void UpdatePitch(float pitch) override;

 private:
  void StopNodes(SourceTransport::PlayState state, bool keepPosition);
  void FlushMain();
  SourceTransport::PlayState RendererState() const;
  // The play state of the node that ends the voice's chain (renderer, or in configuration 1
  // the main source).
  SourceTransport::PlayState ChainEndState() const;

  StreamSourceMemory mSource;
  StreamPacket mPacket;
  // Configuration 1 mixes integers: pre-converted float samples pass this converter first.
  StreamFloatToPCM16 mConverter;
  uint8_t mConverterBuffer[kPacketBytes / 2] = {};
  StreamResampler mResampler;
  uint8_t mResamplerBuffer[kResamplerBytes] = {};
  StreamRenderer mRenderer;  // after the nodes it pulls: destroyed first
  int32_t mSoftInput = -1;  // the software output's input (configuration 1), -1 for none
  bool mStarting = false;
  bool mFirstSetup = true;
  bool mInitialized = false;
  bool mPlayable = false;  // the sample's format is one the voice plays
};

}  // namespace Snd
