#pragma once
// Snd::Voice: one of the engine's 32 real voices. The voice virtualisation decides its state
// (VoiceHardware); this class turns that state into a small graph per voice: a memory source
// over the sample and a resampler that applies rate and pitch, ending in the voice's own
// renderer with a looping device buffer (mix configurations 2 and 3) or in an input of the
// software output's mixer (configuration 1). Voices play 16-bit PCM
// and pre-converted float samples (4-byte frames, played at the device rate); any other
// format plays nothing, with one warning per sample.
//
// In configuration 2 a second chain over the same sample (the bass chain: its own source,
// converter and resampler) feeds the voice's input of the software output, which low-passes
// it for the low-frequency speaker. It runs while bass management is on and the voice is 3D,
// started and stopped with the main chain. Each chain has one reader: the renderer pulls the
// main chain, the software output the bass chain, so neither source's position is advanced
// by two pulls.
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
    // A voice at rest passes every test, so they are ORed together with one branch at the end.
    const uint32_t work = (transport.flags & (kBusy | SourceTransport::kPositionSet)) | transport.position |
                          uint32_t{mStarting} | (values.mode3D & Source2D3D::k3DChanged) | (mFlags & kSampleChanged);
    return noOutput && work == 0;
  }
  StreamRenderer& GetRenderer() { return mRenderer; }
  const StreamResampler& GetResampler() const { return mMain.resampler; }
  // The sources' play positions (frames of the sample).
  uint32_t GetSourcePosition() const { return mMain.source.node.transport.position; }
  uint32_t GetBassPosition() const { return mBass.source.node.transport.position; }
  // Whether the bass chain plays and is not asked to stop.
  bool IsBassPlaying() const {
    const SourceTransport& t = mBass.source.node.transport;
    const SourceTransport::PlayState pending = t.QueryDesiredPlayState();
    return (pending == SourceTransport::kNone ? t.GetCurrentPlayState() : pending) == SourceTransport::kPlaying;
  }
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
  // One chain of nodes over the sample: a memory source, a converter from the pre-converted
  // float samples to 16 bits (where integers are mixed) and a resampler.
  struct Chain {
    Chain();
    ~Chain();
    // Points the source at the sample (null: at nothing), the resampler through the converter
    // when `convert`; stops and flushes.
    void Setup(const Sample* sample, bool playable, bool convert, bool firstSetup);
    // Writes the request into the source and the resampler and runs their updates.
    void Request(SourceTransport::PlayState state);
    void Flush();
    // Plays from frame `position`.
    void Start(uint32_t position);

    StreamSourceMemory source;
    StreamPacket packet;
    StreamFloatToPCM16 converter;
    uint8_t converterBuffer[kPacketBytes / 2] = {};
    StreamResampler resampler;
    uint8_t resamplerBuffer[kResamplerBytes] = {};
  };

  void StopNodes(SourceTransport::PlayState state, bool keepPosition);
  void FlushSoftInput();
  // Whether the bass chain plays beside the main one (configuration 2, bass management on, a
  // 3D voice with an input of the software output).
  bool BassWanted() const;
  SourceTransport::PlayState RendererState() const;
  // The play state of the node that ends the voice's chain (renderer, or in configuration 1
  // the main source).
  SourceTransport::PlayState ChainEndState() const;

  // The main chain: into the renderer, or (configuration 1, which mixes integers and so
  // converts float samples) into the software output.
  Chain mMain;
  // The bass chain (configuration 2): into the software output's low-frequency path.
  Chain mBass;
  StreamRenderer mRenderer;  // after the nodes it pulls: destroyed first
  // The software output's input (configurations 1 and 2), -1 for none.
  int32_t mSoftInput = -1;
  bool mStarting = false;
  bool mFirstSetup = true;
  bool mInitialized = false;
  bool mPlayable = false;  // the sample's format is one the voice plays
};

}  // namespace Snd
