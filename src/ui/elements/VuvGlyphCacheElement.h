#pragma once
// VuvGlyphCacheElement: ready-made vertex data of laid-out glyphs, per font page a chain of
// vertex blocks taken from one shared pool of fixed-size blocks (8 quads each), so that drawing
// costs one primitive per page and no layout. Quads arrive through Begin, AddGlyph and End via
// one shared staging area of 512 quads: one element's Begin ... End must not interleave with
// another's. A full pool leaves a page without glyphs; a full staging area takes no more.
//
// The pool lives for one game state (InitPool after the fonts, CleanupPool at teardown, after
// every element holding blocks is gone or cleared). Main thread only.

#include <cstdint>
#include <vector>

#include "ui/elements/VuvElementBatch.h"
#include "ui/elements/VuvFont.h"
#include "ui/elements/VuvInterfaceElement.h"

class pcInterfaceShader;

// 0 normal; 1 drawn with a drop shadow (also "glow" and "big_glow"); 2 selected (as normal).
using TextStyleT = int32_t;

class VuvGlyphCacheElement : public VuvInterfaceElement {
 public:
  // Position and texture coordinates, as the interface's runs gather them.
  using Vertex = VuvElementBatch::Corner;
  static_assert(sizeof(Vertex) == 20, "the glyph vertex is format 514's 20 bytes");
  static constexpr uint32_t kBlockVertices = 48;  // 8 quads of two triangles
  struct Block {
    Vertex vertices[kBlockVertices];
    uint32_t used = 0;
    Block* next = nullptr;
  };
  static constexpr uint32_t kMaxStagedQuads = 512;

  explicit VuvGlyphCacheElement(const char* name) : VuvInterfaceElement(name) {}
  VuvGlyphCacheElement() = default;
  ~VuvGlyphCacheElement() override { Cleanup(); }

  void SetBlendMode(BlendModeT mode) override { mBlendMode = mode; }
  bool DrawsInRuns() const override { return true; }
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;
  // Returns the blocks, releases the shaders and forgets the font.
  virtual void Cleanup();

  // A pool of (quads + 7) / 8 blocks, all free.
  static void InitPool(int quads);
  static void CleanupPool();
  static uint32_t GetFreeBlockCount();

  // The font by name (null for a null or empty name); the laid-out text is dropped.
  void SetFont(const char* name);
  const VuvFont* GetFont() const { return mFont; }
  void Begin();
  // Stages one glyph's quad at the pen (x, y) with the scale; false when the staging area is
  // full (or there is no font).
  bool AddGlyph(const VuvFont::Glyph& glyph, int x, int y, float sx, float sy);
  void End();
  void Clear();

  // What is cached: quads of a page and the page's vertices in chain order.
  uint32_t GetPageQuadCount(uint32_t page) const { return page < mPages.size() ? mPages[page].quads : 0; }
  std::vector<Vertex> GetPageVertices(uint32_t page) const;
  uint32_t GetPageCount() const { return uint32_t(mPages.size()); }

  BlendModeT mBlendMode = kBlendAlpha;
  TextStyleT mTextStyle = 0;

 protected:
  struct Page {
    uint32_t quads = 0;
    Block* chain = nullptr;
    pcInterfaceShader* shader = nullptr;  // one reference; null without a device
  };
  void ReallocateCache();
  static void FreeChain(Block*& chain);

  const VuvFont* mFont = nullptr;
  std::vector<Page> mPages;
};
