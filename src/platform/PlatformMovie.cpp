/*
 * Plays a movie clip through libavformat and libavcodec behind a handle, with the input bytes
 * supplied by a callback. Opening links ReadPacket, the demuxer, one video decoder and the sound
 * tracks, then decodes up to two frames: the one shown and the one after it. DecodeVideo pulls
 * packets until a picture is complete, and sound packets met on the way are converted and queued.
 * Callers poll BinkWait, copy the picture, then call BinkNextFrame, which swaps the pair and
 * reschedules. The library table, open hook and clock are shared between movies.
 */
#include "platform/PlatformMovie.h"

#include "core/VekError.h"
#include "platform/PlatformClock.h"
#include "platform/detail/MovieLibraries.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kOutputRate = 44100;
constexpr uint32_t kAudioQueueFrames = kOutputRate;  // one second per track
constexpr int kAvioBufferSize = 32768;

BINKIOOPEN gOpenHook = nullptr;
BinkClock gClock = nullptr;
// The decoder's functions, set by the first BinkOpen that finds its libraries; every other
// entry point works on a handle that such an open returned.
const platform_detail::MovieLibraries* gAv = nullptr;

uint64_t MovieNow() { return gClock ? gClock() : PlatformClock::Microseconds(); }

}  // namespace

// Must stay at a fixed address, because the input context holds it as its read argument and the
// open hook receives the address of io.
struct BinkMovie {
  // One sound track: its decoder, its converter to the output format and a queue of converted
  // stereo frames.
  struct Track {
    int stream = -1;
    AVCodecContext* codec = nullptr;
    SwrContext* swr = nullptr;
    float volume = 1.0f;
    std::vector<float> queue;  // kAudioQueueFrames stereo frames
    // read is the oldest slot and count the number of filled ones, both in stereo frames, so slot
    // k starts at queue[2 * k].
    uint32_t read = 0, count = 0;
  };

  BINKIO io;
  AVIOContext* avio = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  int videoStream = -1;
  AVPacket* packet = nullptr;
  AVFrame* current = nullptr;
  // The picture after current, decoded early so that the end of the clip is known while the last
  // frame is still showing.
  AVFrame* ahead = nullptr;
  AVFrame* audioFrame = nullptr;  // sound is decoded through it
  bool haveAhead = false;
  bool demuxEnded = false;
  bool drainSent = false;
  SwsContext* sws = nullptr;
  std::vector<Track> tracks;
  std::vector<float> scratch;
  uint32_t taggedFrames = 0;
  // Pacing, in microseconds of the clock.
  uint64_t start = 0;
  int64_t firstPts = AV_NOPTS_VALUE;
  uint64_t frameTime = 33333;
  uint64_t due = 0;
};

namespace {

// The callback's frame and offset stay 0 because data is read strictly forward. Zero bytes become
// AVERROR_EOF, which is how libavformat expects the end, and the clamp keeps the returned count
// within size.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  BinkMovie* m = static_cast<BinkMovie*>(opaque);
  if (!m->io.ReadFrame || size <= 0) return AVERROR_EOF;
  const uint32_t n = m->io.ReadFrame(&m->io, 0, 0, buffer, uint32_t(size));
  return n == 0 ? AVERROR_EOF : int(std::min<uint32_t>(n, uint32_t(size)));
}

// Ring buffer write. With read 44099 and count 2 the next frame goes to slot (44099 + 2) % 44100 =
// 1.
void QueueAudio(BinkMovie::Track& t, const float* frames, uint32_t n) {
  const uint32_t capacity = kAudioQueueFrames;
  for (uint32_t i = 0; i < n; ++i) {
    if (t.count == capacity) {  // full: the oldest frame goes
      t.read = (t.read + 1) % capacity;
      --t.count;
    }
    const uint32_t at = (t.read + t.count) % capacity;
    t.queue[2 * at] = frames[2 * i];
    t.queue[2 * at + 1] = frames[2 * i + 1];
    ++t.count;
  }
}

