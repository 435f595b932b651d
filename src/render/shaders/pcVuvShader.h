#pragma once
// pcVuvShader: the reference-counted base of every shader kind, and pcVuvShaderDef, a kind's
// definition of states and passes. Placeholder until the shader family is built: it has the
// four bound pipeline functions and the virtual operations the device layer calls, a
// registry of kinds by render-type hash for Create, and Init, Cleanup and Read doing the
// least. A definition here holds states made by its kind (one pass per state unless the kind
// says otherwise) and loads no programs.
//
// Kinds register their factory objects (one reference held by the registry for the run).
// Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekRef.h"
#include "core/VuvColor.h"

class VekFileChunk;
class VuvShadingState;
struct RenderItem;

// A kind's states and their passes. State ids are handed out in creation order per game
// state; the low 8 bits of an id are a state's shader id in the sort key.
class pcVuvShaderDef {
 public:
  struct Pass {
    uint32_t flags = 0;  // pass flags: 0x10 no variant, 2 and 4 lighting, 0x100 vertex colour
  };
  struct State {
    uint32_t id = 0;
    std::vector<Pass> passes;
  };

  // Adds a state with the given pass flags (one entry per pass) and returns its index.
  uint32_t AddState(const std::vector<uint32_t>& passFlags);
  uint32_t GetNumStates() const { return static_cast<uint32_t>(mStates.size()); }
  // Out-of-range states have id 0, no passes and pass flags 0.
  uint32_t GetID(uint32_t state) const;
  uint32_t GetNumPasses(uint32_t state) const;
  uint32_t GetPassFlags(uint32_t state, uint32_t pass) const;
  // Loads the pass's vertex program for the variant and its pixel program: none yet.
  void LoadVertexAndPixelShader(uint32_t state, uint32_t pass, uint32_t variant) const;
  // Empties the definition at the end of a game state.
  void Reset() { mStates.clear(); }

  static uint32_t s_IDCount;

 private:
  std::vector<State> mStates;
};

class pcVuvShader : public VekRef {
 public:
  using GetStateFunc = uint32_t (pcVuvShader::*)(const RenderItem*) const;
  using BeginEndFunc = void (pcVuvShader::*)(uint32_t state, uint32_t pass) const;
  using RenderFunc = void (pcVuvShader::*)(const RenderItem*, uint32_t pass) const;

  static constexpr uint32_t kNoZPrepass = 0xFFFFFFFFu;

  pcVuvShader() { mRefState = kNewState; }
  ~pcVuvShader() override = default;

  // The phase bit 1, 2, 4, 8 or 16 for a submission with this colour and shading state.
  virtual uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const = 0;
  // The id of a state of the kind's definition.
  virtual uint32_t GetID(uint32_t state) const { return GetShaderDef()->GetID(state); }
  virtual uint32_t GetRenderTypeHash() const = 0;
  virtual uint32_t GetZPrepassState() const { return kNoZPrepass; }
  virtual void RenderZPrepass(const RenderItem*) const {}
  virtual bool SortAsZWritingTransparent() const { return false; }
  virtual bool IsTransparent() const { return false; }
  // A new shading state of the kind with one reference; null for kinds without one.
  virtual VuvShadingState* CreateShadingState() const { return nullptr; }
  // The two material data values of a segment.
  virtual void SetData(float, float) {}
  virtual pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                               uint32_t numTextures, uint32_t flags, const VuvColor& color0,
                               const VuvColor& color1) const = 0;
  virtual void _StaticInit() {}
  virtual pcVuvShaderDef* GetShaderDef() const = 0;
  // Builds the kind's fixed-function definition at the start of a game state.
  virtual void InitFixedFunctionShaderDef() {}

  // Bound pipeline functions; null until a kind binds them.
  bool IsBound() const { return GetState && Begin && End && Render; }
  void _BindPipeline(GetStateFunc getState, BeginEndFunc begin, BeginEndFunc end,
                     RenderFunc render);

  // Calls of the bound functions.
  uint32_t CallGetState(const RenderItem* item) const;
  void CallBegin(uint32_t state, uint32_t pass) const;
  void CallEnd(uint32_t state, uint32_t pass) const;
  void CallRender(const RenderItem* item, uint32_t pass) const;

  GetStateFunc GetState = nullptr;
  BeginEndFunc Begin = nullptr;
  BeginEndFunc End = nullptr;
  RenderFunc Render = nullptr;

  // A new shader of the kind registered under the hash (reference count 1, the caller's);
  // null when no kind is registered there.
  static pcVuvShader* Create(uint32_t renderTypeHash, uint32_t vertexFormat,
                             const uint32_t* textureHashes, uint32_t numTextures, uint32_t flags,
                             const VuvColor& color0, const VuvColor& color1);
  // Adds a kind; returns the number of kinds, or -1 (with a warning) when the table is full
  // or the hash is 0.
  static int _Register(uint32_t renderTypeHash, pcVuvShader* factory);
  // Removes a kind (tests register their own kinds for a while).
  static void _Unregister(uint32_t renderTypeHash);
  static pcVuvShader* FindFactory(uint32_t renderTypeHash);
  // Start and end of a game state: every kind's static set-up and fixed-function definition;
  // every definition emptied.
  static void Init();
  static void Cleanup();
  // "SHDR" chunks are passed over until the shader family is built.
  static void Read(VekFileChunk& chunk);

 private:
  static constexpr uint32_t kRegistrySlots = 256;
  static uint32_t s_registryKeys[kRegistrySlots];
  static pcVuvShader* s_registryValues[kRegistrySlots];
  static uint32_t s_registryCount;
};
