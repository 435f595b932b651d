// The platform half of the lens flares: the device state (sample and intensity textures, the
// clear, fill, sample and flare shaders, the sample points) and the batched drawing with its
// visibility passes.

#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "effects/LensFlare.h"
#include "effects/detail/DeviceTextures.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcClearShader.h"
#include "render/shaders/pcFlareShader.h"
#include "render/shaders/pcSampleShader.h"

namespace {

constexpr uint32_t kDrawNow = 0x200;
constexpr uint32_t kClearFormat = 3;    // x, y, z, w on the screen
constexpr uint32_t kSampleFormat = 0x202;
constexpr int kCell = 16;               // cell side in the sample texture, pixels
constexpr int kSampleSide = 256;
constexpr int kIntensitySide = 64;
constexpr float kTexelStep = 0.015625f;  // 1 / 64
constexpr float kTexelStart = 0.01f;

struct SamplePoint {
  float x, y, z, u, v;
};
static_assert(sizeof(SamplePoint) == 20);

using effect_textures::DeviceTexture;
using effect_textures::SampledBottomUp;

// A primitive with its own share of the dynamic buffers holding the bytes; null when empty.
pcVuvPrimitive* Filled(pcVuvPrimitive::Type type, uint32_t format, uint32_t stride, const void* bytes,
                       uint32_t count, const VekBox& box) {
  if (count == 0) return nullptr;
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(type, format, stride, count, 0, false);
  if (prim == nullptr) return nullptr;
  void* out = prim->BeginVertexData();
  if (out != nullptr) std::memcpy(out, bytes, size_t(count) * stride);
  prim->EndVertexData();
  prim->SetBoundingBox(box);
  if (out == nullptr) {
    prim->Release();
    return nullptr;
  }
  return prim;
}

int32_t Clamped(float value, float lo, float hi) {
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  return int32_t(value);
}

}  // namespace

bool LensFlareEffect::IsVisible(const LensFlare& flare, const VuvCamera& camera, uint32_t view, VekVector3& P,
                                float& d2) {
  if (flare.mColor.a == 0) return false;
  if (view < 32 && (flare.mHiddenViews >> view & 1u) != 0) return false;
  float n, f, wn, hn;
  camera.GetFrustum(n, f, wn, hn);
  P = camera.GetViewMatrix().ApplyTransform(flare.GetPosition());
  // A place that is no number (or at infinity) has no square on the screen to measure.
  if (!(std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z))) return false;
  const float e = -P.z;
  if (e < n || e > f) return false;
  d2 = 0.0f;
  if (flare.mMaxDistanceSq > 0.0f) {
    d2 = SquaredLength(P);
    if (d2 >= flare.mMaxDistanceSq) return false;
  }
  const float s = flare.GetSize();
  if (2.0f * n * (std::fabs(P.x) - s) > wn * e || 2.0f * n * (std::fabs(P.y) - s) > hn * e) return false;
  return true;
}

void LensFlareEffect::Render(uint32_t flags) const {
  if (flags & kReflectionPass) return;
  if (VuvRenderer::pcGetGeometryMode() == 0) {
    RenderList<FlareVertex>(flags);
  } else {
    RenderList<FlareCompressedVertex>(flags);
  }
}

