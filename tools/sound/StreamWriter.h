#pragma once
// StreamWriter: writes stream data as Snd::StreamBase reads it. A stream is a chunk (tag
// "stream", 0x5F6F6D65, unless another is given) holding an "info" child (0x0FB40705) of
// little-endian words: the header's key/value pairs, the segment-table key, then one record per
// segment ("Sample", its keys, the end key), and a "data" child (0xD872E2A5) with the segments
// that own their data back to back in record order, each followed by its padding. A stream file
// is one top chunk (0x5BB97F21) holding streams; nested streams are streams inside a stream.
//
// Sample data: 16-bit PCM as little-endian bytes, or IMA ADPCM through the project's encoder;
// several substreams are interleaved in blocks of the interleave size, one from each substream
// in turn (the last block of each zero-filled to the full size). A "fill" chunk before each
// "data" chunk puts the data on a 2048-byte boundary of the file, where the reader's block reads
// start.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/chunk/ChunkWriter.h"

struct StreamSegmentDesc {
  uint32_t id = 0;          // name hash
  uint32_t frequency = 44100;
  std::vector<uint8_t> data;  // own data (empty for a segment sharing another's)
  uint32_t frames = 0;
  uint32_t padding = 0;     // bytes after the data (written as zeros)
  std::optional<uint32_t> sharedWith;  // id of an earlier segment whose data this one plays
  std::optional<uint32_t> size;        // default: data.size() (malformed fixtures)
};

struct StreamDesc {
  uint32_t name = 0;
  uint32_t format = 2;  // Snd::SampleInfo::Format
  uint32_t channels = 1;
  uint32_t substreams = 1;
  uint32_t interleave = 0;
  std::vector<StreamSegmentDesc> segments;
  std::optional<uint32_t> segmentCount;  // default: segments.size() (malformed fixtures)
  std::vector<StreamDesc> nested;        // written inside this stream's chunk, after its data
  bool writeData = true;
};

namespace stream_writer {
inline constexpr uint32_t kTagFile = 0x5BB97F21u;
inline constexpr uint32_t kTagStream = 0x5F6F6D65u;
inline constexpr uint32_t kTagInfo = 0x0FB40705u;
inline constexpr uint32_t kTagData = 0xD872E2A5u;
inline constexpr uint32_t kTagFill = 0x6C6C6966u;  // "fill": a chunk the reader passes over
}  // namespace stream_writer

// One stream chunk.
void WriteStream(ChunkWriter& out, const StreamDesc& stream, uint32_t tag = stream_writer::kTagStream);
// A whole stream file: one top chunk holding the streams, padded with zeros to whole 2048-byte
// blocks (the reader reads whole blocks).
std::vector<uint8_t> StreamFile(const std::vector<StreamDesc>& streams);
// The words of a stream's "info" chunk.
std::vector<uint32_t> StreamInfoWords(const StreamDesc& stream);

// Segments from samples. Mono or interleaved stereo 16-bit PCM; mono or stereo IMA ADPCM
// (64 frames per 36-byte block per channel).
StreamSegmentDesc PcmSegment(uint32_t id, uint32_t frequency, const std::vector<int16_t>& samples,
                             uint32_t channels = 1);
StreamSegmentDesc AdpcmSegment(uint32_t id, uint32_t frequency, const std::vector<int16_t>& samples,
                               uint32_t channels = 1);
// Several substreams' bytes interleaved in blocks of `interleave` bytes.
std::vector<uint8_t> InterleaveSubstreams(const std::vector<std::vector<uint8_t>>& substreams,
                                          uint32_t interleave);

// The "mus_" chunk of music items.
struct MusicItemDesc {
  uint32_t name = 0;    // name hash
  uint32_t stream = 0;  // name hash of the stream-sound set it plays
  float priority = 0.0f;
  float fadeIn = 1.0f;
  float fadeOut = 1.0f;
  float minPlayTime = 0.0f;
  float minInactiveTime = 0.0f;
};
void WriteMusic(ChunkWriter& out, const std::vector<MusicItemDesc>& items);
