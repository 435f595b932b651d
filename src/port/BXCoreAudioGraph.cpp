/*
 * Renders the sound output by pulling: the platform's callback enters at RenderOutput, Render asks
 * the dry mixer for its buses, and the dry mixer's bus 64 calls ReverbReturn, which renders the
 * wet mixer and runs the reverb over it. Sound queued by AddAfterMix joins after the mixers. Init
 * builds the graph before it opens the output, and Close ends the output before it empties the
 * mixers, so the output's thread does not render a half-built graph. Separate locks guard the
 * reverb and the queue.
 */
#include "port/BXCoreAudioGraph.h"

#include <algorithm>

#include "platform/PlatformAudio.h"
#include "port/BXCoreAudio.h"

BXCoreAudioGraph::BXCoreAudioGraph()
    : mMonoBlock(new float[BXAudioMixer::kMaxBlockFrames]),
      mWetBlock(new float[2 * BXAudioMixer::kMaxBlockFrames]),
      mAdded(new float[2 * size_t(kAddedFrames)]) {}

BXCoreAudioGraph::~BXCoreAudioGraph() { Close(); }

// 0 to 3 channels give 2, 4 and 5 stay as they are, and 6 or more give 6.
uint32_t BXCoreAudioGraph::SpeakerChannelCount(uint32_t deviceChannels) {
  uint32_t count = std::min(deviceChannels, 6u);
  return count < 4 ? 2 : count;
}

uint32_t BXCoreAudioGraph::OutputChannelCount(uint32_t speakers, uint32_t desired) {
  return std::min({speakers, desired, 5u});
}

void BXCoreAudioGraph::Build(uint32_t deviceChannels) {
  Close();
  mReverbOn = gbReverbEnabled != 0;
  mSpeakerChannels = SpeakerChannelCount(deviceChannels);
  // A desired count of 0 would leave no output channel; the graph keeps at least 1.
  mOutputChannels = std::max(OutputChannelCount(mSpeakerChannels, guiDesiredChannelCount), 1u);

  // With reverb there are 65 buses, 0 to 64, so that the return bus exists before it is set up
  // below.
  mDry.SetBusCount(mReverbOn ? kInputBuses + 1 : kInputBuses);
  mDry.SetOutputChannels(mOutputChannels);
  if (mReverbOn) {
    mWet.SetBusCount(kInputBuses);
    mWet.SetOutputChannels(2);
    {
      std::lock_guard<std::mutex> lock(mReverbLock);
      mReverb.SetFormat(kRate, 2);
      _ReverbParamters parameters = mReverb.Parameters();
      // Each build starts with this mix at 0; the other parameters go back as they were read.
      parameters.dryWetMix = 0.0f;
      mReverb.SetParameters(parameters);
    }
    // The reverb's return is stereo: passed through, never attenuated by distance.
    mDry.SetInputChannels(kReverbReturnBus, 2);
    mDry.SetPassThrough(kReverbReturnBus, true);
    mDry.SetDistanceAttenuation(kReverbReturnBus, false);
    mDry.SetRenderCallback(kReverbReturnBus, &BXCoreAudioGraph::ReverbReturn, this);
  }
  std::lock_guard<std::mutex> lock(mAddedLock);
  mLimiter.Reset();
  mBuilt = true;
}

bool BXCoreAudioGraph::Init() {
  Build(PlatformAudio::kChannels);
  mOutput = PlatformAudio::Open(&BXCoreAudioGraph::RenderOutput, this);
  if (!mOutput) {
    Close();
    return false;
  }
  return true;
}

void BXCoreAudioGraph::Close() {
  mOutput.reset();  // the output's thread has ended when this returns
  mDry.SetBusCount(0);
  mWet.SetBusCount(0);
  {
    std::lock_guard<std::mutex> lock(mAddedLock);
    mAddedStart = mAddedCount = 0;
    mBuilt = false;
  }
  mReverbOn = false;
}

void BXCoreAudioGraph::AddAfterMix(const float* interleaved, uint32_t frames) {
  std::lock_guard<std::mutex> lock(mAddedLock);
  if (!mBuilt) return;
  if (frames > kAddedFrames) {  // only the newest fit
    interleaved += 2 * size_t(frames - kAddedFrames);
    frames = kAddedFrames;
  }
  // Cutting frames above keeps over at or below mAddedCount, so the subtraction cannot wrap. With
  // 20000 waiting and 5000 new, over is 2950: the start moves on by that, 17050 stay, and the
  // queue ends full at 22050.
  const uint32_t over = mAddedCount + frames > kAddedFrames ? mAddedCount + frames - kAddedFrames : 0;
  mAddedStart = (mAddedStart + over) % kAddedFrames;
  mAddedCount -= over;
  for (uint32_t f = 0; f < frames; ++f) {
    const uint32_t at = (mAddedStart + mAddedCount + f) % kAddedFrames;
    mAdded[2 * size_t(at)] = interleaved[2 * size_t(f)];
    mAdded[2 * size_t(at) + 1] = interleaved[2 * size_t(f) + 1];
  }
  mAddedCount += frames;
}

