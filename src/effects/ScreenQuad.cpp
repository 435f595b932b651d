/*
 * Turns a filled-in quad into one immediate draw and keeps wrapper textures for the renderer's
 * buffers. An effect can take its corners from OverView and a texture from Buffer, correct v with
 * Row, and hand a shader to Draw, which makes, draws and releases a primitive. The wrappers
 * outlive the draws in gBuffers, shared by all callers, until ReleaseBuffers.
 */
#include "effects/ScreenQuad.h"

#include <cstring>

#include "core/VekMatrix.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcVuvShader.h"

namespace {

// The wrappers of the renderer's buffer slots and the device textures they wrap.
struct BufferCell {
  VuvTexture* wrapper = nullptr;
  // Only compared with the slot's current texture, to see whether the wrapper is out of date.
  const IDirect3DTexture9* wraps = nullptr;
};
BufferCell gBuffers[VuvRenderer::kNumBuffers];

}  // namespace

int ScreenQuad::FloatsOf(uint32_t format) {
  switch (format) {
    case kClipFormat: return 5;
    case kScreenFormat: return 6;
    case kScreenFormat2: return 8;
    default: return 0;
  }
}

void ScreenQuad::Draw(pcVuvShader* drawWith) const {
  const int floats = FloatsOf(format);
  if (drawWith == nullptr || floats == 0) return;
  if (sQuadObserver) {
    // The observer gets a copy carrying drawWith, because Draw is const and leaves the quad's own
    // shader field alone.
    ScreenQuad seen = *this;
    seen.shader = drawWith;
    sQuadObserver(seen);
  }
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, format,
                                                uint32_t(floats) * 4u, 4, 0, false);
  if (prim == nullptr) return;
  if (auto* out = static_cast<float*>(prim->BeginVertexData())) {
    for (int v = 0; v < 4; ++v) std::memcpy(out + v * floats, vertices[v], sizeof(float) * size_t(floats));
  }
  prim->EndVertexData();
  VuvRenderer::pcRenderPrimitive(prim, drawWith, gMatrixIdentity, colour, 0x200, nullptr, 0, nullptr, false);
  prim->Release();
}

ScreenQuad ScreenQuad::OverView(uint32_t format, float u0, float v0, float u1, float v1) {
  ScreenQuad quad;
  quad.format = format;
  float left, top, right, bottom;
  VuvRenderer::pcGetViewportExtents(left, top, right, bottom);
  const float w = right - left, h = bottom - top;
  // Built from sizes, not screen positions: a view from x 100 to 740 gives corners at 0 and 640.
  const float corners[4][6] = {{0, 0, 0, 1, u0, v0}, {0, h, 0, 1, u0, v1}, {w, 0, 0, 1, u1, v0}, {w, h, 0, 1, u1, v1}};
  const float second[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int v = 0; v < 4; ++v) {
    std::memcpy(quad.vertices[v], corners[v], sizeof corners[v]);
    if (format == kScreenFormat2) {
      quad.vertices[v][6] = second[v][0];
      quad.vertices[v][7] = second[v][1];
    }
  }
  return quad;
}

float ScreenQuad::Row(const VuvTexture* texture, float v) {
  return texture != nullptr && texture->SampledBottomUp() ? 1.0f - v : v;
}

void ScreenQuad::CopyView(IDirect3DTexture9* target, const RECT& to) {
  if (target == nullptr) return;
  if (sCopyObserver) sCopyObserver(target, to);
  SKRenderer::pcCopyViewport(target, &to);
}

const VuvTexture* ScreenQuad::Buffer(uint32_t slot) {
  if (slot >= VuvRenderer::kNumBuffers) return nullptr;
  IDirect3DTexture9* device = VuvRenderer::pcGetBuffer(slot);
  BufferCell& cell = gBuffers[slot];
  // Remaking deletes the old wrapper, so a pointer from an earlier call must not be kept once the
  // slot's texture may have changed.
  if (cell.wraps != device) {
    delete cell.wrapper;
    cell.wrapper = device != nullptr ? new VuvTexture(device, 0) : nullptr;
    cell.wraps = device;
  }
  return cell.wrapper;
}

void ScreenQuad::ReleaseBuffers() {
  for (BufferCell& cell : gBuffers) {
    delete cell.wrapper;
    // Clearing wraps as well makes the next Buffer call build a new wrapper even for the same
    // device texture.
    cell = {};
  }
}

void ScreenQuad::SizeOf(const VuvTexture* texture, float& width, float& height) {
  width = texture != nullptr ? float(texture->GetWidth()) : 0.0f;
  height = texture != nullptr ? float(texture->GetHeight()) : 0.0f;
}
