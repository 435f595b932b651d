/*
 * Wires stream nodes into a software mix that the renderer pulls packet by packet: a request for a
 * packet travels upstream from the renderer to the input mixer, and the mixed data comes back
 * down. SetOutputBufferSize builds it in a fixed order: agree on a format, size the packets, carve
 * the buffers from one block, hand them to the nodes, then connect the path to the renderer. The
 * mixers and the reverb node borrow that block, so FreeMixBuffer detaches and flushes them before
 * it frees the memory. Update later passes one play state on to the whole graph.
 */
#include "sound/snd/SndSoftOutput.h"

#include <algorithm>
#include <cstdlib>

#include "sound/snd/SndEngine.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndSampleBankBase.h"
#include "sound/snd/SndSpace.h"

namespace Snd {

namespace {
constexpr const char* kSoftOutputFile = "sndsoftoutput";
// At 48000 Hz this becomes a tail of 144000 frames.
constexpr float kReverbTailSeconds = 3.0f;

// The outer modulo leaves an aligned pointer where it is: at address 13 with alignment 4 the step
// is 3, at address 16 it is 0 and not 4.
uint8_t* AlignUp(uint8_t* p, uintptr_t alignment) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(p);
  return p + (alignment - at % alignment) % alignment;
}
}  // namespace

// The splitter gets its bookkeeping arrays once, here; a rebuild of the graph flushes it and
// changes its input but does not set it up again.
SoftOutput::SoftOutput() { mSplitter.Setup(mSplitterSlots, mSplitterTaken, 2, mSplitterPending, 2); }

SoftOutput::~SoftOutput() {
  // The renderer is still on the update thread until its own destructor: keep it out while the
  // buffers go.
  Engine::GetThreadUpdate().Pause(false);
  mRenderer.input = {};
  FreeMixBuffer();
  Engine::GetThreadUpdate().Resume();
}

