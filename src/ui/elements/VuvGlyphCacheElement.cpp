#include "ui/elements/VuvGlyphCacheElement.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/VekHash.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcInterfaceShader.h"
#include "ui/elements/VuvElementBatch.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

struct StagedQuad {
  float x0, y0, u0, v0, x1, y1, u1, v1;
  uint32_t page;
};

struct FreeBytes {
  void operator()(void* p) const { std::free(p); }
};

// The blocks are handed out from the free list, and when it is empty the next block of the
// storage that was never handed out: the storage comes zeroed from the system and is written
// only as blocks are used, so a state that draws little text does not bring the whole pool
// into memory.
struct Pool {
  std::unique_ptr<VuvGlyphCacheElement::Block, FreeBytes> blocks;
  uint32_t fresh = 0;  // blocks of the storage handed out at least once
  VuvGlyphCacheElement::Block* free = nullptr;
  uint32_t freeCount = 0;  // the free list and the blocks never handed out
  StagedQuad quads[VuvGlyphCacheElement::kMaxStagedQuads];
  uint32_t numQuads = 0;
};
Pool gPool;

constexpr uint32_t kGlyphFormatPosTex = 514;
constexpr uint32_t kGlyphRenderFlags = 0x200;

bool GlyphsDrawingOn() { return !SKRenderer::sNoRender && VuvRenderer::pcGetDevice() != nullptr; }

// A free block; the caller has checked that one is left.
VuvGlyphCacheElement::Block* TakeBlock() {
  VuvGlyphCacheElement::Block* block = gPool.free;
  if (block) {
    gPool.free = block->next;
  } else {
    block = ::new (gPool.blocks.get() + gPool.fresh++) VuvGlyphCacheElement::Block{};
  }
  --gPool.freeCount;
  return block;
}

// A glyph's quad on whole pixels: its top-left corner on the nearest pixel corner and its size
// rounded to whole pixels (one at least), so that each stroke of the font's image, one pixel
// wide, covers whole pixels instead of being filtered across two faint ones where the text's
// matrix scales it or places it between pixels (the reinforcement counts at 1.7). Every copy
// of a glyph in a run then looks the same. The six vertices of each quad are rewritten, in the
// element's own units; a screen that cannot say where they land (a turned or tilted text)
// leaves them as laid out.
void SnapQuadsToPixels(VuvGlyphCacheElement::Vertex* v, uint32_t count, const VekMatrix& matrix) {
  const VuvInterfaceScreen* screen = VuvInterfaceScreen::GetDrawing();
  float ox = 0.0f, sx = 0.0f, oy = 0.0f, sy = 0.0f;
  if (!screen || !screen->PixelAxes(matrix, ox, sx, oy, sy)) return;
  const auto snap = [](float o, float s, float& a, float& b) {
    const float pa = o + s * a, pb = o + s * b;
    const float first = std::round(pa);
    float size = std::round(pb - pa);
    if (size == 0.0f && pb != pa) size = pb > pa ? 1.0f : -1.0f;
    a = (first - o) / s;
    b = (first + size - o) / s;
  };
  for (uint32_t i = 0; i + 6 <= count; i += 6) {
    // Top-left, bottom-left, top-right, bottom-left, bottom-right, top-right.
    VuvGlyphCacheElement::Vertex* q = v + i;
    float x0 = q[0].x, x1 = q[4].x, y0 = q[0].y, y1 = q[4].y;
    snap(ox, sx, x0, x1);
    snap(oy, sy, y0, y1);
    q[0].x = q[1].x = q[3].x = x0;
    q[2].x = q[4].x = q[5].x = x1;
    q[0].y = q[2].y = q[5].y = y0;
    q[1].y = q[3].y = q[4].y = y1;
  }
}

}  // namespace

void VuvGlyphCacheElement::InitPool(int quads) {
  gPool.numQuads = 0;
  const size_t n = quads > 0 ? (size_t(quads) + 7) / 8 : 0;
  gPool.blocks.reset(n ? static_cast<Block*>(std::calloc(n, sizeof(Block))) : nullptr);
  gPool.fresh = 0;
  gPool.free = nullptr;
  gPool.freeCount = gPool.blocks ? uint32_t(n) : 0;
}

void VuvGlyphCacheElement::CleanupPool() {
  gPool.blocks.reset();
  gPool.fresh = 0;
  gPool.free = nullptr;
  gPool.freeCount = 0;
  gPool.numQuads = 0;
}

uint32_t VuvGlyphCacheElement::GetFreeBlockCount() { return gPool.freeCount; }

void VuvGlyphCacheElement::FreeChain(Block*& chain) {
  while (chain) {
    Block* next = chain->next;
    chain->used = 0;
    chain->next = gPool.free;
    gPool.free = chain;
    ++gPool.freeCount;
    chain = next;
  }
}

void VuvGlyphCacheElement::Cleanup() {
  for (Page& p : mPages) {
    FreeChain(p.chain);
    if (p.shader) p.shader->Release();
  }
  mPages.clear();
  mFont = nullptr;
}

void VuvGlyphCacheElement::SetFont(const char* name) {
  const VuvFont* font = name && name[0] ? VuvFont::Find(VekHash(name).Get()) : nullptr;
  Cleanup();
  mFont = font;
  ReallocateCache();
}

