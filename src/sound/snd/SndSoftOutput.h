#pragma once
// Snd::SoftOutput: the engine's software output graph. It mixes up to 32 mono inputs (the
// voices) into one stereo 16-bit stream, optionally through the port layer's I3DL2 reverb,
// and plays the result through its own buffer renderer into one looping device buffer:
//
//   without reverb:  inputs -> input mixer -> renderer
//   with reverb:     inputs -> input mixer -> splitter -> bus mixer input 0 (dry)
//                                                      -> reverb node -> bus mixer input 1
//                    bus mixer -> flusher -> renderer
//
// The reverb node gives reverb only (at the room's level), mixed beside the dry path. With
// reverb the input mixer goes on in silence for 3 s after its last voice ends, so that the
// tail rings out; a voice that starts meanwhile is mixed at once. The flusher turns the end of
// a mix into a segment boundary so that the chain starts again at once. Packets are 20 ms of
// output rounded up to the reverb's input block; every packet and mix buffer is carved from
// one block of the C allocator.
//
// SetOutputBufferSize pauses the update thread itself; everything else of the game thread
// runs inside the engine's pause bracket. The renderer pulls the graph on the update thread.
// Construct and destroy outside a pause bracket (the renderer registers on the update thread).

#include <cstdint>

#include "port/BXSoundEffects.h"
#include "sound/snd/SndDSBufferRenderer.h"
#include "sound/snd/SndStreamDSDMO.h"
#include "sound/snd/SndStreamMixer.h"
#include "sound/snd/SndStreamSplitter.h"

namespace Snd {

struct I3DL2Reverb;

class SoftOutput {
 public:
  static constexpr uint32_t kInputs = 32;
  enum StorageKind : uint8_t { kAllocated = 0, kAllocatedTemp = 1, kPlaced = 2 };

  SoftOutput();
  ~SoftOutput();
  SoftOutput(const SoftOutput&) = delete;
  SoftOutput& operator=(const SoftOutput&) = delete;

  // Formats the renderer as 16-bit stereo of `ms` at `rate` (with `retry`, once more at 48000 Hz
  // when the device will not) and builds the graph, with the reverb path when asked and the
  // reverb object can be made. False, unwired, when the renderer or the memory fails.
  bool SetOutputBufferSize(float ms, bool retry, bool reverb, uint32_t rate);
  // Frees the packets and mix buffers and unhooks them from the nodes.
  void FreeMixBuffer();
  // Connects (or, with null, disconnects) an input of the input mixer.
  void Connect(StreamNodeSource* node, uint32_t output, uint32_t input);
  void Disconnect();
  // The lowest input without a node; -1 when all 32 are taken.
  int32_t GetUnconnectedInput() const;
  // The input's left and right gains ([-1, 1]); immediate skips the glide. The reverb send is
  // not used: the whole mix goes through the reverb.
  void SetGain(uint32_t input, float left, float right, float reverbSend, bool immediate);
  // The bus mixer's gains of its input 0 (dry) or 1 (reverb return).
  void SetBusGain(uint32_t bus, float left, float right, bool immediate);
  // Sends the room's reverb to the reverb object; false without the reverb path.
  bool SetReverb(const I3DL2Reverb* reverb);
  // The input's stream broke off (a voice starts anew).
  void Flush(uint32_t input);
  // Game thread: applies the transport's request to the whole graph.
  void Update();

  DSBufferRenderer& GetRenderer() { return mRenderer; }
  uint32_t GetOutputFrequency() const { return mRenderer.rate; }
  uint32_t GetPacketSize() const { return mPacketSize; }
  uint32_t GetMixBufferSize() const { return mMixSize; }
  bool HasReverb() const { return mReverbOn; }
  const StreamMixer& GetInputMixer() const { return mInputMixer; }

  // The I3DL2 record SetReverb sends for a room: levels in hundredths of a decibel, every
  // value clamped to the reverb object's ranges.
  static _DSFXI3DL2Reverb MakeReverbRecord(const I3DL2Reverb& reverb);

  SourceTransport transport;  // the whole output's play state
  uint8_t storageKind = kPlaced;

 private:
  class PostOutputMixFlusher : public StreamNodeSource {
   public:
    explicit PostOutputMixFlusher(SoftOutput* owner) : mOwner(owner) {}
    StreamPacket* GetPacket(uint32_t output) override;
    StreamNodeConnection input;

   private:
    SoftOutput* mOwner;
  };
  void Request(SourceTransport::PlayState state);

  // Input mixer: 32 mono inputs to stereo.
  StreamMixer mInputMixer;
  StreamPacket mInputPackets[2];
  StreamNodeConnection mInputConnections[kInputs];
  StreamPacketIO mInputCursors[kInputs];
  uint32_t mInputOffsets[kInputs] = {};
  int32_t mInputGains[2 * kInputs * 2] = {};
  // The dry and reverb paths.
  StreamSplitter mSplitter;
  StreamPacket* mSplitterSlots[2] = {};
  uint16_t mSplitterTaken[2] = {};
  uint16_t mSplitterPending[2] = {};
  StreamDSDMO mReverb;
  StreamPacket mReverbPackets[2];
  PostOutputMixFlusher mFlusher{this};
  // Bus mixer: dry and reverb, stereo each.
  StreamMixer mBusMixer;
  StreamPacket mBusPackets[2];
  StreamNodeConnection mBusConnections[2];
  StreamPacketIO mBusCursors[2];
  uint32_t mBusOffsets[2] = {};
  int32_t mBusGains[2 * 2 * 2] = {};
  DSBufferRenderer mRenderer;
  uint8_t* mMixBlock = nullptr;
  uint32_t mPacketSize = 0;  // bytes
  uint32_t mMixSize = 0;     // bytes
  bool mReverbOn = false;
};

}  // namespace Snd