bool SoftOutput::SetOutputBufferSize(float ms, bool retry, bool reverb, uint32_t rate) {
  ThreadUpdate& thread = Engine::GetThreadUpdate();
  thread.Pause(false);
  // This drops the voices' connections as well, so after a rebuild each voice has to be connected
  // again.
  Disconnect();
  mReverbOn = reverb;
  mRenderer.SetFormat(SampleInfo::kPCM16, 2, rate, false, ms, false, Engine::smDirectSound, 0, false);
  // The mixers below are laid out for 16-bit stereo, so any other format the renderer ends up with
  // is refused. The thread resumes before the retry because the inner call pauses it again itself,
  // and that call passes retry as false, so there is one more attempt at most.
  if (mRenderer.channels != 2 || mRenderer.format != SampleInfo::kPCM16) {
    thread.Resume();
    // The retry keeps the caller's reverb choice.
    return retry && SetOutputBufferSize(ms, false, reverb, 48000);
  }
  const StreamFormat format{SampleInfo::kPCM16, mRenderer.rate, 2};
  // A reverb object that cannot be made is no failure: the flag goes down and the rest of the
  // build takes the plain path.
  if (mReverbOn && !mReverb.CreateDMO(GUID_DSFX_STANDARD_I3DL2REVERB, format, format)) mReverbOn = false;

  // The reverb's input block; packets are whole quarters of it.
  const uint32_t alignment = mReverbOn && mReverb.GetInputAligment() > 1 ? mReverb.GetInputAligment() : 0;
  uint32_t block = mReverbOn ? alignment + mReverb.GetMinInputSize() : 0;
  if (block == 0) block = 4;
  // The floor of 1 keeps the rounding below from dividing by zero when the block is under 4 bytes.
  const uint32_t quarter = std::max(block / 4, 1u);
  // At 48000 Hz stereo this gives 3840 bytes. At 44100 Hz it gives 3528, which a block of 1024
  // (quarter 256) rounds up to 3584; without reverb the quarter is 1 and 3528 stays.
  const auto twentyMs = uint32_t(20.0 * double(format.rate) * double(format.channels) * 2.0 / 1000.0);
  mPacketSize = (twentyMs + quarter - 1) / quarter * quarter;
  // The mixers add up in 32 bits per 16-bit sample, hence twice the packet size: 3840 bytes of
  // packet need 7680 bytes of mix buffer.
  mMixSize = (2 * mPacketSize) & ~3u;

  FreeMixBuffer();
  // One block for everything (plus room to keep the 32-bit buffers aligned).
  mMixBlock = static_cast<uint8_t*>(std::malloc(size_t(2) * mMixSize + block + size_t(8) * mPacketSize + 16));
  if (!mMixBlock) {
    thread.Resume();
    VEK_WARNING(VuvWarning::kWarning, "%s: no memory for the software output's buffers", kSoftOutputFile);
    return false;
  }
  uint8_t* at = mMixBlock;
  // Hands out consecutive pieces of the block without a bounds check, so a new buffer carved here
  // must also be added to the size in the malloc above.
  const auto carve = [&at](uint32_t bytes) {
    uint8_t* p = at;
    at += bytes;
    return p;
  };
  for (StreamPacket& p : mInputPackets) p.data = carve(mPacketSize);
  auto* inputMix = reinterpret_cast<int32_t*>(carve(mMixSize));
  const uint32_t reverbAlignment = std::max(mReverb.GetInputAligment(), 1u);
  at = AlignUp(at, reverbAlignment);
  uint8_t* reverbInput = carve(reverbAlignment * (block / reverbAlignment));
  at = AlignUp(at, 4);
  // The plain path carves no reverb packets; their data pointers stay null from FreeMixBuffer.
  if (mReverbOn) {
    for (StreamPacket& p : mReverbPackets) p.data = carve(mPacketSize);
  }
  for (StreamPacket& p : mBusPackets) p.data = carve(mPacketSize);
  auto* busMix = reinterpret_cast<int32_t*>(carve(mMixSize));

  // Input mixer: every input mono, the output stereo, one constant packet size.
  mInputMixer.SetPackets(mPacketSize, mInputPackets, 2);
  mInputMixer.SetChannels(1, 2);
  mInputMixer.inputs.SetConnectionArray(mInputConnections, kInputs);
  mInputMixer.SetGainArray(mInputGains);
  mInputMixer.SetMixBuffer(inputMix);
  mInputMixer.SetPacketArray(mInputCursors, mInputOffsets);
  mInputMixer.SetSynchronizedMixing(true);
  mInputMixer.SetSynchronizedActivation(false);
  mInputMixer.SetConstantOutputPacketSize(true);
  mInputMixer.SetLastPacketInfo(mReverbOn);
  mInputMixer.SetStopOnLast(mReverbOn);
  // The mix goes on in silence until the reverb has rung out: the unit's longest decay to
  // -60 dB is 3 s (its largest room at full density).
  mInputMixer.SetTailFrames(mReverbOn ? uint32_t(kReverbTailSeconds * float(format.rate)) : 0);
  mReverb.SetInputBuffer(reverbInput, reverbAlignment * (block / reverbAlignment));
  if (mReverbOn) mReverb.SetPackets(mPacketSize, mReverbPackets, 2);

  // Bus mixer: the dry mix and the reverb return.
  mBusMixer.SetPackets(mPacketSize, mBusPackets, 2);
  mBusMixer.inputs.SetConnectionArray(mBusConnections, 2);
  mBusMixer.SetMixBuffer(busMix);
  mBusMixer.SetPacketArray(mBusCursors, mBusOffsets);
  mBusMixer.SetChannels(2, 2);
  mBusMixer.SetGainArray(mBusGains);
  mBusMixer.SetSynchronizedMixing(true);
  mBusMixer.SetSynchronizedActivation(false);
  mBusMixer.SetSynchronizedDeactivation(mReverbOn);
  mBusMixer.SetConstantOutputPacketSize(true);

  // The number in each pair is the source's output: the splitter's output 0 is the dry path and
  // its output 1 feeds the reverb. The renderer's input comes last, when everything upstream of it
  // is in place.
  if (mReverbOn) {
    mSplitter.input = {&mInputMixer, 0};
    mBusMixer.inputs.Connect(&mSplitter, 0, 0);
    mReverb.input = {&mSplitter, 1};
    mBusMixer.inputs.Connect(&mReverb, 0, 1);
    mFlusher.input = {&mBusMixer, 0};
    mRenderer.input = {&mFlusher, 0};
  } else {
    mRenderer.input = {&mInputMixer, 0};
  }
  thread.Resume();
  return true;
}

