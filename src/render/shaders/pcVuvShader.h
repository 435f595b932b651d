#pragma once
// pcVuvShader: the reference-counted base of every shader kind, the registry of kinds by
// render-type hash, and pcVuvShaderDef, a kind's definition of states and passes.
//
// A kind has one factory object (registered with _Register, one reference held for the run),
// four tables of pipeline functions indexed by pipeline (0 fixed function, 1 and 2
// programmable) and one definition. A shader made by Create binds the table entries of the
// best pipeline that the hardware's level, the kind and its definition allow. Under a
// non-zero level a named definition is filled by "SHDR" data: a shader made before that data
// arrives waits unbound on the definition's list and is bound when it is read.
//
// Definitions are filled per game state (Init for fixed-function ones, "SHDR" chunks for the
// programmable ones) and emptied by Cleanup. Data read from "SHDR" chunks is checked: a state
// or pass that does not fit its counts is refused with a warning. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/VekRef.h"
#include "core/VuvColor.h"

class VekChunk;
class VekFileChunk;
class VekMemChunk;
class VuvShadingState;
class pcVuvPixelShader;
class pcVuvShader;
class pcVuvVertexShader;
struct RenderItem;

class pcVuvShaderDef {
 public:
  static constexpr uint32_t kMaxPasses = 4;
  static constexpr uint32_t kNumVariants = 255;  // lighting variants 0-254

  // A kind's constant table entry for its fixed-function definition.
  struct FixedFunctionStateT {
    uint32_t numPasses;
    uint32_t passFlags[kMaxPasses];
  };
  struct Pass {
    // Read by the renderer: 0x2/0x4 lit, 0x10 variant 0, 0x40 normals, 0x80 tangents,
    // 0x100 vertex colour in the variant; other bits belong to the kind.
    uint32_t flags = 0;
    // The vertex programs the data names, by lighting variant in rising order (not owned);
    // a variant not named loads none. Empty for fixed function.
    std::vector<std::pair<uint32_t, const pcVuvVertexShader*>> vertex;
    const pcVuvPixelShader* pixel = nullptr;  // not owned
  };
  struct State {
    uint32_t id = 0;  // unique over one game state; the low 8 bits enter the sort key
    uint32_t numPasses = 0;
    std::array<Pass, kMaxPasses> passes;
  };

  pcVuvShaderDef();
  // name: the kind's definition name; its hash tells a "SHDR" definition from an unnamed one.
  explicit pcVuvShaderDef(const char* name);
  ~pcVuvShaderDef();
  pcVuvShaderDef(const pcVuvShaderDef&) = delete;
  pcVuvShaderDef& operator=(const pcVuvShaderDef&) = delete;

  // Reads the "SHDR" children that follow "NAME" (shdr's child cursor stands after it), then
  // binds the shaders waiting for this definition.
  void Read(VekMemChunk& shdr);
  // One "PIPE": ignored when it does not fit the pipeline level; when accepted it replaces
  // what the definition held. A malformed "PIPE" leaves the definition unread (false).
  bool ReadPipeline(VekMemChunk& pipe, uint32_t wanted);

  void InitFixedFunction(uint32_t support, uint32_t numStates, const FixedFunctionStateT* table);
  // Adds a fixed-function state with the given pass flags (1 to 4 passes) and returns its
  // index; test kinds build their definitions with it.
  uint32_t AddState(const std::vector<uint32_t>& passFlags);

  // Makes the pass's programs current (none for a fixed-function definition).
  void LoadVertexAndPixelShader(uint32_t state, uint32_t pass, uint32_t variant) const;
  // Whether a mesh of the vertex format (RVF_ flags) can be drawn with this definition.
  bool HasVertexFormatSupport(uint32_t vertexFormat) const;
  // Frees everything read or built; the name stays.
  void Reset();

  uint32_t GetNameHash() const { return mNameHash; }
  // A named definition under a non-zero pipeline level waits for its "SHDR" data.
  bool IsRead() const { return mNameHash == 0 || !mStates.empty(); }
  uint32_t GetPipeline() const { return mPipeline; }
  // Whether the definition was read with a programmable pipeline: its kind draws by programs.
  bool HasPrograms() const { return IsRead() && mPipeline != 0; }
  uint32_t GetSupport() const { return mSupport; }
  uint32_t GetNumStates() const { return static_cast<uint32_t>(mStates.size()); }
  uint32_t GetNumVertexPrograms() const { return static_cast<uint32_t>(mVertexPrograms.size()); }
  uint32_t GetNumPixelPrograms() const { return static_cast<uint32_t>(mPixelPrograms.size()); }
  // Out-of-range states have id 0, no passes and pass flags 0.
  uint32_t GetID(uint32_t state) const;
  uint32_t GetNumPasses(uint32_t state) const;
  uint32_t GetPassFlags(uint32_t state, uint32_t pass) const;
  // The programs LoadVertexAndPixelShader would make current; null out of range.
  const pcVuvVertexShader* GetVertexProgram(uint32_t state, uint32_t pass, uint32_t variant) const;
  const pcVuvPixelShader* GetPixelProgram(uint32_t state, uint32_t pass) const;
  const pcVuvVertexShader* GetVertexProgramByIndex(uint32_t index) const;

  // Shaders made before the definition was read; bound (and the list emptied) when it is.
  void AddWaiting(pcVuvShader* shader);
  void RemoveWaiting(pcVuvShader* shader);
  uint32_t GetNumWaiting() const { return static_cast<uint32_t>(mWaiting.size()); }

