#include "ui/elements/VuvElementBatch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/VekHash.h"
#include "render/RenderItem.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcInterfaceShader.h"
#include "ui/elements/VuvInterfaceElement.h"

namespace VuvElementBatch {
namespace {

// The coloured-bitmap vertex.
struct DeviceVertex {
  float x, y, z;
  uint8_t b, g, r, a;
  float u, v;
};
static_assert(sizeof(DeviceVertex) == 24, "the coloured-bitmap vertex is 24 bytes");

// Room of one run; a longer element draws alone.
constexpr uint32_t kMaxVertices = 6 * 1024;
// Around each picture with a shadow, in interface units (about a pixel each): a run's shadowed
// pictures keep this far apart, so that no filtered edge of one meets another.
constexpr float kApart = 2.0f;
// The drop shadow's offset (the shader's).
constexpr float kShadowX = 2.0f, kShadowY = -2.0f;

struct Box {
  float x0, y0, x1, y1;
  bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

struct Run {
  std::vector<DeviceVertex> vertices;
  std::vector<Box> boxes;  // with shadows: each picture and its shadow, grown by kApart
  uint32_t texture0 = 0, texture1 = 0, flags = 0;
  bool shadow = false;
  float depth = 0.0f;
  VuvColor colour;
  uint32_t elements = 0;
};

Run gRun;

bool DrawingOn() { return !SKRenderer::sNoRender && VuvRenderer::pcGetDevice() != nullptr; }

// A coloured-bitmap shader with the run's states, made for its one draw: a drawn item's shader
// keeps the states it was drawn with, and none outlives the device it was bound under.
pcInterfaceShader* MakeShader(const Run& run) {
  auto* shader = static_cast<pcInterfaceShader*>(
      pcVuvShader::Create(VekHash("interface").Get(), pcInterfaceShader::kColouredBitmapFormat, nullptr, 0, 0,
                          VuvColor::WHITE, VuvColor::BLACK));
  if (!shader) return nullptr;
  shader->m_iMode = pcInterfaceShader::kColouredBitmap;
  shader->SetTexture(0, run.texture0);
  shader->SetTexture(1, run.texture1);
  shader->SetFlags(run.flags);
  shader->m_bDropShadow = run.shadow;
  return shader;
}

// A matrix the device would divide by w after the world transform cannot be applied here.
bool Affine(const VekMatrix& m) {
  return m(0, 3) == 0.0f && m(1, 3) == 0.0f && m(2, 3) == 0.0f && m(3, 3) == 1.0f;
}

}  // namespace

bool Add(const pcInterfaceShader& shader, const VekMatrix& m, const VuvColor& colour,
         const Corner* corners, uint32_t count) {
  if (!sEnabled || count == 0 || count > kMaxVertices || shader.m_iMode != pcInterfaceShader::kBitmap ||
      !Affine(m) || !DrawingOn() || !pcInterfaceShader::DrawsColouredBitmaps()) {
    Flush();
    return false;
  }
  Run& run = gRun;
  const uint32_t texture0 = shader.GetTexture(0), texture1 = shader.GetTexture(1);
  const uint32_t flags = shader.GetFlags();
  const bool shadow = shader.m_bDropShadow;
  if (run.elements > 0 &&
      (texture0 != run.texture0 || texture1 != run.texture1 || flags != run.flags ||
       shadow != run.shadow || run.vertices.size() + count > kMaxVertices ||
       (shadow && colour.a != run.colour.a))) {
    Flush();
  }
  const size_t first = run.vertices.size();
  run.vertices.resize(first + count);
  DeviceVertex* out = run.vertices.data() + first;
  Box box{0, 0, 0, 0};
  float depth = 0.0f;
  bool oneDepth = true;
  for (uint32_t i = 0; i < count; ++i) {
    const Corner& c = corners[i];
    DeviceVertex& v = out[i];
    v.x = c.x * m(0, 0) + c.y * m(1, 0) + c.z * m(2, 0) + m(3, 0);
    v.y = c.x * m(0, 1) + c.y * m(1, 1) + c.z * m(2, 1) + m(3, 1);
    v.z = c.x * m(0, 2) + c.y * m(1, 2) + c.z * m(2, 2) + m(3, 2);
    v.b = colour.b;
    v.g = colour.g;
    v.r = colour.r;
    v.a = colour.a;
    v.u = c.u;
    v.v = c.v;
    if (i == 0) {
      box = {v.x, v.y, v.x, v.y};
      depth = v.z;
    }
    box = {std::min(box.x0, v.x), std::min(box.y0, v.y), std::max(box.x1, v.x), std::max(box.y1, v.y)};
    oneDepth = oneDepth && v.z == depth;
  }
  if (shadow) {
    // The picture and its shadow, kept apart from every other of the run.
    const Box grown{std::min(box.x0, box.x0 + kShadowX) - kApart, std::min(box.y0, box.y0 + kShadowY) - kApart,
                    std::max(box.x1, box.x1 + kShadowX) + kApart, std::max(box.y1, box.y1 + kShadowY) + kApart};
    bool apart = oneDepth && (run.elements == 0 || depth == run.depth);
    for (size_t i = 0; apart && i < run.boxes.size(); ++i) apart = !run.boxes[i].Meets(grown);
    if (!apart && run.elements > 0) {
      // The run so far is drawn first; this element starts the next one.
      std::vector<DeviceVertex> mine(out, out + count);
      run.vertices.resize(first);
      Flush();
      run.vertices = std::move(mine);
      apart = oneDepth;
    }
    if (!apart) {  // a picture not flat on the screen: its own shadow test stays the shader's
      run.vertices.clear();
      return false;
    }
    run.boxes.push_back(grown);
    run.depth = depth;
  }
  if (run.elements == 0) {
    run.texture0 = texture0;
    run.texture1 = texture1;
    run.flags = flags;
    run.shadow = shadow;
    run.colour = colour;
  }
  ++run.elements;
  return true;
}

void Flush() {
  Run& run = gRun;
  if (run.elements == 0) return;
  const uint32_t count = uint32_t(run.vertices.size());
  pcInterfaceShader* shader = MakeShader(run);
  pcVuvPrimitive* prim =
      shader ? pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, pcInterfaceShader::kColouredBitmapFormat,
                                      sizeof(DeviceVertex), count, 0, false)
             : nullptr;
  if (prim) {
    if (void* out = prim->BeginVertexData()) {
      std::memcpy(out, run.vertices.data(), count * sizeof(DeviceVertex));
      prim->EndVertexData();
      VuvRenderer::pcRenderPrimitive(prim, shader, VuvInterfaceElement::kIdentity, run.colour,
                                     RENDERITEM_IMMEDIATE, nullptr, 0, nullptr);
      ++sRunsDrawn;
      sElementsDrawn += run.elements;
    }
    prim->Release();
  }
  if (shader) shader->Release();
  run.vertices.clear();
  run.boxes.clear();
  run.elements = 0;
}

}  // namespace VuvElementBatch
