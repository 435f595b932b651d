// Chunk-tree walking speed over a generated level-like file of 64 MiB: textures (a name,
// a format record and a large pixel blob), models (segments with materials and vertex and
// index blobs), a world of placed instances (small chunks: names, types, transforms) and
// script blobs. "Walk" reads every header and the plain fields a loader reads, and skips
// the blobs; "Load" also copies every blob out, as a loader hands them to the renderer.
// Bytes per second are bytes of the file per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"

namespace {

using vek::chunk::MakeTag;

constexpr size_t kTargetSize = 64u << 20;

// A small fixed generator, so every run walks the same file.
struct Lcg {
  uint32_t state = 12345;
  uint32_t Next(uint32_t range) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  }
};

void Texture(ChunkWriter& w, Lcg& rng, int i) {
  w.Begin("tex_");
  w.Chunk("NAME", "texture_" + std::to_string(i));
  w.Begin("INFO");  // format, width, height, mip count
  w.U32(rng.Next(4));
  w.U16(256);
  w.U16(256);
  w.U32(1 + rng.Next(9));
  w.End();
  w.Begin("FMT_");
  w.Begin("BODY");  // the pixels
  w.Zeros(4096 + rng.Next(60 * 1024));
  w.End();
  w.End();
  w.End();
}

void Model(ChunkWriter& w, Lcg& rng, int i) {
  w.Begin("modl");
  w.Chunk("NAME", "model_" + std::to_string(i));
  w.Begin("INFO");  // bounding box
  for (int k = 0; k < 6; ++k) w.F32(float(k));
  w.End();
  int segments = 1 + int(rng.Next(6));
  for (int s = 0; s < segments; ++s) {
    w.Begin("segm");
    w.Begin("MTRL");  // flags and colour
    w.U32(rng.Next(256));
    for (int k = 0; k < 4; ++k) w.F32(1.0f);
    w.End();
    w.Chunk("TNAM", "texture_" + std::to_string(rng.Next(1000)));
    w.Begin("VBUF");
    w.Zeros(1024 + rng.Next(8 * 1024));
    w.End();
    w.Begin("IBUF");
    w.Zeros(256 + rng.Next(2 * 1024) * 2 + 1);  // odd sizes: padding before the next chunk
    w.End();
    w.End();
  }
  w.End();
}

void World(ChunkWriter& w, Lcg& rng, int instances) {
  w.Begin("wrld");
  w.Chunk("NAME", "world");
  for (int i = 0; i < instances; ++i) {
    w.Begin("inst");
    w.Chunk("TYPE", "prop_crate_" + std::to_string(rng.Next(40)));
    w.Chunk("NAME", "inst" + std::to_string(i));
    w.Begin("XFRM");  // 3x4 matrix
    for (int k = 0; k < 12; ++k) w.F32(float(k));
    w.End();
    w.End();
  }
  w.End();
}

const std::vector<uint8_t>& LevelImage() {
  static const std::vector<uint8_t> image = [] {
    ChunkWriter w;
    Lcg rng;
    w.Begin("ucfb");
    int i = 0;
    while (w.Size() < kTargetSize - (1u << 20)) {
      if (i % 4 == 0) Texture(w, rng, i);
      Model(w, rng, i);
      if (i % 200 == 0) World(w, rng, 2000);
      if (i % 100 == 0) {
        w.Begin("scr_");
        w.Chunk("NAME", "script");
        w.Begin("BODY");
        w.Zeros(20000 + rng.Next(20000));
        w.End();
        w.End();
      }
      ++i;
    }
    w.End();
    return w.Data();
  }();
  return image;
}

// The level written once to a temporary file, removed at exit.
struct LevelFile {
  LevelFile() {
    char name[] = "/tmp/korvalen_chunkbench_XXXXXX";
    int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    path = name;
    const std::vector<uint8_t>& image = LevelImage();
    std::FILE* f = std::fopen(name, "wb");
    if (!f || std::fwrite(image.data(), 1, image.size(), f) != image.size()) std::abort();
    std::fclose(f);
  }
  ~LevelFile() { std::remove(path.c_str()); }
  std::string path;
};
const std::string& LevelPath() {
  static LevelFile file;
  return file.path;
}