void DecodeAudio(BinkMovie& m, BinkMovie::Track& t, const AVPacket* packet, AVFrame* frame) {
  if (gAv->avcodec_send_packet(t.codec, packet) < 0) return;
  while (gAv->avcodec_receive_frame(t.codec, frame) == 0) {
    // An upper bound that includes samples the converter still holds, so scratch is sized by it
    // and only the got frames are queued.
    const int out = gAv->swr_get_out_samples(t.swr, frame->nb_samples);
    if (out > 0) {
      m.scratch.resize(size_t(out) * 2);
      uint8_t* dst = reinterpret_cast<uint8_t*>(m.scratch.data());
      const int got = gAv->swr_convert(t.swr, &dst, out, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      if (got > 0) QueueAudio(t, m.scratch.data(), uint32_t(got));
    }
    gAv->av_frame_unref(frame);
  }
}

// Decodes the next video frame into frame, demuxing (and decoding sound) as needed.
bool DecodeVideo(BinkMovie& m, AVFrame* frame) {
  for (;;) {
    const int r = gAv->avcodec_receive_frame(m.video, frame);
    if (r == 0) return true;
    // EAGAIN means the decoder wants another packet; other results, such as the end after
    // draining, finish the video.
    if (r != AVERROR(EAGAIN)) return false;
    if (m.demuxEnded) {
      if (m.drainSent) return false;
      m.drainSent = true;
      // A null packet, sent once, switches the decoder to draining, so frames it held back for
      // reordering still come out before it reports the end.
      gAv->avcodec_send_packet(m.video, nullptr);
      continue;
    }
    if (gAv->av_read_frame(m.format, m.packet) < 0) {
      m.demuxEnded = true;
      continue;
    }
    if (m.packet->stream_index == m.videoStream) {
      gAv->avcodec_send_packet(m.video, m.packet);
    } else {
      for (BinkMovie::Track& t : m.tracks) {
        if (t.stream == m.packet->stream_index) DecodeAudio(m, t, m.packet, m.audioFrame);
      }
    }
    // The packet is reused for each read, so its data is released here, also for streams that have
    // no decoder.
    gAv->av_packet_unref(m.packet);
  }
}

AVCodecContext* OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = gAv->avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = gAv->avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  c->thread_count = 1;
  if (gAv->avcodec_parameters_to_context(c, stream->codecpar) < 0 || gAv->avcodec_open2(c, codec, nullptr) < 0) {
    gAv->avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// Accepts a partly built movie, which lets BinkOpen call it from its failure paths. The demuxer
// closes before its input context, and io.Close comes after both since reads go through io.
void Destroy(BinkMovie* m) {
  if (!m) return;
  for (BinkMovie::Track& t : m->tracks) {
    gAv->swr_free(&t.swr);
    gAv->avcodec_free_context(&t.codec);
  }
  gAv->sws_freeContext(m->sws);
  gAv->av_frame_free(&m->current);
  gAv->av_frame_free(&m->ahead);
  gAv->av_frame_free(&m->audioFrame);
  gAv->av_packet_free(&m->packet);
  gAv->avcodec_free_context(&m->video);
  if (m->format) gAv->avformat_close_input(&m->format);
  if (m->avio) {
    // libavformat may have replaced the buffer given at open, so the one the context holds now is
    // freed.
    gAv->av_freep(&m->avio->buffer);
    gAv->avio_context_free(&m->avio);
  }
  if (m->io.Close) m->io.Close(&m->io);
  delete m;
}

int64_t PtsOf(const AVFrame* f) { return f->best_effort_timestamp; }

// When the current frame is due, from its time stamp (or its number without one).
void Schedule(BinkMovie& m, uint32_t frameNum) {
  const AVStream* s = m.format->streams[m.videoStream];
  const int64_t pts = PtsOf(m.current);
  uint64_t offset = uint64_t(frameNum - 1) * m.frameTime;
  if (pts != AV_NOPTS_VALUE && m.firstPts != AV_NOPTS_VALUE && pts >= m.firstPts) {
    offset = uint64_t(gAv->av_rescale_q(pts - m.firstPts, s->time_base, AVRational{1, 1000000}));
  }
  m.due = m.start + offset;
  // Fallen more than two frames behind: the clip goes on from now rather than racing.
  const uint64_t now = MovieNow();
  if (now > m.due + 2 * m.frameTime) {
    // Moving start shifts later frames by the same lag. With frameTime 40000 and due 1000000, a
    // now of 1100000 exceeds 1080000, so start grows by 100000.
    m.start += now - m.due;
    m.due = now;
  }
}

}  // namespace

void BinkSetIOSize(uint32_t) {}
void BinkSetIO(BINKIOOPEN open) { gOpenHook = open; }
void BinkSetClock(BinkClock clock) { gClock = clock; }
bool BinkHasIO() { return gOpenHook != nullptr; }
bool BinkHasClock() { return gClock != nullptr; }

HBINK BinkOpen(const char* name, uint32_t flags) {
  VEK_FAIL_COND_V(!gOpenHook, nullptr, "BinkOpen: no I/O hook set");
  if (!gAv) {
    gAv = platform_detail::LoadMovieLibraries();
    if (!gAv) return nullptr;  // said once by the loader
    gAv->av_log_set_level(AV_LOG_QUIET);
  }
  BinkMovie* m = new BinkMovie();
  // A refused movie is deleted directly rather than through Destroy, so io.Close is not called for
  // it.
  if (gOpenHook(&m->io, name, flags) != 1) {
    delete m;
    VEK_WARN("BinkOpen: the I/O hook refused the movie");
    return nullptr;
  }
  uint8_t* buffer = static_cast<uint8_t*>(gAv->av_malloc(kAvioBufferSize));
  m->avio = buffer ? gAv->avio_alloc_context(buffer, kAvioBufferSize, 0, m, &ReadPacket, nullptr, nullptr) : nullptr;
  if (!m->avio) gAv->av_free(buffer);
  m->format = m->avio ? gAv->avformat_alloc_context() : nullptr;
  if (!m->format) {
    Destroy(m);
    VEK_WARN("BinkOpen: out of memory");
    return nullptr;
  }
  m->avio->seekable = 0;
  m->format->pb = m->avio;
  // With this flag avformat_close_input leaves pb alone, and Destroy frees it.
  m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (gAv->avformat_open_input(&m->format, "", nullptr, nullptr) < 0) {
    m->format = nullptr;  // freed by the failed open
    Destroy(m);
    VEK_WARN("BinkOpen: the data is not a movie this library reads");
    return nullptr;
  }
  for (unsigned i = 0; i < m->format->nb_streams; ++i) {
    const AVStream* s = m->format->streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && m->videoStream < 0) {
      m->videoStream = int(i);
      m->video = OpenDecoder(s);
      const AVDictionaryEntry* tag = gAv->av_dict_get(s->metadata, "frames", nullptr, 0);
      if (!tag) tag = gAv->av_dict_get(m->format->metadata, "frames", nullptr, 0);
      if (tag) m->taggedFrames = uint32_t(std::strtoul(tag->value, nullptr, 10));
      AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
      // Without a usable rate the time base is inverted: 1/25 gives 25 frames per second. A result
      // outside 1 to 240 keeps the default frameTime of 33333.
      if (rate.num <= 0 || rate.den <= 0) rate = AVRational{s->time_base.den, s->time_base.num};
      if (rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0) {
        m->frameTime = uint64_t(1000000.0 / av_q2d(rate));
      }
    } else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      BinkMovie::Track t;
      t.stream = int(i);
      t.codec = OpenDecoder(s);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      if (!t.codec || gAv->swr_alloc_set_opts2(&t.swr, &stereo, AV_SAMPLE_FMT_FLT, kOutputRate, &t.codec->ch_layout,
                                          t.codec->sample_fmt, t.codec->sample_rate, 0, nullptr) < 0 ||
          gAv->swr_init(t.swr) < 0) {
        gAv->swr_free(&t.swr);
        gAv->avcodec_free_context(&t.codec);
        continue;  // a track we cannot decode is left out
      }
      t.queue.assign(size_t(kAudioQueueFrames) * 2, 0.0f);
      // Track has no destructor, so the local copy of the pointers frees nothing and Destroy
      // releases them through tracks.
      m->tracks.push_back(std::move(t));
    }
  }
  m->packet = gAv->av_packet_alloc();
  m->current = gAv->av_frame_alloc();
  m->ahead = gAv->av_frame_alloc();
  m->audioFrame = gAv->av_frame_alloc();
  if (!m->video || !m->packet || !m->current || !m->ahead || !m->audioFrame || !DecodeVideo(*m, m->current) ||
      m->current->width <= 0 || m->current->height <= 0) {
    Destroy(m);
    VEK_WARN("BinkOpen: no decodable video frame");
    return nullptr;
  }
  m->haveAhead = DecodeVideo(*m, m->ahead);
  m->firstPts = PtsOf(m->current);
  // Taken after both decodes, so the time spent opening does not count as lag.
  m->start = MovieNow();

  BINK* bink = new BINK();
  bink->movie = m;
  bink->Width = uint32_t(m->current->width);
  bink->Height = uint32_t(m->current->height);
  bink->FrameNum = 1;
  bink->NumTracks = uint32_t(m->tracks.size());
  // At least 2 while a second frame exists, even if the tag is absent or smaller.
  bink->Frames = m->haveAhead ? std::max(m->taggedFrames, 2u) : 1u;
  Schedule(*m, 1);
  return bink;
}

