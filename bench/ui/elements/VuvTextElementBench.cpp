// Text layout: glyphs laid out per second by SetText (200-character paragraphs, word wrap, a
// writer-made font) against a plain loop that writes the same glyph quads into the same
// vertex blocks, in the same run. The ratio line after the table is layout / plain loop.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRatios.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekMemChunk.h"
#include "tools/font/FontWriter.h"
#include "ui/elements/VuvTextElement.h"

namespace {

bench::Ratio sLayout("BM_TextLayout", "BM_TextPlainQuads");

// A 200-character paragraph of words of two to nine letters.
std::vector<uint16_t> Paragraph() {
  std::string s;
  const char* words[] = {"the", "quick", "interface", "draws", "a", "line", "of", "glyphs", "over", "every"};
  for (int i = 0; s.size() < 200; ++i) {
    if (!s.empty()) s += ' ';
    s += words[i % 10];
  }
  s.resize(200);
  return std::vector<uint16_t>(s.begin(), s.end());
}

struct Setup {
  Setup() {
    FontDesc font;
    std::string error;
    RasterizeFont(kSansFacePath, "gamefont_medium", 16, {{32, 126}, {160, 255}}, 256, font, error);
    ChunkWriter w;
    WriteFont(w, font);
    bytes = w.Data();
    VekMemChunk chunk(bytes.data(), bytes.size());
    VuvFont::Read(chunk);
    VuvGlyphCacheElement::InitPool(10240);
    text = Paragraph();
    text.push_back(0);
  }
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> text;
};

Setup& S() {
  static Setup s;
  return s;
}

void BM_TextLayout(benchmark::State& state) {
  VuvTextElement t;
  t.SetFont("gamefont_medium");
  t.SetTextBox(300, 0);
  size_t glyphs = 0;
  for (auto _ : state) {
    t.SetText(S().text.data());
    glyphs += t.GetPageQuadCount(0);
    benchmark::ClobberMemory();
  }
  state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextLayout);

// The same quads, in text order on one line, through the same staging and blocks.
void BM_TextPlainQuads(benchmark::State& state) {
  VuvTextElement t;
  t.SetFont("gamefont_medium");
  const VuvFont* font = t.GetFont();
  size_t glyphs = 0;
  for (auto _ : state) {
    t.Begin();
    int x = 0;
    for (const uint16_t* c = S().text.data(); *c; ++c) {
      const VuvFont::Glyph* g = font->FindGlyph(*c);
      if (!g) continue;
      if (font->IsPrintingChar(*c)) t.AddGlyph(*g, x, 0, 1.0f, 1.0f);
      x += g->advance + 1;
    }
    t.End();
    glyphs += t.GetPageQuadCount(0);
    benchmark::ClobberMemory();
  }
  state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPlainQuads);

}  // namespace
