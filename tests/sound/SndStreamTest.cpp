// Stream slots: headers found by name in nested streams, shared between slots and freed with the
// last holder, appended to a slot, segment offsets with padding and shared data, the refusals of
// bad header counts, the start position of a play request, Close on a playing slot, and streams
// rendered offline across packets, segments and the loop.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OfflineSound.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndStream.h"
#include "support/LogCapture.h"
#include "support/TempFile.h"
#include "tools/sound/StreamWriter.h"
#include "tools/sound/Waveform.h"

namespace {

using Snd::SourceTransport;
using Snd::Stream;
using Snd::StreamBase;

uint32_t Id(const char* name) { return VekHash(name).Get(); }

// A stream file saved to a temporary path.
struct StreamFileOnDisk {
  explicit StreamFileOnDisk(const std::vector<uint8_t>& bytes) : tmp("snd_stream") {
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // Opens the file's first chunk on `slot` with the name (0: any).
  bool OpenOn(Stream& slot, uint32_t name) {
    VekFile file;
    if (!file.Open(tmp.c_str())) return false;
    VekFileChunk chunk(&file);
    return slot.Open(chunk, name, tmp.c_str(), nullptr, nullptr, 0);
  }
  bool OpenHeaders(StreamBase& base, uint32_t name) {
    VekFile file;
    if (!file.Open(tmp.c_str())) return false;
    VekFileChunk chunk(&file);
    return base.Open(chunk, name, tmp.c_str(), false);
  }
  // The file position of the first "data" chunk's data.
  uint32_t FirstDataStart(const std::vector<uint8_t>& bytes) const {
    for (size_t i = 0; i + 8 <= bytes.size(); i += 4) {
      uint32_t w;
      std::memcpy(&w, &bytes[i], 4);
      if (w == stream_writer::kTagData) return uint32_t(i + 8);
    }
    return 0;
  }
  TempFile tmp;
};

StreamDesc PcmStream(const char* name, uint32_t channels = 1) {
  StreamDesc s{.name = Id(name), .format = 2, .channels = channels};
  s.segments = {PcmSegment(Id("seg"), 44100, Waveform::Sine(44100, 440.0f, 4410 * channels, 0.5f), channels)};
  return s;
}

}  // namespace

TEST(SndStream, SndStreamOpensANestedStreamByNameAndTheFirstByZero) {
  StreamDesc a = PcmStream("stream_a");
  StreamDesc b = PcmStream("stream_b");
  b.segments[0].id = Id("b_seg");
  StreamFileOnDisk file(StreamFile({a, b}));  // two nested streams in the file's chunk
  {
    StreamBase slot;
    ASSERT_TRUE(file.OpenHeaders(slot, Id("stream_b")));
    ASSERT_EQ(slot.GetInfoCount(), 1u);
    EXPECT_EQ(slot.GetMainInfo()->name, Id("stream_b"));
    EXPECT_EQ(slot.GetCurrentSegment()->id, Id("b_seg"));
  }
  {
    StreamBase slot;
    ASSERT_TRUE(file.OpenHeaders(slot, 0));
    EXPECT_EQ(slot.GetMainInfo()->name, Id("stream_a"));
  }
  StreamBase none;
  EXPECT_FALSE(file.OpenHeaders(none, Id("stream_c")));
  EXPECT_FALSE(none.HasHeader());
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

TEST(SndStream, SndStreamAHeaderIsReadOnceAndFreedWithItsLastHolder) {
  StreamFileOnDisk file(StreamFile({PcmStream("shared")}));
  StreamBase first, second;
  ASSERT_TRUE(file.OpenHeaders(first, 0));
  ASSERT_TRUE(file.OpenHeaders(second, 0));
  EXPECT_EQ(first.GetMainInfo(), second.GetMainInfo());
  EXPECT_EQ(StreamBase::Info::smInfoList.GetCount(), 1u);
  EXPECT_EQ(first.GetMainInfo()->holders, 2u);
  first.Close();
  EXPECT_EQ(StreamBase::Info::smInfoList.GetCount(), 1u);
  EXPECT_EQ(second.GetMainInfo()->holders, 1u);
  second.Close();
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

TEST(SndStream, SndStreamSegmentsLieBackToBackWithTheirPaddingAndSharedDataReusesAnOffset) {
  StreamDesc s{.name = Id("padded")};
  s.segments = {
      StreamSegmentDesc{.id = Id("one"), .data = std::vector<uint8_t>(100, 1), .frames = 50, .padding = 28},
      StreamSegmentDesc{.id = Id("two"), .data = std::vector<uint8_t>(50, 2), .frames = 25, .padding = 14},
      StreamSegmentDesc{.id = Id("three"), .sharedWith = Id("one")},
  };
  const std::vector<uint8_t> bytes = StreamFile({s});
  StreamFileOnDisk file(bytes);
  StreamBase slot;
  ASSERT_TRUE(file.OpenHeaders(slot, 0));
  const uint32_t data = file.FirstDataStart(bytes);
  ASSERT_NE(data, 0u);
  const StreamBase::Info& info = *slot.GetMainInfo();
  ASSERT_EQ(info.segmentCount, 3u);
  EXPECT_EQ(info.segments[0].offset - data, 0u);
  EXPECT_EQ(info.segments[1].offset - data, 128u);
  EXPECT_EQ(info.segments[2].offset - data, 0u);
  EXPECT_EQ(info.segments[2].size, 100u);
  EXPECT_EQ(info.segments[2].frameCount, 50u);
  EXPECT_EQ(slot.FindSegment(Id("two")), &info.segments[1]);
}

TEST(SndStream, SndStreamRefusesHeaderCountsOutsideTheirTables) {
  struct Case {
    const char* what;
    StreamDesc stream;
    const char* warning;
  };
  auto with = [](auto change) {
    StreamDesc s = PcmStream("bad");
    change(s);
    return s;
  };
  const Case cases[] = {
      {"no substream", with([](StreamDesc& s) { s.substreams = 0; }), "substreams"},
      {"four substreams", with([](StreamDesc& s) { s.substreams = 4; s.interleave = 2048; }), "substreams"},
      {"interleave 0", with([](StreamDesc& s) { s.substreams = 2; }), "blocks of 0 bytes"},
      {"blocks past a read", with([](StreamDesc& s) { s.substreams = 2; s.interleave = 65536; }), "past a"},
      {"blocks past 32 bits", with([](StreamDesc& s) { s.substreams = 2; s.interleave = 0x80000000u; }),
       "past a"},
      {"three channels", with([](StreamDesc& s) { s.channels = 3; }), "channels"},
      {"table past the chunk", with([](StreamDesc& s) { s.segmentCount = 1000; }), "segments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    StreamFileOnDisk file(StreamFile({c.stream}));
    StreamBase slot;
    EXPECT_FALSE(file.OpenHeaders(slot, 0));
    EXPECT_TRUE(log.Contains(c.warning));
    EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
  }
  // A segment whose data passes the data chunk is refused alone.
  StreamDesc s = PcmStream("long");
  s.segments.push_back(StreamSegmentDesc{.id = Id("past"), .data = std::vector<uint8_t>(64), .size = 5000});
  LogCapture log;
  StreamFileOnDisk file(StreamFile({s}));
  StreamBase slot;
  ASSERT_TRUE(file.OpenHeaders(slot, 0));
  EXPECT_TRUE(log.Contains("passes its"));
  EXPECT_NE(slot.FindSegment(Id("seg")), nullptr);
  EXPECT_EQ(slot.FindSegment(Id("past")), nullptr);
}

// Several substreams read each segment's padding with its data: a header that claims more
// padding than its data chunk holds after the last segment refuses that segment, which would
// otherwise ask the file for bytes past the chunk again and again and never end.
TEST(SndStream, SndStreamASegmentWhosePaddingPassesTheDataChunkIsRefusedWithSeveralSubstreams) {
  constexpr uint32_t kKeyPadding = 0x809608B6u;  // a segment record's padding key
  for (uint32_t substreams : {1u, 2u}) {
    SCOPED_TRACE(substreams);
    StreamDesc s{.name = Id("padded"), .format = 2, .channels = 1, .substreams = substreams,
                 .interleave = substreams > 1 ? 2048u : 0u};
    s.segments = {StreamSegmentDesc{.id = Id("kept"), .data = std::vector<uint8_t>(8192)},
                  StreamSegmentDesc{.id = Id("over"), .data = std::vector<uint8_t>(8192), .padding = 16}};
    std::vector<uint8_t> bytes = StreamFile({s});
    // The last segment claims 8192 bytes of padding where 16 were written.
    bool patched = false;
    for (size_t i = 0; i + 8 <= bytes.size() && !patched; i += 4) {
      uint32_t key, value;
      std::memcpy(&key, &bytes[i], 4);
      std::memcpy(&value, &bytes[i + 4], 4);
      if (key != kKeyPadding || value != 16) continue;
      value = 8192;
      std::memcpy(&bytes[i + 4], &value, 4);
      patched = true;
    }
    ASSERT_TRUE(patched);
    LogCapture log;
    StreamFileOnDisk file(bytes);
    StreamBase slot;
    ASSERT_TRUE(file.OpenHeaders(slot, 0));
    EXPECT_NE(slot.FindSegment(Id("kept")), nullptr);
    // One substream never reads the padding: the segment stays.
    EXPECT_EQ(slot.FindSegment(Id("over")) == nullptr, substreams > 1);
    EXPECT_EQ(log.Contains("passes its"), substreams > 1);
    slot.Close();
  }
}

TEST(SndStream, SndStreamStartsAOneSubstreamReaderOnAWholeFrame) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  StreamFileOnDisk file(StreamFile({PcmStream("stereo", 2)}));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(file.OpenOn(*slot, 0));
  EXPECT_EQ(Snd::EngineBase::GetFreeStream(), Snd::EngineBase::GetStream(1));
  for (uint32_t asked : {1000u, 1002u}) {
    slot->transport.SetPosition(asked);
    slot->transport.RequestPlayState(SourceTransport::kPlaying);
    out.Frame();
    EXPECT_EQ(slot->GetStartByte(), 1000u) << asked;
  }
  // Two requests before one update: the last counts.
  slot->transport.RequestPlayState(SourceTransport::kPaused);
  slot->transport.RequestPlayState(SourceTransport::kStopped);
  out.Frame();
  EXPECT_EQ(slot->transport.GetCurrentPlayState(), SourceTransport::kStopped);
  slot->Close();
  EXPECT_FALSE(slot->HasHeader());

  // Stereo IMA ADPCM starts on a whole block pair: 2 x 36 bytes.
  StreamDesc adpcm{.name = Id("adpcm"), .format = 5, .channels = 2};
  adpcm.segments = {AdpcmSegment(Id("seg"), 44100, Waveform::Sine(44100, 440.0f, 8820, 0.5f), 2)};
  StreamFileOnDisk adpcmFile(StreamFile({adpcm}));
  ASSERT_TRUE(adpcmFile.OpenOn(*slot, 0));
  slot->transport.SetPosition(1000);
  slot->transport.RequestPlayState(SourceTransport::kPlaying);
  out.Frame();
  EXPECT_EQ(slot->GetStartByte(), 1000u / 72u * 72u);
  slot->Close();
}

TEST(SndStream, SndStreamAppendedHeadersAddSegmentsWithoutTouchingWhatPlays) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  StreamDesc a = PcmStream("first_lines");
  StreamDesc b = PcmStream("more_lines");
  b.segments[0].id = Id("more");
  StreamFileOnDisk file(StreamFile({a, b}));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_TRUE(file.OpenOn(*slot, Id("first_lines")));
  const StreamBase::Segment* playing = slot->GetCurrentSegment();
  {
    VekFile vf;
    ASSERT_TRUE(vf.Open(file.tmp.c_str()));
    VekFileChunk chunk(&vf);
    ASSERT_TRUE(slot->AppendSegments(chunk, Id("more_lines"), file.tmp.c_str(), nullptr, nullptr));
  }
  EXPECT_EQ(slot->GetInfoCount(), 2u);
  EXPECT_EQ(slot->GetMainInfo()->name, Id("first_lines"));
  EXPECT_EQ(slot->GetCurrentSegment(), playing);
  ASSERT_NE(slot->FindSegment(Id("more")), nullptr);
  EXPECT_EQ(slot->GetInfo(1)->holders, 1u);  // the temporary holder let go
  slot->Close();
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

// A slot keeps every header a script appends to it, however many, and each one's segments can
// be found; closing the slot lets go of all of them.
TEST(SndStream, SndStreamHoldsEveryAppendedHeader) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  constexpr int kAppended = 11;
  std::vector<StreamDesc> streams = {PcmStream("main_lines")};
  for (int i = 0; i < kAppended; ++i) {
    const std::string name = "lines_" + std::to_string(i);
    streams.push_back(PcmStream(name.c_str()));
    streams.back().segments[0].id = Id(("seg_" + std::to_string(i)).c_str());
  }
  StreamFileOnDisk file(StreamFile(streams));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_TRUE(file.OpenOn(*slot, Id("main_lines")));
  for (int i = 0; i < kAppended; ++i) {
    VekFile vf;
    ASSERT_TRUE(vf.Open(file.tmp.c_str()));
    VekFileChunk chunk(&vf);
    const std::string name = "lines_" + std::to_string(i);
    EXPECT_TRUE(slot->AppendSegments(chunk, Id(name.c_str()), file.tmp.c_str(), nullptr, nullptr)) << i;
  }
  EXPECT_EQ(slot->GetInfoCount(), uint32_t(kAppended + 1));
  EXPECT_EQ(slot->GetMainInfo()->name, Id("main_lines"));
  for (int i = 0; i < kAppended; ++i) {
    const StreamBase::Segment* s = slot->FindSegment(Id(("seg_" + std::to_string(i)).c_str()));
    ASSERT_NE(s, nullptr) << i;
    EXPECT_EQ(slot->GetInfo(uint32_t(i + 1))->holders, 1u) << i;
  }
  slot->Close();
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

// A header the slot holds already, appended again (a script's loop calls
// "AudioStreamAppendSegments" with one stream each frame), is not held twice: the list stays
// one entry a header and each header keeps one holder, so the list never grows past the
// distinct headers loaded.
TEST(SndStream, SndStreamAHeaderAppendedAgainIsHeldOnce) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  StreamDesc a = PcmStream("main_lines");
  StreamDesc b = PcmStream("more_lines");
  b.segments[0].id = Id("more");
  StreamFileOnDisk file(StreamFile({a, b}));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_TRUE(file.OpenOn(*slot, Id("main_lines")));
  for (int i = 0; i < 100; ++i) {
    for (const char* name : {"more_lines", "main_lines"}) {
      VekFile vf;
      ASSERT_TRUE(vf.Open(file.tmp.c_str()));
      VekFileChunk chunk(&vf);
      EXPECT_TRUE(slot->AppendSegments(chunk, Id(name), file.tmp.c_str(), nullptr, nullptr)) << i;
    }
  }
  ASSERT_EQ(slot->GetInfoCount(), 2u);
  EXPECT_EQ(slot->GetMainInfo()->name, Id("main_lines"));
  EXPECT_EQ(slot->GetInfo(1)->name, Id("more_lines"));
  EXPECT_EQ(slot->GetInfo(0)->holders, 1u);
  EXPECT_EQ(slot->GetInfo(1)->holders, 1u);
  slot->Close();
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

TEST(SndStream, SndStreamCloseStopsAPlayingSlotOnItsBus) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  StreamDesc s = PcmStream("closing");
  StreamFileOnDisk file(StreamFile({s}));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_TRUE(file.OpenOn(*slot, 0));
  slot->values.source.flags |= Snd::Source::kLooping;
  slot->bus.Play(slot->transport);
  slot->transport.RequestPlayState(SourceTransport::kPlaying);
  out.Frames(5);
  ASSERT_EQ(slot->transport.GetCurrentPlayState(), SourceTransport::kPlaying);
  ASSERT_EQ(slot->bus.GetState(), SourceTransport::kPlaying);
  slot->Close();
  EXPECT_EQ(slot->bus.GetState(), SourceTransport::kStopped);
  EXPECT_EQ(slot->transport.GetCurrentPlayState(), SourceTransport::kStopped);
  EXPECT_EQ(Snd::EngineBase::GetFreeStream(), slot);
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

namespace {

// The largest step between two neighbouring samples in [from, to).
float LargestStep(const std::vector<float>& s, size_t from, size_t to) {
  float worst = 0.0f;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, s.size()); ++i) {
    worst = std::max(worst, std::fabs(s[i] - s[i - 1]));
  }
  return worst;
}

// Plays the slot's current segment looping for `frames` engine frames.
void PlayLooping(OfflineSound& out, Stream& slot, int frames) {
  slot.values.source.flags |= Snd::Source::kLooping;
  slot.bus.Play(slot.transport);
  slot.transport.RequestPlayState(SourceTransport::kPlaying);
  out.Frames(frames);
}

}  // namespace

TEST(SndStream, SndStreamALoopingAdpcmToneRendersWithoutAGapOrClick) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  // 0.5 s of a 441 Hz tone: 350 whole blocks and 224 whole periods, so the loop joins
  // smoothly; each pass through the segment takes several reads.
  StreamDesc s{.name = Id("adpcm"), .format = 5};
  s.segments = {AdpcmSegment(Id("tone"), 44100, Waveform::Sine(44100, 441.0f, 22400, 0.5f))};
  StreamFileOnDisk file(StreamFile({s}));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_TRUE(file.OpenOn(*slot, 0));
  PlayLooping(out, *slot, 150);  // 2.5 s: four passes over the loop
  const size_t start = OfflineSound::Onset(out.left, 0, 0.05f);
  ASSERT_NE(start, SIZE_MAX);
  const size_t end = out.left.size() - 735;
  // Every 20 ms window holds the tone at an even level.
  for (size_t at = start + 882; at + 882 < end; at += 882) {
    EXPECT_NEAR(ToneLevel(out.left, at, at + 882, 441.0), ToneLevel(out.left, start + 882, start + 1764, 441.0),
                0.05)
        << at;
  }
  // A sine of this level moves at most 2 pi 441 / 44100 x peak per sample.
  const float peak = float(ToneLevel(out.left, start + 882, start + 1764, 441.0));
  EXPECT_LT(LargestStep(out.left, start + 64, end), peak * 0.0629f * 1.5f + 0.01f);
  EXPECT_EQ(slot->transport.GetCurrentPlayState(), SourceTransport::kPlaying);
  slot->Close();
}

