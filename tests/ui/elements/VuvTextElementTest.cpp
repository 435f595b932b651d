/*
 * Checks how a text element lays out its glyphs: line breaks, the text box, alignment, scale, the
 * limits on glyphs and lines, and the rectangle and hot spot that follow from them. Font, break
 * mode, box and alignment are set first, and SetText then does the layout and stages six vertices
 * for each drawn glyph. Those vertices need room in a static glyph pool shared by all texts, so
 * the fixture sets up the fonts and the pool for each test and releases them after it.
 */
#include "ui/elements/VuvTextElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontFixtures.h"
#include "core/VekHash.h"
#include "render/VuvTexture.h"
#include "ui/elements/VuvHotSpot.h"

namespace {

// Widens plain ASCII to 16-bit characters and adds the closing 0, since SetText receives only a
// pointer and no length.
std::vector<uint16_t> Wide(const std::string& s) {
  std::vector<uint16_t> out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

// The system font (cells advancing 12, one pixel of spacing: 13 per character, lines of 21).
class UiTextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts from an empty font list, so that fonts loaded by an earlier test cannot be found
    // here.
    VuvFont::Cleanup();
    VuvFont::Init();
    VuvGlyphCacheElement::InitPool(10240);
  }
  void TearDown() override {
    VuvGlyphCacheElement::CleanupPool();
    VuvFont::Cleanup();
    VuvTexture::Cleanup();
  }
  // The left x of every glyph quad, in staging order, with the top y of each.
  static std::vector<std::pair<int, int>> Quads(const VuvTextElement& t) {
    std::vector<std::pair<int, int>> out;
    const auto v = t.GetPageVertices(0);
    // The first of a glyph's six vertices is its top left corner. The bound i + 5 < size also ends
    // the loop at once for an empty page.
    for (size_t i = 0; i + 5 < v.size(); i += 6) out.push_back({int(v[i].x), int(v[i].y)});
    return out;
  }
};

TEST_F(UiTextLayout, LayoutTable) {
  // advance is the sum over the whole text, even for glyphs that are not shown, while lines counts
  // only the lines that fit the box. A valign of 0 is top, 1 bottom and 3 baseline.
  struct Case {
    const char* what;
    std::string text;
    TextBreakT mode;
    uint16_t bw, bh;
    TextVAlignT valign;
    int advance, lines, widest;
    std::vector<std::pair<int, int>> quads;  // (x, y) of each glyph's cell corner
  };
  // At 13 a character, a width of 50 holds three letters (39), so a word of four is split, while
  // 60 holds the whole word (52). Without breaking, a box of 40 keeps the glyphs at 0, 13 and 26,
  // but the widest line still measures 78. In reformat mode three spaces count once in the
  // advance, 39, yet b is placed behind all of them at 52. At the bottom of a box 30 high the line
  // starts at 30 - 21 = 9.
  const Case cases[] = {
      {"two letters", "AB", 1, 0, 0, 0, 26, 1, 26, {{0, 0}, {13, 0}}},
      {"word break at 60", "aaaa bbbb", 1, 60, 0, 0, 117, 2, 52,
       {{0, 0}, {13, 0}, {26, 0}, {39, 0}, {0, 21}, {13, 21}, {26, 21}, {39, 21}}},
      {"no break met at 50: aaa / a / bbb / b", "aaaa bbbb", 1, 50, 0, 0, 117, 4, 39,
       {{0, 0}, {13, 0}, {26, 0}, {0, 21}, {0, 42}, {13, 42}, {26, 42}, {0, 63}}},
      {"none drops glyphs past the box", "aaaaaa", 0, 40, 0, 0, 78, 1, 78,
       {{0, 0}, {13, 0}, {26, 0}}},
      {"reformat measures a run as one space", "a   b", 3, 0, 0, 0, 39, 1, 39,
       {{0, 0}, {52, 0}}},
      {"box 30 high holds one line", "ab\ncd", 1, 0, 30, 0, 52, 1, 26, {{0, 0}, {13, 0}}},
      {"bottom keeps the last lines", "ab\ncd\nef", 1, 0, 30, 1, 78, 1, 26, {{0, 9}, {13, 9}}},
      {"baseline lifts by the descent", "A", 1, 0, 0, 3, 13, 1, 13, {{0, -3}}},
      {"newline after a space in reformat ends nothing", "a \nb", 3, 0, 0, 0, 39, 1, 39,
       {{0, 0}, {26, 0}}},
  };
  for (const Case& c : cases) {
    VuvTextElement t;
    t.SetFont("systemfont");
    t.SetTextBreak(c.mode);
    t.SetTextBox(c.bw, c.bh);
    t.SetTextAlign(0, c.valign);
    t.SetText(c.text.c_str());
    EXPECT_EQ(t.GetTotalAdvance(), c.advance) << c.what;
    EXPECT_EQ(t.GetLineCount(), c.lines) << c.what;
    EXPECT_EQ(t.GetWidestLine(), c.widest) << c.what;
    EXPECT_EQ(Quads(t), c.quads) << c.what;
  }
}

