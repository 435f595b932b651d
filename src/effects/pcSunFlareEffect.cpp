// The platform half of the sun flare: the shared device state, the visibility capture into
// textures and one texel, and the drawing of halo and disc, flare-outs and rings.

#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "effects/SunFlare.h"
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

constexpr uint32_t kFlareDrawNow = 0x200;
constexpr uint32_t kScreenFormat = 0x203;  // x, y, z, w, u, v
constexpr uint32_t kFlareSampleFormat = 0x202;
constexpr int kFlareSide = 256;
constexpr int kFlareSampleSide = 64;
constexpr float kFlareDistanceScale = 0.00833f;

// Compressed vertices are packed against this box and DrawNow gives the same one to its
// primitives; the two have to stay equal.
VekBox SunBox() { return VekBox(-3000, -3000, -3000, 3000, 3000, 3000); }

using effect_textures::DeviceTexture;
using effect_textures::SampledBottomUp;

// The caller owns the texture and deletes it. Null comes back without a device or when the device
// texture could not be made, so users have to test for it.
VuvTexture* RenderTarget(int side) {
  if (VuvRenderer::pcGetDevice() == nullptr) return nullptr;
  auto* texture = new VuvTexture(side, side, D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0);
  if (DeviceTexture(texture) == nullptr) {
    VEK_WARN("sun flare: a %d x %d render target could not be made", side, side);
    delete texture;
    return nullptr;
  }
  return texture;
}

// Draws the bytes at once as a primitive of the type and format.
void DrawNow(pcVuvPrimitive::Type type, uint32_t format, uint32_t stride, const void* bytes, uint32_t count,
             pcVuvShader* shader, const VekMatrix& matrix, const VuvColor& color) {
  // An empty list, such as a sun without flare-outs, ends here before a primitive is made.
  if (count == 0 || shader == nullptr) return;
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(type, format, stride, count, 0, false);
  if (prim == nullptr) return;
  void* out = prim->BeginVertexData();
  if (out != nullptr) std::memcpy(out, bytes, size_t(count) * stride);
  prim->EndVertexData();
  prim->SetBoundingBox(SunBox());
  if (out != nullptr) VuvRenderer::pcRenderPrimitive(prim, shader, matrix, color, kFlareDrawNow, nullptr, 0, nullptr, false);
  prim->Release();
}

// Draws into a target texture after clearing it, then restores the frame's target.
template <class Draw>
void IntoTarget(IDirect3DTexture9* texture, BXIDirect3DSurface* depth, const Draw& draw) {
  IDirect3DTexture9* target = VuvRenderer::pcGetRenderTarget();
  BXIDirect3DSurface* savedDepth = VuvRenderer::pcGetDepthTarget();
  VuvRenderer::VuvViewport viewport{};
  VuvRenderer::pcGetViewport(viewport);
  VuvRenderer::pcSetRenderTarget(texture, depth);
  VuvRenderer::pcClear(1, VuvColor(0, 0, 0, 0), 1.0f, 0);
  draw();
  // The target goes back before the viewport, because in Direct3D 9 setting a render target resets
  // the viewport to the whole target.
  VuvRenderer::pcSetRenderTarget(target, savedDepth);
  VuvRenderer::pcSetViewport(viewport);
}

// The rectangle as the device samples the texture: rows of a texture it drew count from the
// bottom.
SunFlare::Rect AsSampled(const SunFlare::Rect& rect, const VuvTexture* texture) {
  SunFlare::Rect r = rect;
  // Flips the rows alone: top 0.2 and bottom 0.6 become 0.8 and 0.4.
  if (SampledBottomUp(texture)) r.top = 1.0f - rect.top, r.bottom = 1.0f - rect.bottom;
  return r;
}

bool HasFarScene() { return SKRenderer::GetFarSceneRange() > SKRenderer::GetNearSceneFadeStart(); }

}  // namespace

