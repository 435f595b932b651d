// Render items: submission into the phase queues, the frame pools, and the flush that draws
// the queues group by group.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/VekError.h"
#include "core/VekHash.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "render/RenderSubmitObserver.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/detail/VuvRendererData.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"

using vuv::detail::Data;
using vuv::detail::RendererData;

namespace {

// One bit for each queue, so several combine into the mask that pcFlush takes; together the five
// fill 0x1F. QueueFull and Insert expect a single bit.
constexpr uint32_t kPhaseOpaque = 1;
constexpr uint32_t kPhaseShadow = 2;
constexpr uint32_t kPhasePostShadow = 4;
constexpr uint32_t kPhaseTransparent = 8;
constexpr uint32_t kPhasePostTransparent = 16;
// Sits outside the phase bits of the same mask. With it pcFlush leaves the matrix and lighting
// state cursors alone, though the item cursor still restarts once the queues are empty.
constexpr uint32_t kKeepPools = 0x80000000u;
constexpr uint32_t kLightingState = 137;
constexpr uint32_t kAmbientState = 139;

// Bit 31 tells two key layouts apart. Set: pass in bits 16-17, sort id in bits 0-15. Clear: pass
// in bits 29-30, sort id in bits 13-28, with 13 bits left below it. The sort id is the shader id
// in its high byte and the variant in its low byte.
uint32_t PassOf(uint32_t key) { return (key & 0x80000000u) ? (key >> 16) & 3 : (key >> 29) & 3; }
uint32_t SortIdOf(uint32_t key) { return (key & 0x80000000u) ? key & 0xFFFF : (key >> 13) & 0xFFFF; }
// The key with another pass and variant, everything else kept.
uint32_t WithPass(uint32_t key, uint32_t pass, uint32_t variant) {
  // Replaces just the variant byte of the sort id, so the shader id survives. Example with bit 31
  // clear: 0x00A22000 holds pass 0 and sort id 0x0511; pass 1 with variant 0x13 gives 0x20A26000,
  // sort id 0x0513.
  if (key & 0x80000000u) return (key & ~0x300FFu) | (pass & 3) << 16 | (variant & 0xFF);
  return (key & ~(0x60000000u | 0x1FE000u)) | (pass & 3) << 29 | (variant & 0xFF) << 13;
}

// Kinds warned about for submitting unbound shaders, once each.
bool FirstUnboundWarning(uint32_t renderTypeHash) {
  // Lives as long as the program and grows by one entry per distinct hash, so the linear search
  // stays short.
  static std::vector<uint32_t> warned;
  for (uint32_t h : warned) {
    if (h == renderTypeHash) return false;
  }
  warned.push_back(renderTypeHash);
  return true;
}

// Warns per pair of kind and state, so one kind can be reported again for another state.
bool FirstStateWarning(uint32_t renderTypeHash, uint32_t state) {
  static std::vector<std::pair<uint32_t, uint32_t>> warned;
  const std::pair<uint32_t, uint32_t> entry{renderTypeHash, state};
  if (std::find(warned.begin(), warned.end(), entry) != warned.end()) return false;
  warned.push_back(entry);
  return true;
}

bool QueuesEmpty() {
  const RendererData& d = Data();
  return d.opaque.IsEmpty() && d.shadow.IsEmpty() && d.postShadow.IsEmpty() &&
         d.transparent.IsEmpty() && d.postTransparent.IsEmpty();
}

// An unknown phase counts as transparent here, in QueueFullMessage and in Insert; the three
// switches must agree, or the room checked would not be in the queue that is pushed to.
bool QueueFull(uint32_t phase) {
  const RendererData& d = Data();
  switch (phase) {
    case kPhaseOpaque: return d.opaque.GetCount() >= d.opaque.GetCapacity();
    case kPhaseShadow: return d.shadow.GetCount() >= d.shadow.GetCapacity();
    case kPhasePostShadow: return d.postShadow.GetCount() >= d.postShadow.GetCapacity();
    case kPhasePostTransparent:
      return d.postTransparent.GetCount() >= d.postTransparent.GetCapacity();
    default: return d.transparent.GetCount() >= d.transparent.GetCapacity();
  }
}

const char* QueueFullMessage(uint32_t phase) {
  switch (phase) {
    case kPhaseOpaque: return "Out of space for rendering in OPAQUE phase";
    case kPhaseShadow: return "Out of space for rendering in SHADOW phase";
    case kPhasePostShadow: return "Out of space for rendering in POSTSHADOW phase";
    case kPhasePostTransparent: return "Out of space for rendering in POSTTRANSPARENT phase";
    default: return "Out of space for rendering in TRANSPARENT phase";
  }
}

// Keys are stored inverted, which reverses their order in the queue. DrawEntry inverts them back
// before reading pass and sort id.
void Insert(uint32_t phase, RenderItem* item, uint32_t key) {
  RendererData& d = Data();
  switch (phase) {
    case kPhaseOpaque: d.opaque.Push(item, ~key); break;
    case kPhaseShadow: d.shadow.Push(item, ~key); break;
    case kPhasePostShadow: d.postShadow.Push(item, ~key); break;
    case kPhasePostTransparent: d.postTransparent.Push(item, ~key); break;
    default: d.transparent.Push(item, ~key); break;
  }
}

// Does nothing without an open group. CallEnd runs before the pop, so state it changes still falls
// inside the group's pushed scope; Release pairs with the AddRef in ShaderBeginEnd.
void CloseGroup() {
  RendererData& d = Data();
  if (!d.prevShader) return;
  d.prevShader->CallEnd(d.prevShaderState, d.prevPass);
  VuvRenderer::internalStateStackPop();
  d.prevShader->Release();
  d.prevShader = nullptr;
  d.prevDef = nullptr;
  d.prevShaderState = 0;
  d.prevPass = 0;
  // No group key can equal this, since those stay within 18 bits, so the next group loads its
  // programs even if it matches the one just closed.
  d.prevSortId = 0xFFFFFFFFu;
}

// Opens the item's group for the pass unless it is the open one; loads the pass's programs
// when the pass, shader id or variant changed.
void ShaderBeginEnd(const RenderItem* item, uint32_t sortId, uint32_t pass) {
  RendererData& d = Data();
  pcVuvShader* shader = item->m_pShader;
  const pcVuvShaderDef* def = shader->GetShaderDef();
  const uint32_t key = (pass & 3) << 16 | (sortId & 0xFFFF);
  // Compares definitions, not shader objects: two shaders sharing a definition, state and pass are
  // drawn in one group, begun and ended through the first of them.
  const bool groupChange = !d.prevShader || def != d.prevDef ||
                           item->m_uiShaderState != d.prevShaderState || pass != d.prevPass;
  if (groupChange) CloseGroup();
  // A change of variant alone swaps the programs inside the open group, without another CallEnd
  // and CallBegin.
  if (key != d.prevSortId && def) def->LoadVertexAndPixelShader(item->m_uiShaderState, pass, sortId & 0xFF);
  if (groupChange) {
    VuvRenderer::internalStateStackPush();
    shader->CallBegin(item->m_uiShaderState, pass);
    // The group may outlive the item, whose own reference is given back after its last pass, and
    // CloseGroup still has to call this shader.
    shader->AddRef();
    d.prevShader = shader;
    d.prevDef = def;
    d.prevShaderState = item->m_uiShaderState;
    d.prevPass = pass;
  }
  d.prevSortId = key;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The ambient colour, the sun and the lighting state's lights of a lit item, set and enabled
// on the device; returns how many lights were enabled.
uint32_t SetItemLights(const RenderItem* item, uint32_t passFlags, uint32_t formatFlags) {
  const VuvLightingState* l = item->m_pLightingState;
  // Vertices that carry baked lighting get black ambient, and the sun only if the pass has flag 4.
  // Others get the sun whatever that flag says, and the ambient colour if the pass has flag 2.
  const bool baked = (formatFlags & RVF_LIGHTINGCOLOR) != 0;
  const VuvColor& a = l->m_colorAmbient;
  VuvRenderer::pcSetRenderState(kAmbientState,
                                !baked && (passFlags & 2) ? vuv::detail::ToArgb(a) : 0xFF000000u);
  IDirect3DDevice9* device = Data().device;
  if (!device) return 0;
  const bool half = (item->m_uiFlags & RENDERITEM_HALFLIGHT) != 0;
  uint32_t index = 0;
  if (l->m_fSunlightFactor > 0.0f && (!baked || (passFlags & 4))) {
    D3DLIGHT9 sun = VuvLight::_d3dSunLight;
    // Halving comes before the clamp: factor 1.5 on a diffuse of 0.8 gives 1.2, clamped to 1,
    // while a half-lit item gets 0.75 * 0.8 = 0.6. The sun is a local copy, so the shared light
    // keeps its values.
    const float k = half ? l->m_fSunlightFactor * 0.5f : l->m_fSunlightFactor;
    const D3DCOLORVALUE c = {Clamp01(k * sun.Diffuse.r), Clamp01(k * sun.Diffuse.g),
                             Clamp01(k * sun.Diffuse.b), 1.0f};
    sun.Diffuse = c;
    sun.Specular = c;
    device->SetLight(index, &sun);
    device->LightEnable(index++, true);
  }
  // The first empty slot ends the list, so lights must be packed from slot 0. Device indices run
  // on from the sun without gaps, which lets RenderFixed switch them off by count.
  for (int slot = 0; slot < VuvLightingState::kMaxLights && l->m_apLights[slot]; ++slot) {
    D3DLIGHT9 light = l->m_apLights[slot]->m_d3dLight;
    if (half) {
      light.Diffuse = {light.Diffuse.r * 0.5f, light.Diffuse.g * 0.5f, light.Diffuse.b * 0.5f, 1.0f};
      light.Specular = light.Diffuse;
    }
    device->SetLight(index, &light);
    device->LightEnable(index++, true);
  }
  return index;
}

// Draws one pass of an item through its own shader; both the queued and the immediate path end
// here. Lights and front face are put back afterwards so that they do not leak into the next item.
void RenderFixed(const RenderItem* item, uint32_t sortId, uint32_t pass) {
  ShaderBeginEnd(item, sortId, pass);
  vuv::detail::DeviceSetTransform(256, *item->m_pmObjWorld);
  VuvRenderer::pcSetRenderState(kLightingState, 1);
  const pcVuvShaderDef* def = item->m_pShader->GetShaderDef();
  const uint32_t passFlags = def ? def->GetPassFlags(item->m_uiShaderState, pass) : 0;
  const uint32_t formatFlags = item->m_pPrim->GetFormatFlags();
  // The low five bits of the variant come from the item's lighting flags, and are zero for an
  // unlit item or a pass with neither flag 2 nor 4.
  const bool lit = (sortId & 0x1F) != 0 && !(item->m_uiFlags & RENDERITEM_UNLIT) && (passFlags & 6);
  const uint32_t lights = lit ? SetItemLights(item, passFlags, formatFlags) : 0;
  // Lighting was switched on above for lit and unlit items alike, so an unlit one gets full white
  // ambient instead of lights.
  if (!lit) VuvRenderer::pcSetRenderState(kAmbientState, 0xFFFFFFFFu);
  const bool mirrored = (item->m_uiFlags & RENDERITEM_MIRRORED) != 0;
  const pcVuvFrontT front = VuvRenderer::pcGetFrontFace();
  if (mirrored) VuvRenderer::pcSetFrontFace(front == pcVuvFront_CW ? pcVuvFront_CCW : pcVuvFront_CW);
  item->m_pShader->CallRender(item, pass);
  if (mirrored) VuvRenderer::pcSetFrontFace(front);
  IDirect3DDevice9* device = Data().device;
  for (uint32_t i = 0; i < lights && device; ++i) device->LightEnable(i, false);
}

// Constant registers 11 to 17 and the bone palette of a z-prepass entry.
void LoadPrepassConstants(const RenderItem* item) {
  // Each of the three blocks is skipped when its pointer equals the last one uploaded. The
  // comparison is by address, so new contents at an old address need the upload caches cleared
  // first.
  RendererData& d = Data();
  if (item->m_pmBoneMatrices && item->m_pmBoneMatrices != d.bonesPrev) {
    const uint32_t n = item->m_uiNumBoneMatrices;
    // A bone takes three registers from 48 upwards, and bones beyond the last register are left
    // out. With 256 registers, for instance, (256 - 48) / 3 leaves room for 69.
    const uint32_t fit = n <= (VuvRenderer::kNumVSConstants - 48) / 3 ? n : (VuvRenderer::kNumVSConstants - 48) / 3;
    if (fit > 0) {
      pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcLockVertexShaderConstants(48, 3 * fit);
      // The locked pointer is indexed by absolute register number, not from the start of the
      // locked range.
      for (uint32_t i = 0; i < fit; ++i) c[48 + 3 * i].SetMatrix4x3(item->m_pmBoneMatrices[i]);
      VuvRenderer::pcUnlockVertexShaderConstants(c);
    }
    d.bonesPrev = item->m_pmBoneMatrices;
  }
  if (item->m_pPrim != d.primPrev) {
    const uint32_t f = item->m_pPrim->GetFormatFlags();
    const VekBox& box = item->m_pPrim->GetBoundingBox();
    pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcLockVertexShaderConstants(11, 4);
    const bool normals = (f & RVF_COMPRESSEDNORMALS) != 0;
    // Scale and offset for normals, then the texture coordinate scale. 2 and -1 map 0..1 to -1..1;
    // uncompressed data gets the neutral 1 and 0.
    c[11].Set(normals ? 2.0f : 1.0f, normals ? -1.0f : 0.0f,
              (f & RVF_COMPRESSEDTEX) ? 1.0f / 2048.0f : 1.0f, 1.0f);
    if (f & RVF_COMPRESSEDPOS) {
      // Scale and centre span the box over the values -32767 to 32767: 32767 * size / 65534 is
      // half the size, so centre plus that reaches box.max.
      const VekVector3 scale = (box.max - box.min) * (1.0f / 65534.0f);
      const VekVector3 centre = (box.max + box.min) * 0.5f;
      c[12].Set(scale.x, scale.y, scale.z, 0.0f);
      c[13].Set(centre.x, centre.y, centre.z, 1.0f);
    } else {
      c[12].Set(1.0f, 1.0f, 1.0f, 0.0f);
      c[13].Set(0.0f, 0.0f, 0.0f, 1.0f);
    }
    if (f & RVF_COLOR) {
      c[14].Set(0.0f, 1.0f, 0.0f, 1.0f);
    } else {
      c[14].Set(1.0f, 0.0f, 0.0f, 1.0f);
    }
    d.primPrev = item->m_pPrim;
  }
  if (item->m_pmObjWorld != d.worldPrev) {
    pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcLockVertexShaderConstants(15, 3);
    c[15].SetMatrix4x3(*item->m_pmObjWorld);
    d.worldPrev = item->m_pmObjWorld;
  }
  VuvRenderer::pcUnlockVertexShaderConstants(nullptr);
}

// Lends the item the pre-pass shader and state while the group is opened, so grouping and program
// loading follow the pre-pass shader. The item's own pair must be back before its shader draws,
// and before its later entry is read.
void RenderZPrepass(RenderItem* item, uint32_t sortId) {
  RendererData& d = Data();
  pcVuvShader* own = item->m_pShader;
  const uint32_t ownState = item->m_uiShaderState;
  item->m_pShader = d.zPrepassShader;
  item->m_uiShaderState = own->GetZPrepassState();
  ShaderBeginEnd(item, sortId, 0);
  item->m_pShader = own;
  item->m_uiShaderState = ownState;
  LoadPrepassConstants(item);
  // The pre-pass programs take the world matrix from the constants; without programs (a
  // "zprepass" definition of the fixed-function pipeline) the device's transform places it.
  vuv::detail::DeviceSetTransform(256, *item->m_pmObjWorld);
  own->RenderZPrepass(item);
}

// Runs the passes in a row without touching a queue, then gives back the item's references. The
// last group stays open until another group or a flush closes it.
void RenderImmediate(RenderItem* item) {
  const pcVuvShader* shader = item->m_pShader;
  const uint32_t shaderId = shader->GetID(item->m_uiShaderState) & 0xFF;
  const pcVuvShaderDef* def = shader->GetShaderDef();
  const uint32_t passes = def ? def->GetNumPasses(item->m_uiShaderState) : 1;
  // Pass 0 is drawn even if the definition reports no passes; pcRenderPrimitive turns such items
  // away before they get here.
  for (uint32_t pass = 0; pass == 0 || pass < passes; ++pass) {
    const uint32_t variant = VuvRenderer::internalLightingVariant(*item, shader, item->m_uiShaderState, pass);
    RenderFixed(item, shaderId << 8 | variant, pass);
  }
  item->Release();
}

// Draws one entry taken off a queue: a pending z-prepass, or one pass of the item, which goes
// back into the same queue for its next pass or gives back its references after its last.
template <class Queue>
void DrawEntry(Queue& queue, RenderItem* item, uint32_t storedKey) {
  const uint32_t key = ~storedKey;
  // A pre-passed item is queued twice, and this flag, not the key, marks the first visit. The
  // opaque entry must therefore be drawn before the post-shadow one; the references stay for that
  // second entry.
  if (item->m_uiFlags & RENDERITEM_ZPREPASS_PENDING) {
    RenderZPrepass(item, SortIdOf(key));
    item->m_uiFlags &= ~RENDERITEM_ZPREPASS_PENDING;
    return;
  }
  const uint32_t pass = PassOf(key);
  RenderFixed(item, SortIdOf(key), pass);
  const pcVuvShaderDef* def = item->m_pShader->GetShaderDef();
  const uint32_t passes = def ? def->GetNumPasses(item->m_uiShaderState) : 1;
  if (pass + 1 < passes) {
    // Pass flags differ between passes, so the variant is worked out anew. The key has two bits
    // for the pass, which limits a definition to four passes.
    const uint32_t variant =
        VuvRenderer::internalLightingVariant(*item, item->m_pShader, item->m_uiShaderState, pass + 1);
    queue.Push(item, ~WithPass(key, pass + 1, variant));
  } else {
    item->Release();
  }
}

void DrainHeap(VekHeap<RenderItem*, uint32_t>& heap) {
  while (!heap.IsEmpty()) {
    RenderItem* item = heap.Get(0);
    const uint32_t stored = heap.GetKey(0);
    // The entry is copied out and popped before drawing, because DrawEntry may push the next pass
    // into this same heap. The loop thus also drains passes added on the way.
    heap.Pop();
    DrawEntry(heap, item, stored);
  }
}

void DrainList(TransparentHeap<RenderItem*, uint32_t>& list) {
  while (!list.IsEmpty()) {
    RenderItem* item = list.Top();
    const uint32_t stored = list.TopKey();
    list.Pop();
    DrawEntry(list, item, stored);
  }
}

}  // namespace

// Clearing the pointers makes a second call harmless. The pool slot is not freed here; slots come
// back when the item cursor moves.
void RenderItem::Release() {
  if (m_pPrim) m_pPrim->Release();
  if (m_pShader) m_pShader->Release();
  if (m_pShadingState) m_pShadingState->Release();
  m_pPrim = nullptr;
  m_pShader = nullptr;
  m_pShadingState = nullptr;
}

namespace vuv::detail {

void ClearQueues() {
  RendererData& d = Data();
  d.opaque.Clear();
  d.shadow.Clear();
  d.postShadow.Clear();
  d.transparent.Clear();
  d.postTransparent.Clear();
  d.prevShader = nullptr;
  d.prevDef = nullptr;
  d.prevShaderState = 0;
  d.prevPass = 0;
  d.prevSortId = 0xFFFFFFFFu;
}

}  // namespace vuv::detail

// Builds the variant byte from vertex format, pass flags and lighting flags. Example: two bone
// weights, pass flag 2 and lighting flags 0x12 give 0x20 | 0x12 = 0x32. A pass with flag 0x10
// takes variant 0 whatever the item holds.
uint32_t VuvRenderer::internalLightingVariant(const RenderItem& item, const pcVuvShader* shader,
                                              uint32_t state, uint32_t pass) {
  const pcVuvShaderDef* def = shader->GetShaderDef();
  const uint32_t passFlags = def ? def->GetPassFlags(state, pass) : 0;
  if (passFlags & 0x10) return 0;
  const uint32_t f = item.m_pPrim->GetFormatFlags();
  const uint32_t weights = (f & RVF_WEIGHTMASK) >> RVF_WEIGHTSHIFT;
  uint32_t variant = weights >= 2 ? 0x20 : weights == 1 ? 0x40 : 0;
  if ((passFlags & 0x100) && (f & (RVF_COLOR | RVF_LIGHTINGCOLOR))) variant |= 0x80;
  if (passFlags & 6) variant |= item.m_uiLightingFlags & 0x1F;
  return variant;
}

// Turns the view depth of the bounding box centre into 13 bits for the key. Example: near 1, far
// 101 and depth 51 give 50 * 8191 / 100, cut to 4095. Without a camera the depth is 0.
uint32_t VuvRenderer::internalDepth(const pcVuvPrimitive* prim, const VekMatrix& world) {
  const RendererData& d = Data();
  if (!d.camera) return 0;
  const VekBox& box = prim->GetBoundingBox();
  const VekVector3 centre = world.ApplyTransform((box.min + box.max) * 0.5f);
  const VekMatrix& v = d.view;
  const float z = centre.x * v(0, 2) + centre.y * v(1, 2) + centre.z * v(2, 2) + v(3, 2);
  const float n = d.camera->GetNear();
  const float f = d.camera->GetFar();
  // Written as a negation so that a depth that is not a number also yields 0 instead of reaching
  // the integer cast.
  if (!(z > n)) return 0;
  if (z >= f) return 0x1FFF;
  return static_cast<uint32_t>(((z - n) * 8191.0f) / (f - n));
}

// Hands out a run of n consecutive matrices. The run belongs to the pool and is overwritten after
// a wrap or rewind, so it must not be held beyond the draws that use it. A request larger than the
// whole pool gets nullptr.
VekMatrix* VuvRenderer::AllocBoneMatricesInCache(uint32_t n) {
  RendererData& d = Data();
  if (n > kMatrixPoolSize) {
    VEK_ERROR("%u matrices do not fit the matrix pool of %u", n, kMatrixPoolSize);
    return nullptr;
  }
  // An exact fit also takes this path: with 4 matrices left and n of 4, the queues are flushed and
  // the run is the pool's tail.
  if (d.matrixCursor + n >= kMatrixPoolSize) {
    VEK_ERROR("Out of space in matrix pool!");
    // Queued items use matrices of this frame: they are drawn before any is reused.
    if (!QueuesEmpty()) pcFlush(kKeepPools | 0x1F);
    VekMatrix* run;
    // This test reads the cursor as it was before the flush, which is why the flush above passes
    // kKeepPools.
    if (d.matrixCursor + n <= kMatrixPoolSize) {
      run = &d.matrices[d.matrixCursor];
    } else {
      run = &d.matrices[0];
    }
    d.matrixCursor = n;
    return run;
  }
  VekMatrix* run = &d.matrices[d.matrixCursor];
  d.matrixCursor += n;
  return run;
}

VekMatrix* VuvRenderer::AllocMatrixInCache(const VekMatrix& m) {
  VekMatrix* copy = AllocBoneMatricesInCache(1);
  *copy = m;
  return copy;
}

const VekMatrix* VuvRenderer::pcGetMatrixPool() { return Data().matrices; }
uint32_t VuvRenderer::pcGetMatrixPoolCursor() { return Data().matrixCursor; }
uint32_t VuvRenderer::pcGetRenderItemCursor() { return Data().itemCursor; }
uint32_t VuvRenderer::pcGetLightingStatePoolCursor() { return Data().lightingStateCursor; }

// Unlike QueueFull, an unknown phase or a combination of bits yields 0 here, not the transparent
// queue.
int32_t VuvRenderer::pcGetQueueCount(uint32_t phase) {
  const RendererData& d = Data();
  switch (phase) {
    case kPhaseOpaque: return d.opaque.GetCount();
    case kPhaseShadow: return d.shadow.GetCount();
    case kPhasePostShadow: return d.postShadow.GetCount();
    case kPhaseTransparent: return d.transparent.GetCount();
    case kPhasePostTransparent: return d.postTransparent.GetCount();
    default: return 0;
  }
}

// Moves the cursors without looking at the queues. Queued items point into these pools, so the
// queues have to be empty first.
void VuvRenderer::internalRewindPools() {
  RendererData& d = Data();
  d.itemCursor = 0;
  d.matrixCursor = 0;
  d.lightingStateCursor = 0;
}

// With 0 items wait for a flush. With 1 an opaque item is normally drawn during its submission. A
// larger n flushes the opaque queue whenever it holds n entries; the other queues still wait.
void VuvRenderer::pcSetImmediateMode(int n) { Data().immediateMode = n; }

void VuvRenderer::pcEnableScreenSpaceShadow(bool on) {
  RendererData& d = Data();
  if (d.caps.pipeline == 0) {
    d.screenSpaceShadows = false;
    return;
  }
  // The shader is created on first use and kept when the feature is switched off, so switching it
  // on again reuses it.
  if (on && !d.zPrepassShader) {
    static const uint32_t zprepassHash = VekHash("zprepass").Get();
    d.zPrepassShader = pcVuvShader::Create(zprepassHash, 0x1002, nullptr, 0, 0, VuvColor::WHITE,
                                           VuvColor::BLACK);
  }
  // Without a z-prepass kind there is nothing to draw the prepass with.
  d.screenSpaceShadows = on && d.zPrepassShader && d.zPrepassShader->IsBound();
}

bool VuvRenderer::pcIsScreenSpaceShadowEnabled() { return Data().screenSpaceShadows; }

// Takes a reference on primitive, shader and shading state and fills a pool item, which is then
// drawn at once, queued or refused. The bone pointer is stored as given, so the bones must stay
// valid until the item is drawn.
void VuvRenderer::pcRenderPrimitive(pcVuvPrimitive* prim, pcVuvShader* shader,
                                    const VekMatrix& world, const VuvColor& color, uint32_t flags,
                                    const VekMatrix* bones, uint32_t numBones,
                                    VuvShadingState* shadingState, bool) {
  RendererData& d = Data();
  if (d.renderingOff) return;
  if (RenderSubmitObserver::sObserver != nullptr) RenderSubmitObserver::sObserver(prim, shader, world, color, flags);
  if (d.itemCursor >= kRenderItemPoolSize) {
    VEK_ERROR("Out of space in render item pool!");
    return;
  }
  VEK_FAIL_COND(!prim || !shader, "submission without primitive or shader ignored");
  if (!shader->IsBound()) {
    if (FirstUnboundWarning(shader->GetRenderTypeHash())) {
      VEK_ERROR("shader of render type 0x%08x has no bound functions; its draws are refused",
                shader->GetRenderTypeHash());
    }
    return;
  }
  const uint32_t matrixCursorBefore = d.matrixCursor;
  // The world matrix first: a wrapping matrix pool may flush, which the item must not be in.
  const bool inPool = &world >= d.matrices && &world < d.matrices + kMatrixPoolSize;
  // A static matrix or one already in the pool is referenced in place; another is copied, so the
  // caller may change it after the call.
  const VekMatrix* worldUsed =
      (flags & RENDERITEM_STATICMATRIX) || inPool ? &world : AllocMatrixInCache(world);
  const uint32_t slot = d.itemCursor++;
  RenderItem* item = &d.items[slot];
  // From here on a flush knows which item is still being built and keeps it alive. Each way out
  // below must reset this to null.
  d.submitting = item;
  *item = {};
  item->m_pPrim = prim;
  prim->AddRef();
  item->m_pShader = shader;
  shader->AddRef();
  item->m_pmObjWorld = worldUsed;
  item->m_color = color;
  item->m_pShadingState = shadingState;
  if (shadingState) shadingState->AddRef();
  item->m_uiFlags = flags | (d.stencilShadowZFail ? RENDERITEM_ZFAIL : 0);
  item->m_pmBoneMatrices = bones;
  item->m_uiNumBoneMatrices = static_cast<uint16_t>(numBones);

  const uint32_t f = prim->GetFormatFlags();
  if ((f & RVF_NORMAL) && !(flags & RENDERITEM_UNLIT)) {
    // Primitives with baked lighting take the static lighting state, the others the dynamic one.
    const VuvLightingState* l = (f & RVF_LIGHTINGCOLOR) ? d.staticLighting : d.dynamicLighting;
    item->m_pLightingState = l;
    item->m_uiLightingFlags = 0x10;
    if (l) {
      // 0x10 marks a lit item and the low bits count its lights, up to 3. Testing from the highest
      // slot down relies on the slots being filled from the front.
      item->m_uiLightingFlags = l->m_apLights[2]   ? 0x13
                                : l->m_apLights[1] ? 0x12
                                : l->m_apLights[0] ? 0x11
                                                   : 0x10;
    }
  } else {
    item->m_pLightingState = (f & RVF_LIGHTINGCOLOR) ? GetZeroLightingState() : GetUnlitLightingState();
    item->m_uiLightingFlags = 0;
  }
  item->m_fStencilShadowLength = d.stencilShadowLength;
  // The shader picks its state from the item, so the fields above must be filled in before this
  // call.
  item->m_uiShaderState = shader->CallGetState(item);

  auto finishAtOnce = [&]() {
    RenderImmediate(item);
    // The slot is given back only if no further item was taken while drawing. The matrix cursor
    // goes back too, so the next submission can write another matrix at the same address; hence
    // the cleared upload caches.
    if (d.itemCursor == slot + 1) d.itemCursor = slot;
    d.matrixCursor = matrixCursorBefore;
    vuv::detail::ClearUploadCaches();
    d.submitting = nullptr;
  };
  // Gives back the references but not the slot or the matrix; those return with a later rewind of
  // the pools.
  auto refuse = [&](const char* message) {
    VEK_ERROR("%s", message);
    item->Release();
    d.submitting = nullptr;
  };

  // A state the definition lacks, or one without passes, would be drawn from nothing.
  if (const pcVuvShaderDef* def = shader->GetShaderDef();
      def && def->GetNumPasses(item->m_uiShaderState) == 0) {
    if (FirstStateWarning(shader->GetRenderTypeHash(), item->m_uiShaderState)) {
      VEK_ERROR("shader of render type 0x%08x has no passes in state %u; its draws are refused",
                shader->GetRenderTypeHash(), item->m_uiShaderState);
    }
    item->Release();
    d.itemCursor = slot;
    d.matrixCursor = matrixCursorBefore;
    d.submitting = nullptr;
    return;
  }
  if (flags & RENDERITEM_IMMEDIATE) {
    finishAtOnce();
    return;
  }
  uint32_t phase = shader->GetRenderPhase(color, shadingState);
  const uint32_t shaderId = shader->GetID(item->m_uiShaderState) & 0xFF;
  const uint32_t variant = internalLightingVariant(*item, shader, item->m_uiShaderState, 0);
  uint32_t key;
  // Any phase value other than the four named ones falls back to transparent.
  if (phase != kPhaseOpaque && phase != kPhaseShadow && phase != kPhasePostShadow) {
    phase = phase == kPhasePostTransparent ? kPhasePostTransparent : kPhaseTransparent;
    uint32_t priority;
    const bool postShadow = (flags & RENDERITEM_POSTSHADOW) != 0;
    // Sort-last overrides the other choices. Its 0x17FF lies directly below the ordinary 0x1800,
    // so no other priority comes between the two.
    if (flags & RENDERITEM_SORTLAST) {
      priority = 0x17FF;
    } else if ((flags & RENDERITEM_ZWRITINGTRANSPARENT) && shader->SortAsZWritingTransparent()) {
      priority = postShadow ? 0x800 : 0;
    } else {
      priority = postShadow ? 0x1000 : 0x1800;
    }
    // The item moves to the post-shadow queue but keeps a transparent key; PassOf and SortIdOf
    // read either layout there.
    if (postShadow) phase = kPhasePostShadow;
    key = TransparentKey(priority, 0, shaderId, variant);
  } else {
    // With screen space shadows an opaque item is split: its depth goes into the opaque queue and
    // its colour draw into the post-shadow queue. Shaders with a pre-pass state above 1 stay plain
    // opaque items.
    if (phase == kPhaseOpaque && d.screenSpaceShadows && d.zPrepassShader) {
      const uint32_t zs = shader->GetZPrepassState();
      if (zs <= 1) {
        const uint32_t zId = d.zPrepassShader->GetID(zs) & 0xFF;
        const uint32_t zVariant = internalLightingVariant(*item, d.zPrepassShader, zs, 0);
        const uint32_t zKey = OpaqueKey(0, zId, zVariant, 0);
        if (d.immediateMode == 1) {
          RenderZPrepass(item, SortIdOf(zKey));
        } else {
          // The item's own entry must find room too, or the prepass entry would dangle.
          if (QueueFull(kPhaseOpaque) || QueueFull(kPhasePostShadow)) {
            refuse(QueueFull(kPhaseOpaque) ? "Out of space for rendering in OPAQUE(ZPREPASS) phase"
                                           : QueueFullMessage(kPhasePostShadow));
            return;
          }
          item->m_uiFlags |= RENDERITEM_ZPREPASS_PENDING;
          d.opaque.Push(item, ~zKey);
          // Opaque bit plus kKeepPools: the world matrix of this unfinished item lies in the pool
          // and must survive the flush.
          if (d.immediateMode != 0 && d.opaque.GetCount() >= d.immediateMode) pcFlush(0x80000001u);
          // If the flush emptied the queues it moved the item to slot 0, so the old pointer may no
          // longer be the live one.
          item = d.submitting;
        }
        item->m_uiFlags |= RENDERITEM_ZPREPASSED;
        phase = kPhasePostShadow;
      }
    } else if (phase == kPhaseOpaque && d.immediateMode == 1) {
      finishAtOnce();
      return;
    }
    // Depth 0 where sorting by distance is not wanted. The identity test compares addresses:
    // another matrix with the same values still gets a depth.
    const bool flat = phase == kPhaseShadow || d.immediateMode != 0 || &world == &gMatrixIdentity;
    key = OpaqueKey(0, shaderId, variant, flat ? 0 : internalDepth(prim, *worldUsed));
  }
  if (QueueFull(phase)) {
    refuse(QueueFullMessage(phase));
    return;
  }
  Insert(phase, item, key);
  // Cleared before the flush below: the item is now an ordinary queue entry, which the flush draws
  // and releases, and must not be kept as unfinished.
  d.submitting = nullptr;
  if (phase == kPhaseOpaque && d.immediateMode != 0 && d.opaque.GetCount() >= d.immediateMode) {
    pcFlush(0x80000001u);
  }
}

// Draws the chosen queues in a fixed order, whatever the mask, and then recycles the pools if
// nothing is left queued.
void VuvRenderer::pcFlush(uint32_t phases) {
  RendererData& d = Data();
  CloseGroup();
  if (phases & 0x1F) vuv::detail::ClearUploadCaches();
  static constexpr uint32_t kOrder[] = {kPhaseOpaque, kPhaseShadow, kPhasePostShadow,
                                        kPhaseTransparent, kPhasePostTransparent};
  for (uint32_t phase : kOrder) {
    if (!(phases & phase)) continue;
    switch (phase) {
      case kPhaseOpaque: DrainHeap(d.opaque); break;
      case kPhaseShadow: DrainHeap(d.shadow); break;
      case kPhasePostShadow: DrainHeap(d.postShadow); break;
      case kPhaseTransparent: DrainList(d.transparent); break;
      default: DrainList(d.postTransparent); break;
    }
    // Ends the group with its phase, so shader state set up for one queue does not carry over into
    // the next.
    CloseGroup();
  }
  vuv::detail::ClearUploadCaches();
  // Entries left in an undrawn queue still point to their items and matrices, so no cursor may
  // move yet.
  if (!QueuesEmpty()) return;
  if (d.submitting) {
    // The item of the submission that started this flush keeps its slot, moved to the front.
    d.items[0] = *d.submitting;
    // The submission reads this pointer again after the flush, and the cursor of 1 keeps the next
    // item from overwriting the slot.
    d.submitting = &d.items[0];
    d.itemCursor = 1;
  } else {
    d.itemCursor = 0;
  }
  if (!(phases & kKeepPools)) {
    d.matrixCursor = 0;
    d.lightingStateCursor = 0;
  }
}

void VuvRenderer::Flush() {
  // 63 contains all five phase bits and leaves kKeepPools clear, so the matrix and lighting state
  // cursors restart as well.
  pcFlush(63);
  RendererData& d = Data();
  // The lighting state cursor has been rewound, so the current states go back to the zero state
  // instead of pointing at entries that may be handed out again.
  d.staticLighting = d.dynamicLighting = GetZeroLightingState();
}
