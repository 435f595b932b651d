#include "ui/elements/VuvFont.h"

#include <gtest/gtest.h>

#include <functional>

#include "FontFixtures.h"
#include "support/LogCapture.h"
#include "core/VekHash.h"
#include "render/VuvTexture.h"

namespace {

class UiFont : public ::testing::Test {
 protected:
  void SetUp() override { VuvFont::Cleanup(); }
  void TearDown() override {
    VuvFont::Cleanup();
    VuvFont::sJapaneseOnly = false;
    VuvTexture::Cleanup();
  }
};

TEST_F(UiFont, SystemFontGrid) {
  VuvFont::Init();
  const VuvFont* font = VuvFont::Find(VekHash("systemfont").Get());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetGlyphCount(), 96);
  EXPECT_EQ(font->GetHeight(), 21);
  EXPECT_EQ(font->GetDescent(), 3);
  EXPECT_EQ(font->FindGlyph(31), nullptr);
  EXPECT_EQ(font->FindGlyph(128), nullptr);
  const VuvFont::Glyph* a = font->FindGlyph(65);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->uLeft, 17.0f / 256.0f);
  EXPECT_FLOAT_EQ(a->vTop, 43.0f / 128.0f);
  EXPECT_EQ(a->advance, 12);
  EXPECT_EQ(a->right - a->left, 14);
  EXPECT_EQ(a->bottom - a->top, 20);
  EXPECT_FALSE(font->IsPrintingChar(32));
  EXPECT_TRUE(font->IsPrintingChar(33));
  EXPECT_TRUE(font->IsPrintingChar(127));
}

// The built-in image carries coverage inside the cell of a letter and none in a space's cell.
TEST_F(UiFont, SystemFontImageHasGlyphCoverage) {
  const uint16_t* image = VuvFont::GetSystemFontImage();
  auto coverage = [&](int code) {
    const int i = code - 32, x0 = 16 * (i % 16) + 1, y0 = 21 * (i / 16) + 1;
    int sum = 0;
    for (int y = y0; y < y0 + 20; ++y) {
      for (int x = x0; x < x0 + 14; ++x) {
        EXPECT_EQ(image[y * 256 + x] & 0x0FFF, 0x0FFF) << "white texels";
        sum += image[y * 256 + x] >> 12;
      }
    }
    return sum;
  };
  EXPECT_GT(coverage('A'), 100);
  EXPECT_GT(coverage('W'), coverage('.'));
  EXPECT_EQ(coverage(' '), 0);
}

TEST_F(UiFont, WriterFontTwoRanges) {
  LoadFont(MakeFontDesc("gamefont_small", 14));
  const auto* font = dynamic_cast<const VuvVariableWidthFont*>(VuvFont::Find(VekHash("gamefont_small").Get()));
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetRanges().size(), 2u);
  EXPECT_EQ(font->GetRanges()[1].first, 160);
  EXPECT_EQ(font->FindGlyph(127), nullptr);
  EXPECT_EQ(font->FindGlyph(31), nullptr);
  EXPECT_EQ(font->FindGlyph(256), nullptr);
  const VuvFont::Glyph* nbsp = font->FindGlyph(160);
  ASSERT_NE(nbsp, nullptr);
  EXPECT_EQ(nbsp, font->FindGlyph(32) + 95) << "the 96th record";
  EXPECT_FALSE(font->IsPrintingChar(32)) << "a space has no width of ink";
  EXPECT_TRUE(font->IsPrintingChar('A'));
  ASSERT_GE(font->GetNumTextures(), 1);
  EXPECT_NE(font->GetTexture(0), nullptr);
}