// A box of two lines with four lines of text of growing length: aligned to the top it shows
// the first two ("a", "bb": 3 glyphs), aligned to the bottom the last two ("ccc", "dddd": 7,
// the last one 4 wide).
TEST_F(UiTextLayout, AnOverflowingBoxShowsItsFirstOrLastLinesByAlignment) {
  struct Case {
    TextVAlignT valign;
    size_t glyphs;
    int lastX;
  };
  // A height of 50 has room for two lines of 21. The last glyph starts at 13 in "bb" and at 3 x 13
  // = 39 in "dddd".
  for (const Case& c : {Case{0, 3, 13}, Case{1, 7, 39}}) {
    VuvTextElement t;
    t.SetFont("systemfont");
    t.SetTextBreak(1);
    t.SetTextBox(0, 50);
    t.SetTextAlign(0, c.valign);
    t.SetText("a\nbb\nccc\ndddd");
    const auto quads = Quads(t);
    ASSERT_EQ(quads.size(), c.glyphs) << int(c.valign);
    EXPECT_EQ(quads.back().first, c.lastX) << int(c.valign);
    EXPECT_EQ(t.GetLineCount(), 2) << int(c.valign);
  }
}

TEST_F(UiTextLayout, NewAlignmentEmptiesTheElement) {
  VuvTextElement t;
  t.SetFont("systemfont");
  t.SetText("Play");
  EXPECT_EQ(t.GetPageQuadCount(0), 4u);
  // The old layout is dropped rather than realigned, so the text has to be set again after a
  // change of alignment.
  t.SetTextAlign(2, 0);
  EXPECT_EQ(t.GetPageQuadCount(0), 0u);
  EXPECT_EQ(t.GetTotalAdvance(), 0);
  t.SetTextBox(100, 0);
  t.SetText("Play");
  EXPECT_EQ(Quads(t).front().first, (100 - 52) / 2) << "centred in the box";
}

TEST_F(UiTextLayout, StagingKeeps512GlyphsAndLinesStayUnder80) {
  VuvTextElement t;
  t.SetFont("systemfont");
  // Glyphs past the 512th get no quad but still count in the advance, 600 x 13 = 7800.
  t.SetText(std::string(600, 'x').c_str());
  EXPECT_EQ(t.GetPageQuadCount(0), 512u);
  EXPECT_EQ(t.GetTotalAdvance(), 600 * 13);

  std::string many;
  for (int i = 0; i < 100; ++i) many += "a\n";
  VuvTextElement tall;
  tall.SetFont("systemfont");
  tall.SetTextBox(0, 60000);  // would be 2857 lines of 21
  tall.SetText(many.c_str());
  EXPECT_EQ(tall.GetLineCount(), 80);
  // Aligned to the bottom, the layout meets the same limit of 80 lines.
  tall.SetTextAlign(0, 1);
  tall.SetText(many.c_str());
  EXPECT_EQ(tall.GetLineCount(), 80);

  VuvTextElement flat;  // a line height of 0 counts as 1
  flat.SetFont("systemfont");
  flat.SetTextScale(1.0f, 0.0f);
  // With a height of 1 for each line a box of 5 has room for five lines, so all three are kept.
  flat.SetTextBox(0, 5);
  flat.SetText("a\nb\nc");
  EXPECT_EQ(flat.GetLineCount(), 3);
}

