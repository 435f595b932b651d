#include "render/pcShadowQuadRenderable.h"

#include <cstring>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "render/VuvDropShadowManager.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvStencilShadow.h"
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
  Activate(-9997);
}

void pcShadowQuadRenderable::Cleanup() {
  Deactivate();
  if (mQuad != nullptr) mQuad->Release();
  if (mShadowShader != nullptr) mShadowShader->Release();
  if (mClearShader != nullptr) mClearShader->Release();
  mQuad = nullptr;
  mShadowShader = mClearShader = nullptr;
}

void pcShadowQuadRenderable::Render(uint32_t flags) const {
  if (!VuvStencilShadow::GetShadowEnable()) {
    VuvDropShadowManager::Render(flags);
    return;
  }
  // The shader's own colour (black, alpha 60) replaces the one given here.
  if (mQuad != nullptr && mShadowShader != nullptr) {
    VuvRenderer::pcRenderPrimitive(mQuad, mShadowShader, gMatrixIdentity, VuvColor(0, 0, 0, 128), 0x200, nullptr,
                                   0, nullptr, false);
  }
  VuvDropShadowManager::Render(flags | 0x200);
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
