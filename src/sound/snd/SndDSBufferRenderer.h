#pragma once
// The sinks at the end of a stream graph.
//  - DSBufferRenderer keeps one looping device buffer filled: on the sound update thread it
//    pulls packets from its input into a queue of four, writes them behind the device's play
//    cursor, and starts, pauses and stops the device buffer by its transport; once per frame
//    (UpdateParameters, game thread) it pushes gain, pan, rate and 3D parameters to it.
//    Playing starts only once half the buffer is queued (or the stream's end is in); an
//    underrun writes silence only when nothing written is still ahead of the cursor.
//  - StreamRenderer is the graph node voices and streams own: it passes its input through
//    and owns a DSBufferRenderer in its own storage, to which it hands its format and source
//    parameters.
//
// The constructor and destructor of a DSBufferRenderer register it on the engine's update
// thread and must not run inside a pause bracket; everything else of the game thread runs
// with the update thread paused.

#include <cstdint>
#include <optional>
#include <vector>

#include "sound/snd/SndDSBuffer.h"
#include "sound/snd/SndSource.h"
#include "sound/snd/SndStreamNode.h"
#include "sound/snd/SndThread.h"

class IDirectSound8;

namespace Snd {

class DSBufferRenderer : public ThreadUpdate::Object {
 public:
  // End flags.
  enum : uint8_t { kEndSegment = 0x1, kEndLast = 0x2, kEndReached = 0x4, kStopAtEnd = 0x8 };
  static constexpr uint32_t kQueueSlots = 4;

  DSBufferRenderer();
  ~DSBufferRenderer() override;

  // (Re)makes the device buffer: `ms` long (at least the engine's minimum, and 500 ms on a
  // device without hardware mixing), 3D only for mono. False, unformatted, for a zero format,
  // channel count or rate, or when the device refuses.
  bool SetFormat(uint32_t format, uint32_t channels, uint32_t rate, bool is3D, float ms, bool,
                 IDirectSound8* device, uint32_t channelMask, bool preferSoftware);
  bool Set3DMode(bool is3D, uint32_t channelMask);
  void SetPreConverted(bool on) { mPreConverted = on; }
  bool IsPreConverted() const { return mPreConverted; }
  float GetBufferSizeMs() const;

  void UpdateObject() override;
  uint32_t WriteData(uint8_t* destination, uint32_t bytes, SourceTransport::PlayState state);
  void Flush();
  void UpdateBufferParameters(bool deferred);
  void UpdateGain(float gain);
  // Every renderer that plays: its device parameters (game thread, once per frame).
  static void UpdateParameters();

  bool IsFormatted() const { return mBufferSize != 0; }
  uint32_t GetBufferSize() const { return mBufferSize; }
  uint32_t GetMinimumAdvance() const { return mMinAdvance; }
  uint32_t GetQueuedAhead() const { return mAhead; }
  uint32_t GetQueuedPackets() const { return mQueued; }
  uint8_t GetEndFlags() const { return mEndFlags; }
  bool Is3D() const { return values.Is3D(); }
  DSBuffer& GetDSBuffer() { return mBuffer; }

  StreamNode node;
  StreamNodeConnection input;
  Source2D3D values;
  Source3D source3D{&values.properties3D};
  SourceI3DL2Interpolated room;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t format = 0;

 private:
  // Pulls packets until the queue is full or the input gives none.
  void FillQueue();
  void ReleaseQueue();
  void RequestPlay();
  void WriteSplit(uint32_t bytes);

  DSBuffer mBuffer;
  bool mPreConverted = false;
  uint32_t mBufferSize = 0;
  uint32_t mLastPlay = 0;
  uint32_t mWrite = 0;
  uint32_t mAhead = 0;
  uint32_t mAhead2 = 0;
  uint32_t mReadOffset = 0;
  uint32_t mBlockSize = 0;
  uint32_t mMinAdvance = 0;
  uint8_t mEndFlags = kStopAtEnd;
  StreamPacket* mQueue[kQueueSlots] = {};
  uint32_t mHead = 0;
  uint32_t mQueued = 0;
  std::vector<uint8_t> mSplit;  // interleaved frames of a split stereo buffer

  static std::vector<DSBufferRenderer*> smRendererList;
};

class StreamRenderer : public StreamNodeSource {
 public:
  StreamRenderer() = default;
  ~StreamRenderer() override;

  // Stores the format; with a device (mix configurations 1 to 3) the buffer renderer is made
  // on first use and formatted. False, with the format cleared, when that fails.
  bool SetFormat(uint32_t format, uint32_t channels, uint32_t rate, bool is3D,
                 uint32_t channelMask, float ms);
  StreamPacket* GetPacket(uint32_t) override { return input.GetPacket(); }
  // Game thread, update thread paused: hands requests and parameters to the buffer renderer.
  void Update();
  void Flush();
  DSBufferRenderer* GetRenderer() { return mRenderer ? &*mRenderer : nullptr; }
  bool IsFormatted() const { return rate != 0; }

  StreamNode node;
  StreamNodeConnection input;
  Source2D3D values;
  Source3D source3D{&values.properties3D};
  SourceI3DL2Interpolated room;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t format = 0;
  uint32_t channelMask = 0;

 private:
  std::optional<DSBufferRenderer> mRenderer;
};

}  // namespace Snd