struct Totals {
  uint64_t chunks = 0;
  uint64_t checksum = 0;
};

bool IsContainer(uint32_t id) {
  switch (id) {
    case MakeTag("ucfb"): case MakeTag("tex_"): case MakeTag("FMT_"): case MakeTag("modl"):
    case MakeTag("segm"): case MakeTag("wrld"): case MakeTag("inst"): case MakeTag("scr_"):
      return true;
    default:
      return false;
  }
}

// Walks one chunk's children as a loader does: recurse into containers, read plain fields,
// skip or copy blobs.
template <class Chunk>
void Walk(Chunk& parent, Totals& t, bool copyBlobs, std::vector<uint8_t>& scratch) {
  while (parent.HasNextChild()) {
    Chunk c = parent.ReadNextChild();
    ++t.chunks;
    uint32_t id = c.GetId();
    if (IsContainer(id)) {
      Walk(c, t, copyBlobs, scratch);
      continue;
    }
    switch (id) {
      case MakeTag("NAME"): case MakeTag("TNAM"): case MakeTag("TYPE"): {
        char text[256];
        if (c.ReadString(text, sizeof text)) t.checksum += uint8_t(text[0]);
        break;
      }
      case MakeTag("INFO"): case MakeTag("MTRL"): case MakeTag("XFRM"):
        for (uint32_t k = 0; k < c.GetSize() / 4; ++k) t.checksum += c.Read32();
        break;
      default:  // blobs
        if (copyBlobs) {
          if (scratch.size() < c.GetSize()) scratch.resize(c.GetSize());
          c.ReadData(scratch.data(), c.GetSize());
          t.checksum += scratch[0];
        }
        break;
    }
  }
}

void WalkMemory(benchmark::State& state, bool copyBlobs) {
  const std::vector<uint8_t>& image = LevelImage();
  std::vector<uint8_t> scratch;
  Totals t;
  for (auto _ : state) {
    VekMemChunk top(image.data(), image.size());
    Walk(top, t, copyBlobs, scratch);
    benchmark::DoNotOptimize(t.checksum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
  state.counters["chunks/s"] =
      benchmark::Counter(double(t.chunks), benchmark::Counter::kIsRate);
}

void WalkFile(benchmark::State& state, bool copyBlobs, bool async) {
  const std::string& path = LevelPath();
  std::vector<uint8_t> scratch;
  Totals t;
  uint32_t size = 0;
  for (auto _ : state) {
    VekFile f;
    if (!f.Open(path.c_str(), async)) {
      state.SkipWithError("cannot open the level file");
      return;
    }
    size = f.GetSize();
    VekFileChunk top(&f);
    Walk(top, t, copyBlobs, scratch);
    benchmark::DoNotOptimize(t.checksum);
    f.Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["chunks/s"] =
      benchmark::Counter(double(t.chunks), benchmark::Counter::kIsRate);
}

void BM_ChunkWalkMemory(benchmark::State& state) { WalkMemory(state, false); }
void BM_ChunkLoadMemory(benchmark::State& state) { WalkMemory(state, true); }
void BM_ChunkWalkFile(benchmark::State& state) { WalkFile(state, false, false); }
void BM_ChunkLoadFile(benchmark::State& state) { WalkFile(state, true, false); }
void BM_ChunkWalkFileAsync(benchmark::State& state) { WalkFile(state, false, true); }
void BM_ChunkLoadFileAsync(benchmark::State& state) { WalkFile(state, true, true); }

BENCHMARK(BM_ChunkWalkMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkLoadMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkWalkFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkLoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkWalkFileAsync)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChunkLoadFileAsync)->Unit(benchmark::kMillisecond);

}  // namespace
