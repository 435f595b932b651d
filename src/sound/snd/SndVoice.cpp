/*
 * Plays one sample through a chain of nodes and keeps the voice's own transport in step with it.
 * The chain runs from source to resampler, with a converter between them for converted samples in
 * the software configuration. There it feeds an input of the software output; in the two renderer
 * configurations it feeds mRenderer, and the hardware one adds a second chain for the bass. Update
 * is the tick: it stops the nodes before a restart or a sample change, reads position and end of
 * play back from the chain, calls UpdateHardware and updates the renderer last.
 */
#include "sound/snd/SndVoice.h"

#include <algorithm>
#include <vector>

#include "core/VekError.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSoftOutput.h"

namespace Snd {

namespace {
using PS = SourceTransport::PlayState;

// Configurations whose voices play through a renderer of their own.
bool HasRenderer(uint32_t mix) { return mix == Engine::kMixHardware || mix == Engine::kMixSoftwareBuffers; }
// Configurations whose voices run their nodes (configuration 1 into the software output).
bool HasChain(uint32_t mix) { return HasRenderer(mix) || mix == Engine::kMixSoftware; }

// Samples of a format no voice plays, each warned about once.
bool FirstRefusal(uint32_t id) {
  static std::vector<uint32_t> warned;
  if (std::find(warned.begin(), warned.end(), id) != warned.end()) return false;
  warned.push_back(id);
  return true;
}
}  // namespace

Voice::Chain::Chain() {
  resampler.SetBuffer(resamplerBuffer, kResamplerBytes);
  resampler.input = {&source, 0};
  converter.SetBuffer(converterBuffer, sizeof converterBuffer);
  converter.input = {&source, 0};
}

Voice::Chain::~Chain() {
  resampler.Flush();
  converter.Flush();
  source.StreamSourceProducer::Flush();
}

void Voice::Chain::Setup(const Sample* sample, bool playable, bool convert, bool firstSetup) {
  resampler.input = {convert ? static_cast<StreamNodeSource*>(&converter) : &source, 0};
  if (!packet.IsReferenced()) packet.size = 0;
  // A sample that cannot be played is set up like a missing one, with no data and size 0, so the
  // source has nothing to read.
  uint8_t* data = sample && playable ? static_cast<uint8_t*>(sample->GetData()) : nullptr;
  source.Setup(sample ? FrameBytes(*sample) : 1, data, data ? sample->GetSize() : 0, kPacketBytes, &packet, 1,
               firstSetup);
  if (sample) Request(SourceTransport::kStopped);
  Flush();
}

// The two updates apply the requests at once; a caller that flushes or restarts next would
// otherwise work on nodes still in their old state.
void Voice::Chain::Request(PS state) {
  source.node.Request(state);
  resampler.node.Request(state);
  source.Update();
  resampler.Update();
}

void Voice::Chain::Flush() {
  source.node.StartFlush();
  source.StreamSourceProducer::Flush();
  source.node.EndFlush();
  converter.Flush();
  resampler.Flush();
}

void Voice::Chain::Start(uint32_t position) {
  source.node.transport.SetPosition(position);
  source.node.Request(SourceTransport::kPlaying);
  resampler.node.transport.position = 0;
  resampler.node.Request(SourceTransport::kPlaying);
  source.Update();
  resampler.Update();
}

Voice::Voice() = default;

Voice::~Voice() {
  // The output was given a pointer to a chain's resampler, so it is disconnected before the
  // chains, which are members, are destroyed.
  if (SoftOutput* soft = Engine::GetSoftOutput(); soft && mSoftInput >= 0) soft->Connect(nullptr, 0, uint32_t(mSoftInput));
  mSoftInput = -1;
  mRenderer.input = {};
  if (IsLocked()) Lock(false);
}

uint32_t Voice::FrameBytes(const Sample& sample) {
  // Converted samples take 4 bytes per frame whatever their format says; the lower bound of 1
  // covers a format with a frame size of 0.
  return sample.IsPreConverted() ? 4 : std::max<uint32_t>(SampleInfo::GetFrameSize(sample.GetFormat()), 1);
}

uint32_t Voice::ClampStart(uint32_t frames, uint32_t sizeBytes, uint32_t frameBytes) {
  // The product is taken in 64 bits because a large frame number would wrap in 32. A start at or
  // past the end goes to 0, and one whose frame is cut short by the end steps back by one: with
  // 101 bytes of 2-byte frames, frame 50 begins at byte 100 and becomes 49.
  const uint64_t at = uint64_t(frames) * frameBytes;
  if (at >= sizeBytes) return 0;
  if (sizeBytes >= frameBytes && at > sizeBytes - frameBytes) return frames - 1;
  return frames;
}

uint32_t Voice::Step(uint32_t sampleRate, uint32_t outputRate, float pitch, bool preConverted) {
  if (preConverted) return 0x10000;
  // The result is 16.16 fixed point: 22050 Hz into 44100 Hz at pitch 1 gives 0.5, or 32768. The
  // clamp holds the step between 655 and 262144, so it is never 0. Converted samples were answered
  // above with 1.0, whatever the pitch.
  const float ratio = outputRate ? float(sampleRate) / float(outputRate) * pitch : 1.0f;
  return uint32_t(std::clamp(ratio, 0.01f, 4.0f) * 65536.0f);
}

void Voice::Initialize() {
  mInitialized = true;
  const uint32_t mix = Engine::GetMixConfig();
  mSoftInput = -1;
  if (SoftOutput* soft = Engine::GetSoftOutput()) {
    // Configuration 1 mixes the voice itself; configuration 2 only its bass chain, which
    // gives nothing until bass management starts it.
    mSoftInput = soft->GetUnconnectedInput();
    Chain& chain = mix == Engine::kMixHardware ? mBass : mMain;
    if (mSoftInput >= 0) soft->Connect(&chain.resampler, 0, uint32_t(mSoftInput));
  }
  if (IsLocked() || !HasRenderer(mix)) return;
  if (mRenderer.SetFormat(SampleInfo::kPCM16, 1, Engine::GetOutputFrequency(), true, 0,
                          Engine::GetMinStreamBufferSizeMs())) {
    mRenderer.input = {&mMain.resampler, 0};
  } else {
    Lock(true);
  }
}

PS Voice::RendererState() const {
  // A request not yet applied counts as the state: just after a start the device may still report
  // stopped, and Update would take that for the end of the sample.
  const PS pending = mRenderer.node.transport.QueryDesiredPlayState();
  if (pending != SourceTransport::kNone) return pending;
  const DSBufferRenderer* r = const_cast<StreamRenderer&>(mRenderer).GetRenderer();
  return r ? r->node.transport.GetPlayState() : SourceTransport::kStopped;
}

PS Voice::ChainEndState() const {
  if (HasRenderer(Engine::GetMixConfig())) return RendererState();
  // The software output mixes the main source's packets: the chain ends with the source.
  const PS pending = mMain.source.node.transport.QueryDesiredPlayState();
  return pending != SourceTransport::kNone ? pending : mMain.source.node.transport.GetPlayState();
}

bool Voice::BassWanted() const {
  return Engine::GetMixConfig() == Engine::kMixHardware && Engine::GetBassManagement() && mSoftInput >= 0 &&
         values.Is3D() && Engine::GetSoftOutput();
}

void Voice::FlushSoftInput() {
  if (SoftOutput* soft = Engine::GetSoftOutput(); soft && mSoftInput >= 0) soft->Flush(uint32_t(mSoftInput));
}

void Voice::Update(float dt) {
  const uint32_t mix = Engine::GetMixConfig();
  if (IsAtRest(mix == Engine::kMixNoOutput)) return;
  if (!mInitialized) {
    // Not connected to an output: the play position runs with the clock.
    UpdateHardware();
    if (transport.GetCurrentPlayState() != SourceTransport::kPlaying || !mSample) return;
    const uint32_t frames = mSample->GetFrameCount();
    // A tick of 0.02 s at pitch 1 and 8000 Hz adds 160 frames. The sum is made in 64 bits and held
    // at the 32-bit maximum, so it does not wrap to a small position.
    transport.position = uint32_t(std::min<uint64_t>(
        uint64_t(transport.position) + FloatToUnsigned(dt * values.source.pitch * float(mSample->GetRate())),
        UINT32_MAX));
    if (transport.position < frames) return;
    if (values.source.IsLooping() && frames > 0) {
      // The remainder keeps the overshoot: position 1050 in a sample of 1000 frames goes on at 50.
      transport.position %= frames;
    } else {
      // Naming the base class goes round this class's override and its StopNodes, as the position
      // here runs without the nodes.
      VoiceHardware::UpdatePlayState(SourceTransport::kStopped);
    }
    return;
  }
  const bool rendered = HasRenderer(mix) && mRenderer.GetRenderer();
  const bool heard = rendered || (mix == Engine::kMixSoftware && mSoftInput >= 0);
  if (mSample && rendered) mRenderer.GetRenderer()->SetPreConverted(mSample->IsPreConverted());
  // A new start is pending: stop first, keeping a position the owner set.
  if (transport.QueryDesiredPlayState() == SourceTransport::kPlaying) {
    StopNodes(SourceTransport::kStopped, (transport.flags & SourceTransport::kPositionSet) != 0);
  }
  mMain.source.SetLooping(values.source.IsLooping());
  mBass.source.SetLooping(values.source.IsLooping());
  if (values.mode3D & Source2D3D::k3DChanged) {
    values.mode3D &= uint8_t(~Source2D3D::k3DChanged);
    if (rendered && mRenderer.channels == 1 && mRenderer.values.Is3D() != values.Is3D()) {
      mRenderer.SetFormat(mRenderer.format, 1, mRenderer.rate, values.Is3D(), mRenderer.channelMask,
                          200.0f);
    }
  }
  // The bass chain of a voice that became 2D, or after bass management went off, falls silent.
  if (IsBassPlaying() && !BassWanted()) {
    mBass.Request(SourceTransport::kStopped);
    mBass.Flush();
    FlushSoftInput();
  }
  if (mFlags & kSampleChanged) {
    mFlags &= uint8_t(~kSampleChanged);
    StopNodes(SourceTransport::kStopped, false);
    UpdateSample();
  }
  if (transport.QueryDesiredPlayState() == SourceTransport::kNone) {
    const bool positionSet = (transport.flags & SourceTransport::kPositionSet) != 0;
    transport.flags &= uint16_t(~SourceTransport::kPositionSet);
    // With no state pending, the position flows one of two ways: one set by the owner goes down to
    // the sources, otherwise a playing voice takes its position from the main source.
    if (positionSet) {
      mMain.source.node.transport.SetPosition(transport.position);
      if (mix == Engine::kMixHardware) mBass.source.node.transport.SetPosition(transport.position);
    } else if (transport.GetCurrentPlayState() == SourceTransport::kPlaying) {
      if (mix == Engine::kMixNoOutput || !heard) {
        transport.RequestPlayState(SourceTransport::kStopped);
      } else {
        room.current.flags &= uint16_t(~SourceI3DL2::kAllChanged);
        transport.position = mMain.source.node.transport.position;
        const PS state = ChainEndState();
        if (state == SourceTransport::kStopped) {
          // The chain has already stopped by itself, so only the base class is told; the override
          // would send the stop down to the nodes again.
          VoiceHardware::UpdatePlayState(SourceTransport::kStopped);
        } else if (state == SourceTransport::kPaused) {
          transport.SetPlayState(SourceTransport::kPaused);
        }
      }
    } else {
      transport.position = 0;
    }
  }
  // Set before UpdateHardware, because StopNodes and UpdateGain read it to tell a start from a
  // plain stop or a change of level.
  mStarting = transport.QueryDesiredPlayState() == SourceTransport::kPlaying;
  if (rendered && values.Is3D() && transport.GetCurrentPlayState() == SourceTransport::kPlaying) {
    mRenderer.source3D.CopyParameters(source3D);
    mRenderer.values.properties3D.flags &= uint8_t(~Source3D::Properties::kDoppler);
  }
  UpdateHardware();
  if (rendered) {
    mRenderer.values.mode3D = values.mode3D & Source2D3D::k3D;
    mRenderer.Update();
  }
}

void Voice::StopNodes(PS state, bool keepPosition) {
  const uint32_t mix = Engine::GetMixConfig();
  if (HasChain(mix)) {
    mMain.source.node.Request(state);
    mMain.resampler.node.Request(state);
    // During a start the renderer is not told to stop: UpdatePlayState goes on to start it if it
    // is stopped, or to flush it if it is not.
    if (HasRenderer(mix) && (state != SourceTransport::kStopped || !mStarting)) mRenderer.node.Request(state);
    mMain.source.Update();
    mMain.resampler.Update();
    if (mix == Engine::kMixHardware) mBass.Request(state);
  }
  transport.SetPlayState(state);
  if (state == SourceTransport::kStopped && !keepPosition) transport.position = 0;
}

void Voice::UpdatePlayState(PS state) {
  const uint32_t mix = Engine::GetMixConfig();
  if (state == SourceTransport::kPaused || state == SourceTransport::kPausing) {
    StopNodes(SourceTransport::kPaused, true);
    return;
  }
  if (state == SourceTransport::kStopped) {
    StopNodes(SourceTransport::kStopped, false);
    transport.flags &= uint16_t(~SourceTransport::kPositionSet);
    return;
  }
  if (state != SourceTransport::kPlaying || !HasChain(mix) || !mSample) return;
  uint32_t p = transport.position;
  if (transport.GetCurrentPlayState() != SourceTransport::kStopped) {
    StopNodes(SourceTransport::kStopped, true);
  }
  transport.flags &= uint16_t(~SourceTransport::kPositionSet);
  p = ClampStart(p, mSample->GetSize(), FrameBytes(*mSample));
  if (HasRenderer(mix)) {
    // The renderer's own position begins at 0 wherever in the sample the voice starts. A renderer
    // that is still active is only flushed, which drops the old sound without a second start.
    if (RendererState() == SourceTransport::kStopped) {
      mRenderer.node.transport.SetPosition(0);
      mRenderer.node.Request(SourceTransport::kPlaying);
    } else {
      mRenderer.Flush();
    }
  }
  if (mix == Engine::kMixHardware) mBass.Flush();
  // Old packets are flushed before Start, not after it, or packets of the new sound could be
  // thrown away with them.
  mMain.Flush();
  FlushSoftInput();
  mMain.Start(p);
  if (BassWanted()) mBass.Start(p);
  transport.position = p;
  transport.SetPlayState(SourceTransport::kPlaying);
}

void Voice::UpdateGain(const GainMatrix& gains, bool) {
  const uint32_t mix = Engine::GetMixConfig();
  SoftOutput* soft = Engine::GetSoftOutput();
  // A 3D voice's level in the software output also carries the room's estimate, as the
  // renderer's does.
  const float room3D = values.Is3D() ? room.current.CalculateGainEstimate() : 1.0f;
  if (mix == Engine::kMixSoftware) {
    if (soft && mSoftInput >= 0) {
      soft->SetGain(uint32_t(mSoftInput), gains[0] * room3D, gains[1] * room3D, gains[4], mStarting);
    }
    return;
  }
  if (!HasRenderer(mix)) return;
  // With gains of 0.3 and 0.5 and a room estimate of 1, the bass gets 0.8 on the second channel
  // and nothing on the first.
  if (mix == Engine::kMixHardware && soft && mSoftInput >= 0) {
    // The bass goes to the output's second channel (the low-frequency speaker) at the voice's
    // whole level, wherever it stands: that speaker has no side.
    soft->SetGain(uint32_t(mSoftInput), 0.0f, (gains[0] + gains[1]) * room3D, 0.0f, mStarting);
  }
  // The renderer is given the voice's plain gain and pan instead of the matrix, each marked as
  // changed.
  mRenderer.values.source.gain = values.source.gain;
  mRenderer.values.source.flags |= Source::kGainChanged;
  mRenderer.values.source2D.pan = values.source2D.pan;
  mRenderer.values.source2D.flags |= Source2D::kPanChanged;
}

void Voice::UpdatePitch(float pitch) {
  const uint32_t mix = Engine::GetMixConfig();
  if (!HasChain(mix) || !mSample) return;
  const SoftOutput* soft = Engine::GetSoftOutput();
  // The software output's rate, where there is one, goes before the engine's setting. Both chains
  // get the same step, so the bass keeps pace with the voice.
  const uint32_t outputRate = soft ? soft->GetOutputFrequency() : Engine::GetOutputFrequency();
  const uint32_t step = Step(mSample->GetRate(), outputRate, pitch, mSample->IsPreConverted());
  mMain.resampler.SetStep(step);
  if (mix == Engine::kMixHardware) mBass.resampler.SetStep(step);
}

void Voice::UpdateSample() {
  const uint32_t mix = Engine::GetMixConfig();
  if (!mSample) {
    if (HasChain(mix)) StopNodes(SourceTransport::kStopped, false);
    transport.RequestPlayState(SourceTransport::kStopped);
    // The sample's bank may be freed next: no packet or source position refers to its data.
    mMain.Setup(nullptr, false, false, mFirstSetup);
    mBass.Setup(nullptr, false, false, mFirstSetup);
    FlushSoftInput();
    return;
  }
  // An unplayable sample is not turned away: it goes through the same setup with no data behind
  // it, and the voice stays silent.
  mPlayable = mSample->IsPreConverted() || mSample->GetFormat() == SampleInfo::kPCM16;
  if (!mPlayable && FirstRefusal(mSample->GetId())) {
    VEK_WARN("sample 0x%08X: format %u is not played (16-bit PCM and converted samples are)",
             mSample->GetId(), mSample->GetFormat());
  }
  if (HasRenderer(mix)) mRenderer.Flush();
  // The device buffers take float data as it is; the software output's mixer takes integers.
  const bool converted = mSample->IsPreConverted();
  // mFirstSetup is cleared only after both chains have had it, so they see the same value; a setup
  // without a sample leaves it as it was.
  if (mix == Engine::kMixHardware) mBass.Setup(mSample, mPlayable, converted, mFirstSetup);
  mMain.Setup(mSample, mPlayable, mix == Engine::kMixSoftware && converted, mFirstSetup);
  mFirstSetup = false;
}

void Voice::LetGoOfSample() {
  // The stop is requested and the sample cleared before the single Update, whose time of 0 keeps a
  // position that runs with the clock from moving.
  transport.RequestPlayState(SourceTransport::kStopped);
  SetSample(nullptr);
  Update(0.0f);  // takes the change and the stop now, not at the next tick
}

}  // namespace Snd
