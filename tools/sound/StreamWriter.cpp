/*
 * Lays streams out as chunks: WriteStream emits the info words, then filler and sample data, then
 * recurses into nested streams, and StreamFile wraps the result in one top chunk. The segment
 * builders supply the bytes and frame counts that the info words describe. StreamInfoWords and
 * WriteStream walk the same segment list, and both leave shared segments out of the byte count and
 * the data, so the two must stay in step.
 */
#include "tools/sound/StreamWriter.h"

#include <algorithm>

#include "tools/sound/ImaAdpcmEncoder.h"
#include "tools/sound/Waveform.h"

namespace {

constexpr uint32_t kKeyName = 0x8D39BDE6u;
constexpr uint32_t kKeySize = 0x23A0D95Cu;
constexpr uint32_t kKeyFormat = 0xB99D8552u;
constexpr uint32_t kKeyChannels = 0x7816084Bu;
constexpr uint32_t kKeySubstreams = 0x7AAF1A1Cu;
constexpr uint32_t kKeyInterleave = 0x740FDB0Cu;
constexpr uint32_t kKeySegmentCount = 0x40FBDEBDu;
constexpr uint32_t kKeySegmentTable = 0xB969BE96u;
constexpr uint32_t kKeySample = 0x96E382A7u;
constexpr uint32_t kKeyId = 0x37386AE0u;
constexpr uint32_t kKeyFrequency = 0x2FB31C01u;
constexpr uint32_t kKeyFrames = 0x1D48FEEFu;
constexpr uint32_t kKeyPadding = 0x809608B6u;
constexpr uint32_t kKeyShared = 0x7D268157u;
constexpr uint32_t kKeyEnd = 0x2E789FB4u;

// Music chunk keys.
constexpr uint32_t kMusicType = 0x9F9C4FD4u;
constexpr uint32_t kMusicName = 0x8D39BDE6u;
constexpr uint32_t kMusicStream = 0x2E93EF4Cu;
constexpr uint32_t kMusicPriority = 0x94E4E309u;
constexpr uint32_t kMusicFadeIn = 0x5083ECD9u;
constexpr uint32_t kMusicFadeOut = 0x798DC484u;
constexpr uint32_t kMusicMinPlay = 0x6813BE83u;
constexpr uint32_t kMusicMinInactive = 0x35724887u;

// The size given in a segment's record. An override changes only that record: the header total and
// the data chunk still go by the real data.
uint32_t SegmentOwnSize(const StreamSegmentDesc& s) {
  return s.size.value_or(uint32_t(s.data.size()));
}

}  // namespace

std::vector<uint32_t> StreamInfoWords(const StreamDesc& stream) {
  uint32_t total = 0;
  for (const StreamSegmentDesc& s : stream.segments) {
    if (!s.sharedWith) total += uint32_t(s.data.size()) + s.padding;
  }
  // The segment-table key comes last because it has no value word of its own; the segment records
  // follow it directly.
  std::vector<uint32_t> w = {kKeyName,       stream.name,       kKeySize,       total,
                             kKeyFormat,     stream.format,     kKeyChannels,   stream.channels,
                             kKeySubstreams, stream.substreams, kKeyInterleave, stream.interleave,
                             kKeySegmentCount, stream.segmentCount.value_or(uint32_t(stream.segments.size())),
                             kKeySegmentTable};
  for (const StreamSegmentDesc& s : stream.segments) {
    w.insert(w.end(), {kKeySample, kKeyId, s.id, kKeyFrequency, s.frequency});
    // A sharing record carries the other segment's id in place of size, frames and padding, so
    // records differ in length and the end key closes each one.
    if (s.sharedWith) {
      w.insert(w.end(), {kKeyShared, *s.sharedWith});
    } else {
      w.insert(w.end(), {kKeySize, SegmentOwnSize(s), kKeyFrames, s.frames, kKeyPadding, s.padding});
    }
    w.push_back(kKeyEnd);
  }
  return w;
}

void WriteStream(ChunkWriter& out, const StreamDesc& stream, uint32_t tag) {
  out.Begin(tag);
  out.Begin(stream_writer::kTagInfo);
  for (uint32_t word : StreamInfoWords(stream)) out.U32(word);
  out.End();
  if (stream.writeData) {
    // A filler chunk (an id the reader ignores) puts the data on a 2048-byte boundary of the
    // file: the reader reads whole blocks from there.
    const size_t at = (out.Data().size() + 3) / 4 * 4;
    // The 16 bytes are what the filler and data chunks add ahead of the first sample byte. With at
    // = 100 the fill is 2048 - 116 = 1932, and 100 + 16 + 1932 = 2048. The outer modulo turns a
    // fill of 2048 into 0. The offset is counted from the start of the writer's buffer, so that
    // must also be the start of the file.
    const size_t fill = (2048 - (at + 16) % 2048) % 2048;
    out.Begin(stream_writer::kTagFill);
    out.Zeros(fill);
    out.End();
    out.Begin(stream_writer::kTagData);
    for (const StreamSegmentDesc& s : stream.segments) {
      if (s.sharedWith) continue;
      out.Bytes(s.data);
      out.Zeros(s.padding);
    }
    out.End();
  }
  // Written before this stream's End so that they nest inside it; they take the default tag,
  // whatever tag the parent was given.
  for (const StreamDesc& n : stream.nested) WriteStream(out, n);
  out.End();
}

