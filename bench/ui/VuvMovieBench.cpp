// Movie playback: frames of a 320 x 240 MPEG-4 clip through VuvMovie::Update and Render (the
// ring buffer, the file reads, the texture pool, the elements), against decoding and converting
// the same clip with the movie library's plain calls from memory (ratio BM_MoviePlayer /
// BM_MovieDecode). Each iteration is one frame; the clock moves one frame time per iteration.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/PlatformMovie.h"
#include "BenchRatios.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/movie/MovieConfigWriter.h"
#include "tools/movie/MovieWriter.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "ui/VuvMovie.h"

namespace {

namespace mw = movie_writer;
// Both benchmarks play one clip, encoded once by Clip() outside the timed loops. The player side
// writes a movie file and a configuration file, loads both and steps a fake clock by hand; the
// decode side feeds the library from memory through its own read callback. Each installs a
// process-wide hook, the clock or the reader, and sets it back to null at the end so that the
// other is not affected.
static bench::Ratio sMovie("BM_MoviePlayer", "BM_MovieDecode");

// Global because the clock hook is a lambda without captures.
uint64_t gBenchNow = 0;

const std::vector<uint8_t>& Clip() {
  static const std::vector<uint8_t> clip = [] {
    mw::ClipSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frames = 60;
    spec.codec = mw::Codec::kMpeg4;
    spec.paint = mw::MovingBar(20, 60, 120);
    return mw::EncodeClip(spec);
  }();
  return clip;
}

void BM_MoviePlayer(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "korvalen_movie_bench.mov").string();
  mw::SaveFile(path, mw::WriteMovie("bench", {{"clip", Clip()}}));
  ChunkWriter w;
  MovieConfigWriter m(w);
  m.Begin();
  m.BeginRecord("bench");
  m.Word(MovieConfigWriter::kName, VekHash("bench").Get());
  m.Segments({{"clip"}});
  m.EndRecord();
  m.End();
  const std::string cfg = path + ".mcfg";
  w.Save(cfg);
  {
    VekFile f;
    f.Open(cfg.c_str());
    VekFileChunk c(&f);
    VuvMovie::Properties::Load(c, false);
  }
  BinkSetClock([] { return gBenchNow; });
  {
    // The inner scope destroys the movie before the clock is reset, its properties are freed and
    // its file is removed.
    VuvMovie movie;
    movie.Open(path.c_str());
    movie.SetDimensions(0, 0, 320, 240);
    // The clip has 60 frames and the benchmark runs for as many iterations as it likes, so
    // playback has to wrap.
    movie.SetLooping(true);
    movie.Play(VuvMovie::Properties::FindByHashID(VekHash("bench").Get()), false);
    for (auto _ : state) {
      // 1/30 s in microseconds, rounded up from 33333.3, so the clock does not fall behind the
      // time given to Update.
      gBenchNow += 33334;
      movie.Update(1.0f / 30.0f);
      movie.Render();
      movie.EndFrame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  }
  BinkSetClock(nullptr);
  VuvMovie::Properties::DestroyAll();
  std::filesystem::remove(path);
  std::filesystem::remove(cfg);
}
BENCHMARK(BM_MoviePlayer)->Unit(benchmark::kMicrosecond);

// A read cursor over the clip, reached through the io object's user pointer.
struct Memory {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t at = 0;
};
Memory gMemory;

void BM_MovieDecode(benchmark::State& state) {
  BinkSetIO([](BINKIO* io, const char*, uint32_t) -> int32_t {
    // Opening rewinds the cursor, so a reopened clip reads from its first byte.
    gMemory.at = 0;
    io->user = &gMemory;
    io->ReadFrame = [](BINKIO* io, uint32_t, int32_t, void* dest, uint32_t size) -> uint32_t {
      auto* mem = static_cast<Memory*>(io->user);
      // The frame number and offset are ignored: reads simply continue from the cursor, which
      // relies on the library reading in order. Near the end the count shrinks to what is left,
      // then to 0.
      const size_t n = std::min<size_t>(size, mem->bytes->size() - mem->at);
      std::copy_n(mem->bytes->data() + mem->at, n, static_cast<uint8_t*>(dest));
      mem->at += n;
      return uint32_t(n);
    };
    return 1;
  });
  // Set before BinkOpen, because reads go through this pointer.
  gMemory.bytes = &Clip();
  std::vector<uint8_t> frame(320 * 240 * 4);
  HBINK bink = BinkOpen("", 0);
  for (auto _ : state) {
    if (!bink) break;
    BinkDoFrame(bink);
    // The row pitch is 320 * 4 = 1280 bytes, matching the 307200-byte frame buffer.
    BinkCopyToBuffer(bink, frame.data(), 320 * 4, 240, 0, 0, 0);
    if (bink->FrameNum < bink->Frames) {
      BinkNextFrame(bink);
    } else {
      // After the last frame the clip is closed and opened again, and that cost is part of the
      // measured time.
      BinkClose(bink);
      bink = BinkOpen("", 0);
    }
  }
  BinkClose(bink);
  BinkSetIO(nullptr);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