// Callers hold the update thread paused, since the renderer could otherwise pull a packet from
// memory that is being freed. The order matters: the renderer is cut off first, the nodes are
// flushed and lose their pointers, and then the block goes. Without a block it is harmless, as
// free accepts null.
void SoftOutput::FreeMixBuffer() {
  mRenderer.input = {};
  mRenderer.Flush();
  mSplitter.Flush();
  mReverb.SetInputBuffer(nullptr, 0);
  mReverb.SetPackets(0, nullptr, 0);
  mInputMixer.Flush();
  mInputMixer.SetMixBuffer(nullptr);
  mInputMixer.SetPacketArray(nullptr, nullptr);
  mInputMixer.SetGainArray(nullptr);
  mInputMixer.SetPackets(0, nullptr, 0);
  mInputMixer.inputs.SetConnectionArray(nullptr, 0);
  mInputMixer.SetChannels(1, 1);
  mBusMixer.Flush();
  mBusMixer.SetMixBuffer(nullptr);
  mBusMixer.SetPacketArray(nullptr, nullptr);
  mBusMixer.SetGainArray(nullptr);
  mBusMixer.SetPackets(0, nullptr, 0);
  mBusMixer.inputs.SetConnectionArray(nullptr, 0);
  mBusMixer.SetChannels(0, 0);
  for (StreamPacket* set : {mInputPackets, mReverbPackets, mBusPackets}) {
    for (int i = 0; i < 2; ++i) {
      set[i].data = nullptr;
      set[i].size = 0;
    }
  }
  std::free(mMixBlock);
  mMixBlock = nullptr;
}

// An input number of 32 or more is ignored. A null node empties the slot, which
// GetUnconnectedInput then offers again.
void SoftOutput::Connect(StreamNodeSource* node, uint32_t output, uint32_t input) {
  if (input >= kInputs) return;
  mInputConnections[input] = {node, output};
}

void SoftOutput::Disconnect() {
  for (StreamNodeConnection& c : mInputConnections) c = {};
  for (StreamNodeConnection& c : mBusConnections) c = {};
  mSplitter.input = {};
  mReverb.input = {};
  mFlusher.input = {};
  mRenderer.input = {};
}

int32_t SoftOutput::GetUnconnectedInput() const {
  for (uint32_t i = 0; i < kInputs; ++i) {
    if (!mInputConnections[i].source) return int32_t(i);
  }
  return -1;
}

// The second argument of the mixer's SetGain is the output channel, 0 for left and 1 for right; a
// mono voice is placed in the stereo picture by these two gains.
void SoftOutput::SetGain(uint32_t input, float left, float right, float, bool immediate) {
  mInputMixer.SetGain(input, 0, left, immediate);
  mInputMixer.SetGain(input, 1, right, immediate);
}

void SoftOutput::SetBusGain(uint32_t bus, float left, float right, bool immediate) {
  mBusMixer.SetGain(bus, 0, left, immediate);
  mBusMixer.SetGain(bus, 1, right, immediate);
}

// Levels are converted from linear first and clamped afterwards, so a very small level ends at
// -10000, which is -100 dB. The other values are clamped as they are: a decay time of 25 s is sent
// as 20 s.
_DSFXI3DL2Reverb SoftOutput::MakeReverbRecord(const I3DL2Reverb& reverb) {
  const float* p = reverb.params;
  const auto level = [p](int param, int low, int high) {
    return std::clamp(ConvertLinearToLog(p[param]), low, high);
  };
  _DSFXI3DL2Reverb r{};
  r.lRoom = level(I3DL2Reverb::kRoom, -10000, 0);
  r.lRoomHF = level(I3DL2Reverb::kRoomHF, -10000, 0);
  r.flRoomRolloffFactor = std::clamp(p[I3DL2Reverb::kRoomRollOff], 0.0f, 10.0f);
  r.flDecayTime = std::clamp(p[I3DL2Reverb::kDecayTime], 0.1f, 20.0f);
  r.flDecayHFRatio = std::clamp(p[I3DL2Reverb::kDecayHFRatio], 0.1f, 2.0f);
  r.lReflections = level(I3DL2Reverb::kReflections, -10000, 1000);
  r.flReflectionsDelay = std::clamp(p[I3DL2Reverb::kReflectionsDelay], 0.0f, 0.1f);
  r.lReverb = level(I3DL2Reverb::kReverb, -10000, 2000);
  r.flReverbDelay = std::clamp(p[I3DL2Reverb::kReverbDelay], 0.0f, 0.1f);
  r.flDiffusion = std::clamp(p[I3DL2Reverb::kDiffusion], 0.0f, 100.0f);
  r.flDensity = std::clamp(p[I3DL2Reverb::kDensity], 0.0f, 100.0f);
  r.flHFReference = std::clamp(p[I3DL2Reverb::kHFReference], 20.0f, 20000.0f);
  return r;
}

