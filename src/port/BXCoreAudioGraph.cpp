#include "port/BXCoreAudioGraph.h"

#include <algorithm>

#include "platform/PlatformAudio.h"
#include "port/BXCoreAudio.h"

BXCoreAudioGraph::BXCoreAudioGraph()
    : mMonoBlock(new float[BXAudioMixer::kMaxBlockFrames]),
      mWetBlock(new float[2 * BXAudioMixer::kMaxBlockFrames]) {}

BXCoreAudioGraph::~BXCoreAudioGraph() { Close(); }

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
  mOutputChannels = std::max(OutputChannelCount(mSpeakerChannels, guiDesiredChannelCount), 1u);

  mDry.SetBusCount(mReverbOn ? kInputBuses + 1 : kInputBuses);
  mDry.SetOutputChannels(mOutputChannels);
  if (mReverbOn) {
    mWet.SetBusCount(kInputBuses);
    mWet.SetOutputChannels(2);
    {
      std::lock_guard<std::mutex> lock(mReverbLock);
      mReverb.SetFormat(kRate, 2);
      _ReverbParamters parameters = mReverb.Parameters();
      parameters.dryWetMix = 0.0f;
      mReverb.SetParameters(parameters);
    }
    // The reverb's return is stereo: passed through, never attenuated by distance.
    mDry.SetInputChannels(kReverbReturnBus, 2);
    mDry.SetPassThrough(kReverbReturnBus, true);
    mDry.SetDistanceAttenuation(kReverbReturnBus, false);
    mDry.SetRenderCallback(kReverbReturnBus, &BXCoreAudioGraph::ReverbReturn, this);
  }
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
  mBuilt = false;
  mReverbOn = false;
}

void BXCoreAudioGraph::RenderOutput(void* user, float* interleaved, uint32_t frames) {
  static_cast<BXCoreAudioGraph*>(user)->Render(interleaved, frames);
}

void BXCoreAudioGraph::Render(float* out, uint32_t frames) {
  if (mDry.OutputChannels() == 2) {
    mDry.Render(out, frames);
    return;
  }
  float* mono = mMonoBlock.get();
  while (frames > 0) {
    uint32_t block = std::min(frames, BXAudioMixer::kMaxBlockFrames);
    mDry.Render(mono, block);
    for (uint32_t f = 0; f < block; ++f) out[2 * f] = out[2 * f + 1] = mono[f];
    out += 2 * size_t(block);
    frames -= block;
  }
}

int BXCoreAudioGraph::ReverbReturn(void* context, uint32_t frames, BXAudioBufferList& out) {
  auto* graph = static_cast<BXCoreAudioGraph*>(context);
  float* wet = graph->mWetBlock.get();  // the dry mixer renders in blocks of at most this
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
  std::lock_guard<std::mutex> lock(mReverbLock);
  _ReverbParamters parameters = mReverb.Parameters();
  parameters.dryWetMix = percent;
  mReverb.SetParameters(parameters);
  return true;
}