TEST(SndStream, SndStreamThreeInterleavedPcmSubstreamsPlayTogetherAcrossPackets) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  const uint32_t frames = 44100;  // 1 s: many interleave blocks and reads
  const float tones[3] = {300.0f, 600.0f, 1200.0f};
  std::vector<std::vector<uint8_t>> substreams;
  for (float hz : tones) substreams.push_back(Waveform::Bytes(Waveform::Sine(44100, hz, frames, 0.3f)));
  StreamDesc s{.name = Id("three"), .format = 2, .channels = 1, .substreams = 3, .interleave = 2048};
  StreamSegmentDesc seg{.id = Id("all"), .frequency = 44100};
  seg.data = InterleaveSubstreams(substreams, 2048);
  seg.frames = frames;
  s.segments = {seg};
  StreamFileOnDisk file(StreamFile({s}));
  Stream* slot = Snd::EngineBase::GetFreeStream();
  ASSERT_TRUE(file.OpenOn(*slot, 0));
  PlayLooping(out, *slot, 90);
  const size_t start = OfflineSound::Onset(out.left, 0, 0.05f);
  ASSERT_NE(start, SIZE_MAX);
  for (size_t at = start + 1470; at + 1470 < out.left.size() - 735; at += 1470) {
    for (float hz : tones) {
      EXPECT_GT(ToneLevel(out.left, at, at + 1470, hz), 0.05) << hz << " at " << at;
    }
  }
  slot->Close();
}