uint32_t BXCoreAudioGraph::AddedFramesWaiting() {
  std::lock_guard<std::mutex> lock(mAddedLock);
  return mAddedCount;
}

void BXCoreAudioGraph::MixAdded(float* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(mAddedLock);
  // When fewer frames wait than are asked for, the rest of the block keeps the mix alone.
  const uint32_t n = std::min(frames, mAddedCount);
  for (uint32_t f = 0; f < n; ++f) {
    const uint32_t at = (mAddedStart + f) % kAddedFrames;
    out[2 * size_t(f)] += mAdded[2 * size_t(at)];
    out[2 * size_t(f) + 1] += mAdded[2 * size_t(at) + 1];
  }
  mAddedStart = (mAddedStart + n) % kAddedFrames;
  mAddedCount -= n;
}

void BXCoreAudioGraph::RenderOutput(void* user, float* interleaved, uint32_t frames) {
  static_cast<BXCoreAudioGraph*>(user)->Render(interleaved, frames);
}

void BXCoreAudioGraph::RenderMix(float* out, uint32_t frames) {
  if (mDry.OutputChannels() == 2) {
    mDry.Render(out, frames);
  } else {
    float* mono = mMonoBlock.get();
    float* at = out;
    for (uint32_t left = frames; left > 0;) {
      // mMonoBlock holds kMaxBlockFrames values, so a longer request is rendered piece by piece.
      const uint32_t block = std::min(left, BXAudioMixer::kMaxBlockFrames);
      mDry.Render(mono, block);
      for (uint32_t f = 0; f < block; ++f) at[2 * f] = at[2 * f + 1] = mono[f];
      at += 2 * size_t(block);
      left -= block;
    }
  }
}

void BXCoreAudioGraph::Render(float* out, uint32_t frames) {
  // The order matters: MixAdded adds to what RenderMix wrote, and the limiter comes last to see
  // the final level. A mix of 0.9 plus an added 0.7 makes 1.6, which the headroom brings to 0.8.
  RenderMix(out, frames);
  MixAdded(out, frames);
  for (size_t i = 0; i < 2 * size_t(frames); ++i) out[i] *= kMixHeadroom;
  mLimiter.Process(out, frames, 2);
}

int BXCoreAudioGraph::ReverbReturn(void* context, uint32_t frames, BXAudioBufferList& out) {
  auto* graph = static_cast<BXCoreAudioGraph*>(context);
  float* wet = graph->mWetBlock.get();  // the dry mixer renders in blocks of at most this
  // The wet mixer renders outside the lock, so parameter calls wait only for the reverb's own
  // processing.
  graph->mWet.Render(wet, frames);
  {
    std::lock_guard<std::mutex> lock(graph->mReverbLock);
    graph->mReverb.Process(wet, frames);
  }
  for (uint32_t f = 0; f < frames; ++f) {
    out.data[0][f] = wet[2 * f];
    out.data[1][f] = wet[2 * f + 1];
  }
  return 0;
}

bool BXCoreAudioGraph::SetReverbAllParameters(const _ReverbParamters* parameters) {
  if (!mReverbOn || !parameters) return false;
  std::lock_guard<std::mutex> lock(mReverbLock);
  mReverb.SetParameters(*parameters);
  return true;
}

bool BXCoreAudioGraph::GetReverbAllParameters(_ReverbParamters* parameters) {
  if (!mReverbOn || !parameters) return false;
  std::lock_guard<std::mutex> lock(mReverbLock);
  *parameters = mReverb.Parameters();
  return true;
}

bool BXCoreAudioGraph::SetReverbDryWetMix(float percent) {
  if (!mReverbOn) return false;
  // Reading, changing and writing under one lock keeps a SetReverbAllParameters call on another
  // thread from being overwritten with older values.
  std::lock_guard<std::mutex> lock(mReverbLock);
  _ReverbParamters parameters = mReverb.Parameters();
  parameters.dryWetMix = percent;
  mReverb.SetParameters(parameters);
  return true;
}
