#pragma once
// A shader kind for pixel tests of the renderer's batchers: it draws each item's primitive
// unlit, without depth, fog, alpha test or culling, under the states a test's set-up function
// adds in Begin (blending, stencil, texture-stage sources); with factorFromItem the item's colour
// becomes the texture factor. StateKind registers it under a render type for the life of a
// test, in place of any kind registered there.

#include <cstdint>

#include "RecordingShader.h"
#include "port/d3d/BXD3DStates.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"

class StateShader : public RecordingShader {
 public:
  using Setup = void (*)();
  Setup setup = nullptr;
  bool factorFromItem = false;

  StateShader(uint32_t hash, pcVuvShaderDef* def) : RecordingShader(hash, def) {
    _BindPipeline(static_cast<GetStateFunc>(&StateShader::State), static_cast<BeginEndFunc>(&StateShader::Begin),
                  static_cast<BeginEndFunc>(&StateShader::End), static_cast<RenderFunc>(&StateShader::Draw));
    phase = 8;
  }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t, const VuvColor&,
                       const VuvColor&) const override {
    auto* s = new StateShader(GetRenderTypeHash(), GetShaderDef());
    s->setup = setup;
    s->factorFromItem = factorFromItem;
    return s;
  }

  // Texture stage 0 passes the vertex colour (or another argument) and its alpha through.
  static void ColourFrom(uint32_t argument) {
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_COLORARG1, argument);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    VuvRenderer::pcSetTextureStageState(0, D3DTSS_ALPHAARG1, argument);
  }
  // Writes stencil 1 wherever it draws, and no colour.
  static void MarkStencil() {
    VuvRenderer::pcSetRenderState(D3DRS_STENCILENABLE, 1);
    VuvRenderer::pcSetRenderState(D3DRS_STENCILFUNC, 8);  // ALWAYS
    VuvRenderer::pcSetRenderState(D3DRS_STENCILPASS, 3);  // REPLACE
    VuvRenderer::pcSetRenderState(D3DRS_STENCILREF, 1);
    VuvRenderer::pcSetRenderState(D3DRS_STENCILWRITEMASK, 255);
    VuvRenderer::pcSetRenderState(D3DRS_COLORWRITEENABLE, 0);
  }
  static void Blend(uint32_t source, uint32_t destination) {
    VuvRenderer::pcSetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    VuvRenderer::pcSetRenderState(D3DRS_SRCBLEND, source);
    VuvRenderer::pcSetRenderState(D3DRS_DESTBLEND, destination);
  }

 private:
  uint32_t State(const RenderItem*) const { return 0; }
  void Begin(uint32_t, uint32_t) const {
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    VuvRenderer::pcSetRenderState(D3DRS_ZENABLE, 0);
    VuvRenderer::pcSetRenderState(14, 0);  // ZWRITEENABLE
    VuvRenderer::pcSetRenderState(D3DRS_FOGENABLE, 0);
    VuvRenderer::pcSetRenderState(D3DRS_ALPHATESTENABLE, 0);
    if (setup) setup();
  }
  void End(uint32_t, uint32_t) const {}
  void Draw(const RenderItem* item, uint32_t) const {
    VuvRenderer::pcSetRenderState(D3DRS_LIGHTING, 0);
    if (factorFromItem) {
      const VuvColor& c = item->m_color;
      VuvRenderer::pcSetRenderState(D3DRS_TEXTUREFACTOR,
                                    uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    const uint32_t format = item->m_pPrim->GetFormatFlags();
    VuvRenderer::pcLoadFormat(pcVuvVertexFormat::Create(format, format));
    item->m_pPrim->Draw();
  }
};

class StateKind {
 public:
  StateKind(uint32_t hash, StateShader::Setup setup, bool factorFromItem = false)
      : mSaved(pcVuvShader::SaveRegistry()), mFactory(hash, &mDef) {
    mFactory.setup = setup;
    mFactory.factorFromItem = factorFromItem;
    pcVuvShader::_Unregister(hash);
    pcVuvShader::_Register(hash, &mFactory);
    mFactory.AddRef();  // the registry's reference: the factory is never deleted through it
    mDef.AddState({0});
  }
  ~StateKind() { pcVuvShader::RestoreRegistry(mSaved); }
  StateKind(const StateKind&) = delete;
  StateKind& operator=(const StateKind&) = delete;

 private:
  pcVuvShader::Registry mSaved;
  pcVuvShaderDef mDef;
  StateShader mFactory;
};
