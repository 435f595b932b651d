/*
 * Paints frames, encodes them with optional sound into an in-memory clip, and packs clips into a
 * movie file image. A Painter fills one BGR0 picture per frame; EncodeClip converts or copies it
 * into the codec's frame and muxes the packets as they appear. The bytes it returns become the
 * data of a Segment, which WriteMovie lists in a table and then appends. SaveFile puts the result
 * on disk.
 */
#include "tools/movie/MovieWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <string>

#include "core/VekHash.h"
#include "tools/chunk/ChunkWriter.h"

namespace movie_writer {

// The colour is captured by value, so the painter can outlive this call. Rows are addressed
// through pitch, which may exceed w * 4.
Painter SolidColour(uint8_t r, uint8_t g, uint8_t b) {
  return [=](uint32_t, uint8_t* p, uint32_t pitch, uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* px = p + y * pitch + x * 4;
        px[0] = b, px[1] = g, px[2] = r, px[3] = 0;
      }
    }
  };
}

Painter MovingBar(uint8_t r, uint8_t g, uint8_t b, uint8_t barR, uint8_t barG, uint8_t barB) {
  Painter background = SolidColour(r, g, b);
  return [=](uint32_t frame, uint8_t* p, uint32_t pitch, uint32_t w, uint32_t h) {
    background(frame, p, pitch, w, h);
    // The bar wraps at the right edge, so w must not be zero. With w = 160, frame 39 starts at 156
    // and shows only 4 of its 8 columns; frame 40 starts again at 0.
    const uint32_t x0 = (frame * 4) % w;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = x0; x < x0 + 8 && x < w; ++x) {
        uint8_t* px = p + y * pitch + x * 4;
        px[0] = barB, px[1] = barG, px[2] = barR;
      }
    }
  };
}

