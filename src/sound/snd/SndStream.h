#pragma once
// Stream slots: long sounds (music, speech, long ambiences) read from stream files instead of
// sound memory. The engine owns six slots. A slot holds one or more stream headers ("Info"
// chunks: format, substream layout and a table of segments, the pieces that play one at a
// time) and plays its current segment through its own graph: the file reader, a splitter of
// interleaved substreams, an IMA ADPCM decoder per substream and a renderer per substream.
//
// Stream data, inside the chunk a slot opens: "info" (0x0FB40705) children of key/value words
// ending in the segment table, each followed by its "data" (0xD872E2A5) child; nested streams
// in "stream" (0x5F6F6D65) or 0x5BB97F21 children. A header read once is shared (with a
// holder count) by every slot that opens a stream of that name, and freed with the last.
// Header counts from the file are checked: a substream count outside 1 to 3, a channel count
// outside 1 and 2, an interleave of 0 with several substreams, substream blocks whose one read
// passes a read packet (110592 bytes) or a segment table longer than its chunk refuse the
// header; a segment whose data (with its padding, when several substreams read it) passes the
// data chunk is refused alone.
//
// Every buffer of a slot is its own (8 read packets and 3 x 8 decode packets of 110592 bytes),
// so playing allocates nothing. Main thread; the graph is pulled by the sound update thread,
// and every change of its wiring runs with that thread paused.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekFileChunk.h"
#include "sound/snd/SndDSBufferRenderer.h"
#include "sound/snd/SndFile.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndStreamCodec.h"
#include "sound/snd/SndStreamSource.h"
#include "sound/snd/SndStreamSplitter.h"
#include "sound/snd/SndVoiceVirtual.h"

namespace Snd {

class StreamBase : public VoiceBase {
 public:
  static constexpr uint32_t kMaxSubstreams = 3;
  // Bytes of one read of the file: a slot's read packets hold this much, so the substreams'
  // interleaved blocks of one read must fit it.
  static constexpr uint32_t kReadPacketBytes = 110592;

  struct Segment {
    uint32_t frequency = 0;   // Hz
    uint32_t size = 0;        // bytes
    uint32_t id = 0;          // name hash stream sounds choose by; 0 for a refused segment
    uint32_t offset = 0;      // absolute file position of its data
    uint32_t frameCount = 0;  // sample frames
    uint32_t padding = 0;     // bytes after the data in the data chunk
  };

  // One loaded stream header, shared by the slots that hold it. Its voice manager ranks the
  // stream sounds that play its segments; its real voices are the slots that hold it first.
  struct Info {
    Info() = default;
    // The stream sounds its manager still ranks go back to the engine's manager, stopped and
    // without a segment: nothing is left pointing at a header that is gone.
    ~Info();
    Info(const Info&) = delete;
    Info& operator=(const Info&) = delete;

    uint32_t name = 0;
    std::unique_ptr<Segment[]> segments;
    uint32_t segmentCount = 0;
    uint32_t value182 = 0;  // the value of key 0x182FD58D, kept and not used
    uint32_t channels = 0;  // per substream
    uint32_t format = 0;
    uint32_t substreams = 1;
    uint32_t interleave = 0;  // bytes of one substream's block
    uint32_t holders = 0;
    ObjectLink<Info> link;  // in smInfoList
    VoiceVirtualManager manager;
    // One sample per segment (rate, frame count and id, no data): what a stream sound's
    // virtual voice plays, so that it runs its clock and is ranked like any voice.
    std::vector<std::unique_ptr<Sample>> samples;

    // The segment with that id; null when none.
    const Segment* FindSegment(uint32_t id) const;
    // The sample standing for a segment of this header, and the segment a sample stands for
    // (null when it is not one of this header's).
    const Sample* SampleOf(const Segment* segment) const;
    const Segment* SegmentOf(const Sample* sample) const;
    void MakeSamples();
    static Info* FindByName(uint32_t name);
    // One tick of every header's manager.
    static void UpdateManagers(float dt);
    static ListSingle smInfoList;
  };

  StreamBase();
  ~StreamBase() override;