template <class V>
void LensFlareEffect::RenderList(uint32_t) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr || mList.GetCount() == 0) return;
  const uint32_t view = SKRenderer::GetCurrentViewport();
  constexpr bool kCompressed = sizeof(V) == sizeof(FlareCompressedVertex);
  float left, top, right, bottom;
  VuvRenderer::pcGetViewportExtents(left, top, right, bottom);

  auto it = mList.Begin();
  while (it != mList.End()) {
    Batch batch;
    batch.format = V::kFormat;
    std::vector<V> geometry, fills;
    std::vector<float> clears;
    if (kCompressed) CompressedPos::SetBoundingBox(FlareCompressionBox());
    float u = kTexelStart, v = kTexelStart;
    int32_t cx = 0, cy = 0;
    for (; it != mList.End() && int(batch.flares.size()) < kBatchSize; ++it) {
      const LensFlare& flare = *it;
      VekVector3 P;
      float d2;
      if (!IsVisible(flare, *camera, view, P, d2)) continue;
      const float s = flare.GetSize();
      // The second star reaches 7 s from the centre: beyond the box its steps would wrap.
      if (kCompressed && !FlareFitsCompressionBox(P, 7.0f * s)) continue;
      Placed placed{&flare, P, 1.0f, {}, {cx, cy, cx + kCell, cy + kCell}, u, v};
      if (flare.mMaxDistanceSq > 0.0f && d2 > 0.81f * flare.mMaxDistanceSq) {
        placed.fade = 5.2631564f * (1.0f - d2 / flare.mMaxDistanceSq);
      }
      const VekVector3 A = VuvRenderer::TransformProjectionPointToScreenSpace(
          camera->TransformCameraPointToProjectionSpace(VekVector3(P.x - s, P.y - s, P.z)));
      const VekVector3 B = VuvRenderer::TransformProjectionPointToScreenSpace(
          camera->TransformCameraPointToProjectionSpace(VekVector3(P.x + s, P.y + s, P.z)));
      const float quad[6][2] = {{A.x - 2, B.y - 2}, {A.x - 2, A.y + 2}, {B.x + 2, B.y - 2},
                                {A.x - 2, A.y + 2}, {B.x + 2, B.y - 2}, {B.x + 2, A.y + 2}};
      // The square is measured on the screen; the device places pre-transformed corners from
      // the view's own top left corner.
      for (const auto& q : quad) clears.insert(clears.end(), {q[0] - left, q[1] - top, 0.0f, 1.0f});
      const float z = P.z + s;
      const VekVector3 corners[6] = {{P.x - s, P.y + s, z}, {P.x + s, P.y + s, z}, {P.x + s, P.y - s, z},
                                     {P.x - s, P.y + s, z}, {P.x + s, P.y - s, z}, {P.x - s, P.y - s, z}};
      fills.resize(fills.size() + 6);
      V* fill = fills.data() + fills.size() - 6;
      for (const VekVector3& c : corners) PutFlareVertex(fill, c, VuvColor::WHITE, 0.0f, 0.0f);
      placed.source[0] = Clamped(std::trunc(A.x), left, right);
      placed.source[1] = Clamped(std::trunc(B.y), top, bottom);
      placed.source[2] = Clamped(std::trunc(B.x) + 1.0f, left, right);
      placed.source[3] = Clamped(std::trunc(A.y) + 1.0f, top, bottom);
      geometry.resize(geometry.size() + LensFlare::kVerticesPerFlare);
      V* out = geometry.data() + geometry.size() - LensFlare::kVerticesPerFlare;
      flare.Emit(out, P, u, v, placed.fade);
      batch.flares.push_back(placed);
      u += kTexelStep;
      if (u >= 0.25f) u = kTexelStart, v += kTexelStep;
      cx += kCell;
      if (cx >= kSampleSide) cx = 0, cy += kCell;
    }
    if (batch.flares.empty()) return;
    batch.flareVertices = uint32_t(geometry.size());
    if (sBatchObserver) sBatchObserver(batch);
    RenderBatch(batch, geometry, fills, clears);
  }
}

