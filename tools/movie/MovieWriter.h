#pragma once
// MovieWriter: makes movie files for tests and the demo. EncodeClip encodes generated frames
// with libavcodec into a NUT stream (one segment's data: a complete clip the movie library
// reads front to back); WriteMovie wraps segments in the movie container the player opens:
//
//   root chunk "ucfb"
//     container (tag word 0x2F1F7060)
//       Info (0x0FB40705): words Name, NumSegments, SegmentInfo, then per segment
//                          Segment, Name, Length, Padding, SegmentEnd
//       Data (0xD872E2A5): the segments' bytes back to back, each followed by its padding
//
// Frames are painted as X8R8G8B8 rows (bytes B, G, R, 0). Sound tracks hold a constant
// level (a square wave of the given amplitude) as 16-bit PCM at 22050 Hz mono, so that
// reading them exercises the resampler.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace movie_writer {

// Container tags of the movie file.
constexpr uint32_t kTagContainer = 0x2F1F7060;
constexpr uint32_t kTagContainer2 = 0xF9F40518;
constexpr uint32_t kTagInfo = 0x0FB40705;
constexpr uint32_t kTagData = 0xD872E2A5;
// Words of the Info chunk.
constexpr uint32_t kKeyName = 0x8D39BDE6;
constexpr uint32_t kKeyNumSegments = 0x40FBDEBD;
constexpr uint32_t kKeySegmentInfo = 0xB969BE96;
constexpr uint32_t kKeySegment = 0xF3C342E6;
constexpr uint32_t kKeyLength = 0x83D03615;
constexpr uint32_t kKeyPadding = 0x809608B6;
constexpr uint32_t kKeySegmentEnd = 0x7DB1D043;

enum class Codec {
  kLossless,  // FFV1 in BGR0: exact colours, small frames of flat pictures
  kMpeg4,     // MPEG-4 part 2 in YUV 4:2:0
  kRaw,       // uncompressed BGR0: every frame is width x height x 4 bytes
};

using Painter = std::function<void(uint32_t frame, uint8_t* bgr0, uint32_t pitch, uint32_t width, uint32_t height)>;
Painter SolidColour(uint8_t r, uint8_t g, uint8_t b);
// A vertical bar (white unless given) moving right by 4 pixels a frame over the given background.
Painter MovingBar(uint8_t r, uint8_t g, uint8_t b, uint8_t barR = 255, uint8_t barG = 255,
                  uint8_t barB = 255);

struct ClipSpec {
  uint32_t width = 32;
  uint32_t height = 16;
  uint32_t frames = 4;
  uint32_t fps = 30;
  Codec codec = Codec::kLossless;
  Painter paint = SolidColour(0, 0, 0);
  uint32_t soundTracks = 0;
  float soundLevel = 0.5f;  // amplitude of each track's square wave, 0..1
  bool tagFrameCount = true;  // writes the "frames" tag the library reads the count from
};
// The NUT bytes of the clip; empty when the encoder is missing.
std::vector<uint8_t> EncodeClip(const ClipSpec& spec);

struct Segment {
  std::string name;
  std::vector<uint8_t> data;
  uint32_t padding = 0;  // zero bytes after the data
};
// A whole movie file; Info and Data in the first container. `declaredSegments` overrides the
// NumSegments word (0: the real count).
std::vector<uint8_t> WriteMovie(const std::string& movieName, const std::vector<Segment>& segments,
                                uint32_t declaredSegments = 0);
bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace movie_writer