// ---- SunFlare: device side ----

SunFlare::SunFlare() { MakeTexture(); }

// SunFlareEffect::Cleanup deletes the first sun in the list until none is left, so destroying a
// sun has to take it off that list.
SunFlare::~SunFlare() {
  delete mFlareTexture;
  mFlareTexture = nullptr;
  SunFlare::DeactivateEffect();
}

// Replaces the pointer without deleting what it held, so it may run only while the sun has no
// texture.
void SunFlare::MakeTexture() { mFlareTexture = RenderTarget(kFlareSide); }

// Captures how much of the sun is seen by drawing a disc into the frame's alpha and copying the
// square round it to the flare texture. The sky pass records the far scene; the later pass
// multiplies that record into the frame's alpha before copying, so the result holds what both
// scenes let through. False means nothing was captured, and rect may then be unset.
template <class V>
bool SunFlare::CreateTextures(const VekVector3& P, float R, Rect& rect, bool sky) const {
  const SunFlareEffect* m = SunFlareEffect::s_pInstance;
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  IDirect3DTexture9* flare = DeviceTexture(mFlareTexture);
  // A texture that failed to allocate leaves nothing to capture into.
  if (m == nullptr || device == nullptr || flare == nullptr) return false;
  if (sky && !HasFarScene()) return false;
  float sx = 1.0f, sy = 1.0f;
  if (sky) {
    // The far-scene buffer may be smaller than the back buffer: the image keeps back-buffer size.
    const BXIDirect3DSurface* back = device->GetBackBufferSurface();
    IDirect3DTexture9* buffer = VuvRenderer::pcGetBuffer(1);
    if (back != nullptr && buffer != nullptr && buffer->GetLevel(0) != nullptr) {
      const BXIDirect3DSurface* far = buffer->GetLevel(0);
      // A far buffer 960 wide under a back buffer of 1920 gives 2, which PlanCapture takes into
      // account.
      if (far->GetWidth() != back->GetWidth()) sx = float(back->GetWidth()) / float(far->GetWidth());
      if (far->GetHeight() != back->GetHeight()) sy = float(back->GetHeight()) / float(far->GetHeight());
    }
  }
  Capture c;
  float square[4], viewport[4];
  ScreenSquare(P, R, square);
  VuvRenderer::pcGetViewportExtents(viewport[0], viewport[1], viewport[2], viewport[3]);
  // rect gets its value only after this succeeds, so callers must not read it when the capture
  // fails.
  if (!PlanCapture(square, viewport, float(mFlareTexture->GetWidth()), float(mFlareTexture->GetHeight()), sx, sy,
                   c)) {
    return false;
  }
  rect = c.rect;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const float l = c.clipped[0], t = c.clipped[1], r = c.clipped[2], b = c.clipped[3];
  // The square is measured on the screen; the device places pre-transformed corners from the
  // view's own top left corner.
  const float ox = viewport[0], oy = viewport[1];
  // The alpha of the square and a 2-pixel margin cleared.
  const float clear[4][6] = {{l - 2 - ox, t - 2 - oy, 0, 1, 0, 0},
                             {l - 2 - ox, b + 2 - oy, 0, 1, 0, 0},
                             {r + 2 - ox, t - 2 - oy, 0, 1, 0, 0},
                             {r + 2 - ox, b + 2 - oy, 0, 1, 0, 0}};
  DrawNow(pcVuvPrimitive::kTriangleStrip, kScreenFormat, 24, clear, 4, m->mClearShader, gMatrixIdentity,
          VuvColor(0, 0, 0, 0));
  // The seen part of the sun raised to full alpha by a depth-tested disc.
  std::vector<V> disc(42);
  V* w = disc.data();
  if (sizeof(V) == sizeof(FlareCompressedVertex)) CompressedPos::SetBoundingBox(SunBox());
  // 21 pairs of centre and rim, the last on the first angle again to close the circle; that is the
  // 42 vertices reserved. P is in view space, so a disc in x and y faces the camera.
  for (int i = 0; i <= 20; ++i) {
    float sn, cs;
    VekMath::SinCos(&sn, &cs, 6.2831855f * float(i) / 20.0f);
    PutFlareVertex(w, P, VuvColor::WHITE, 0.0f, 0.0f);
    PutFlareVertex(w, P + VekVector3(R * cs, R * sn, 0.0f), VuvColor::WHITE, 0.0f, 0.0f);
  }
  DrawNow(pcVuvPrimitive::kTriangleStrip, V::kFormat, sizeof(V), disc.data(), 42, m->mSunAndHaloShader,
          camera->GetMatrix(), VuvColor(0, 0, 0, 255));
  auto* clearShader = static_cast<pcClearShader*>(m->mClearShader);
  if (!sky && HasFarScene() && clearShader != nullptr) {
    // Near visibility times the far scene's record, in alpha only: the clipped square with the
    // texture coordinates of its place in the recorded image.
    const Rect tex = AsSampled(rect, mFlareTexture);
    // Maps the whole square onto tex, so a clipped edge reads the matching inner part. With a
    // square from 100 to 200 and tex from 0 to 0.5, x = 125 reads 0.125.
    auto u = [&](float x) { return tex.left + (x - c.square[0]) / (c.square[2] - c.square[0]) * (tex.right - tex.left); };
    auto v = [&](float y) { return tex.top + (y - c.square[1]) / (c.square[3] - c.square[1]) * (tex.bottom - tex.top); };
    const float strip[4][6] = {{l - ox, t - oy, 0, 1, u(l), v(t)},
                               {l - ox, b - oy, 0, 1, u(l), v(b)},
                               {r - ox, t - oy, 0, 1, u(r), v(t)},
                               {r - ox, b - oy, 0, 1, u(r), v(b)}};
    clearShader->m_iBlendMode = pcClearShader::kMultiply;
    clearShader->m_pTexture0 = mFlareTexture;
    DrawNow(pcVuvPrimitive::kTriangleStrip, kScreenFormat, 24, strip, 4, clearShader, gMatrixIdentity,
            VuvColor::WHITE);
    // The shader is shared, and the next capture clears alpha with it, so mode and texture are put
    // back.
    clearShader->m_iBlendMode = pcClearShader::kOpaque;
    clearShader->m_pTexture0 = nullptr;
  }
  // A fresh record: the texture cleared (a fill, which no depth surface of another size limits).
  if (sky || !HasFarScene()) device->ColorFill(flare->GetLevel(0), nullptr, 0);
  // Without a render target set, the frame is the back buffer.
  IDirect3DTexture9* current = VuvRenderer::pcGetRenderTarget();
  BXIDirect3DSurface* frame = current != nullptr ? current->GetLevel(0) : device->GetBackBufferSurface();
  const RECT from{c.source[0], c.source[1], c.source[2], c.source[3]};
  const RECT to{c.destination[0], c.destination[1], c.destination[2], c.destination[3]};
  device->StretchRect(frame, &from, flare->GetLevel(0), &to, D3DTEXF_NONE);
  // The sky pass needs just the record; the single texel for the rings is made from the finished
  // view.
  if (sky) return true;
  IDirect3DTexture9* sample = DeviceTexture(m->mSampleTex);
  IDirect3DTexture9* intensity = DeviceTexture(m->mIntensityTex);
  // Still a success: the flare-outs have their image, and only the texel for the rings is not
  // renewed.
  if (sample == nullptr || intensity == nullptr) return true;
  const RECT whole{0, 0, kFlareSampleSide, kFlareSampleSide};
  // The same part of the frame stretched over the whole 64 x 64 texture, so the 4096 sample points
  // cover it whatever its size on the screen.
  device->StretchRect(frame, &from, sample->GetLevel(0), &whole, D3DTEXF_NONE);
  // The one texel goes where the rings' texture coordinate (0, 0) reads it.
  if (m->mSampleShader != nullptr && m->mSampleShader->GetRenderTypeHash() == pcSampleShader::s_uiRenderTypeHash) {
    static_cast<pcSampleShader*>(m->mSampleShader)->m_fScreenY =
        SampledBottomUp(m->mIntensityTex) ? float(kFlareSampleSide - 1) : 0.0f;
  }
  // The points lie in the sample texture's own space: no world placement moves them.
  IntoTarget(intensity, nullptr, [m] {
    VuvRenderer::pcRenderPrimitive(m->mSamplePoints, m->mSampleShader, gMatrixIdentity, VuvColor::WHITE, kFlareDrawNow,
                                   nullptr, 0, nullptr, false);
  });
  return true;
}

