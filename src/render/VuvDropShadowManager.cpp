/*
 * Draws soft blob shadows as flat quads on the ground, stretched away from the light. The manager
 * owns a single renderable and forwards to it; AddShadow computes four world corners and a faded
 * black colour for each shadow, and Render writes the queued quads into one triangle strip and
 * empties the queue. One shader serves the whole batch, so the texture added last applies to all
 * of it. Init must come before the other calls take effect.
 */
#include "render/VuvDropShadowManager.h"

#include <algorithm>
#include <cstring>

#include "core/VekBox.h"
#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvStencilShadow.h"
#include "render/shaders/pcVuvShader.h"

const uint32_t VuvDropShadowManager::kuiShader = VekHash("Particle").Get();

namespace {

// The weights add up to 1, so white gives 1 and black 0.
float Brightness(const VuvColor& c) { return (0.32f * c.r + 0.43f * c.g + 0.25f * c.b) / 255.0f; }

}  // namespace

DropShadowRenderable::~DropShadowRenderable() {
  if (mShader != nullptr) mShader->Release();
}

void DropShadowRenderable::AddShadow(uint32_t texture, const VekVector3& p, const VekVector3& n,
                                     const VekVector3& l, float s0, float s1, float w, float a) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  const VekMatrix& cam = camera->GetMatrix();
  // Removes the part of the light that leaves the ground plane: the dot product of d and n is
  // zero. On level ground, l = (0.6, -0.8, 0) gives d = (0.6, 0, 0), the way the shadow falls.
  VekVector3 d = l * n.y - gVectorUnitY * DotProduct(l, n);
  const float L = Length(d);
  const VekVector3 e = Normalize(p - cam.GetTranslation());
  const float c = -DotProduct(n, e);
  // Ground seen too flat or from behind gets no shadow, and the queue stays untouched.
  if (c <= MIN_COS_VIEW_ANGLE) return;

  // When the queue is full, the new shadow replaces the last one.
  mCount = std::min(mCount + 1, kMaxShadows);
  Shadow& shadow = mShadows[mCount - 1];

  float k = 1.0f;
  VekVector3 u;
  if (L > 0.0f) {
    d = d / L;
    const float down = -DotProduct(l, n);
    // Stretch is the tangent of the light's angle from the normal on level ground, capped at 2:
    // 0.6 / 0.8 gives 0.75. A light level with the ground or from below also takes the cap, so
    // down is never zero in the division.
    k = L > 2.0f * down ? 2.0f : L / down;
    u = Normalize(CrossProduct(l, n));
  } else {
    // A light along the ground normal leaves no direction to stretch in: the shadow lies
    // unstretched along two ground axes taken from the normal.
    d = CrossProduct(n, VekVector3(0.0f, 0.0f, 1.0f));
    if (SquaredLength(d) == 0.0f) d = CrossProduct(n, gVectorUnitX);
    d = Normalize(d);
    u = Normalize(CrossProduct(d, n));
  }

  float opacity = a;
  // Fades linearly, so that a shadow does not pop out at the limit: halfway between the two
  // cosines it has half its opacity.
  if (c < FADE_COS_VIEW_ANGLE) opacity = a * (c - MIN_COS_VIEW_ANGLE) / (FADE_COS_VIEW_ANGLE - MIN_COS_VIEW_ANGLE);
  shadow.colour = VuvColor(0, 0, 0, static_cast<uint8_t>(static_cast<int>(opacity * 255.0f)));

  const float scaledWidth = w * mSizeScale;
  // The start edge's middle, shifted along the camera's backward axis; a positive mCameraLift
  // brings the quad nearer the viewer than the ground it lies on.
  const VekVector3 q = p + d * ((s0 - mStartOffset) * k * mSizeScale) + cam.GetZAxis() * mCameraLift;
  const VekVector3 h = u * (0.5f * scaledWidth);
  const VekVector3 v = d * (k * (s1 - s0) * mSizeScale);
  shadow.corners[0] = q - h;
  shadow.corners[1] = q + h;
  shadow.corners[2] = q + h + v;
  shadow.corners[3] = q - h + v;

  // The shader is rebuilt only when the texture changes. Texture 0 leaves none, and Render then
  // drops the batch.
  if (texture != mTexture) {
    mTexture = texture;
    if (mShader != nullptr) mShader->Release();
    mShader = nullptr;
    if (texture != 0) {
      // Has to agree with the vertex format Render picks from the same geometry mode.
      const uint32_t format = VuvRenderer::pcGetGeometryMode() != 0 ? 0x8282u : 0x282u;
      mShader = pcVuvShader::Create(VuvDropShadowManager::kuiShader, format, &texture, 1, 0x10004,
                                    VuvColor::WHITE, VuvColor::BLACK);
    }
  }
}