TEST_F(UiTextLayout, FullPoolLeavesThePageEmpty) {
  // Replaces the fixture's pool with one so small that the first text's eight glyphs use it up.
  // The second text then gets an empty page until the first gives its block back.
  VuvGlyphCacheElement::InitPool(8);  // one block
  VuvTextElement first, second;
  first.SetFont("systemfont");
  second.SetFont("systemfont");
  first.SetText("12345678");
  EXPECT_EQ(first.GetPageQuadCount(0), 8u);
  second.SetText("abc");
  EXPECT_EQ(second.GetPageQuadCount(0), 0u);
  EXPECT_TRUE(second.GetPageVertices(0).empty());
  first.SetText("");  // its block goes back
  second.SetText("abc");
  EXPECT_EQ(second.GetPageQuadCount(0), 3u);
}

TEST_F(UiTextLayout, GlyphQuadIsTwoTriangles) {
  VuvTextElement t;
  t.SetFont("systemfont");
  t.SetTextScale(2.0f, 2.0f);
  t.SetText("A");
  // The triangles are vertices 0, 1, 2 and 3, 4, 5. The first has the top left, bottom left and
  // top right corners, and vertex 4 is the bottom right. A cell of 14 x 20 scaled by 2 gives 28 x
  // 40.
  const auto v = t.GetPageVertices(0);
  ASSERT_EQ(v.size(), 6u);
  const VuvFont::Glyph* g = VuvFont::Find(VekHash("systemfont").Get())->FindGlyph('A');
  EXPECT_EQ(v[0].x, 0.0f);
  EXPECT_EQ(v[1].y, 40.0f);
  EXPECT_EQ(v[2].x, 28.0f);
  EXPECT_EQ(v[4].u, g->uRight);
  EXPECT_EQ(v[4].v, g->vBottom);
  EXPECT_EQ(v[3].x, v[1].x);
  EXPECT_EQ(v[5].y, v[2].y);
  // The scale applies to the glyph's advance but not to the pixel of spacing.
  EXPECT_EQ(t.GetTotalAdvance(), 25);  // 12 x 2 + 1
}

TEST_F(UiTextLayout, RectAndHotSpotFollowTheAlignment) {
  VuvTextElement t;
  t.SetFont("systemfont");
  t.SetTextBox(100, 50);
  // Here 1 and 1 mean right and bottom. The text is 26 wide and 21 high, so its rectangle starts
  // at 100 - 26 = 74 and 50 - 21 = 29.
  t.SetTextAlign(1, 1);
  t.SetText("AB");
  float x0, y0, x1, y1;
  t.GetRect(x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x0, 74.0f);
  EXPECT_FLOAT_EQ(y0, 29.0f);
  EXPECT_FLOAT_EQ(x1, 100.0f);
  EXPECT_FLOAT_EQ(y1, 50.0f);
  // The margin of 2 is added around the text's rectangle and not around its box: 74 - 2 = 72 and
  // 50 + 2 = 52.
  t.CreateHotSpot(2.0f);
  EXPECT_FLOAT_EQ(t.mHotSpot->mLeft, 72.0f);
  EXPECT_FLOAT_EQ(t.mHotSpot->mBottom, 52.0f);
}

TEST_F(UiTextLayout, WriterFontAndNoFont) {
  LoadFont(MakeFontDesc("gamefont_small", 14));
  VuvTextElement t;
  EXPECT_EQ(t.SetText("lost"), 0) << "no font lays out nothing";
  t.SetFont("gamefont_small");
  const auto text = Wide("Play game");
  // The return value counts characters, the space included, so it is one more than the number of
  // quads.
  EXPECT_EQ(t.SetText(text.data()), 9);
  EXPECT_EQ(t.GetPageQuadCount(0), 8u) << "the space has no quad";
  // An unknown name leaves the element without a font; the previous one is not kept.
  t.SetFont("missing");
  EXPECT_EQ(t.GetFont(), nullptr);
}

}  // namespace