// The capture must come first, since the flare-outs read the flare texture and the rings the
// intensity texel it writes. When it fails, the observer is told and nothing is drawn. The camera
// is used untested because RenderFinished has checked it.
template <class V>
void SunFlare::DrawFinished(const VekVector3& P, float R, float F) const {
  const SunFlareEffect* m = SunFlareEffect::s_pInstance;
  SunFlareEffect::Drawn drawn;
  drawn.sun = this;
  drawn.P = P, drawn.R = R, drawn.F = F;
  Rect rect;
  drawn.captured = CreateTextures<V>(P, R, rect, false);
  if (!drawn.captured) {
    if (SunFlareEffect::sDrawObserver) SunFlareEffect::sDrawObserver(drawn);
    return;
  }
  const VekMatrix& camera = VuvRenderer::GetCamera()->GetMatrix();
  if (sizeof(V) == sizeof(FlareCompressedVertex)) CompressedPos::SetBoundingBox(SunBox());
  std::vector<V> outs;
  EmitFlareOuts(outs, P, R, AsSampled(rect, mFlareTexture), F, mFlareOutCount, mFlareOutAlpha);
  drawn.flareOutVertices = uint32_t(outs.size());
  // Suns share this shader, so each puts its own texture in right before drawing.
  if (auto* shader = static_cast<pcFlareShader*>(m->mFlareOutShader)) shader->m_pTexture = mFlareTexture;
  DrawNow(pcVuvPrimitive::kTriangleList, V::kFormat, sizeof(V), outs.data(), uint32_t(outs.size()),
          m->mFlareOutShader, camera, VuvColor::WHITE);
  // 700 is the room, not the count: EmitSunRings moves w along, and the distance from the start is
  // what gets drawn. A change that emits more vertices needs more room here.
  std::vector<V> rings(700);
  V* w = rings.data();
  EmitSunRings(w, P, R, 0.0f, 0.0f);
  drawn.ringVertices = uint32_t(w - rings.data());
  if (SunFlareEffect::sDrawObserver) {
    for (uint32_t i = 0; i < drawn.ringVertices; ++i) drawn.ringAlphas.push_back(rings[i].color[3]);
    SunFlareEffect::sDrawObserver(drawn);
  }
  DrawNow(pcVuvPrimitive::kTriangleStrip, V::kFormat, sizeof(V), rings.data(), drawn.ringVertices, m->mRingShader,
          camera, VuvColor::WHITE);
}