// A stream file nested deeper than any writer nests one: the reader follows nested streams only
// so far down, and a file of a hundred thousand levels comes back refused instead of running the
// reader off the stack.
TEST(SndStream, SndStreamNestedStreamsAreFollowedOnlySoDeep) {
  struct Case {
    int depth;
    bool opens;
  };
  for (const Case c : {Case{20, true}, Case{40, false}, Case{100000, false}}) {
    SCOPED_TRACE(c.depth);
    ChunkWriter out;
    out.Begin(stream_writer::kTagFile);
    for (int i = 1; i < c.depth; ++i) out.Begin(stream_writer::kTagStream);
    WriteStream(out, PcmStream("deep"));
    for (int i = 1; i < c.depth; ++i) out.End();
    out.End();
    StreamFileOnDisk file(out.Data());
    LogCapture log;
    StreamBase slot;
    EXPECT_EQ(file.OpenHeaders(slot, 0), c.opens);
    EXPECT_EQ(log.Contains("nested deeper than 32"), !c.opens);
    slot.Close();
  }
  EXPECT_TRUE(StreamBase::Info::smInfoList.IsEmpty());
}

// A segment whose rate is past the output's top rate (damaged data) plays through a buffer no
// larger than one at that top rate: the output would not play it faster, and at billions of
// frames a second the buffer would take gigabytes.
TEST(SndStream, SndStreamASegmentRatePastTheOutputsTopGetsNoLargerBuffer) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  const uint32_t top = uint32_t(Snd::Engine::smSecBufSampleRateMax);
  uint32_t sizes[2] = {};
  const uint32_t rates[2] = {top, top * 40};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(rates[i]);
    StreamDesc s{.name = Id("fast"), .format = 2, .channels = 1};
    s.segments = {PcmSegment(Id("seg"), rates[i], Waveform::Sine(44100, 440.0f, 4410, 0.5f))};
    StreamFileOnDisk file(StreamFile({s}));
    Stream* slot = Snd::EngineBase::GetFreeStream();
    ASSERT_TRUE(file.OpenOn(*slot, 0));
    PlayLooping(out, *slot, 5);
    const Snd::DSBufferRenderer* renderer = slot->GetRenderer(0).GetRenderer();
    ASSERT_NE(renderer, nullptr);
    sizes[i] = renderer->GetBufferSize();
    slot->Close();
  }
  EXPECT_GT(sizes[0], 0u);
  EXPECT_EQ(sizes[1], sizes[0]);
}

