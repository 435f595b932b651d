#pragma once
// Drawing renderer resources on the test's own X server: a 64x64 back buffer made through
// the renderer (InitStatic, pcSetDisplayMode, Init) with a texture state around each test, and
// a registered kind "ResourceDraw" whose shader draws its primitive unlit and unculled without
// depth: with the texture of the test point-sampled when one is set, else with the vertex
// colour.

#include <gtest/gtest.h>

#include <memory>

#include "RecordingShader.h"
#include "RendererWindowFixture.h"
#include "core/VekHash.h"
#include "port/BXWindow.h"
#include "port/d3d/BXD3DStates.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"

class ResourceDrawShader : public RecordingShader {
 public:
  static inline const VuvTexture* texture = nullptr;
  static inline uint32_t lastBones = 0;  // the palette size of the last item drawn
  static inline bool depthTest = false;  // test and write depth
  ResourceDrawShader(uint32_t hash, pcVuvShaderDef* def) : RecordingShader(hash, def) {
    _BindPipeline(static_cast<GetStateFunc>(&ResourceDrawShader::State),
                  static_cast<BeginEndFunc>(&ResourceDrawShader::Begin),
                  static_cast<BeginEndFunc>(&ResourceDrawShader::End),
                  static_cast<RenderFunc>(&ResourceDrawShader::Draw));
  }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    return new ResourceDrawShader(GetRenderTypeHash(), GetShaderDef());
  }

 private:
  uint32_t State(const RenderItem*) const { return 0; }
  void Begin(uint32_t, uint32_t) const {
    const uint32_t source = texture ? D3DTA_TEXTURE : D3DTA_DIFFUSE;
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    VuvRenderer::pcSetRenderState(D3DRS_ZENABLE, depthTest ? 1 : 0);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLORARG1, source);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAARG1, source);
    VuvRenderer::pcSetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    VuvRenderer::pcSetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    VuvRenderer::pcSetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    VuvRenderer::pcSetTexture(0, texture);
  }
  void End(uint32_t, uint32_t) const {}
  void Draw(const RenderItem* item, uint32_t) const {
    VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    lastBones = item->m_uiNumBoneMatrices;
    const uint32_t format = item->m_pPrim->GetFormatFlags();
    VuvRenderer::pcLoadFormat(pcVuvVertexFormat::Create(format, format));
    item->m_pPrim->Draw();
  }
};

// The kind registered for the life of the object.
class ResourceDrawKind {
 public:
  static constexpr const char* kName = "ResourceDraw";
  ResourceDrawKind() : mHash(VekHash(kName).Get()), mFactory(mHash, &mDef) {
    pcVuvShader::_Register(mHash, &mFactory);
    mFactory.AddRef();
    mDef.AddState({0});
  }
  ~ResourceDrawKind() { pcVuvShader::_Unregister(mHash); }
  pcVuvShader* Make(uint32_t format) {
    return pcVuvShader::Create(mHash, format, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
  }

 private:
  uint32_t mHash;
  pcVuvShaderDef mDef;
  ResourceDrawShader mFactory;
};

class ResourcePixels : public RendererWindowFixture {
 protected:
  void SetUp() override {
    RendererWindowFixture::SetUp();
    if (!RendererUp()) return;
    VuvTexture::Init();
  }
  void TearDown() override {
    ResourceDrawShader::texture = nullptr;
    ResourceDrawShader::depthTest = false;
    if (window) VuvTexture::Cleanup();
    RendererWindowFixture::TearDown();
  }

  ResourceDrawKind kind;
};