  // The last state id given out.
  static uint32_t s_IDCount;

 private:
  // One "STAT" into a state record; false (nothing changed) for a malformed one.
  bool ReadState(VekMemChunk& stat);
  // Frees states and programs; the vertex-format support read from "INFO" stays.
  void FreeContents();

  uint32_t mNameHash = 0;
  std::vector<State> mStates;
  std::vector<std::unique_ptr<pcVuvVertexShader>> mVertexPrograms;
  std::vector<std::unique_ptr<pcVuvPixelShader>> mPixelPrograms;
  uint32_t mSupport = 0;   // three 2-bit fields: skinning, vertex colour, texture coordinates
  uint32_t mPipeline = 0;  // 0 fixed function, 1 or 2 programmable
  std::vector<pcVuvShader*> mWaiting;
};

class pcVuvShader : public VekRef {
 public:
  using GetStateFunc = uint32_t (pcVuvShader::*)(const RenderItem*) const;
  using BeginEndFunc = void (pcVuvShader::*)(uint32_t state, uint32_t pass) const;
  using RenderFunc = void (pcVuvShader::*)(const RenderItem*, uint32_t pass) const;
  // A kind's pipeline functions, indexed by pipeline; null entries for pipelines it lacks.
  struct PipelineTables {
    GetStateFunc getState[3] = {};
    BeginEndFunc begin[3] = {};
    BeginEndFunc end[3] = {};
    RenderFunc render[3] = {};
  };

  // The z-prepass shader's states that GetZPrepassState answers: depth only, or depth of the
  // pixels that pass the alpha test; or no z-prepass at all.
  static constexpr uint32_t kZPrepassDepthOnly = 0;
  static constexpr uint32_t kZPrepassAlphaTested = 1;
  static constexpr uint32_t kNoZPrepass = 0xFFFFFFFFu;

  pcVuvShader() { mRefState = kNewState; }
  // A shader still waiting for its definition leaves the waiting list.
  ~pcVuvShader() override;

  // The phase bit 1, 2, 4, 8 or 16 for a submission with this colour and shading state.
  virtual uint32_t GetRenderPhase(const VuvColor& color, const VuvShadingState* state) const = 0;
  // The id of a state of the kind's definition.
  virtual uint32_t GetID(uint32_t state) const { return GetShaderDef()->GetID(state); }
  virtual uint32_t GetRenderTypeHash() const = 0;
  // A new shading state of the kind with one reference; null for kinds without one.
  virtual VuvShadingState* CreateShadingState() const { return nullptr; }
  // The two material data values of a segment.
  virtual void SetData(float, float) {}
  // Binds the kind's tables (_BindPipeline); kinds built on the tables override it.
  virtual void Bind() {}
  virtual uint32_t GetZPrepassState() const { return kNoZPrepass; }
  virtual void RenderZPrepass(const RenderItem*) const {}
  virtual bool SortAsZWritingTransparent() const { return false; }
  virtual bool IsTransparent() const { return false; }
  virtual pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes,
                               uint32_t numTextures, uint32_t flags, const VuvColor& color0,
                               const VuvColor& color1) const = 0;
  // Reads the rest of a "SHDR" chunk after its "RTYP": the "NAME" child hands the chunk on to
  // the definition.
  virtual void _Read(VekMemChunk& shdr);
  virtual void _StaticInit() {}
  virtual pcVuvShaderDef* GetShaderDef() const = 0;
  // Builds the kind's fixed-function definition at the start of a game state.
  virtual void InitFixedFunctionShaderDef() {}

  // Bound pipeline functions; null until bound.
  bool IsBound() const { return GetState && Begin && End && Render; }
  // Binds the four functions directly (test kinds with one pipeline).
  void _BindPipeline(GetStateFunc getState, BeginEndFunc begin, BeginEndFunc end,
                     RenderFunc render);
  // Binds entry p of the tables: the highest p not above the pipeline level with a render
  // function and equal to the definition's pipeline. Under a non-zero level an unread named
  // definition leaves the shader unbound and waiting for it. No match keeps the functions.
  void _BindPipeline(const PipelineTables& tables);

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
  static uint32_t GetNumKinds() { return s_registryCount; }
  // The whole registry, for tests that put their own kinds in and must restore it after.
  struct Registry {
    uint32_t keys[256];
    pcVuvShader* values[256];
    uint32_t count;
  };
  static Registry SaveRegistry();
  static void RestoreRegistry(const Registry& registry);

  // Start and end of a game state: every kind's static set-up and, at pipeline level 0 or for
  // an unnamed definition, its fixed-function definition; every definition emptied.
  static void Init();
  static void Cleanup();
  // A "SHDR" chunk of a level file; skipped at pipeline level 0 and for unknown kinds.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);

 private:
  friend class pcVuvShaderDef;
  pcVuvShaderDef* mWaitingOn = nullptr;  // the definition whose list holds this shader

  static constexpr uint32_t kRegistrySlots = 256;
  static uint32_t s_registryKeys[kRegistrySlots];
  static pcVuvShader* s_registryValues[kRegistrySlots];
  static uint32_t s_registryCount;
};

// Registers every shader kind, before any level is read (also with rendering off). A kind
// already registered is left as it is.
void pcRegisterShaderKinds();