int32_t BinkWait(HBINK bink) {
  if (!bink) return 1;
  return MovieNow() >= bink->movie->due ? 0 : 1;
}

int32_t BinkDoFrame(HBINK bink) { return bink && bink->movie->current->width > 0 ? 0 : -1; }

int32_t BinkCopyToBuffer(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x, uint32_t y,
                         uint32_t) {
  if (!bink || !dest) return -1;
  BinkMovie& m = *bink->movie;
  const AVFrame* f = m.current;
  // The frame must fit the destination, and keep the size the handle reports.
  if (uint32_t(f->width) != bink->Width || uint32_t(f->height) != bink->Height) return -1;
  // Each row must hold the offset and the picture: x 10 and Width 640 need a pitch of 2600 bytes
  // or more.
  if (pitch < int32_t((x + bink->Width) * 4) || uint64_t(y) + bink->Height > height) return -1;
  // The scaler is reused while size and pixel format stay the same; with equal sizes on both sides
  // it only converts the pixel format.
  m.sws = gAv->sws_getCachedContext(m.sws, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                               AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
  if (!m.sws) return -1;
  uint8_t* rows[4] = {static_cast<uint8_t*>(dest) + size_t(y) * size_t(pitch) + size_t(x) * 4, nullptr, nullptr,
                      nullptr};
  const int strides[4] = {pitch, 0, 0, 0};
  return gAv->sws_scale(m.sws, f->data, f->linesize, 0, f->height, rows, strides) == f->height ? 0 : -1;
}

void BinkNextFrame(HBINK bink) {
  if (!bink) return;
  BinkMovie& m = *bink->movie;
  // At the end the last picture stays current and Frames is corrected to the number really
  // decoded.
  if (!m.haveAhead) {
    bink->Frames = bink->FrameNum;
    return;
  }
  // The swap avoids copying pixels: ahead now holds the old picture, whose data is released before
  // the next decode fills it.
  std::swap(m.current, m.ahead);
  gAv->av_frame_unref(m.ahead);
  ++bink->FrameNum;
  m.haveAhead = DecodeVideo(m, m.ahead);
  bink->Frames = m.haveAhead ? std::max(m.taggedFrames, bink->FrameNum + 1) : bink->FrameNum;
  Schedule(m, bink->FrameNum);
}

void BinkClose(HBINK bink) {
  if (!bink) return;
  Destroy(bink->movie);
  delete bink;
}

void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume) {
  if (!bink || track >= bink->movie->tracks.size()) return;
  // Applied while mixing, so a change also affects sound already queued. Negative values become 0
  // and 32767 becomes 1.0.
  bink->movie->tracks[track].volume = float(std::max(volume, 0)) / 32767.0f;
}

uint32_t BinkGetAudio(HBINK bink, float* out, uint32_t frames) {
  if (!bink || !out) return 0;
  uint32_t n = 0;
  // The longest track sets the length and shorter ones end in silence: with 1024 asked for and 300
  // and 800 queued, n is 800.
  for (const BinkMovie::Track& t : bink->movie->tracks) n = std::max(n, std::min(frames, t.count));
  std::fill(out, out + size_t(n) * 2, 0.0f);
  for (BinkMovie::Track& t : bink->movie->tracks) {
    const uint32_t take = std::min(n, t.count);
    for (uint32_t i = 0; i < take; ++i) {
      const uint32_t at = (t.read + i) % kAudioQueueFrames;
      out[2 * i] += t.queue[2 * at] * t.volume;
      out[2 * i + 1] += t.queue[2 * at + 1] * t.volume;
    }
    t.read = (t.read + take) % kAudioQueueFrames;
    t.count -= take;
  }
  return n;
}
