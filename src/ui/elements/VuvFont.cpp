/*
 * Loads, registers and looks up the fonts that text is laid out with. A font chunk goes through
 * VuvFontReader::Read, which builds a variable-width font and checks it, and then Register files
 * it under its name hash in the shared table that Find searches. Init adds the built-in system
 * font, a fixed grid of cells over an image compiled into the program. Registered fonts belong to
 * the table until Cleanup deletes them, so a pointer from Find must not be kept past that call.
 */
#include "ui/elements/VuvFont.h"

#include <cstring>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "ui/elements/FontChunkLayout.h"

// The built-in image, made at build time from a monospaced face by the font writer.
extern const uint16_t kKorvalenSystemFontImage[VuvFont::kSystemImageWidth * VuvFont::kSystemImageHeight];

VekHashTable<VuvFont::kRegistrySlots> VuvFont::s_fontHashTable;

namespace {

constexpr uint32_t kSystemFontName = VekHash("systemfont").Get();
constexpr uint32_t kJapaneseFontName = VekHash("japanese").Get();
constexpr uint32_t kFontTagName = vek::chunk::MakeTag("NAME");
constexpr uint32_t kTagHead = vek::chunk::MakeTag("HEAD");
constexpr uint32_t kFontTagBody = vek::chunk::MakeTag("FBOD");
constexpr uint32_t kTagTextures = vek::chunk::MakeTag("FTEX");
constexpr uint32_t kMaxNameBytes = 256;

// Made by Init only when there is a device, and deleted by Cleanup. Without a device it stays null
// and the system font is still registered, with its metrics but no picture.
VuvTexture* gSystemFontTexture = nullptr;

VuvFont::Glyph FromRecord(const font_layout::GlyphRecord& r) {
  VuvFont::Glyph g;
  g.code = r.code;
  g.advance = r.advance;
  g.page = r.page;
  g.left = r.left;
  g.right = r.right;
  g.top = r.top;
  g.bottom = r.bottom;
  g.uLeft = r.uLeft;
  g.uRight = r.uRight;
  g.vTop = r.vTop;
  g.vBottom = r.vBottom;
  return g;
}

}  // namespace

// Reads one "font" chunk into a variable-width font; null (with a warning) when malformed.
class VuvFontReader {
 public:
  template <class Chunk>
  static VuvVariableWidthFont* Read(Chunk& chunk);
};

