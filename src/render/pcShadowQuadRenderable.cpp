#include "render/pcShadowQuadRenderable.h"

#include <cstring>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/VuvVideoConfig.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvStencilShadow.h"
#include "render/shaders/pcTerrainShader.h"
#include "render/shaders/pcVuvShader.h"

const uint32_t pcShadowQuadRenderable::kuiShadowQuadShader = VekHash("ShadowQuad").Get();
const uint32_t pcShadowQuadRenderable::kuiClearShader = VekHash("Clear").Get();

pcShadowQuadRenderable::~pcShadowQuadRenderable() { Cleanup(); }

void pcShadowQuadRenderable::Init() {
  Cleanup();
  mShadowShader = pcVuvShader::Create(kuiShadowQuadShader, 2, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
  mClearShader = pcVuvShader::Create(kuiClearShader, 3, nullptr, 0, 0x80000, VuvColor::WHITE, VuvColor::BLACK);
  mQuad = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 2, 12, 4, 0, true);
  if (mQuad != nullptr) {
    // The whole screen at depth 1, under identity view and projection.
    static const float kCorners[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
    void* out = mQuad->BeginVertexData();
    if (out != nullptr) std::memcpy(out, kCorners, sizeof kCorners);
    mQuad->EndVertexData();
  }
  // The mask can be drawn straight into a target of buffer 1's size only where the back
  // buffer's depth-stencil fits it.
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  IDirect3DTexture9* buffer = VuvRenderer::pcGetBuffer(1);
  const BXIDirect3DSurface* back = device ? device->GetBackBufferSurface() : nullptr;
  const BXIDirect3DSurface* level = buffer ? buffer->GetLevel(0) : nullptr;
  D3DSURFACE_DESC backDesc{}, bufferDesc{};
  if (back && level && back->GetDesc(&backDesc) == D3D_OK && level->GetDesc(&bufferDesc) == D3D_OK) {
    const bool fits = backDesc.MultiSampleType == bufferDesc.MultiSampleType &&
                      !VuvVideoConfig::VidMode_IsDriverMultisampling() && backDesc.Width == bufferDesc.Width &&
                      backDesc.Height == bufferDesc.Height;
    if (!fits) {
      mCopyTexture = new VuvTexture(bufferDesc.Width, bufferDesc.Height, bufferDesc.Format, 1, D3DUSAGE_RENDERTARGET,
                                    D3DPOOL_DEFAULT, 0);
      mViewTexture = new VuvTexture(backDesc.Width, backDesc.Height, backDesc.Format, 1, D3DUSAGE_RENDERTARGET,
                                    D3DPOOL_DEFAULT, 0);
    }
  }
  Activate(-9997);
}

void pcShadowQuadRenderable::Cleanup() {
  Deactivate();
  if (mQuad != nullptr) mQuad->Release();
  if (mShadowShader != nullptr) mShadowShader->Release();
  if (mClearShader != nullptr) mClearShader->Release();
  // The light system may still point at the mask.
  const VuvTexture* mask = VuvLight::_pShadowMapTexture;
  if (mask != nullptr && (mask == mCopyTexture || mask == mMaskTexture)) {
    VuvLight::SetScreenSpaceShadowMap(nullptr, gMatrixIdentity);
  }
  delete mCopyTexture;
  delete mMaskTexture;
  delete mViewTexture;
  mCopyTexture = mMaskTexture = mViewTexture = nullptr;
  mQuad = nullptr;
  mShadowShader = mClearShader = nullptr;
}

void pcShadowQuadRenderable::Render(uint32_t flags) const {
  if (!VuvStencilShadow::GetShadowEnable()) {
    VuvDropShadowManager::Render(flags);
    return;
  }
  // The screen-space mask is read by the programs of the items drawn in their shadowed states,
  // which the scene takes while the world shadow map is on, after a depth pre-pass; the
  // terrain's among them. A terrain drawn by its fixed-function passes would show neither the
  // stencil nor the drop shadows hidden in it.
  if (pcTerrainShader::RunsPrograms() && VuvLight::IsShadowMapEnabled() && RenderMask(flags)) return;
  // The shader's own colour (black, alpha 60) replaces the one given here.
  if (mQuad != nullptr && mShadowShader != nullptr) {
    VuvRenderer::pcRenderPrimitive(mQuad, mShadowShader, gMatrixIdentity, VuvColor(0, 0, 0, 128), 0x200, nullptr,
                                   0, nullptr, false);
  }
  VuvDropShadowManager::Render(flags | 0x200);
}

bool pcShadowQuadRenderable::RenderMask(uint32_t flags) const {
  VuvRenderer::VuvViewport viewport;
  VuvRenderer::pcGetViewport(viewport);
  IDirect3DTexture9* keptTarget = VuvRenderer::pcGetRenderTarget();
  BXIDirect3DSurface* keptDepth = VuvRenderer::pcGetDepthTarget();
  const VuvTexture* mask = mCopyTexture;
  // Through a copy the mask is drawn on the view itself: its colour is kept aside and the view
  // made white (the share of the light the mask starts from), then put back once the mask is
  // copied, so that the items reading the mask multiply by the light they keep, not by the
  // view's colours, and the view is left as the mask's own target leaves it.
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  BXIDirect3DSurface* back = device ? device->GetBackBufferSurface() : nullptr;
  auto* kept = mViewTexture ? static_cast<IDirect3DTexture9*>(mViewTexture->GetDeviceTexture()) : nullptr;
  BXIDirect3DSurface* keptView = kept ? kept->GetLevel(0) : nullptr;
  if (mask != nullptr && (back == nullptr || keptView == nullptr)) return false;
  if (mask == nullptr) {
    // Buffer 1 holds the far scene, which the sky's fog plane brings into the frame after the
    // mask is made: the mask is drawn into a target of its own of buffer 1's size, made again
    // when the buffer changes size.
    IDirect3DTexture9* buffer = VuvRenderer::pcGetBuffer(1);
    const BXIDirect3DSurface* level = buffer ? buffer->GetLevel(0) : nullptr;
    D3DSURFACE_DESC desc{};
    if (level == nullptr || level->GetDesc(&desc) != D3D_OK) return false;
    if (mMaskTexture == nullptr || mMaskTexture->GetWidth() != desc.Width || mMaskTexture->GetHeight() != desc.Height) {
      delete mMaskTexture;
      mMaskTexture = new VuvTexture(desc.Width, desc.Height, desc.Format, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0);
    }
    auto* target = static_cast<IDirect3DTexture9*>(mMaskTexture->GetDeviceTexture());
    if (target == nullptr) return false;
    mask = mMaskTexture;
    VuvRenderer::pcSetRenderTarget(target, keptDepth);
    VuvRenderer::pcSetViewport(viewport);
    // The mask's colour is the share of the light each pixel keeps: white, darkened by the
    // quad over the marked stencil and by the drop shadows as they darken the view.
    VuvRenderer::pcClear(1, VuvColor::WHITE, 1.0f, 0);
  }
  // The projection's y axis points down the view, as texture rows run on a device whose window
  // origin is at the top; GL's rows (the mask's among them) run from the bottom, so the y axis
  // turns back here, and every reader of the light system's projection (the fixed-function
  // kinds' texture matrix, programs reading its rows) finds the mask's row under its own pixel,
  // as the programs that place it from the position do. GL samples a texel's centre at a
  // pixel's centre: no half-texel offset.
  // A copy holds the view over the whole texture; a target of its own holds it where the view
  // lies on the screen, whose rows GL counts from the bottom.
  const bool whole = mCopyTexture != nullptr;
  const float x = whole ? 0.0f : viewport.x, y = whole ? 0.0f : 1.0f - viewport.y - viewport.height;
  const float w = whole ? 1.0f : viewport.width, h = whole ? 1.0f : viewport.height;
  VekMatrix B = gMatrixIdentity;
  B.SetXAxis(0.5f * w, 0.0f, 0.0f, 0.0f);
  B.SetYAxis(0.0f, -0.5f * h, 0.0f, 0.0f);
  B.SetZAxis(0.0f, 0.0f, 0.5f, 0.0f);
  B.SetTranslation(x + 0.5f * w, y + 0.5f * h, 0.0f, 1.0f);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VekMatrix view = camera ? camera->GetViewMatrix() : gMatrixIdentity;
  VuvLight::SetScreenSpaceShadowMap(const_cast<VuvTexture*>(mask), view * VuvRenderer::GetProjectionMatrix() * B);
  VuvLight::_uiShadowMapWrapMode = 3;

  pcVuvPrimitive* rect = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, 3, 16, 4, 0, false);
  if (rect != nullptr) {
    // Pre-transformed corners are placed from the view's own top left corner.
    float x0, y0, x1, y1;
    VuvRenderer::pcGetViewportExtents(x0, y0, x1, y1);
    const float cx = x1 - x0, cy = y1 - y0;
    const float corners[16] = {0, 0, 0, 1, 0, cy, 0, 1, cx, 0, 0, 1, cx, cy, 0, 1};
    void* out = rect->BeginVertexData();
    if (out != nullptr) std::memcpy(out, corners, sizeof corners);
    rect->EndVertexData();
  }
  VuvRenderer::pcFlush(0);
  const RECT pixels = VuvRenderer::pcGetViewportRect();
  if (mCopyTexture != nullptr) {
    SKRenderer::pcCopyViewport(kept, &pixels);
    device->ColorFill(back, &pixels, 0xFFFFFFFF);
  }
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 8);  // alpha only
  auto clearAlpha = [&](uint8_t alpha) {
    if (rect != nullptr && mClearShader != nullptr) {
      VuvRenderer::pcRenderPrimitive(rect, mClearShader, gMatrixIdentity, VuvColor(0, 0, 0, alpha), 0x200, nullptr,
                                     0, nullptr, false);
    }
  };
  clearAlpha(255);
  if (mQuad != nullptr && mShadowShader != nullptr) {
    VuvRenderer::pcRenderPrimitive(mQuad, mShadowShader, gMatrixIdentity, VuvColor(0, 0, 0, 0), 0x200, nullptr, 0,
                                   nullptr, false);
  }
  VuvDropShadowManager::Render(flags | 0x200);
  if (mCopyTexture != nullptr) {
    SKRenderer::pcCopyViewport(static_cast<IDirect3DTexture9*>(mCopyTexture->GetDeviceTexture()), nullptr);
    device->StretchRect(keptView, &pixels, back, &pixels, D3DTEXF_NONE);
  }
  if (rect != nullptr) rect->Release();
  VuvRenderer::pcSetRenderTarget(keptTarget, keptDepth);
  VuvRenderer::pcSetViewport(viewport);
  VuvRenderer::pcFlush(0);
  VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 15);
  return true;
}

void pcShadowQuadRenderable::Create() {
  Destroy();
  s_pInstance = new pcShadowQuadRenderable();
  s_pInstance->Init();
}

void pcShadowQuadRenderable::Destroy() {
  delete s_pInstance;
  s_pInstance = nullptr;
}