template <class V>
void SunFlare::DrawSunAndHalo(const VekVector3& P, float s, float R) const {
  const SunFlareEffect* m = SunFlareEffect::s_pInstance;
  if (sizeof(V) == sizeof(FlareCompressedVertex)) CompressedPos::SetBoundingBox(SunBox());
  // Room for 300 vertices; as with the rings, the number used is read from how far w has moved.
  std::vector<V> strip(300);
  V* w = strip.data();
  EmitSunAndHalo(w, P, s, R);
  SunFlareEffect::Drawn drawn;
  drawn.sun = this;
  drawn.sky = true;
  drawn.P = P, drawn.R = R;
  drawn.haloVertices = uint32_t(w - strip.data());
  if (SunFlareEffect::sDrawObserver) SunFlareEffect::sDrawObserver(drawn);
  DrawNow(pcVuvPrimitive::kTriangleStrip, V::kFormat, sizeof(V), strip.data(), drawn.haloVertices,
          m->mSunAndHaloShader, VuvRenderer::GetCamera()->GetMatrix(), VuvColor::WHITE);
}

void SunFlare::RenderFinished() const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!mDiscVisible || camera == nullptr) return;
  // The camera looks along its negative z axis, so a positive product means the sun is behind it.
  if (DotProduct(mSunDirection, camera->GetMatrix().GetZAxis()) > 0.0f) return;
  const float D = SunDistance();
  // The sun is placed at distance D from the camera itself, so moving the camera brings it no
  // nearer. P is in view space, and the camera's matrix given to the draws takes it back to the
  // world.
  const VekVector3 P = camera->GetViewMatrix().ApplyTransform(camera->GetMatrix().GetTranslation() + mSunDirection * D);
  const float zoom = camera->GetZoom() > 0.0f ? camera->GetZoom() : 1.0f;
  // Growing with D keeps the size seen on screen the same whatever the distance. A disc size of 10
  // at D = 1000 gives 83.3, and a zoom of 2 halves that; F below is not divided by the zoom.
  const float R = mDiscSize * D * kFlareDistanceScale / zoom;
  const float F = mFlareOutMaxSize * D * kFlareDistanceScale;
  // The vertex type must match the format Init gave the flare shaders, which it chose by the same
  // test of the geometry mode.
  if (VuvRenderer::pcGetGeometryMode() == 0) {
    DrawFinished<FlareVertex>(P, R, F);
  } else {
    DrawFinished<FlareCompressedVertex>(P, R, F);
  }
}

