/*
 * Draws textured quads, masked quads and line strips with interface shaders. A bitmap's setters
 * edit four strip vertices kept in the element; drawing offers plain quads to the shared batch and
 * sends other shapes as a primitive made for that one drawing. Shaders are made on demand and stay
 * null while drawing is off, so their users test them first. Vector points are gathered in one
 * shared staging area between Begin and End, then copied into the element, so one drawing can be
 * recorded at a time.
 */
#include "ui/elements/VuvBitmapElement.h"

#include <cstring>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcInterfaceShader.h"
#include "ui/elements/VuvElementBatch.h"
#include "ui/elements/VuvHotSpot.h"

namespace {

constexpr uint32_t kRenderFlags = 0x200;
constexpr uint32_t kFormatPosTex = 514, kFormatPosTex2 = 1026, kFormatPosColour = 130;

bool DrawingOn() { return !SKRenderer::sNoRender && VuvRenderer::pcGetDevice() != nullptr; }

pcInterfaceShader* MakeShader(uint32_t format, int32_t mode) {
  if (!DrawingOn()) return nullptr;
  auto* s = static_cast<pcInterfaceShader*>(pcVuvShader::Create(
      VekHash("interface").Get(), format, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK));
  if (s) s->m_iMode = mode;
  return s;
}

void Release(pcInterfaceShader*& s) {
  if (s) s->Release();
  s = nullptr;
}

// The vector staging area, shared by every drawing in progress.
struct VectorStaging {
  VuvVectorElement::Point points[VuvVectorElement::kMaxPoints];
  uint32_t count = 0;
  const VuvVectorElement* owner = nullptr;
  bool warned = false;
};
VectorStaging gStaging;

}  // namespace

// ---- Bitmap ----

VuvBitmapElement::VuvBitmapElement(const char* name, bool flag) : VuvInterfaceElement(name), mFlag(flag) {
  Defaults();
}

VuvBitmapElement::VuvBitmapElement(bool flag) : mFlag(flag) { Defaults(); }

void VuvBitmapElement::Defaults() {
  SetRect(0, 0, 0, 0);
  SetTexCoords(0, 0, 1, 1, false);
  // Corners run top left, bottom left, top right, bottom right: bit 1 of the index picks the right
  // side and bit 0 the bottom. Corner 2 thus gets mask coordinates (1, 0).
  for (int i = 0; i < 4; ++i) {
    mVertices[i].maskU = (i & 2) ? 1.0f : 0.0f;
    mVertices[i].maskV = (i & 1) ? 1.0f : 0.0f;
  }
}

void VuvBitmapElement::Init() {
  if (!mShader) mShader = MakeShader(kFormatPosTex, pcInterfaceShader::kBitmap);
  if (mShader) mShader->SetTexture(0, mTextureHash);
}

void VuvBitmapElement::Cleanup() { Release(mShader); }

void VuvBitmapElement::SetTexture(uint32_t nameHash) {
  // The hash is stored even when no shader can be made, so that a later Init still binds the
  // texture.
  mTextureHash = nameHash;
  if (!mShader) Init();
  if (mShader) mShader->SetTexture(0, nameHash);
}

const VuvTexture* VuvBitmapElement::GetTexture() const {
  return mTextureHash ? VuvTexture::Find(mTextureHash) : nullptr;
}

void VuvBitmapElement::SetRect(float x0, float y0, float x1, float y1) {
  const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y0, y1};
  for (int i = 0; i < 4; ++i) {
    mVertices[i].x = xs[i];
    mVertices[i].y = ys[i];
    mVertices[i].z = 0.0f;
  }
}

// The alignment says which part of the bitmap lies at the element's origin. A width of 100 spans 0
// to 100 for 0, -50 to 50 for 1 and -100 to 0 for 2; any other value leaves that axis with no
// extent.
void VuvBitmapElement::SetRect(float width, float height, BitmapHAlignT h, BitmapVAlignT v) {
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  switch (h) {
    case 0: x1 = width; break;
    case 1: x0 = -width / 2; x1 = width / 2; break;
    case 2: x0 = -width; break;
    default: break;
  }
  switch (v) {
    case 0: y1 = height; break;
    case 1: y0 = -height / 2; y1 = height / 2; break;
    case 2: y0 = -height; break;
    default: break;
  }
  SetRect(x0, y0, x1, y1);
}