template <class V>
void LensFlareEffect::RenderBatch(const Batch& batch, const std::vector<V>& geometry, const std::vector<V>& fills,
                                  const std::vector<float>& clears) const {
  if (mFlareShader == nullptr || mFillShader == nullptr || mClearShader == nullptr || mSampleShader == nullptr) {
    return;
  }
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VekBox box = FlareCompressionBox();
  pcVuvPrimitive* flarePrim = Filled(pcVuvPrimitive::kTriangleStrip, V::kFormat, sizeof(V), geometry.data(),
                                     uint32_t(geometry.size()), box);
  pcVuvPrimitive* fillPrim =
      Filled(pcVuvPrimitive::kTriangleList, V::kFormat, sizeof(V), fills.data(), uint32_t(fills.size()), box);
  pcVuvPrimitive* clearPrim = Filled(pcVuvPrimitive::kTriangleList, kClearFormat, 16, clears.data(),
                                     uint32_t(clears.size() / 4), box);
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  IDirect3DTexture9* sample = DeviceTexture(mSampleTex);
  IDirect3DTexture9* intensity = DeviceTexture(mIntensityTex);
  // Without the textures (no device, or they failed) there is no measure: nothing is drawn.
  if (flarePrim && fillPrim && clearPrim && device && sample && intensity) {
    // 1, 2: the alpha round each square cleared, then raised where the square is in front.
    VuvRenderer::pcRenderPrimitive(clearPrim, mClearShader, gMatrixIdentity, VuvColor(0, 0, 0, 0), kDrawNow,
                                   nullptr, 0, nullptr, false);
    VuvRenderer::pcRenderPrimitive(fillPrim, mFillShader, camera->GetMatrix(), VuvColor(0, 0, 0, 255), kDrawNow,
                                   nullptr, 0, nullptr, false);
    // 3: every square into its cell of the cleared sample texture.
    BXIDirect3DSurface* cells = nullptr;
    IDirect3DTexture9* target = VuvRenderer::pcGetRenderTarget();
    BXIDirect3DSurface* frame = target != nullptr ? target->GetLevel(0) : device->GetBackBufferSurface();
    if (sample->GetSurfaceLevel(0, &cells) == 0 && cells != nullptr) {
      device->ColorFill(cells, nullptr, 0);
      for (const Placed& p : batch.flares) {
        if (frame == nullptr || p.source[2] <= p.source[0] || p.source[3] <= p.source[1]) continue;
        const RECT from{p.source[0], p.source[1], p.source[2], p.source[3]};
        const RECT to{p.cell[0], p.cell[1], p.cell[2], p.cell[3]};
        device->StretchRect(frame, &from, cells, &to, D3DTEXF_NONE);
      }
      cells->Release();
    }
    // 4 to 6: each cell added up into its texel of the intensity texture.
    BXIDirect3DSurface* depth = VuvRenderer::pcGetDepthTarget();
    VuvRenderer::VuvViewport viewport{};
    VuvRenderer::pcGetViewport(viewport);
    VuvRenderer::pcSetRenderTarget(intensity, nullptr);
    VuvRenderer::pcClear(1, VuvColor(0, 0, 0, 0), 1.0f, 0);
    auto* sampler = static_cast<pcSampleShader*>(mSampleShader);
    // Textures the device drew are sampled bottom row first: the cell is read from its mirrored
    // rows, and the texel goes where the flare's texture coordinate reads it.
    const bool cellsUp = SampledBottomUp(mSampleTex), texelsUp = SampledBottomUp(mIntensityTex);
    for (size_t k = 0; k < batch.flares.size(); ++k) {
      const int col = int(k) % kCell, row = int(k) / kCell;
      sampler->m_fScreenX = float(col);
      sampler->m_fScreenY = float(texelsUp ? kIntensitySide - 1 - row : row);
      sampler->m_fTexelX = float(kCell * col);
      sampler->m_fTexelY = float(cellsUp ? kSampleSide - kCell * (row + 1) : kCell * row);
      // The points lie in the sample texture's own space: no world placement moves them.
      VuvRenderer::pcRenderPrimitive(mSamplePoints, mSampleShader, gMatrixIdentity, VuvColor::WHITE, kDrawNow,
                                     nullptr, 0, nullptr, false);
    }
    VuvRenderer::pcSetRenderTarget(target, depth);
    VuvRenderer::pcSetViewport(viewport);
    // 7: the flares, each multiplied by its texel.
    VuvRenderer::pcRenderPrimitive(flarePrim, mFlareShader, camera->GetMatrix(), VuvColor::WHITE, kDrawNow,
                                   nullptr, 0, nullptr, false);
  }
  for (pcVuvPrimitive* prim : {flarePrim, fillPrim, clearPrim}) {
    if (prim != nullptr) prim->Release();
  }
}