std::vector<uint8_t> StreamFile(const std::vector<StreamDesc>& streams) {
  ChunkWriter out;
  out.Begin(stream_writer::kTagFile);
  for (const StreamDesc& s : streams) WriteStream(out, s);
  out.End();
  // The padding is added after the top chunk is closed, so it lies outside every chunk: 5000 bytes
  // grow to 6144, while 4096 stay as they are.
  std::vector<uint8_t> bytes = out.Data();
  // Whole 2048-byte blocks: the reader reads whole blocks, the last one included.
  bytes.resize((bytes.size() + 2047) / 2048 * 2048, 0);
  return bytes;
}

StreamSegmentDesc PcmSegment(uint32_t id, uint32_t frequency, const std::vector<int16_t>& samples,
                             uint32_t channels) {
  StreamSegmentDesc s;
  s.id = id;
  s.frequency = frequency;
  s.data = Waveform::Bytes(samples);
  // The vector counts the samples of all channels, so 2000 stereo samples are 1000 frames.
  s.frames = uint32_t(samples.size() / std::max<uint32_t>(channels, 1));
  return s;
}

StreamSegmentDesc AdpcmSegment(uint32_t id, uint32_t frequency, const std::vector<int16_t>& samples,
                               uint32_t channels) {
  StreamSegmentDesc s;
  s.id = id;
  s.frequency = frequency;
  // Short input goes to the encoder whole, so the branch below has at least one full block and
  // samples.back() is valid there.
  if (channels == 2 || samples.size() < 64) {
    s.data = channels == 2 ? ImaAdpcmEncoder::EncodeStereo(samples) : ImaAdpcmEncoder::EncodeMono(samples);
  } else {
    // The step index of the first block is the one the segment's last block leaves, as if the
    // segment had just looped: a looping segment starts again without the encoder's start-up.
    int32_t index = 0;
    uint8_t scratch[36];
    const size_t blocks = (samples.size() + 63) / 64;
    // This pass is run only for the step index it leaves; its bytes are dropped. 200 samples make
    // 4 blocks, so it covers blocks 2 and 3.
    for (size_t b = blocks >= 2 ? blocks - 2 : 0; b < blocks; ++b) {
      int16_t block[64];
      for (size_t k = 0; k < 64; ++k) block[k] = b * 64 + k < samples.size() ? samples[b * 64 + k] : samples.back();
      ImaAdpcmEncoder::EncodeBlock(block, index, scratch);
    }
    for (size_t b = 0; b < blocks; ++b) {
      int16_t block[64];
      // Past the end the last sample is held: of 200 samples, the fourth block has 8 real ones and
      // 56 repeats.
      for (size_t k = 0; k < 64; ++k) block[k] = b * 64 + k < samples.size() ? samples[b * 64 + k] : samples.back();
      const size_t at = s.data.size();
      s.data.resize(at + 36);
      // The pointer is taken after the resize, which may move the buffer.
      ImaAdpcmEncoder::EncodeBlock(block, index, s.data.data() + at);
    }
  }
  // Frames count whole blocks, held samples included: 200 mono samples give 144 bytes and so 256
  // frames.
  s.frames = uint32_t(s.data.size() / (36 * std::max<uint32_t>(channels, 1)) * 64);
  return s;
}

std::vector<uint8_t> InterleaveSubstreams(const std::vector<std::vector<uint8_t>>& substreams,
                                          uint32_t interleave) {
  std::vector<uint8_t> out;
  // With a step of 0 the loop below would not advance.
  if (interleave == 0) return out;
  size_t longest = 0;
  for (const auto& s : substreams) longest = std::max(longest, s.size());
  for (size_t at = 0; at < longest; at += interleave) {
    for (const auto& s : substreams) {
      // Each substream fills its block even after its data ends: lengths 5 and 3 with an
      // interleave of 4 give two rounds, 16 bytes in all.
      for (uint32_t i = 0; i < interleave; ++i) out.push_back(at + i < s.size() ? s[at + i] : 0);
    }
  }
  return out;
}

void WriteMusic(ChunkWriter& out, const std::vector<MusicItemDesc>& items) {
  out.Begin("mus_");
  for (const MusicItemDesc& m : items) {
    // The DATA record is closed before the PROP chunk opens, making them siblings; the item's
    // records go inside the latter.
    out.Begin("DATA");
    out.U32(kMusicType);
    out.U8(0);
    out.End();
    out.Begin("PROP");
    auto word = [&](uint32_t key, uint32_t v) {
      out.Begin("PROP");
      out.U32(key);
      out.U8(1);
      out.U32(v);
      out.End();
    };
    auto number = [&](uint32_t key, float v) {
      out.Begin("PROP");
      out.U32(key);
      out.U8(1);
      out.F32(v);
      out.End();
    };
    word(kMusicName, m.name);
    word(kMusicStream, m.stream);
    number(kMusicPriority, m.priority);
    number(kMusicFadeIn, m.fadeIn);
    number(kMusicFadeOut, m.fadeOut);
    number(kMusicMinPlay, m.minPlayTime);
    number(kMusicMinInactive, m.minInactiveTime);
    out.End();
  }
  out.End();
}