void SunFlare::RenderSunAndHalo(uint32_t flags) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  if (DotProduct(mSunDirection, camera->GetMatrix().GetZAxis()) > 0.0f) return;
  const float D = SunDistance();
  const VekVector3 P = camera->GetViewMatrix().ApplyTransform(camera->GetMatrix().GetTranslation() + mSunDirection * D);
  const float s = kFlareDistanceScale * D;
  const float zoom = camera->GetZoom() > 0.0f ? camera->GetZoom() : 1.0f;
  const float R = mDiscSize * s / zoom;
  const bool plain = VuvRenderer::pcGetGeometryMode() == 0;
  Rect rect;
  // A reflection draws the halo without a capture, which keeps it from replacing the record that
  // the main view's RenderFinished multiplies in.
  if (!(flags & SunFlareEffect::kReflectionPass)) {
    if (plain) {
      // The result is ignored on purpose: the halo and disc are drawn whether or not the far scene
      // could be recorded.
      CreateTextures<FlareVertex>(P, R, rect, true);
    } else {
      CreateTextures<FlareCompressedVertex>(P, R, rect, true);
    }
  }
  if (plain) {
    DrawSunAndHalo<FlareVertex>(P, s, R);
  } else {
    DrawSunAndHalo<FlareCompressedVertex>(P, s, R);
  }
}

// ---- SunFlareEffect: shared state ----