bool SoftOutput::SetReverb(const I3DL2Reverb* reverb) {
  IMediaObject* object = mReverb.GetDMO().GetMediaObject();
  if (!mReverbOn || !reverb || !object) return false;
  IDirectSoundFXI3DL2Reverb wrapper(object);
  const _DSFXI3DL2Reverb record = MakeReverbRecord(*reverb);
  return !Engine::Failed(wrapper.SetAllParameters(&record), kSoftOutputFile, 190);
}

void SoftOutput::Flush(uint32_t input) { mInputMixer.Discontinuity(input, true); }

// Nodes that start playing begin at position 0 unless a position was set for them beforehand. The
// flusher is not in the list because it has no node state of its own.
void SoftOutput::Request(SourceTransport::PlayState state) {
  for (StreamNode* n : {&mInputMixer.node, &mSplitter.node, &mReverb.node, &mBusMixer.node, &mRenderer.node}) {
    if (state == SourceTransport::kPlaying && !(n->transport.flags & SourceTransport::kPositionSet)) {
      n->transport.position = 0;
    }
    n->Request(state);
  }
  // The splitter has no update of its own: its owner applies the request.
  if (mSplitter.node.UpdateNode(false)) mSplitter.Flush();
}

// The request is read before its bits are cleared, so each request is carried out once. A stop
// also flushes the graph from the renderer back to the input mixer, so that no packet of the old
// mix is left for the next start; a pause keeps the packets.
void SoftOutput::Update() {
  const SourceTransport::PlayState request = transport.QueryDesiredPlayState();
  transport.flags &= uint16_t(~SourceTransport::kRequestMask);
  switch (request) {
    case SourceTransport::kPaused:
    case SourceTransport::kPausing:
      Request(SourceTransport::kPaused);
      transport.SetPlayState(SourceTransport::kPaused);
      break;
    case SourceTransport::kStopped:
      Request(SourceTransport::kStopped);
      mRenderer.Flush();
      mBusMixer.Flush();
      mReverb.Flush();
      mSplitter.Flush();
      mInputMixer.Flush();
      transport.SetPlayState(SourceTransport::kStopped);
      break;
    case SourceTransport::kPlaying:
      transport.SetPlayState(SourceTransport::kPlaying);
      Request(SourceTransport::kPlaying);
      break;
    default:
      break;
  }
}

// Runs inside the renderer's pull. Null and packets without a segment flag pass through unchanged;
// on a flagged packet the reverb, splitter and input mixer are asked to play again before the
// packet is handed on.
StreamPacket* SoftOutput::PostOutputMixFlusher::GetPacket(uint32_t) {
  StreamPacket* p = input.GetPacket();
  if (!p || !(p->flags & StreamPacket::kSegmentFlags)) return p;
  // The end of a mix: the chain starts again at once and the renderer sees a segment boundary.
  SoftOutput& o = *mOwner;
  for (StreamNode* n : {&o.mReverb.node, &o.mSplitter.node, &o.mInputMixer.node}) {
    if (!(n->transport.flags & SourceTransport::kPositionSet)) n->transport.position = 0;
    n->Request(SourceTransport::kPlaying);
  }
  o.mSplitter.node.UpdateNode(false);
  // With the last-packet mark replaced by an end-of-segment mark, the renderer does not take the
  // end of one mix for the end of the stream.
  p->flags = uint16_t((p->flags & ~StreamPacket::kLast) | StreamPacket::kEndOfSegment);
  return p;
}

}  // namespace Snd