// The game's fonts are drawn pixel for pixel at their size: their images are fitted to the
// pixel grid both ways, so a vertical stem one pixel wide (the l, the 1, the bar of the 4) is
// one column of full coverage in every row it crosses, not two faint columns.
TEST_F(UiFont, WriterFontStemsAreWholePixels) {
  const FontDesc font = MakeFontDesc("gamefont_tiny", 10);
  ASSERT_FALSE(font.pages.empty());
  for (uint16_t code : {u'l', u'1', u'4'}) {
    SCOPED_TRACE(char(code));
    const font_layout::GlyphRecord* glyph = nullptr;
    for (const font_layout::GlyphRecord& g : font.glyphs) glyph = g.code == code ? &g : glyph;
    ASSERT_NE(glyph, nullptr);
    const FontPageDesc& page = font.pages[glyph->page];
    const int x0 = int(glyph->uLeft * float(page.width) + 0.5f), x1 = int(glyph->uRight * float(page.width) + 0.5f);
    const int y0 = int(glyph->vTop * float(page.height) + 0.5f), y1 = int(glyph->vBottom * float(page.height) + 0.5f);
    // The column of the stem: the one with the most ink.
    int stem = x0, best = -1;
    for (int x = x0; x < x1; ++x) {
      int ink = 0;
      for (int y = y0; y < y1; ++y) ink += page.coverage[size_t(y) * page.width + x];
      if (ink > best) best = ink, stem = x;
    }
    int full = 0;
    for (int y = y0; y < y1; ++y) full += page.coverage[size_t(y) * page.width + stem] == 255 ? 1 : 0;
    EXPECT_GE(full, (y1 - y0) - 2) << "of " << (y1 - y0) << " rows";
  }
}

TEST_F(UiFont, FirstFontOfANameWins) {
  FontDesc small = MakeFontDesc("gamefont_large", 12, {{65, 70}});
  FontDesc big = MakeFontDesc("gamefont_large", 24, {{65, 70}});
  LoadFont(small);
  LoadFont(big);
  const VuvFont* font = VuvFont::Find(VekHash("gamefont_large").Get());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetHeight(), small.head.height);
}

TEST_F(UiFont, JapaneseOnlyRedirectsAllButSystemFont) {
  VuvFont::Init();
  LoadFont(MakeFontDesc("japanese", 12, {{65, 70}}));
  LoadFont(MakeFontDesc("gamefont_tiny", 10, {{65, 70}}));
  VuvFont::sJapaneseOnly = true;
  EXPECT_EQ(VuvFont::Find(VekHash("gamefont_tiny").Get()), VuvFont::Find(VekHash("japanese").Get()));
  EXPECT_EQ(VuvFont::Find(VekHash("systemfont").Get())->GetGlyphCount(), 96);
}

// Malformed fonts are refused with a warning, nothing registered and nothing read past the
// chunk (the sanitizers watch the reads).
TEST_F(UiFont, MalformedFontsRefused) {
  struct Case {
    const char* what;
    std::function<void(FontDesc&)> spoil;
    std::function<void(std::vector<uint8_t>&)> cut;
  };
  const Case cases[] = {
      {"body before head", [](FontDesc& f) { f.headAfterBody = true; }, nullptr},
      {"oversize glyph count", [](FontDesc& f) { f.statedGlyphCount = 60000; }, nullptr},
      {"no records", [](FontDesc& f) { f.glyphs.clear(); }, nullptr},
      {"unsorted codes", [](FontDesc& f) { std::swap(f.glyphs[1], f.glyphs[2]); }, nullptr},
      {"repeated code", [](FontDesc& f) { f.glyphs[2].code = f.glyphs[1].code; }, nullptr},
      {"page texture misnamed", [](FontDesc& f) { f.pages[0].statedName = "elsewhere"; }, nullptr},
      {"page beyond the pages", [](FontDesc& f) { f.glyphs[0].page = 3; }, nullptr},
      {"more pages stated than written", [](FontDesc& f) { f.statedPageCount = 2; }, nullptr},
      {"cut in the body", nullptr, [](std::vector<uint8_t>& b) { b.resize(40); }},
  };
  for (const Case& c : cases) {
    VuvFont::Cleanup();
    FontDesc font = MakeFontDesc("broken", 12, {{65, 70}});
    if (c.spoil) c.spoil(font);
    std::vector<uint8_t> bytes = FontChunk(font);
    if (c.cut) c.cut(bytes);
    // The chunk exactly as big as its bytes, so a read past it is a read past the buffer.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    LogCapture log;
    VekMemChunk chunk(exact.data(), exact.size());
    VuvFont::Read(chunk);
    EXPECT_EQ(VuvFont::Find(VekHash("broken").Get()), nullptr) << c.what;
    EXPECT_GE(log.Count(), 1u) << c.what;
  }
}

}  // namespace