template <class Chunk>
VuvVariableWidthFont* VuvFontReader::Read(Chunk& chunk) {
  // Held by a unique_ptr so that the early returns below free a half-read font; release() hands it
  // over only once the checks have passed.
  auto font = std::make_unique<VuvVariableWidthFont>();
  bool haveHead = false;
  font_layout::Head head;
  char name[kMaxNameBytes] = "";
  // HEAD must come before FBOD and FTEX, because it holds the glyph and texture counts they are
  // read by. Children with other tags are passed over.
  while (chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (!child.IsValid()) break;
    const uint32_t id = child.GetId();
    if (id == kFontTagName) {
      // An unreadable name becomes empty and hashes to 0, which the check after the loop rejects.
      if (!child.ReadString(name, kMaxNameBytes)) name[0] = 0;
      font->mNameHash = name[0] ? VekHash(name).Get() : 0;
    } else if (id == kTagHead) {
      uint8_t bytes[font_layout::kHeadSize];
      VEK_FAIL_COND_V(!child.ReadData(bytes, sizeof bytes), nullptr,
                      "font \"%s\": HEAD of %u bytes is short", name, child.GetSize());
      head = font_layout::DecodeHead(bytes);
      font->mHeight = head.height;
      font->mDescent = head.descent;
      font->mAscent = head.ascent;
      haveHead = true;
    } else if (id == kFontTagBody) {
      VEK_FAIL_COND_V(!haveHead, nullptr, "font \"%s\": FBOD before HEAD", name);
      // Multiplied in 64 bits so that a huge glyph count cannot wrap to a small size, and checked
      // before reserve so that a corrupt count does not ask for memory the chunk could never fill.
      const uint64_t need = uint64_t(head.glyphCount) * font_layout::kGlyphRecordSize;
      VEK_FAIL_COND_V(need > child.GetSize(), nullptr,
                      "font \"%s\": %u glyphs do not fit FBOD of %u bytes", name,
                      head.glyphCount, child.GetSize());
      font->mGlyphs.clear();
      font->mGlyphs.reserve(head.glyphCount);
      uint8_t record[font_layout::kGlyphRecordSize];
      for (uint32_t i = 0; i < head.glyphCount; ++i) {
        if (!child.ReadData(record, sizeof record)) return nullptr;
        font->mGlyphs.push_back(FromRecord(font_layout::DecodeGlyph(record)));
      }
    } else if (id == kTagTextures) {
      VEK_FAIL_COND_V(!haveHead, nullptr, "font \"%s\": FTEX before HEAD", name);
      // Each page is a pair of children, a name and then the texture itself. Pages start as null,
      // so one without a usable name keeps its index and fails the font only if a glyph refers to
      // it.
      font->mTextures.assign(head.textureCount, nullptr);
      for (uint32_t page = 0; page < head.textureCount; ++page) {
        VEK_FAIL_COND_V(!child.HasNextChild(), nullptr, "font \"%s\": FTEX lacks page %u", name,
                        page);
        Chunk nameChunk = child.ReadNextChild();
        char textureName[kMaxNameBytes] = "";
        if (!nameChunk.IsValid() || !nameChunk.ReadString(textureName, kMaxNameBytes)) textureName[0] = 0;
        VEK_FAIL_COND_V(!child.HasNextChild(), nullptr, "font \"%s\": FTEX lacks texture %u",
                        name, page);
        Chunk texture = child.ReadNextChild();
        if (!texture.IsValid()) return nullptr;
        VuvTexture::Read(texture);
        // The texture is fetched back by the hash of its name, so the page name must match the
        // name the texture is registered under.
        font->mTextures[page] = textureName[0] ? VuvTexture::Find(VekHash(textureName).Get()) : nullptr;
      }
    }
  }
  // What the layout relies on: records, in strictly ascending codes, on pages that exist.
  VEK_FAIL_COND_V(font->mNameHash == 0, nullptr, "font chunk without a name");
  VEK_FAIL_COND_V(font->mGlyphs.empty(), nullptr, "font \"%s\" has no glyph records", name);
  for (size_t i = 0; i < font->mGlyphs.size(); ++i) {
    const VuvFont::Glyph& g = font->mGlyphs[i];
    VEK_FAIL_COND_V(i > 0 && g.code <= font->mGlyphs[i - 1].code, nullptr,
                    "font \"%s\": glyph code %u is out of order or repeated", name, g.code);
    VEK_FAIL_COND_V(g.page >= font->mTextures.size() || font->mTextures[g.page] == nullptr, nullptr,
                    "font \"%s\": glyph %u uses page %u, whose texture is missing", name, g.code,
                    g.page);
  }
  // Folds consecutive codes into ranges: codes 65, 66, 67, 97 give {65, 67} and {97, 97}.
  // FindGlyph derives glyph indices from these ranges, so mGlyphs must not be reordered or changed
  // afterwards without rebuilding them.
  for (size_t i = 0; i < font->mGlyphs.size(); ++i) {
    const uint16_t code = font->mGlyphs[i].code;
    if (i == 0 || code > font->mRanges.back().last + 1) {
      font->mRanges.push_back({code, code});
    } else {
      font->mRanges.back().last = code;
    }
  }
  return font.release();
}

// True means the table now owns the font; on false it still belongs to the caller, who must delete
// it.
bool VuvFont::Register(VuvFont* font) {
  if (s_fontHashTable.Find(font->mNameHash)) return false;  // the first of a name wins
  return s_fontHashTable.Add(font->mNameHash, font);  // a full registry warns
}

void VuvFont::Read(VekFileChunk& chunk) {
  VuvFont* font = VuvFontReader::Read(chunk);
  if (font && !Register(font)) delete font;
}

void VuvFont::Read(VekMemChunk& chunk) {
  VuvFont* font = VuvFontReader::Read(chunk);
  if (font && !Register(font)) delete font;
}

const uint16_t* VuvFont::GetSystemFontImage() { return kKorvalenSystemFontImage; }

void VuvFont::Init() {
  // A second Init keeps the existing texture; its new font is then refused as a duplicate and
  // deleted.
  if (VuvRenderer::pcGetDevice() && !gSystemFontTexture) {
    gSystemFontTexture = new VuvTexture(kSystemImageWidth, kSystemImageHeight, D3DFMT_A4R4G4B4, 1, 0,
                                        D3DPOOL_MANAGED, kSystemFontTextureName);
    auto* device = static_cast<IDirect3DTexture9*>(gSystemFontTexture->GetDeviceTexture());
    D3DLOCKED_RECT locked{};
    if (device && device->LockRect(0, &locked, nullptr, 0) == D3D_OK && locked.pBits &&
        locked.Pitch >= int32_t(kSystemImageWidth * 2)) {
      // Copied row by row because the locked pitch may be wider than the image's two bytes per
      // pixel.
      for (int row = 0; row < kSystemImageHeight; ++row) {
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch),
                    kKorvalenSystemFontImage + row * kSystemImageWidth, kSystemImageWidth * 2);
      }
      device->UnlockRect(0);
    }
  }
  auto* font = new VuvFixedWidthFont("systemfont", gSystemFontTexture, kSystemImageWidth,
                                     kSystemImageHeight, kSystemCellWidth, kSystemCellHeight, 18,
                                     160);
  if (!Register(font)) delete font;
}