void VuvBitmapElement::GetRect(float& x0, float& y0, float& x1, float& y1) const {
  x0 = mVertices[0].x;
  y0 = mVertices[0].y;
  x1 = mVertices[3].x;
  y1 = mVertices[3].y;
}

void VuvBitmapElement::SetTexCoords(float leftU, float topV, float rightU, float bottomV, bool mirror) {
  mVertices[0].u = leftU, mVertices[0].v = topV;
  mVertices[1].u = leftU, mVertices[1].v = bottomV;
  mVertices[2].u = rightU, mVertices[2].v = topV;
  mVertices[3].u = rightU, mVertices[3].v = bottomV;
  // Swapping corners 0 and 3 while 1 and 2 keep theirs reflects the image across the diagonal
  // through 1 and 2, not left to right. GetTexCoords then returns the swapped pairs: after 0, 0,
  // 1, 1 it gives 1, 1, 0, 0.
  if (mirror) {
    mVertices[0].u = rightU, mVertices[0].v = bottomV;
    mVertices[3].u = leftU, mVertices[3].v = topV;
  }
}

void VuvBitmapElement::GetTexCoords(float& u0, float& v0, float& u1, float& v1) const {
  u0 = mVertices[0].u;
  v0 = mVertices[0].v;
  u1 = mVertices[3].u;
  v1 = mVertices[3].v;
}

// The area is computed from the rectangle as it is now; a later SetRect does not move it, so call
// this again after resizing. Repeated calls reuse the same hot spot.
void VuvBitmapElement::CreateHotSpot(float margin) {
  if (!mHotSpot) mHotSpot = new VuvHotSpot();
  float x0, y0, x1, y1;
  GetRect(x0, y0, x1, y1);
  mHotSpot->SetRect(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
}

void VuvBitmapElement::Draw(pcInterfaceShader* shader, uint32_t format, const VekMatrix& matrix,
                            const VuvColor& colour) {
  shader->SetAdditive(mBlendMode == kBlendAdditive);
  shader->m_bDropShadow = mShadow == 1;
  if (format == kFormatPosTex) {
    // The strip's two triangles, corners in the strip's order.
    VuvElementBatch::Corner corners[6];
    // The second triangle is 2, 1, 3 rather than 1, 2, 3 so that both wind the same way.
    constexpr int kStripTriangles[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
      const Vertex& v = mVertices[kStripTriangles[i]];
      corners[i] = {v.x, v.y, v.z, v.u, v.v};
    }
    if (VuvElementBatch::Add(*shader, matrix, colour, corners, 6)) return;
  } else {
    // A batch corner has no mask coordinates, so a masked quad is drawn by itself. What is already
    // batched goes out first to keep the drawing order.
    VuvElementBatch::Flush();
  }
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, format,
                                                sizeof(Vertex), 4, 0, false);
  if (!prim) return;
  if (void* out = prim->BeginVertexData()) {
    std::memcpy(out, mVertices, sizeof mVertices);
    prim->EndVertexData();
    VuvRenderer::pcRenderPrimitive(prim, shader, matrix, colour, kRenderFlags, nullptr, 0, nullptr);
  }
  prim->Release();
}

void VuvBitmapElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  if (mShader) Draw(mShader, kFormatPosTex, matrix, colour);
}

// ---- Masked bitmap ----

void VuvMaskedBitmapElement::Init() {
  // The plain shader is made as well, because drawing falls back to it while no mask texture is
  // set.
  VuvBitmapElement::Init();
  if (!mMaskShader) mMaskShader = MakeShader(kFormatPosTex2, pcInterfaceShader::kMasked);
  if (mMaskShader) {
    mMaskShader->SetTexture(0, mTextureHash);
    mMaskShader->SetTexture(1, mMaskHash);
  }
}

void VuvMaskedBitmapElement::Cleanup() {
  VuvBitmapElement::Cleanup();
  Release(mMaskShader);
}

void VuvMaskedBitmapElement::SetTexture(uint32_t nameHash) {
  VuvBitmapElement::SetTexture(nameHash);
  if (!mMaskShader) Init();
  if (mMaskShader) mMaskShader->SetTexture(0, nameHash);
}

void VuvMaskedBitmapElement::SetMaskTexture(uint32_t nameHash) {
  mMaskHash = nameHash;
  if (!mMaskShader) Init();
  if (mMaskShader) mMaskShader->SetTexture(1, nameHash);
}