void DropShadowRenderable::WriteStrip(void* vertices, uint16_t* indices, bool compressed,
                                      float lightShare) const {
  static const float kU[4] = {0.8f, 0.2f, 0.2f, 0.8f};
  static const float kV[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  // The float coordinates times 2048, truncated: 0.8 becomes 1638 and 0.2 becomes 409.
  static const uint16_t kU16[4] = {1638, 409, 409, 1638};
  static const uint16_t kV16[4] = {2048, 2048, 0, 0};
  const size_t stride = compressed ? 20 : 24;
  auto* out = static_cast<uint8_t*>(vertices);
  uint16_t* idx = indices;
  for (int r = 0; r < mCount; ++r) {
    const Shadow& s = mShadows[r];
    const uint8_t alpha = static_cast<uint8_t>(static_cast<int>(float(s.colour.a) * lightShare));
    const uint8_t bgra[4] = {s.colour.b, s.colour.g, s.colour.r, alpha};
    for (int k = 0; k < 4; ++k) {
      uint8_t* v = out + (size_t(r) * 4 + size_t(k)) * stride;
      std::memcpy(v, &s.corners[k].x, 12);
      std::memcpy(v + 12, bgra, 4);
      if (compressed) {
        std::memcpy(v + 16, &kU16[k], 2);
        std::memcpy(v + 18, &kV16[k], 2);
      } else {
        std::memcpy(v + 16, &kU[k], 4);
        std::memcpy(v + 20, &kV[k], 4);
      }
    }
    const uint16_t b = static_cast<uint16_t>(4 * r);
    // Repeating the last index and the next first one joins the quads with triangles of no area.
    // Two shadows give 0 1 3 2 2 4 4 5 7 6, ten indices, matching 6 * count - 2; each quad starts
    // at an even position and keeps its winding.
    if (r > 0) {
      const uint16_t previous = idx[-1];
      *idx++ = previous;
      *idx++ = b;
    }
    *idx++ = b;
    *idx++ = static_cast<uint16_t>(b + 1);
    *idx++ = static_cast<uint16_t>(b + 3);
    *idx++ = static_cast<uint16_t>(b + 2);
  }
}

void DropShadowRenderable::Render(uint32_t flags) const {
  if (mCount <= 0) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (mShader == nullptr || camera == nullptr || VuvRenderer::pcGetDevice() == nullptr) {
    mCount = 0;
    return;
  }
  const bool compressed = VuvRenderer::pcGetGeometryMode() != 0;
  const uint32_t count = static_cast<uint32_t>(mCount);
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, compressed ? 0x8282u : 0x282u,
                                                compressed ? 20 : 24, 4 * count, 6 * count - 2, false);
  if (prim == nullptr) return;
  // The view's box, grown by 20 on each side, stands for the bounds of the batch, so the corners
  // need no measuring.
  const VekBox& view = camera->GetFrustumBox();
  const VekVector3 grow(20.0f, 20.0f, 20.0f);
  prim->SetBoundingBox(VekBox(view.min - grow, view.max + grow));

  float lightShare = 1.0f;
  if (!VuvStencilShadow::GetShadowEnable()) {
    const float sun = Brightness(VuvRenderer::GetSunColor());
    const float ambient = Brightness(VuvRenderer::GetAmbientColor());
    // Darkens only by the sun's part of the light: sun 0.6 and ambient 0.2 give 0.75. With no
    // light at all the shadows become fully transparent.
    lightShare = sun + ambient > 0.0f ? sun / (sun + ambient) : 0.0f;
    flags |= 0x8000000;
  }
  void* vertices = prim->BeginVertexData();
  uint16_t* indices = prim->BeginIndexData();
  if (vertices != nullptr && indices != nullptr) WriteStrip(vertices, indices, compressed, lightShare);
  prim->EndVertexData();
  prim->EndIndexData();
  if (vertices != nullptr && indices != nullptr) {
    VuvRenderer::pcRenderPrimitive(prim, mShader, gMatrixIdentity, VuvColor::WHITE, flags | 0x10, nullptr, 0,
                                   nullptr, false);
  }
  prim->Release();
  mCount = 0;
}

void VuvDropShadowManager::Init() {
  delete _Instance;
  _Instance = new DropShadowRenderable();
}

void VuvDropShadowManager::Cleanup() {
  if (_Instance == nullptr) return;
  // Taken off the renderer's list before it is deleted, so that no pointer to freed memory stays
  // there.
  SKRenderer::RemoveRenderable(_Instance);
  delete _Instance;
  _Instance = nullptr;
}

void VuvDropShadowManager::AddShadow(uint32_t texture, const VekVector3& position, const VekVector3& normal,
                                     const VekVector3& light, float start, float end, float width,
                                     float opacity) {
  if (_Instance == nullptr || VuvRenderer::pcGetRenderOptions().values[5] == 0) return;
  _Instance->AddShadow(texture, position, normal, light, start, end, width, opacity);
}

void VuvDropShadowManager::Render(uint32_t flags) {
  if (_Instance != nullptr) _Instance->Render(flags);
}