  // Reads stream headers from the chunk's children into the info list; name 0 takes any
  // stream, else only a header of that name. True when a header was taken; the current
  // segment is then the first of the last header taken.
  bool Open(VekFileChunk& chunk, uint32_t name, const char* fileName, bool noPadding);
  // Reads `count` segment records into the table; a record not starting with "Sample" is
  // skipped and still counts.
  static bool LoadSegments(VekFileChunk& chunk, Segment* table, uint32_t count, bool noPadding);
  // Adds the header of that name to the info list without touching what plays.
  bool AppendSegments(VekFileChunk& chunk, uint32_t name, const char* fileName, bool noPadding);
  void Update(float dt);
  // Releases every header (a header nobody holds is freed).
  void Close();

  bool HasHeader() const { return !mInfos.empty(); }
  uint32_t GetInfoCount() const { return uint32_t(mInfos.size()); }
  const Info* GetInfo(uint32_t i) const { return i < mInfos.size() ? mInfos[i] : nullptr; }
  const Info* GetMainInfo() const { return GetInfo(0); }
  // Whether the slot holds a header of that name.
  bool HoldsStream(uint32_t name) const;
  // The first segment of that id among the slot's headers, in list order; null when none.
  const Segment* FindSegment(uint32_t id) const;
  const Segment* GetCurrentSegment() const { return mCurrent; }
  void SetCurrentSegment(const Segment* segment) { mCurrent = segment; }

  SourceBus bus;

 protected:
  void Hold(Info* info);

  const Segment* mCurrent = nullptr;
  const Sample* mSampleTaken = nullptr;  // the last sample a virtual voice gave, taken
  std::vector<Info*> mInfos;  // the headers the slot holds, in load order; the first is its main one
};

class Stream : public StreamBase {
 public:
  static constexpr uint32_t kPacketBytes = kReadPacketBytes;
  static constexpr uint32_t kSourcePackets = 8;
  static constexpr uint32_t kSubstreamPackets = 24;
  static constexpr uint32_t kDecoderPackets = 8;
  using IdleCallback = void (*)(Stream* slot, void* user);

  Stream();
  ~Stream() override;

  // Opens a stream file's chunk on this slot: the headers, then the file itself, and builds the
  // graph. The caller's file behind the chunk is not used after this call. True when the slot
  // is ready to play; on failure the slot is left closed.
  bool Open(VekFileChunk& chunk, uint32_t name, const char* fileName, IdleCallback idle, void* user,
            uint32_t unused);
  // Adds another header; on a slot without any it opens the file as Open does.
  bool AppendSegments(VekFileChunk& chunk, uint32_t name, const char* fileName, IdleCallback idle,
                      void* user);
  // Builds the graph over an opened file.
  void Open(File& file);
  void Update(float dt);
  void Flush(bool threadAlreadyPaused, bool flushRenderers);
  void Close();
  static void FileOpenCallback(File* file, void* user, bool ok);
  static bool smFileOpening;

  const StreamSource& GetReader() const { return mReader; }
  StreamRenderer& GetRenderer(uint32_t i) { return mRenderers[i]; }
  // Renderer 0's play state (stopped when it has no device renderer).
  SourceTransport::PlayState RendererState();
  uint32_t GetStartByte() const { return mStartByte; }

 private:
  bool OpenFile(const char* fileName, IdleCallback idle, void* user);
  void ForEachNode(SourceTransport::PlayState state);

  std::unique_ptr<uint8_t[]> mMemory;  // the 32 packet buffers
  StreamPacket mSourcePackets[kSourcePackets];
  StreamSource mReader;
  StreamPacket mSubstreamPackets[kSubstreamPackets];
  uint16_t mSplitWrite[kMaxSubstreams] = {};
  uint16_t mSplitRead[kMaxSubstreams] = {};
  SubstreamSplitter mSplitter;
  StreamPacket mDecoderPackets[kMaxSubstreams][kDecoderPackets];
  StreamIMAADPCMDecoder mDecoders[kMaxSubstreams];
  StreamRenderer mRenderers[kMaxSubstreams];  // after the nodes they pull: destroyed first
  float mClock = 0.0f;      // seconds played, without an output
  uint32_t mStartByte = 0;  // where the last start pointed the reader, bytes into the segment
  bool mOpening = false;
  bool mGraphOpen = false;
};

}  // namespace Snd