void SunFlareEffect::Init() {
  // Releases what an earlier Init made. Cleanup also deletes the suns in mFlares, so suns must be
  // created after Init.
  Cleanup();
  mHaloRingFactor = 0.0f;
  const uint32_t flare = VuvRenderer::pcGetGeometryMode() == 0 ? FlareVertex::kFormat : FlareCompressedVertex::kFormat;
  const VuvColor black = VuvColor::BLACK;
  // Both textures are made before the shaders, because the sample and ring shaders are given these
  // pointers below.
  mSampleTex = RenderTarget(kFlareSampleSide);
  mIntensityTex = RenderTarget(kFlareSampleSide);
  mClearShader =
      pcVuvShader::Create(pcClearShader::s_uiRenderTypeHash, kScreenFormat, nullptr, 0, 0x80000, VuvColor::WHITE, black);
  // A shader of another kind is dropped here, since CreateTextures casts mClearShader to
  // pcClearShader without testing it again; DrawNow skips a null one.
  if (mClearShader && mClearShader->GetRenderTypeHash() != pcClearShader::s_uiRenderTypeHash) {
    mClearShader->Release();
    mClearShader = nullptr;
  }
  // 4096 points, one per texel of the sample texture, in every geometry mode.
  struct Point {
    float x, y, z, u, v;
  };
  std::vector<Point> points;
  points.reserve(kFlareSampleSide * kFlareSampleSide);
  for (int i = 0; i < kFlareSampleSide; ++i) {
    for (int j = 0; j < kFlareSampleSide; ++j) points.push_back({float(i), float(j), 0.5f, float(i), float(j)});
  }
  mSamplePoints = pcVuvPrimitive::Create(pcVuvPrimitive::kPointList, kFlareSampleFormat, sizeof(Point),
                                         uint32_t(points.size()), 0, true);
  if (mSamplePoints != nullptr) {
    if (void* out = mSamplePoints->BeginVertexData()) std::memcpy(out, points.data(), points.size() * sizeof(Point));
    mSamplePoints->EndVertexData();
    // Encloses the points, whose x and y run from 0 to 63 at a constant z of 0.5.
    mSamplePoints->SetBoundingBox(VekBox(0, 0, 0.5f, 63, 63, 0.5f));
  }
  mFlareOutShader =
      pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, flare, nullptr, 0, 0x30000, VuvColor::WHITE, black);
  mSampleShader =
      pcVuvShader::Create(pcSampleShader::s_uiRenderTypeHash, kFlareSampleFormat, nullptr, 0, 0, VuvColor::WHITE, black);
  if (mSampleShader && mSampleShader->GetRenderTypeHash() == pcSampleShader::s_uiRenderTypeHash) {
    auto* sampler = static_cast<pcSampleShader*>(mSampleShader);
    sampler->m_pTexture = mSampleTex;
    for (float& scale : sampler->m_afScale) scale = 1.0f / 120.0f;
  }
  mRingShader =
      pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, flare, nullptr, 0, 0x130080, VuvColor::WHITE, black);
  if (mRingShader && mRingShader->GetRenderTypeHash() == pcFlareShader::s_uiRenderTypeHash) {
    // Set once for good: CreateTextures rewrites the contents of this texture for each sun, just
    // before that sun's rings are drawn.
    static_cast<pcFlareShader*>(mRingShader)->m_pTexture = mIntensityTex;
  }
  // The sky's halo and disc and the visibility disc share the flare layout.
  mSunAndHaloShader =
      pcVuvShader::Create(pcFlareShader::s_uiRenderTypeHash, flare, nullptr, 0, 0x10080, VuvColor::WHITE, black);
  SunSkyRenderable::s_SunSkyRenderable.Activate(0);
}

void SunFlareEffect::Cleanup() {
  if (mSamplePoints) mSamplePoints->Release();
  mSamplePoints = nullptr;
  delete mSampleTex;
  delete mIntensityTex;
  mSampleTex = mIntensityTex = nullptr;
  // Goes through the members' addresses so that the members themselves become null, which lets
  // Cleanup run twice, as when Init follows it.
  for (pcVuvShader** shader : {&mClearShader, &mFlareOutShader, &mSampleShader, &mRingShader, &mSunAndHaloShader}) {
    if (*shader) (*shader)->Release();
    *shader = nullptr;
  }
  // The sun flares belong to the manager: deleted, earliest first.
  while (SunFlare* sun = mFlares.First()) delete sun;
  SunSkyRenderable::s_SunSkyRenderable.Deactivate();
}
