#pragma once
// VuvFont: a bitmap font mapping UTF-16 codes to glyph cells on one or more textures, with
// per-glyph advance, cell rectangle (pixels from the pen, y downward) and texture
// coordinates, and three line metrics. Fonts live in a small registry keyed by the hash of
// their name, rebuilt for every game state: Init builds the built-in "systemfont", Read adds
// the "font" chunks of the loaded levels (the first font of a name wins), Cleanup forgets them.
// Textures belong to the texture table; a font owns only its glyph and range arrays.
//
// Readers refuse, with a warning and nothing registered: "FBOD" or "FTEX" before "HEAD",
// counts that do not fit their chunk, no glyph records, codes out of order or repeated, and a
// page whose texture is not found. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekHashTable.h"

class VekFileChunk;
class VekMemChunk;
class VuvTexture;

class VuvFont {
 public:
  struct Glyph {
    uint16_t code = 0;
    uint8_t advance = 0;  // pixels the pen moves, before scaling
    uint8_t page = 0;     // texture index
    uint8_t left = 0, right = 0, top = 0, bottom = 0;
    float uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
  };

  static constexpr int kRegistrySlots = 16;  // at most 15 fonts at a time
  static constexpr uint32_t kSystemFontTextureName = 0x274E1290;
  static constexpr int kSystemImageWidth = 256, kSystemImageHeight = 128;
  static constexpr int kSystemCellWidth = 16, kSystemCellHeight = 21;

  virtual ~VuvFont() = default;
  virtual uint8_t GetNumTextures() const = 0;
  virtual const VuvTexture* GetTexture(uint8_t page) const = 0;
  virtual const Glyph* FindGlyph(uint16_t code) const = 0;
  virtual bool IsPrintingChar(uint16_t code) const = 0;

  uint32_t GetNameHash() const { return mNameHash; }
  uint8_t GetHeight() const { return mHeight; }
  int8_t GetDescent() const { return mDescent; }
  uint8_t GetAscent() const { return mAscent; }
  uint16_t GetGlyphCount() const { return uint16_t(mGlyphs.size()); }

  // Reads a "font" chunk and registers the font unless one of that name is there.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);
  static void Init();
  static void Cleanup();
  // The registered font of that name hash; while sJapaneseOnly is set, every name but
  // "systemfont" gives the font "japanese".
  static const VuvFont* Find(uint32_t nameHash);
  // The built-in image: 256 x 128 A4R4G4B4 texels in the machine's order (white, coverage in
  // the alpha nibble), characters 32 to 127 in 16 x 21 cells.
  static const uint16_t* GetSystemFontImage();

  static inline bool sJapaneseOnly = false;

 protected:
  friend class VuvFontReader;
  // Registers the font under its name unless the name is taken; false (the caller keeps it)
  // when not registered.
  static bool Register(VuvFont* font);

  uint32_t mNameHash = 0;
  std::vector<Glyph> mGlyphs;
  uint8_t mHeight = 0;
  int8_t mDescent = 0;
  uint8_t mAscent = 0;

 private:
  static VekHashTable<kRegistrySlots> s_fontHashTable;
};

// A grid font on one texture: glyphs are the codes 32 .. 32 + count - 1 in code order.
class VuvFixedWidthFont : public VuvFont {
 public:
  VuvFixedWidthFont(const char* name, const VuvTexture* texture, uint32_t textureWidth,
                    uint32_t textureHeight, uint8_t cellWidth, uint8_t cellHeight, int8_t ascent,
                    uint32_t maxGlyphs);
  uint8_t GetNumTextures() const override { return 1; }
  const VuvTexture* GetTexture(uint8_t) const override { return mTexture; }
  const Glyph* FindGlyph(uint16_t code) const override;
  bool IsPrintingChar(uint16_t code) const override;

 private:
  const VuvTexture* mTexture;
};

// A font from a "font" chunk: glyph records in ascending code order, found through the runs
// of consecutive codes.
class VuvVariableWidthFont : public VuvFont {
 public:
  struct Range {
    uint16_t first, last;
  };
  uint8_t GetNumTextures() const override { return uint8_t(mTextures.size()); }
  const VuvTexture* GetTexture(uint8_t page) const override {
    return page < mTextures.size() ? mTextures[page] : nullptr;
  }
  const Glyph* FindGlyph(uint16_t code) const override;
  bool IsPrintingChar(uint16_t code) const override;
  const std::vector<Range>& GetRanges() const { return mRanges; }

 private:
  friend class VuvFontReader;
  std::vector<const VuvTexture*> mTextures;
  std::vector<Range> mRanges;
};
