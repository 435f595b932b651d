/*
 * Renders a font face into glyph records and coverage pages, and turns such a description into
 * nested chunks. RasterizeFont fills a FontDesc in memory and WriteFont later serialises it,
 * widening each coverage byte to a four-byte texel only at that point. RasterizeSystemFontImage is
 * a separate path that draws onto a fixed grid of 16-bit texels and uses no FontDesc. Both
 * renderers hold FreeType in a local Library, so its handles are released on every return.
 */
#include "tools/font/FontWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <algorithm>
#include <memory>

#include "tools/chunk/ChunkWriter.h"
#include "tools/render/TextureWriter.h"

namespace {

constexpr uint32_t kFormatA8R8G8B8 = 21;

void WriteHead(ChunkWriter& w, const FontDesc& font) {
  // Works on a copy, so the caller's description keeps its own counts. Only a negative stated
  // count falls back to the vector's size: stating 5 with three glyphs writes 5, and stating 0
  // writes 0.
  font_layout::Head head = font.head;
  head.glyphCount = uint16_t(font.statedGlyphCount >= 0 ? font.statedGlyphCount : int(font.glyphs.size()));
  head.textureCount = uint8_t(font.statedPageCount >= 0 ? font.statedPageCount : int(font.pages.size()));
  uint8_t bytes[font_layout::kHeadSize];
  font_layout::EncodeHead(head, bytes);
  w.Begin("HEAD");
  w.Bytes(bytes, sizeof bytes);
  w.End();
}

TextureDesc PageTexture(const FontPageDesc& page) {
  TextureDesc t;
  t.name = page.name;
  TextureEncodingDesc e;
  e.format = kFormatA8R8G8B8;
  e.width = int16_t(page.width);
  e.height = int16_t(page.height);
  TextureLevelDesc level;
  level.texels.reserve(size_t(page.width) * page.height * 4);
  for (size_t i = 0; i < size_t(page.width) * page.height; ++i) {
    // Coverage shorter than the page is allowed; the missing texels come out fully transparent.
    const uint8_t a = i < page.coverage.size() ? page.coverage[i] : 0;
    level.texels.insert(level.texels.end(), {0xFF, 0xFF, 0xFF, a});  // B, G, R, A
  }
  e.faces.push_back({level});
  t.encodings.push_back(e);
  return t;
}

struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // The face goes first, because closing the library destroys its faces too. The null checks cover
  // an Open that stopped halfway.
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  // gridFit: the face's hinting fits stems to the pixel grid across as well as down (FreeType's
  // classic interpreter), so that a vertical stroke one pixel wide is one pixel of full
  // coverage in the image, not two faint ones. Small interface text is drawn pixel for pixel.
  bool Open(const std::string& path, uint32_t pixelSize, std::string& error, bool gridFit = false) {
    if (FT_Init_FreeType(&lib) != 0) {
      error = "FreeType cannot start";
      return false;
    }
    if (gridFit) {
      FT_UInt classic = TT_INTERPRETER_VERSION_35;
      // The result is ignored: if FreeType refuses this version, the font is still rendered, with
      // the default hinting.
      FT_Property_Set(lib, "truetype", "interpreter-version", &classic);
    }
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
      error = "cannot read the face " + path;
      return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) {
      error = "the face has no size " + std::to_string(pixelSize);
      return false;
    }
    return true;
  }
};

// Saturates instead of wrapping: 300 becomes 255 and -3 becomes 0.
uint8_t Clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

void WriteFont(ChunkWriter& w, const FontDesc& font) {
  w.Begin("font");
  w.Chunk("NAME", font.name);
  if (!font.headAfterBody) WriteHead(w, font);
  w.Begin("FBOD");
  // Records go out in the vector's order without sorting, so the caller must supply them in code
  // order.
  for (const font_layout::GlyphRecord& g : font.glyphs) {
    uint8_t bytes[font_layout::kGlyphRecordSize];
    font_layout::EncodeGlyph(g, bytes);
    w.Bytes(bytes, sizeof bytes);
  }
  w.End();
  w.Begin("FTEX");
  for (const FontPageDesc& page : font.pages) {
    // The stated name changes only this chunk; the texture written next still carries page.name.
    w.Chunk("NAME", page.statedName.empty() ? page.name : page.statedName);
    WriteTexture(w, PageTexture(page));
  }
  w.End();
  if (font.headAfterBody) WriteHead(w, font);
  w.End();
}