void VuvGlyphCacheElement::ReallocateCache() {
  for (Page& p : mPages) {
    FreeChain(p.chain);
    if (p.shader) p.shader->Release();
  }
  mPages.clear();
  if (!mFont || mFont->GetNumTextures() == 0) return;
  mPages.resize(mFont->GetNumTextures());
  if (!GlyphsDrawingOn()) return;
  for (uint32_t i = 0; i < mPages.size(); ++i) {
    const VuvTexture* texture = mFont->GetTexture(uint8_t(i));
    const uint32_t hash = texture ? texture->GetName() : 0;
    pcVuvShader* shader = pcVuvShader::Create(VekHash("interface").Get(), kGlyphFormatPosTex, &hash, 1,
                                              0, VuvColor::WHITE, VuvColor::BLACK);
    mPages[i].shader = static_cast<pcInterfaceShader*>(shader);
    if (mPages[i].shader) mPages[i].shader->m_iMode = pcInterfaceShader::kBitmap;
  }
}

void VuvGlyphCacheElement::Begin() {
  if (mPages.empty()) return;
  for (Page& p : mPages) {
    p.quads = 0;
    FreeChain(p.chain);
  }
  gPool.numQuads = 0;
}

bool VuvGlyphCacheElement::AddGlyph(const VuvFont::Glyph& g, int x, int y, float sx, float sy) {
  if (mPages.empty() || g.page >= mPages.size()) return false;
  if (gPool.numQuads >= kMaxStagedQuads) return false;
  StagedQuad& q = gPool.quads[gPool.numQuads++];
  // The edges' places are rounded, and the size on its own: rounded edge by edge, a glyph one
  // pixel wide (the stem of "i" or "l") got no width at all at scales from 0.5 to 0.75 and
  // vanished from small text. A glyph with a size keeps one unit at least.
  const auto size = [](int from, int to, float scale) {
    const int n = int(float(to - from) * scale + 0.5f);
    return n == 0 && to != from && scale != 0.0f ? 1 : n;
  };
  q.x0 = float(x + int(float(g.left) * sx + 0.5f));
  q.y0 = float(y + int(float(g.top) * sy + 0.5f));
  q.x1 = q.x0 + float(size(g.left, g.right, sx));
  q.y1 = q.y0 + float(size(g.top, g.bottom, sy));
  q.u0 = g.uLeft;
  q.v0 = g.vTop;
  q.u1 = g.uRight;
  q.v1 = g.vBottom;
  q.page = g.page;
  ++mPages[g.page].quads;
  return true;
}

void VuvGlyphCacheElement::End() {
  for (uint32_t page = 0; page < mPages.size(); ++page) {
    Page& p = mPages[page];
    FreeChain(p.chain);
    const uint32_t n = p.quads;
    if (n == 0) continue;
    const uint32_t blocks = (n + 7) / 8;
    if (blocks > gPool.freeCount) {  // the pool is full: this page shows nothing
      p.quads = 0;
      continue;
    }
    Block** tail = &p.chain;
    for (uint32_t b = 0; b < blocks; ++b) {
      Block* block = TakeBlock();
      block->next = nullptr;
      block->used = b + 1 < blocks ? kBlockVertices : 6 * (n - 8 * (blocks - 1));
      *tail = block;
      tail = &block->next;
    }
    Block* block = p.chain;
    uint32_t at = 0;
    for (uint32_t i = 0; i < gPool.numQuads; ++i) {
      const StagedQuad& q = gPool.quads[i];
      if (q.page != page) continue;
      if (at == kBlockVertices) {
        block = block->next;
        at = 0;
      }
      Vertex* v = block->vertices + at;
      v[0] = {q.x0, q.y0, 0, q.u0, q.v0};
      v[1] = {q.x0, q.y1, 0, q.u0, q.v1};
      v[2] = {q.x1, q.y0, 0, q.u1, q.v0};
      v[3] = v[1];
      v[4] = {q.x1, q.y1, 0, q.u1, q.v1};
      v[5] = v[2];
      at += 6;
    }
  }
  gPool.numQuads = 0;
}

void VuvGlyphCacheElement::Clear() {
  for (Page& p : mPages) {
    p.quads = 0;
    FreeChain(p.chain);
  }
}

std::vector<VuvGlyphCacheElement::Vertex> VuvGlyphCacheElement::GetPageVertices(uint32_t page) const {
  std::vector<Vertex> out;
  if (page >= mPages.size()) return out;
  for (const Block* b = mPages[page].chain; b; b = b->next) {
    out.insert(out.end(), b->vertices, b->vertices + b->used);
  }
  return out;
}

void VuvGlyphCacheElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  static std::vector<Vertex> placed;  // one page's quads, snapped
  for (Page& p : mPages) {
    if (p.quads == 0 || !p.shader) continue;
    const uint32_t count = 6 * p.quads;
    placed.resize(count);
    Vertex* out = placed.data();
    for (const Block* b = p.chain; b; b = b->next) {
      std::memcpy(out, b->vertices, b->used * sizeof(Vertex));
      out += b->used;
    }
    SnapQuadsToPixels(placed.data(), count, matrix);
    p.shader->SetAdditive(mBlendMode == kBlendAdditive);
    p.shader->m_bDropShadow = mTextStyle == 1;
    if (VuvElementBatch::Add(*p.shader, matrix, colour, placed.data(), count)) {
      continue;
    }
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, kGlyphFormatPosTex,
                                                  sizeof(Vertex), count, 0, false);
    if (!prim) continue;
    if (void* dest = prim->BeginVertexData()) {
      std::memcpy(dest, placed.data(), count * sizeof(Vertex));
      prim->EndVertexData();
      VuvRenderer::pcRenderPrimitive(prim, p.shader, matrix, colour, kGlyphRenderFlags, nullptr, 0,
                                     nullptr);
    }
    prim->Release();
  }
}
