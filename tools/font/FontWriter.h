#pragma once
// "font" chunks as VuvFont::Read reads them: "NAME", "HEAD" (glyph count, page count, height,
// descent, ascent), "FBOD" (24-byte glyph records in code order) and "FTEX" (per page a "NAME"
// chunk and a "tex_" chunk of white A8R8G8B8 texels with the coverage in alpha). Counts are
// written as given and the order of the children can be changed, so tests can write malformed
// fonts too.
//
// RasterizeFont renders a TrueType face with FreeType into such a font, its stems fitted to the
// pixel grid both ways; the built-in "systemfont" image is rendered from a monospaced face the
// same way, with the stems fitted downward only (FreeType's default).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/elements/FontChunkLayout.h"

class ChunkWriter;

struct FontPageDesc {
  std::string name;  // the texture's name (in "FTEX" and inside "tex_")
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;  // width x height, rows from the top
  std::string statedName;         // the "FTEX" name when it should differ; empty: name
};

struct FontDesc {
  std::string name;
  font_layout::Head head;  // glyph and page counts are filled from the vectors unless stated
  std::vector<font_layout::GlyphRecord> glyphs;
  std::vector<FontPageDesc> pages;
  int statedGlyphCount = -1, statedPageCount = -1;  // -1: the vectors' sizes
  bool headAfterBody = false;                       // writes "HEAD" last
};

void WriteFont(ChunkWriter& w, const FontDesc& font);

// The codes of a font: inclusive runs.
using CodeRanges = std::vector<std::pair<uint16_t, uint16_t>>;

// The largest pixel size a font is rendered at: its glyphs fit a page of 256 and its height
// the head's byte.
constexpr uint32_t kMaxFontPixelSize = 128;

// Renders the face at the given pixel size (1 to kMaxFontPixelSize) into pages of pageSize x
// pageSize (at least 16); false with a message when the face cannot be read or a size is out
// of range.
bool RasterizeFont(const std::string& facePath, const std::string& name, uint32_t pixelSize,
                   const CodeRanges& codes, uint32_t pageSize, FontDesc& out, std::string& error);

// The built-in font image: 256 x 128 A4R4G4B4 values (white, coverage in the alpha nibble),
// characters 32 to 127 in 16 x 21 cells whose glyph area starts one pixel into the cell.
bool RasterizeSystemFontImage(const std::string& facePath, std::vector<uint16_t>& image,
                              std::string& error);

// Where the build finds the faces (fonts-dejavu-core).
inline constexpr const char* kSansFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kMonoFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