bool RasterizeFont(const std::string& facePath, const std::string& name, uint32_t pixelSize,
                   const CodeRanges& codes, uint32_t pageSize, FontDesc& out, std::string& error) {
  // The lower limit on pageSize also keeps the unsigned pageSize - 2 below from wrapping.
  if (pixelSize == 0 || pixelSize > kMaxFontPixelSize || pageSize < 16) {
    error = "a font of " + std::to_string(pixelSize) + " pixels on pages of " + std::to_string(pageSize) +
            " is out of range (1 to " + std::to_string(kMaxFontPixelSize) + " pixels, pages of 16 or more)";
    return false;
  }
  Library ft;
  // Nothing has touched out yet, so a failed call leaves it as it was.
  if (!ft.Open(facePath, pixelSize, error, true)) return false;
  const FT_Size_Metrics& m = ft.face->size->metrics;
  // Metrics are in 1/64 pixel, and the descender is negative below the baseline: -256 >> 6 is -4,
  // kept as 4.
  const int ascent = int(m.ascender >> 6), descent = int(-(m.descender >> 6));
  out = FontDesc();
  out.name = name;
  out.head.height = Clamp8(ascent + descent);
  out.head.descent = int8_t(std::clamp(descent, -128, 127));
  out.head.ascent = Clamp8(ascent);

  // Shelf packing, one pixel apart, a new page when one is full.
  uint32_t x = 1, y = 1, shelf = 0;
  auto newPage = [&] {
    FontPageDesc page;
    page.name = name + "_page" + std::to_string(out.pages.size());
    page.width = page.height = pageSize;
    page.coverage.assign(size_t(pageSize) * pageSize, 0);
    out.pages.push_back(std::move(page));
    x = y = 1;
    shelf = 0;
  };
  // Opened before the loop so that pages.back() exists; a font without glyphs still gets one blank
  // page.
  newPage();
  for (const auto& [first, last] : codes) {
    // The counter is wider than the 16-bit codes, so a run ending at 65535 still terminates.
    for (uint32_t code = first; code <= last; ++code) {
      if (FT_Load_Char(ft.face, code, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = ft.face->glyph;
      const FT_Bitmap& bmp = slot->bitmap;
      // Larger glyphs are cut to leave a margin on both sides: at most 254 pixels on a page of
      // 256.
      const uint32_t w = std::min<uint32_t>(bmp.width, pageSize - 2);
      const uint32_t h = std::min<uint32_t>(bmp.rows, pageSize - 2);
      // On a page of 256 with x at 240, a width of 15 just fits (256), while 16 gives 257 and
      // starts a new row.
      if (x + w + 1 > pageSize) {
        x = 1;
        y += shelf + 1;
        shelf = 0;
      }
      // Tested after the row change, which may have moved y, and before the page reference is
      // taken, since adding a page can relocate the vector.
      if (y + h + 1 > pageSize) newPage();
      FontPageDesc& page = out.pages.back();
      for (uint32_t r = 0; r < h; ++r) {
        for (uint32_t c = 0; c < w; ++c) {
          page.coverage[size_t(y + r) * pageSize + x + c] = bmp.buffer[r * bmp.pitch + c];
        }
      }
      // A space has an empty bitmap but still gets a record, because its advance is needed.
      font_layout::GlyphRecord g;
      g.code = uint16_t(code);
      g.page = uint8_t(out.pages.size() - 1);
      g.advance = Clamp8(int(slot->advance.x >> 6));
      // The cell from the pen at the line's top: the baseline lies ascent pixels down.
      const int top = std::max(0, ascent - slot->bitmap_top);
      // A glyph reaching left of the pen is moved right to start at it, as the record's byte
      // cannot be negative.
      const int left = std::max(0, slot->bitmap_left);
      g.left = Clamp8(left);
      g.right = Clamp8(left + int(w));
      g.top = Clamp8(top);
      g.bottom = Clamp8(top + int(h));
      const float s = float(pageSize);
      // Coordinates lie on texel edges: x = 1 and w = 8 on a page of 256 give 1/256 and 9/256.
      g.uLeft = float(x) / s;
      g.uRight = float(x + w) / s;
      g.vTop = float(y) / s;
      g.vBottom = float(y + h) / s;
      out.glyphs.push_back(g);
      x += w + 1;
      shelf = std::max(shelf, h);
    }
  }
  return true;
}

bool RasterizeSystemFontImage(const std::string& facePath, std::vector<uint16_t>& image,
                              std::string& error) {
  constexpr uint32_t kWidth = 256, kHeight = 128, kCellW = 16, kCellH = 21, kBaseline = 16;
  Library ft;
  if (!ft.Open(facePath, 15, error)) return false;
  image.assign(kWidth * kHeight, 0x0FFF);  // white, transparent
  for (uint32_t i = 0; i < 96; ++i) {
    // A character that fails to load leaves its cell blank and does not fail the image.
    if (FT_Load_Char(ft.face, 32 + i, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bmp = slot->bitmap;
    // For 'A', i is 33: column 1 and row 2, so the area starts at (17, 43). Six rows of 21 take
    // 126 of the 128 lines.
    const int cellX = int(kCellW * (i % 16) + 1), cellY = int(kCellH * (i / 16) + 1);
    // Signed, since a glyph's bearings can place its corner outside the cell; the test below drops
    // such pixels.
    const int ox = cellX + 2 + slot->bitmap_left, oy = cellY + int(kBaseline) - slot->bitmap_top;
    for (uint32_t r = 0; r < bmp.rows; ++r) {
      for (uint32_t c = 0; c < bmp.width; ++c) {
        const int px = ox + int(c), py = oy + int(r);
        // Inside the glyph's own 14 x 20 area of the cell.
        if (px < cellX || px >= cellX + 14 || py < cellY || py >= cellY + 20) continue;
        // Scales 0..255 to 0..15 with rounding: 128 gives 2047 / 255 = 8, and 255 gives 15.
        const uint16_t alpha = uint16_t((bmp.buffer[r * bmp.pitch + c] * 15 + 127) / 255);
        image[size_t(py) * kWidth + px] = uint16_t(alpha << 12 | 0x0FFF);
      }
    }
  }
  return true;
}