void VuvFont::Cleanup() {
  // The fonts go before the system texture, since the system font points to it. Slots with key 0
  // count as empty.
  for (int slot = 0; slot < kRegistrySlots; ++slot) {
    if (s_fontHashTable.KeyAt(slot) != 0) delete static_cast<VuvFont*>(s_fontHashTable.ValueAt(slot));
  }
  s_fontHashTable.Clear();
  delete gSystemFontTexture;
  gSystemFontTexture = nullptr;
}

const VuvFont* VuvFont::Find(uint32_t nameHash) {
  // In Japanese-only mode any name except the system font's leads to the Japanese font.
  if (sJapaneseOnly && nameHash != kSystemFontName) nameHash = kJapaneseFontName;
  return s_fontHashTable.FindAs<VuvFont>(nameHash);
}

// ---- Fixed width ----

VuvFixedWidthFont::VuvFixedWidthFont(const char* name, const VuvTexture* texture,
                                     uint32_t textureWidth, uint32_t textureHeight,
                                     uint8_t cellWidth, uint8_t cellHeight, int8_t ascent,
                                     uint32_t maxGlyphs)
    : mTexture(texture) {
  mNameHash = VekHash(name).Get();
  mHeight = cellHeight;
  mAscent = uint8_t(ascent);
  mDescent = int8_t(cellHeight - ascent);
  // A zero cell size gives a count of 0, so the loop that divides by columns never runs.
  const uint32_t columns = cellWidth ? textureWidth / cellWidth : 0;
  uint32_t count = cellHeight ? (columns * (textureHeight / cellHeight)) % 65536 : 0;
  // The cap also limits the codes: 160 glyphs cover 32 to 191.
  if (count != 0 && maxGlyphs < count) count = maxGlyphs;
  const float tw = float(textureWidth), th = float(textureHeight);
  for (uint32_t i = 0; i < count; ++i) {
    // The added 1 skips the first texel column and row of a cell. With 16 columns of 16 by 24
    // cells, glyph 17 starts at x = 16 * 1 + 1 = 17, y = 24 * 1 + 1 = 25, and its right edge is 17
    // + 15 = 32, where the next cell begins.
    const uint32_t x = cellWidth * (i % columns) + 1, y = cellHeight * (i / columns) + 1;
    Glyph g;
    g.code = uint16_t(32 + i);
    g.advance = uint8_t(cellWidth - 4);
    g.right = uint8_t(cellWidth - 2);
    g.bottom = uint8_t(cellHeight - 1);
    g.uLeft = float(x) / tw;
    g.uRight = float(x + cellWidth - 1) / tw;
    g.vTop = float(y) / th;
    g.vBottom = float(y + cellHeight - 1) / th;
    mGlyphs.push_back(g);
  }
}

const VuvFont::Glyph* VuvFixedWidthFont::FindGlyph(uint16_t code) const {
  // Wraps to a huge value for codes below 32, which the test in the next line turns away.
  const uint32_t i = uint32_t(code) - 32;
  return code >= 32 && i < mGlyphs.size() ? &mGlyphs[i] : nullptr;
}

bool VuvFixedWidthFont::IsPrintingChar(uint16_t code) const {
  // Starts at 33 because the space, code 32, has a glyph but prints nothing.
  return code >= 33 && uint32_t(code) < 32 + mGlyphs.size();
}

// ---- Variable width ----

const VuvFont::Glyph* VuvVariableWidthFont::FindGlyph(uint16_t code) const {
  // Counts the glyphs in the ranges passed so far. With {65, 67} and {97, 99}, code 98 passes
  // three glyphs and adds 98 - 97, giving index 4; code 80 falls in the gap before 97 and gives
  // null.
  size_t index = 0;
  for (const Range& r : mRanges) {
    if (r.last >= code) {
      if (code < r.first) return nullptr;
      index += code - r.first;
      return index < mGlyphs.size() ? &mGlyphs[index] : nullptr;
    }
    index += size_t(r.last - r.first) + 1;
  }
  return nullptr;
}

bool VuvVariableWidthFont::IsPrintingChar(uint16_t code) const {
  const Glyph* g = FindGlyph(code);
  // A glyph without width, such as a space that only advances, does not count as printing.
  return g && g->right > g->left;
}