// A segment of no bytes (a data-less one, or one refused for data past its chunk) or without a
// rate plays out as soon as it starts: its slot is free again instead of waiting for an end
// that never comes.
TEST(SndStream, SndStreamASegmentOfNoBytesPlaysOutAtOnce) {
  OfflineSound out;
  ASSERT_TRUE(out.Open());
  struct Case {
    const char* what;
    StreamSegmentDesc segment;
  };
  const Case cases[] = {
      {"empty", StreamSegmentDesc{.id = Id("empty")}},
      {"refused", StreamSegmentDesc{.id = Id("past"), .data = std::vector<uint8_t>(64), .size = 500000}},
      {"no rate", PcmSegment(Id("still"), 0, Waveform::Sine(44100, 440.0f, 4410, 0.5f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamDesc s{.name = Id("nothing"), .format = 2, .channels = 1};
    s.segments = {c.segment, PcmSegment(Id("tone"), 44100, Waveform::Sine(44100, 440.0f, 4410, 0.5f))};
    StreamFileOnDisk file(StreamFile({s}));
    Stream* slot = Snd::EngineBase::GetFreeStream();
    ASSERT_TRUE(file.OpenOn(*slot, 0));
    slot->bus.Play(slot->transport);
    slot->transport.RequestPlayState(SourceTransport::kPlaying);
    out.Frames(30);
    EXPECT_EQ(slot->transport.GetCurrentPlayState(), SourceTransport::kStopped);
    EXPECT_EQ(slot->bus.GetState(), SourceTransport::kStopped);
    slot->Close();
  }
}
