#pragma once
// A shader kind for the renderer's tests: its definition has the states a test gives it (pass
// flags per pass), its phase and z-prepass state are set per object, and every bound call is
// recorded with the item's tag (the red byte of its colour). Its passes set known states
// through the cache: Begin sets ZWRITEENABLE to FALSE, Render sets ALPHAREF to the tag.

#include <cstdint>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcVuvShader.h"

struct RecordedCall {
  char what;  // 'B' Begin, 'E' End, 'R' Render, 'Z' RenderZPrepass
  int tag;    // the item's colour red byte; -1 for Begin and End
  uint32_t state;
  uint32_t pass;
  friend bool operator==(const RecordedCall&, const RecordedCall&) = default;
};

class RecordingShader : public pcVuvShader {
 public:
  static inline std::vector<RecordedCall> calls;
  // The definition's states as InitFixedFunctionShaderDef builds them: pass flags per pass.
  static inline std::vector<std::vector<uint32_t>> stateLayout = {{0}};
  // The vertex formats the definition takes (three 2-bit fields; 3 takes either), and the
  // material flags the last shader of a recording kind was made with.
  static inline uint32_t support = 0x3F;
  static inline uint32_t createdFlags = 0;

  RecordingShader(uint32_t hash, pcVuvShaderDef* def) : mHash(hash), mDef(def) {
    _BindPipeline(static_cast<GetStateFunc>(&RecordingShader::GetStateFixed),
                  static_cast<BeginEndFunc>(&RecordingShader::BeginFixed),
                  static_cast<BeginEndFunc>(&RecordingShader::EndFixed),
                  static_cast<RenderFunc>(&RecordingShader::RenderFixed));
  }

  uint32_t phase = 1;
  uint32_t state = 0;
  uint32_t zPrepassState = kNoZPrepass;
  bool zWritingTransparent = false;

  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return phase; }
  uint32_t GetRenderTypeHash() const override { return mHash; }
  uint32_t GetZPrepassState() const override { return zPrepassState; }
  void RenderZPrepass(const RenderItem* item) const override {
    calls.push_back({'Z', item->m_color.r, item->m_uiShaderState, 0});
  }
  bool SortAsZWritingTransparent() const override { return zWritingTransparent; }
  pcVuvShader* _Create(uint32_t, const uint32_t*, uint32_t, uint32_t flags, const VuvColor&,
                       const VuvColor&) const override {
    createdFlags = flags;
    return new RecordingShader(mHash, mDef);
  }
  pcVuvShaderDef* GetShaderDef() const override { return mDef; }
  void InitFixedFunctionShaderDef() override {
    mDef->Reset();
    mDef->InitFixedFunction(support, 0, nullptr);
    for (const std::vector<uint32_t>& passes : stateLayout) mDef->AddState(passes);
  }

 private:
  uint32_t GetStateFixed(const RenderItem*) const { return state; }
  void BeginFixed(uint32_t s, uint32_t pass) const {
    calls.push_back({'B', -1, s, pass});
    VuvRenderer::pcSetRenderState(14, 0);  // ZWRITEENABLE FALSE for the group
  }
  void EndFixed(uint32_t s, uint32_t pass) const { calls.push_back({'E', -1, s, pass}); }
  void RenderFixed(const RenderItem* item, uint32_t pass) const {
    calls.push_back({'R', item->m_color.r, item->m_uiShaderState, pass});
    VuvRenderer::pcSetRenderState(24, item->m_color.r);  // ALPHAREF
  }

  uint32_t mHash;
  pcVuvShaderDef* mDef;
};

// A registered recording kind for the life of a test: its factory, definition and hash.
class RecordingKind {
 public:
  // A real kind of the name steps aside for the test and comes back after it.
  explicit RecordingKind(const char* name)
      : mSaved(pcVuvShader::SaveRegistry()), mHash(VekHash(name).Get()), mFactory(mHash, &mDef) {
    pcVuvShader::_Unregister(mHash);
    pcVuvShader::_Register(mHash, &mFactory);
    mFactory.AddRef();  // the registry's reference: the factory is never deleted through it
    mFactory.InitFixedFunctionShaderDef();
  }
  ~RecordingKind() { pcVuvShader::RestoreRegistry(mSaved); }

  // A new shader of the kind (reference count 1, the caller's).
  RecordingShader* Make(uint32_t phase = 1, uint32_t state = 0) {
    auto* shader = static_cast<RecordingShader*>(
        pcVuvShader::Create(mHash, 0, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK));
    shader->phase = phase;
    shader->state = state;
    return shader;
  }
  uint32_t Hash() const { return mHash; }
  pcVuvShaderDef& Def() { return mDef; }

 private:
  pcVuvShader::Registry mSaved;
  uint32_t mHash;
  pcVuvShaderDef mDef;
  RecordingShader mFactory;
};
