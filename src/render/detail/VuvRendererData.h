#pragma once
// The statics of VuvRenderer that its source files share, and the calls the state cache
// passes on to the device. Only src/render/VuvRenderer*.cpp include this.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/VekHeap.h"
#include "core/VekMatrix.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/detail/TransparentHeap.h"

class IDirect3DDevice9;
class pcVuvShaderDef;

namespace vuv::detail {

struct StateUndo {
  uint32_t index;  // state number, or stage/sampler * count + state
  uint32_t value;
};

// One kind of cached state: its values, which ones the open frame recorded, and the records
// {state, old value} in recording order. Each state is recorded at most once a frame, so the
// records never outnumber the states.
template <uint32_t N>
struct StateTable {
  static constexpr uint32_t kCount = N;
  uint32_t value[N] = {};
  bool recorded[N] = {};
  StateUndo undo[N] = {};
  uint32_t numUndo = 0;
};

// Made once by Data(), in zeroed memory: members without an initialiser read as zero.
struct RendererData {
  IDirect3DDevice9* device = nullptr;
  bool renderingOff = false;  // "/norender": nothing touches the device, submissions ignored
  RenderCapsT caps;

  // State cache.
  StateTable<VuvRenderer::kNumRenderStates> render;
  StateTable<VuvRenderer::kNumTextureStages * VuvRenderer::kNumTextureStageStates> stage;
  StateTable<VuvRenderer::kNumSamplers * VuvRenderer::kNumSamplerStates> sampler;
  const VuvTexture* textures[VuvRenderer::kNumTextureStages] = {};
  int stateStackFrame = 0;
  VekMatrix view = gMatrixIdentity;
  VekMatrix projection = gMatrixIdentity;
  VekMatrix viewProjection = gMatrixIdentity;
  VekMatrix viewUndo;
  VekMatrix projectionUndo;
  bool viewSaved = false;
  bool projectionSaved = false;
  bool setTransformView = false;
  bool setTransformProjection = false;
  const pcVuvVertexFormat* format = nullptr;
  const pcVuvVertexBuffer* streams[16] = {};
  pcVuvVertexShaderConstantRegister constants[VuvRenderer::kNumVSConstants] = {};
  int dirtyFirst = VuvRenderer::kNumVSConstants;
  int dirtyLast = 0;
  int lastUploadFirst = 0;  // the last range passed on
  int lastUploadCount = 0;
  pcVuvFrontT frontFace = pcVuvFront_CW;
  uint32_t frontCull = 2;
  uint32_t backCull = 3;
  VuvStateCounts counts[kVuvStateKindCount] = {};

  // Scene.
  const VuvCamera* camera = nullptr;
  VekMatrix projectionTemp;
  bool fogEnable = false;
  VuvColor fogColor = {0, 0, 0, 255};
  bool nearScene = false;
  float nearSceneStart = 0.0f;
  float nearSceneEnd = 0.0f;
  VekMatrix nearSceneFadeTexTransform;
  bool stencilShadowZFail = true;
  float stencilShadowLength = 500.0f;
  VekVector4 userNearClipPlane{0.0f, 0.0f, 0.0f, 0.0f};
  bool userNearClipPlaneEnable = false;
  const VekTimeBase* timeBase = nullptr;
  VekVector3 sunDirection{0.0f, -1.0f, 0.0f};
  // Lighting states: the frame pool, then the zero, unlit, default dynamic and default static
  // states.
  // The two large pools are not cleared here: Data() makes this record in memory that comes
  // zeroed from the system, so they read as zero until used, and a program that never draws
  // never brings their half megabyte into memory.
  VuvLightingState lightingStates[VuvRenderer::kLightingStatePoolSize + 4];
  uint32_t lightingStateCursor = 0;
  const VuvLightingState* staticLighting = nullptr;
  const VuvLightingState* dynamicLighting = nullptr;

  // Items and queues.
  RenderItem items[VuvRenderer::kRenderItemPoolSize];  // zero until used, as above
  uint32_t itemCursor = 0;
  RenderItem* submitting = nullptr;  // the item a running submission holds
  VekMatrix matrices[VuvRenderer::kMatrixPoolSize];
  uint32_t matrixCursor = 0;
  VekHeap<RenderItem*, uint32_t> opaque{1800, 0xFFFFFFFFu};
  VekHeap<RenderItem*, uint32_t> shadow{1024, 0xFFFFFFFFu};
  VekHeap<RenderItem*, uint32_t> postShadow{2312, 0xFFFFFFFFu};
  TransparentHeap<RenderItem*, uint32_t> transparent{800};
  TransparentHeap<RenderItem*, uint32_t> postTransparent{512};
  int immediateMode = 0;
  bool screenSpaceShadows = false;
  pcVuvShader* zPrepassShader = nullptr;
  // Group tracking of the flush.
  pcVuvShader* prevShader = nullptr;
  const pcVuvShaderDef* prevDef = nullptr;
  uint32_t prevShaderState = 0;
  uint32_t prevPass = 0;
  uint32_t prevSortId = 0xFFFFFFFFu;  // pass << 16 | shader id << 8 | variant; none at first
  // Per-item upload caches of the z-prepass path.
  const pcVuvPrimitive* primPrev = nullptr;
  const VekMatrix* worldPrev = nullptr;
  const VekMatrix* bonesPrev = nullptr;
  const VuvLightingState* lightingPrev = nullptr;
};

static_assert(std::is_trivially_default_constructible_v<RenderItem> &&
                  std::is_trivially_default_constructible_v<VuvLightingState>,
              "the pools are left as the zeroed memory they are made in");
static_assert(alignof(RendererData) <= alignof(std::max_align_t), "made with calloc");

RendererData& Data();

// A colour as a D3DCOLOR word: (alpha << 24) | (red << 16) | (green << 8) | blue.
inline uint32_t ToArgb(const VuvColor& c) {
  return uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

// Indices of the reserved lighting states.
inline constexpr uint32_t kZeroLightingState = VuvRenderer::kLightingStatePoolSize;
inline constexpr uint32_t kUnlitLightingState = kZeroLightingState + 1;
inline constexpr uint32_t kDefaultDynamicLightingState = kZeroLightingState + 2;
inline constexpr uint32_t kDefaultStaticLightingState = kZeroLightingState + 3;

// The per-item upload caches emptied.
void ClearUploadCaches();
// The scene's view, projection and constants from the current camera.
void UpdateSceneConstants();
// Fills the reserved lighting states (zeroed, then the unlit one).
void ResetReservedLightingStates();
// Empties the queues and the flush's group tracking.
void ClearQueues();

// The calls the cache passes on. Each counts itself; none reach the device until the
// device's drawing interface exists.
void DeviceSetRenderState(uint32_t state, uint32_t value);
void DeviceSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
void DeviceSetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
void DeviceSetTexture(uint32_t stage, const VuvTexture* texture);
void DeviceSetTransform(uint32_t type, const VekMatrix& m);
void DeviceSetVertexShaderConstants(int first, const pcVuvVertexShaderConstantRegister* data,
                                    int count);
void DeviceSetFormat(const pcVuvVertexFormat* format);
uint32_t DeviceGetRenderState(uint32_t state);
uint32_t DeviceNumTextureUnits();

}  // namespace vuv::detail