void LensFlareEffect::PlatformInit() {
  PlatformCleanup();
  const uint32_t format = VuvRenderer::pcGetGeometryMode() == 0 ? FlareVertex::kFormat : FlareCompressedVertex::kFormat;
  const VuvColor black(0, 0, 0, 255);
  mClearShader =
      pcVuvShader::Create(pcClearShader::s_uiRenderTypeHash, kClearFormat, nullptr, 0, 0x80000, VuvColor::WHITE, black);
  mFlareShader =
      pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, format, nullptr, 0, 0x130080, VuvColor::WHITE, black);
  // The fills share the flare layout, so one vertex writer and stride serve both.
  mFillShader =
      pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, format, nullptr, 0, 0x10080, VuvColor::WHITE, black);
  mSampleShader =
      pcVuvShader::Create(pcSampleShader::s_uiRenderTypeHash, kSampleFormat, nullptr, 0, 0, VuvColor::WHITE, black);
  // The device textures only where there is a device: a run without drawing makes nothing.
  if (VuvRenderer::pcGetDevice() != nullptr) {
    mSampleTex = new VuvTexture(kSampleSide, kSampleSide, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET,
                                D3DPOOL_DEFAULT, 0);
    mIntensityTex = new VuvTexture(kIntensitySide, kIntensitySide, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET,
                                   D3DPOOL_DEFAULT, 0);
  }
  if (mFlareShader && mFlareShader->GetRenderTypeHash() == pcFlareShader::s_uiRenderTypeHash) {
    static_cast<pcFlareShader*>(mFlareShader)->m_pTexture = mIntensityTex;
  }
  if (mSampleShader && mSampleShader->GetRenderTypeHash() == pcSampleShader::s_uiRenderTypeHash) {
    static_cast<pcSampleShader*>(mSampleShader)->m_pTexture = mSampleTex;
  } else if (mSampleShader) {
    mSampleShader->Release();
    mSampleShader = nullptr;
  }
  // 256 points, one per pixel of a 16 x 16 cell; the plain layout in every geometry mode. The
  // shader keeps only their depth, which under the camera's own matrix stays 0.5 from the eye.
  SamplePoint points[kCell * kCell];
  for (int j = 0; j < kCell; ++j) {
    for (int i = 0; i < kCell; ++i) points[j * kCell + i] = {float(i), float(j), 0.5f, float(i), float(j)};
  }
  mSamplePoints = pcVuvPrimitive::Create(pcVuvPrimitive::kPointList, kSampleFormat, sizeof(SamplePoint),
                                         kCell * kCell, 0, true);
  if (mSamplePoints != nullptr) {
    if (void* out = mSamplePoints->BeginVertexData()) std::memcpy(out, points, sizeof points);
    mSamplePoints->EndVertexData();
    mSamplePoints->SetBoundingBox(VekBox(0, 0, 0.5f, 15, 15, 0.5f));
  }
}

void LensFlareEffect::PlatformCleanup() {
  if (mSamplePoints) mSamplePoints->Release();
  mSamplePoints = nullptr;
  delete mSampleTex;
  delete mIntensityTex;
  mSampleTex = mIntensityTex = nullptr;
  for (pcVuvShader** shader : {&mClearShader, &mFlareShader, &mSampleShader, &mFillShader}) {
    if (*shader) (*shader)->Release();
    *shader = nullptr;
  }
}