namespace {

constexpr int kSoundRate = 22050;
constexpr int kSoundFrame = 1024;

// The stream belongs to the format context, but the codec context must be freed separately.
struct Encoder {
  AVStream* stream = nullptr;
  AVCodecContext* codec = nullptr;
};

// Call after every frame sent, and once more after the flush. Timestamps are rescaled because the
// muxer may choose another stream time base when the header is written.
bool Drain(AVFormatContext* out, Encoder& e, AVPacket* packet) {
  while (avcodec_receive_packet(e.codec, packet) == 0) {
    av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
    packet->stream_index = e.stream->index;
    if (av_interleaved_write_frame(out, packet) < 0) return false;
  }
  return true;
}

Encoder AddStream(AVFormatContext* out, const AVCodec* codec) {
  Encoder e;
  // A null codec member tells the caller that the encoder is missing; no stream is added then.
  if (!codec) return e;
  e.stream = avformat_new_stream(out, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  return e;
}

}  // namespace

std::vector<uint8_t> EncodeClip(const ClipSpec& spec) {
  std::vector<uint8_t> result;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "nut", nullptr) < 0 || !out) return result;
  const AVCodecID id = spec.codec == Codec::kMpeg4 ? AV_CODEC_ID_MPEG4
                       : spec.codec == Codec::kRaw ? AV_CODEC_ID_RAWVIDEO
                                                   : AV_CODEC_ID_FFV1;
  const AVPixelFormat pixels = spec.codec == Codec::kMpeg4 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_BGR0;
  Encoder video = AddStream(out, avcodec_find_encoder(id));
  std::vector<Encoder> sound;
  bool ok = video.codec != nullptr;
  if (ok) {
    AVCodecContext* c = video.codec;
    c->width = int(spec.width);
    c->height = int(spec.height);
    c->time_base = AVRational{1, int(spec.fps)};
    c->framerate = AVRational{int(spec.fps), 1};
    c->pix_fmt = pixels;
    c->gop_size = 12;
    c->thread_count = 1;
    if (spec.codec == Codec::kMpeg4) c->bit_rate = 2000000;
    // Must be set before the codec is opened, so that its headers land in the extradata copied to
    // the stream below.
    if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(c, c->codec, nullptr) >= 0;
    if (ok) {
      video.stream->time_base = c->time_base;
      video.stream->avg_frame_rate = c->framerate;
      ok = avcodec_parameters_from_context(video.stream->codecpar, c) >= 0;
      // Metadata has to be in place before avformat_write_header.
      if (spec.tagFrameCount) av_dict_set(&video.stream->metadata, "frames", std::to_string(spec.frames).c_str(), 0);
    }
  }
  for (uint32_t t = 0; ok && t < spec.soundTracks; ++t) {
    Encoder a = AddStream(out, avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE));
    ok = a.codec != nullptr;
    if (!ok) break;
    a.codec->sample_fmt = AV_SAMPLE_FMT_S16;
    a.codec->sample_rate = kSoundRate;
    a.codec->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    a.codec->time_base = AVRational{1, kSoundRate};
    ok = avcodec_open2(a.codec, a.codec->codec, nullptr) >= 0 &&
         avcodec_parameters_from_context(a.stream->codecpar, a.codec) >= 0;
    a.stream->time_base = a.codec->time_base;
    // Added even when opening failed, so that the cleanup at the end frees the context.
    sound.push_back(a);
  }
  ok = ok && avio_open_dyn_buf(&out->pb) >= 0;
  ok = ok && avformat_write_header(out, nullptr) >= 0;

  AVFrame* frame = av_frame_alloc();
  AVFrame* samples = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwsContext* sws = nullptr;
  std::vector<uint8_t> picture(size_t(spec.width) * spec.height * 4);
  ok = ok && frame && samples && packet;
  if (ok) {
    // av_frame_get_buffer sizes its allocation from these three fields.
    frame->format = pixels;
    frame->width = int(spec.width);
    frame->height = int(spec.height);
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  // Source and target sizes are equal, so the scaler only converts the pixel format.
  if (ok && pixels != AV_PIX_FMT_BGR0) {
    sws = sws_getContext(int(spec.width), int(spec.height), AV_PIX_FMT_BGR0, int(spec.width), int(spec.height),
                         pixels, SWS_POINT, nullptr, nullptr, nullptr);
    ok = sws != nullptr;
  }
  int64_t soundPts = 0;
  for (uint32_t f = 0; ok && f < spec.frames; ++f) {
    // The encoder may still hold a reference to the previous frame's buffer; this gives the frame
    // its own copy if so.
    ok = av_frame_make_writable(frame) >= 0;
    if (!ok) break;
    spec.paint(f, picture.data(), spec.width * 4, spec.width, spec.height);
    if (sws) {
      const uint8_t* src[4] = {picture.data(), nullptr, nullptr, nullptr};
      const int stride[4] = {int(spec.width * 4), 0, 0, 0};
      sws_scale(sws, src, stride, 0, int(spec.height), frame->data, frame->linesize);
    } else {
      // Copied row by row because linesize may include alignment bytes after the pixels.
      for (uint32_t y = 0; y < spec.height; ++y) {
        std::copy_n(picture.data() + size_t(y) * spec.width * 4, spec.width * 4,
                    frame->data[0] + size_t(y) * size_t(frame->linesize[0]));
      }
    }
    frame->pts = f;
    ok = avcodec_send_frame(video.codec, frame) >= 0 && Drain(out, video, packet);
    // Sound up to the end of this frame's time.
    const int64_t until = int64_t(f + 1) * kSoundRate / spec.fps;
    while (ok && !sound.empty() && soundPts < until) {
      for (Encoder& a : sound) {
        // Unref also resets the fields, so they are set again before a new buffer is allocated.
        av_frame_unref(samples);
        samples->format = AV_SAMPLE_FMT_S16;
        samples->sample_rate = kSoundRate;
        samples->ch_layout = AV_CHANNEL_LAYOUT_MONO;
        samples->nb_samples = kSoundFrame;
        ok = ok && av_frame_get_buffer(samples, 0) >= 0;
        if (!ok) break;
        int16_t* s = reinterpret_cast<int16_t*>(samples->data[0]);
        const auto level = int16_t(spec.soundLevel * 32767.0f);
        // The sign flips every 50 samples, a period of 100 or 220.5 Hz. Counting from soundPts
        // keeps the wave continuous across blocks. A soundLevel of 0.5 gives 16383.
        for (int i = 0; i < kSoundFrame; ++i) s[i] = ((soundPts + i) / 50) % 2 ? level : int16_t(-level);
        samples->pts = soundPts;
        ok = avcodec_send_frame(a.codec, samples) >= 0 && Drain(out, a, packet);
      }
      // Advanced once all tracks have their block, since they share this clock.
      soundPts += kSoundFrame;
    }
  }
  if (ok) {
    // A null frame makes the codec release the packets it still holds; they must be written before
    // the trailer.
    avcodec_send_frame(video.codec, nullptr);
    ok = Drain(out, video, packet);
    for (Encoder& a : sound) {
      avcodec_send_frame(a.codec, nullptr);
      ok = ok && Drain(out, a, packet);
    }
    ok = ok && av_write_trailer(out) >= 0;
  }
  // The buffer is closed and freed after a failure too, but its bytes are returned only if every
  // step succeeded.
  if (out->pb) {
    uint8_t* bytes = nullptr;
    const int size = avio_close_dyn_buf(out->pb, &bytes);
    out->pb = nullptr;
    if (ok && size > 0) result.assign(bytes, bytes + size);
    av_free(bytes);
  }
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&samples);
  av_frame_free(&frame);
  avcodec_free_context(&video.codec);
  for (Encoder& a : sound) avcodec_free_context(&a.codec);
  avformat_free_context(out);
  return result;
}

// Length leaves out the padding, so a reader must add both to find the next segment: 100 bytes
// with padding 28 put the next one at offset 128 of the data.
std::vector<uint8_t> WriteMovie(const std::string& movieName, const std::vector<Segment>& segments,
                                uint32_t declaredSegments) {
  ChunkWriter w;
  w.Begin("ucfb");
  w.Begin(kTagContainer);
  w.Begin(kTagInfo);
  w.U32(kKeyName);
  w.U32(VekHash(movieName.c_str()).Get());
  w.U32(kKeyNumSegments);
  // An override changes this word alone; the entries below still follow the real list.
  w.U32(declaredSegments ? declaredSegments : uint32_t(segments.size()));
  w.U32(kKeySegmentInfo);
  for (const Segment& s : segments) {
    w.U32(kKeySegment);
    w.U32(kKeyName);
    w.U32(VekHash(s.name.c_str()).Get());
    w.U32(kKeyLength);
    w.U32(uint32_t(s.data.size()));
    w.U32(kKeyPadding);
    w.U32(s.padding);
    w.U32(kKeySegmentEnd);
  }
  w.End();
  w.Begin(kTagData);
  for (const Segment& s : segments) {
    w.Bytes(s.data);
    w.Zeros(s.padding);
  }
  w.End();
  w.End();
  w.End();
  return w.Data();
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write, and a failure to flush
  // buffered bytes is reported too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace movie_writer
