#pragma once
// BXCoreAudioGraph: the audio graph of the sound output. A dry mixer of 64 input buses
// feeds the output; with reverb, a wet mixer of 64 buses feeds the reverb, whose output
// returns on the dry mixer's bus 64. The graph renders into the platform's audio output
// (pulled by its callback thread) or, for tests, offline through Render.
//
// The output stage: the buses' mix and the sound added after it are scaled down by the mix's
// headroom, so that the loud moments of a game seldom reach full scale, and pass a limiter last
// (BXLimiter), which lets the output trail the mix by its look-ahead and never exceed full scale.
//
// The engine's threads build, set parameters and close; the output's thread renders. The
// reverb's parameters are shared with the rendering thread under a lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "port/BXAudioMixer.h"
#include "port/BXLimiter.h"
#include "port/BXReverbUnit.h"

class PlatformAudio;

class BXCoreAudioGraph {
 public:
  static constexpr uint32_t kInputBuses = 64;
  static constexpr uint32_t kReverbReturnBus = 64;  // on the dry mixer
  static constexpr uint32_t kRate = 44100;

  BXCoreAudioGraph();
  ~BXCoreAudioGraph();
  BXCoreAudioGraph(const BXCoreAudioGraph&) = delete;
  BXCoreAudioGraph& operator=(const BXCoreAudioGraph&) = delete;

  // Opens the platform output and builds and starts the graph for it, with the back-end
  // settings as they are now (reverb switch, desired channel count). False, with nothing
  // open, when no output can be opened.
  bool Init();
  // Builds the graph for a device of `deviceChannels` channels without opening an output:
  // the graph is then rendered with Render. Replaces a graph built before.
  void Build(uint32_t deviceChannels);
  // Stops the output and takes the graph down (also done by the destructor).
  void Close();

  bool IsBuilt() const { return mBuilt; }
  bool HasOutput() const { return mOutput != nullptr; }
  uint32_t SpeakerChannels() const { return mSpeakerChannels; }
  uint32_t OutputChannels() const { return mOutputChannels; }

  BXAudioMixer& DryMixer() { return mDry; }
  // Null without reverb.
  BXAudioMixer* WetMixer() { return mReverbOn ? &mWet : nullptr; }
  bool ReverbOn() const { return mReverbOn; }

  // The output's gain on the mix: every bus sums in at its own gain, so a battle's shots and
  // blasts near the listener add up past full scale; this much below it they seldom do, and
  // the limiter is left for the rare loudest moment.
  static constexpr float kMixHeadroom = 0.5f;  // linear (-6 dB)

  // Renders `frames` frames of the device's format (interleaved stereo, 44100 Hz) into
  // `out`: the mix, the sound added after it, both scaled by kMixHeadroom, through the
  // limiter, so the output trails the mix by LatencyFrames(). Silence before Build.
  void Render(float* out, uint32_t frames);
  // The mixers alone, as Render takes them: `frames` frames of interleaved stereo at unity
  // gain, a mono graph on both sides.
  void RenderMix(float* out, uint32_t frames);
  // Frames by which Render's output trails the mix (the limiter's look-ahead).
  uint32_t LatencyFrames() const { return mLimiter.LookAheadFrames(); }

  // Sound added to the output after the mixers (a movie's tracks): interleaved stereo frames
  // queued by the engine's thread wait for the output's thread, which adds them to what it
  // renders. At most kAddedFrames wait: more drops the oldest. Dropped at once while no graph
  // is built (a run without sound decodes its movies' sound and drops it).
  static constexpr uint32_t kAddedFrames = kRate / 2;
  void AddAfterMix(const float* interleaved, uint32_t frames);
  uint32_t AddedFramesWaiting();

  // The 14 reverb values, in their order; false without reverb.
  bool SetReverbAllParameters(const _ReverbParamters* parameters);
  bool GetReverbAllParameters(_ReverbParamters* parameters);
  bool SetReverbDryWetMix(float percent);

  // The channel rule: a device's channel count read as speakers (at most 6; fewer than 4
  // count as 2), and the graph's output channels (the fewest of speakers, desired and 5).
  static uint32_t SpeakerChannelCount(uint32_t deviceChannels);
  static uint32_t OutputChannelCount(uint32_t speakers, uint32_t desired);

 private:
  static int ReverbReturn(void* context, uint32_t frames, BXAudioBufferList& out);
  static void RenderOutput(void* user, float* interleaved, uint32_t frames);
  void MixAdded(float* out, uint32_t frames);

  BXAudioMixer mDry;
  BXAudioMixer mWet;
  std::mutex mReverbLock;
  BXReverbUnit mReverb;
  BXLimiter mLimiter{kRate};  // the output thread's, reset while no output renders
  std::unique_ptr<float[]> mMonoBlock;  // a mono graph's block before it goes to both sides
  std::unique_ptr<float[]> mWetBlock;   // interleaved stereo of the wet mixer, one block
  std::mutex mAddedLock;
  std::unique_ptr<float[]> mAdded;  // a ring of kAddedFrames stereo frames
  uint32_t mAddedStart = 0, mAddedCount = 0;
  std::unique_ptr<PlatformAudio> mOutput;
  bool mBuilt = false;
  bool mReverbOn = false;
  uint32_t mSpeakerChannels = 0;
  uint32_t mOutputChannels = 0;
};