// The results come as both u values, then both v values, unlike the u, v pairs of GetTexCoords.
void VuvMaskedBitmapElement::GetMaskTexCoords(float& u0, float& u1, float& v0, float& v1) const {
  u0 = mVertices[0].maskU;
  u1 = mVertices[3].maskU;
  v0 = mVertices[0].maskV;
  v1 = mVertices[3].maskV;
}

void VuvMaskedBitmapElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  if (mMaskShader && mMaskHash != 0) {
    Draw(mMaskShader, kFormatPosTex2, matrix, colour);
  } else {
    VuvBitmapElement::RenderUsingContext(matrix, colour);
  }
}

// ---- Vector drawing ----

void VuvVectorElement::Init() {
  if (!mShader) mShader = MakeShader(kFormatPosColour, pcInterfaceShader::kVector);
}

void VuvVectorElement::Cleanup() {
  mPoints.clear();
  Release(mShader);
  // Giving up the staging area makes later pen calls on this element do nothing until the next
  // Begin.
  if (gStaging.owner == this) gStaging.owner = nullptr;
}

void VuvVectorElement::Begin() {
  Init();
  mPoints.clear();
  gStaging.count = 0;
  // Taking ownership ends any other element's unfinished drawing: its later points and its End are
  // ignored.
  gStaging.owner = this;
  gStaging.warned = false;
  mPenX = mPenY = mPenZ = 0.0f;
  mPenColour = VuvColor::WHITE;
}

void VuvVectorElement::AddPoint(bool draw) {
  if (gStaging.owner != this) return;  // no drawing of this element in progress
  const Point p{mPenX, mPenY, mPenZ, mPenColour};
  // A line strip cannot be interrupted, so a pen move is bridged by a transparent segment: the
  // last point again with alpha 0, the new point with alpha 0, then the new point in its own
  // colour. Move to (0,0), draw to (10,0) and move to (20,0) stores 1 + 1 + 3 = 5 points. The
  // first point has nothing to bridge from.
  const uint32_t need = (!draw && gStaging.count > 0) ? 3 : 1;
  if (gStaging.count + need > kMaxPoints) {
    if (!gStaging.warned) VEK_WARN("vector drawing: more than %u points; the rest is dropped", kMaxPoints);
    gStaging.warned = true;
    return;
  }
  if (!draw && gStaging.count > 0) {
    Point last = gStaging.points[gStaging.count - 1];
    last.colour.a = 0;
    gStaging.points[gStaging.count++] = last;
    Point hidden = p;
    hidden.colour.a = 0;
    gStaging.points[gStaging.count++] = hidden;
  }
  gStaging.points[gStaging.count++] = p;
}

void VuvVectorElement::MovePen(float x, float y) {
  mPenX = x;
  mPenY = y;
  AddPoint(false);
}

void VuvVectorElement::DrawLine(float x, float y) {
  // A skipped line also leaves the pen where it was, so the next line starts from the old
  // position.
  if (mPenColour.a == 0 || (x == mPenX && y == mPenY)) return;
  mPenX = x;
  mPenY = y;
  AddPoint(true);
}

void VuvVectorElement::End() {
  if (gStaging.owner != this) return;
  // The copy lets the element be drawn again in later frames while others use the staging area.
  mPoints.assign(gStaging.points, gStaging.points + gStaging.count);
  gStaging.owner = nullptr;
  gStaging.count = 0;
}

void VuvVectorElement::RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) {
  if (mPoints.empty() || !mShader) return;
  // Quads batched earlier must reach the device before these lines, or they would cover them.
  VuvElementBatch::Flush();
  const uint32_t n = uint32_t(mPoints.size());
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kLineStrip, kFormatPosColour,
                                                sizeof(Point), n, 0, false);
  if (!prim) return;
  if (void* out = prim->BeginVertexData()) {
    // Positions as they are; colours in the device's byte order (blue, green, red, alpha).
    auto* bytes = static_cast<uint8_t*>(out);
    for (const Point& p : mPoints) {
      // The swap is made on a copy, since mPoints is converted anew at each drawing.
      Point device = p;
      device.colour = VuvColor(p.colour.b, p.colour.g, p.colour.r, p.colour.a);
      std::memcpy(bytes, &device, sizeof device);
      bytes += sizeof device;
    }
    prim->EndVertexData();
    mShader->SetAdditive(mBlendMode == kBlendAdditive);
    mShader->m_bDropShadow = mShadow == 1;
    VuvRenderer::pcRenderPrimitive(prim, mShader, matrix, colour, kRenderFlags, nullptr, 0, nullptr);
  }
  prim->Release();
}
