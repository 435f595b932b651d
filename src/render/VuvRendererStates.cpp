// The state cache in front of the device and its one-level state stack.

#include <cstring>

#include "port/d3d/BXIDirect3DDevice.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvShaderProgram.h"
#include "render/VuvTexture.h"
#include "render/detail/VuvRendererData.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/pcVuvVertexFormat.h"

namespace vuv::detail {

namespace {

// Transform types in Direct3D numbering: the eight texture stages run from 16 to 23, and the world
// matrices start at 256.
constexpr uint32_t kViewTransform = 2;
constexpr uint32_t kProjectionTransform = 3;
constexpr uint32_t kTexture0Transform = 16;
constexpr uint32_t kWorldTransform = 256;
constexpr uint32_t kWorld1Transform = 257;
constexpr uint32_t kCullModeState = 22;

// The render states the port layer implements; the cache mirrors only these from the device.
constexpr bool IsValidRenderState(uint32_t s) {
  return s == 7 || s == 8 || s == 9 || s == 14 || s == 15 || s == 19 || s == 20 ||
         (s >= 22 && s <= 29) || (s >= 34 && s <= 38) || s == 48 || (s >= 52 && s <= 60) ||
         s == 137 || (s >= 139 && s <= 143) || (s >= 145 && s <= 148) || s == 168 || s == 171;
}

// Decides which stage states internalResetState reads back from the device; the others start as 0
// in the cache.
constexpr bool IsValidStageState(uint32_t s) {
  return (s >= 1 && s <= 11) || s == 22 || s == 23 || s == 24 || s == 26 || s == 27 || s == 28 ||
         s == 32;
}

// Requests counts each call, passed only those that go on to the device, so the difference shows
// what the cache saved.
void Count(VuvStateKind kind, bool passed) {
  VuvStateCounts& c = Data().counts[kind];
  ++c.requests;
  if (passed) ++c.passed;
}

// One cached state with its undo record; counted, and passed to the device when it changed.
template <uint32_t N, class Pass>
void SetCached(StateTable<N>& table, VuvStateKind kind, uint32_t index, uint32_t value, Pass pass) {
  // An unchanged value returns before anything is recorded, so the undo list holds real changes
  // only.
  const bool changed = table.value[index] != value;
  Count(kind, changed);
  if (!changed) return;
  // Only the first change in a frame is recorded, so the entry keeps the value from before the
  // frame. A state going from 5 to 7 to 9 records 5, and the pop returns it to 5. As each index is
  // recorded at most once, N entries are enough.
  if (Data().stateStackFrame && !table.recorded[index] && table.numUndo < N) {
    table.undo[table.numUndo++] = {index, table.value[index]};
    table.recorded[index] = true;
  }
  table.value[index] = value;
  pass();
}

// Restores the recorded values in recording order through the setter, with the frame closed.
template <uint32_t N, class Setter>
void RestoreRecorded(StateTable<N>& table, Setter set) {
  for (uint32_t i = 0; i < table.numUndo; ++i) {
    // The caller must have closed the frame already; with it open, the setter would record the
    // restored values as new changes. A state that has found its own way back to the old value
    // costs no device call.
    table.recorded[table.undo[i].index] = false;
    set(table.undo[i].index, table.undo[i].value);
  }
  table.numUndo = 0;
}

// Has to follow every change of the stored view or projection, since readers take the product as
// it stands. Vectors are rows here, so the view comes first.
void RecomputeViewProjection() {
  RendererData& d = Data();
  d.viewProjection = d.view * d.projection;
}

}  // namespace

// Writes past the cache, so pcGetRenderState does not see the value. As in the other device
// wrappers, a missing device makes the call do nothing, and the cache works without one.
void DeviceSetRenderState(uint32_t state, uint32_t value) {
  if (Data().device) Data().device->SetRenderState(state, value);
}
void DeviceSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (Data().device) Data().device->SetTextureStageState(stage, type, value);
}
void DeviceSetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (Data().device) Data().device->SetSamplerState(sampler, type, value);
}
void DeviceSetTexture(uint32_t stage, const VuvTexture* texture) {
  if (Data().device) Data().device->SetTexture(stage, texture ? texture->GetDeviceTexture() : nullptr);
}
void DeviceSetTransform(uint32_t type, const VekMatrix& m) {
  if (!Data().device) return;
  // The device takes a pointer, so the converted matrix lives in a local for the length of the
  // call.
  const BXMatrix44 matrix = m.ToD3DX();
  Data().device->SetTransform(type, &matrix);
}
// The data pointer refers to the first register to upload and not to the start of the array. The
// range is remembered even when there is no device.
void DeviceSetVertexShaderConstants(int first, const pcVuvVertexShaderConstantRegister* data,
                                    int count) {
  Data().lastUploadFirst = first;
  Data().lastUploadCount = count;
  if (Data().device) {
    Data().device->SetVertexShaderConstantF(static_cast<uint32_t>(first), data->v,
                                            static_cast<uint32_t>(count));
  }
}
void DeviceSetFormat(const pcVuvVertexFormat* format) {
  if (Data().device) Data().device->SetVertexDeclaration(format ? format->GetDeclaration() : nullptr);
}
uint32_t DeviceGetRenderState(uint32_t state) {
  // Stays 0 when there is no device to ask.
  uint32_t value = 0;
  if (Data().device) Data().device->GetRenderState(state, &value);
  return value;
}
uint32_t DeviceNumTextureUnits() {
  // Without a device every cached stage counts as present, so pcSetTexture compares and counts as
  // usual.
  return Data().device ? Data().device->GetNumTextureUnits() : VuvRenderer::kNumTextureStages;
}

}  // namespace vuv::detail

using vuv::detail::Data;
using vuv::detail::RendererData;

// Stores the matrix by columns, so a program gets each component of a transformed row vector from
// one dot product with one register. It writes this register and the three after it: called on
// register 2 it fills 2 to 5.
void pcVuvVertexShaderConstantRegister::SetMatrix4x4(const VekMatrix& m) {
  for (int c = 0; c < 4; ++c) this[c].Set(m(0, c), m(1, c), m(2, c), m(3, c));
}

// Leaves out the fourth column, which is enough for a matrix whose result has w = 1, and so takes
// three registers instead of four.
void pcVuvVertexShaderConstantRegister::SetMatrix4x3(const VekMatrix& m) {
  for (int c = 0; c < 3; ++c) this[c].Set(m(0, c), m(1, c), m(2, c), m(3, c));
}

void VuvRenderer::pcSetRenderState(uint32_t state, uint32_t value) {
  // An index outside the table is ignored; the getter answers 0 for the same indices.
  if (state >= kNumRenderStates) return;
  vuv::detail::SetCached(Data().render, kVuvStateRender, state, value,
                         [&] { vuv::detail::DeviceSetRenderState(state, value); });
}

// Answers from the cache, so it costs no device call but misses values written directly through
// DeviceSetRenderState.
uint32_t VuvRenderer::pcGetRenderState(uint32_t state) {
  return state < kNumRenderStates ? Data().render.value[state] : 0;
}

void VuvRenderer::pcSetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= kNumTextureStages || type >= kNumTextureStageStates) return;
  // Stage and type are folded into one index, stage * kNumTextureStageStates + type.
  // internalStateStackPop splits it again by division and remainder, so both places must use the
  // same layout.
  vuv::detail::SetCached(Data().stage, kVuvStateTextureStage, stage * kNumTextureStageStates + type,
                         value, [&] { vuv::detail::DeviceSetTextureStageState(stage, type, value); });
}

uint32_t VuvRenderer::pcGetTextureStageState(uint32_t stage, uint32_t type) {
  if (stage >= kNumTextureStages || type >= kNumTextureStageStates) return 0;
  return Data().stage.value[stage * kNumTextureStageStates + type];
}

void VuvRenderer::pcSetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= kNumSamplers || type >= kNumSamplerStates) return;
  // Uses the same folded layout as the stage states, with the sampler in place of the stage.
  vuv::detail::SetCached(Data().sampler, kVuvStateSampler, sampler * kNumSamplerStates + type,
                         value, [&] { vuv::detail::DeviceSetSamplerState(sampler, type, value); });
}

uint32_t VuvRenderer::pcGetSamplerState(uint32_t sampler, uint32_t type) {
  if (sampler >= kNumSamplers || type >= kNumSamplerStates) return 0;
  return Data().sampler.value[sampler * kNumSamplerStates + type];
}

void VuvRenderer::pcSetTexture(uint32_t stage, const VuvTexture* texture) {
  RendererData& d = Data();
  if (stage >= kNumTextureStages) return;
  const bool changed = d.textures[stage] != texture;
  // A stage beyond the device's texture units is recorded but not passed on, so pcGetTexture still
  // returns what was set.
  const bool passed = changed && stage < vuv::detail::DeviceNumTextureUnits();
  vuv::detail::Count(kVuvStateTexture, passed);
  if (passed) vuv::detail::DeviceSetTexture(stage, texture);
  // Textures have no undo record: the pop unbinds them instead of bringing the earlier ones back.
  d.textures[stage] = texture;
}

const VuvTexture* VuvRenderer::pcGetTexture(uint32_t stage) {
  return stage < kNumTextureStages ? Data().textures[stage] : nullptr;
}

// View and projection are also stored, because the product and the getters need them. Texture and
// world matrices go straight to the device, and a type outside these groups is dropped without
// being counted.
void VuvRenderer::pcSetTransform(uint32_t type, const VekMatrix& m) {
  RendererData& d = Data();
  if (type == vuv::detail::kViewTransform) {
    // Outside a frame the flag marks the matrix as the caller's own until UpdateSceneConstants
    // takes over again. Inside a frame the first change saves the old matrix for the pop, and
    // later changes leave that copy alone.
    if (!d.stateStackFrame) {
      d.setTransformView = true;
    } else if (!d.viewSaved) {
      d.viewUndo = d.view;
      d.viewSaved = true;
    }
    d.view = m;
    // The stored view has its z column negated, the same form UpdateSceneConstants gives it, so
    // the product stays consistent whichever of the two wrote it.
    for (int row = 0; row < 4; ++row) d.view(row, 2) = -m(row, 2);
    vuv::detail::RecomputeViewProjection();
  } else if (type == vuv::detail::kProjectionTransform) {
    if (!d.stateStackFrame) {
      d.setTransformProjection = true;
    } else if (!d.projectionSaved) {
      d.projectionUndo = d.projection;
      d.projectionSaved = true;
    }
    d.projection = m;
    vuv::detail::RecomputeViewProjection();
  } else if (!((type >= vuv::detail::kTexture0Transform && type < vuv::detail::kTexture0Transform + 8) ||
               type == vuv::detail::kWorldTransform || type == vuv::detail::kWorld1Transform)) {
    return;
  }
  vuv::detail::Count(kVuvStateTransform, true);
  vuv::detail::DeviceSetTransform(type, m);
}

// Sends the matrix without comparing it to an earlier one. The stage must be 0 to 7, which gives
// types 16 to 23.
void VuvRenderer::pcFFSetTextureTransform(uint32_t stage, const VekMatrix& m) {
  vuv::detail::Count(kVuvStateTransform, true);
  vuv::detail::DeviceSetTransform(vuv::detail::kTexture0Transform + stage, m);
}

void VuvRenderer::pcLoadFormat(const pcVuvVertexFormat* format) {
  RendererData& d = Data();
  // Compared by address. Neither the format nor the streams are part of the state frame, so a pop
  // leaves them as they are.
  const bool changed = format != d.format;
  vuv::detail::Count(kVuvStateFormat, changed);
  if (!changed) return;
  vuv::detail::DeviceSetFormat(format);
  d.format = format;
}

const pcVuvVertexFormat* VuvRenderer::pcGetCurrentFormat() { return Data().format; }

// The device holds a reference on its current programs, so a recorded one cannot be freed
// and its address reused while it is current.
namespace {
BXIDirect3DVertexShader* sCurrentVertexProgram = nullptr;
BXIDirect3DPixelShader* sCurrentPixelProgram = nullptr;
}  // namespace

void VuvRenderer::pcLoadVertexShader(const pcVuvVertexShader* program) {
  RendererData& d = Data();
  BXIDirect3DVertexShader* shader = program ? program->GetShader() : nullptr;
  // Compares the device's shader objects and not the wrappers, so two wrappers around one shader
  // cause a single device call. Without a device nothing is recorded, and the first load after one
  // exists is still passed.
  if (!d.device || shader == sCurrentVertexProgram) return;
  d.device->SetVertexShader(shader);
  sCurrentVertexProgram = shader;
}

void VuvRenderer::pcLoadPixelShader(const pcVuvPixelShader* program) {
  RendererData& d = Data();
  BXIDirect3DPixelShader* shader = program ? program->GetShader() : nullptr;
  if (!d.device || shader == sCurrentPixelProgram) return;
  d.device->SetPixelShader(shader);
  sCurrentPixelProgram = shader;
}

// After this a null program counts as already current and is not passed on, so the device must
// hold no programs by then.
void VuvRenderer::pcForgetCurrentPrograms() {
  sCurrentVertexProgram = nullptr;
  sCurrentPixelProgram = nullptr;
}

void VuvRenderer::pcSetStreamSource(uint32_t stream, const pcVuvVertexBuffer* buffer) {
  RendererData& d = Data();
  // The table of streams has 16 entries; a higher number is ignored and not counted.
  if (stream >= 16) return;
  const bool changed = d.streams[stream] != buffer;
  vuv::detail::Count(kVuvStateStream, changed);
  if (!changed) return;
  d.streams[stream] = buffer;
  if (d.device) {
    // A null buffer unbinds the stream, with stride 0.
    d.device->SetStreamSource(stream, buffer ? buffer->GetDeviceBuffer() : nullptr, 0,
                              buffer ? buffer->GetStride() : 0);
  }
}

// Marks the registers as changed and returns the start of the whole array, so callers index by
// absolute register number. Several locks before an unlock widen one range, which then includes
// the registers between them.
pcVuvVertexShaderConstantRegister* VuvRenderer::pcLockVertexShaderConstants(int first, int count) {
  RendererData& d = Data();
  if (first < 0 || count <= 0 || first + count > kNumVSConstants) {
    VEK_ERROR("vertex constants %d + %d lie outside the %d registers", first, count,
              kNumVSConstants);
    // Still returns a usable pointer, but the range is not marked, so what the caller writes is
    // not uploaded on account of this lock.
    return d.constants;
  }
  if (first < d.dirtyFirst) d.dirtyFirst = first;
  // The last register is inclusive: a lock of 2 and 6 marks registers 2 to 7.
  if (first + count - 1 > d.dirtyLast) d.dirtyLast = first + count - 1;
  return d.constants;
}

// Uploads the marked range in one call and ignores its argument. After a lock of 2 and 6 that is 7
// - 2 + 1 = 6 registers starting at 2.
void VuvRenderer::pcUnlockVertexShaderConstants(pcVuvVertexShaderConstantRegister*) {
  RendererData& d = Data();
  const bool dirty = d.dirtyFirst <= d.dirtyLast;
  vuv::detail::Count(kVuvStateConstants, dirty);
  if (dirty) {
    vuv::detail::DeviceSetVertexShaderConstants(d.dirtyFirst, d.constants + d.dirtyFirst,
                                                d.dirtyLast - d.dirtyFirst + 1);
  }
  // A first register above the last one means an empty range; the next lock pulls both ends to its
  // own registers.
  d.dirtyFirst = kNumVSConstants;
  d.dirtyLast = 0;
}

const pcVuvVertexShaderConstantRegister* VuvRenderer::pcGetVertexShaderConstants() {
  return Data().constants;
}

void VuvRenderer::pcSetFrontFace(pcVuvFrontT front) {
  RendererData& d = Data();
  // Without this return a repeated call would swap the current cull mode back and cull the wrong
  // side.
  if (front == d.frontFace) return;
  // 2 culls clockwise and 3 counter-clockwise triangles. With counter-clockwise fronts, culling
  // the front takes 3 and culling the back takes 2.
  d.frontCull = front == pcVuvFront_CCW ? 3 : 2;
  d.backCull = front == pcVuvFront_CCW ? 2 : 3;
  const uint32_t cull = d.render.value[vuv::detail::kCullModeState];
  // The mode in force is swapped as well, so the same side of a surface stays culled under the new
  // winding. Mode 1 culls nothing and needs no change.
  if (cull == 2) {
    pcSetRenderState(vuv::detail::kCullModeState, 3);
  } else if (cull == 3) {
    pcSetRenderState(vuv::detail::kCullModeState, 2);
  }
  d.frontFace = front;
}

pcVuvFrontT VuvRenderer::pcGetFrontFace() { return Data().frontFace; }

void VuvRenderer::pcSetCullMode(pcVuvCullT mode) {
  RendererData& d = Data();
  // Any mode other than front or back gives 1, no culling. The side is resolved with the front
  // face in force now; a later pcSetFrontFace adjusts the state itself.
  const uint32_t value = mode == pcVuvCull_Front ? d.frontCull : mode == pcVuvCull_Back ? d.backCull : 1;
  pcSetRenderState(vuv::detail::kCullModeState, value);
}

// A reference to the live matrix: its contents change with the next camera or transform change, so
// copy it to keep a value.
const VekMatrix& VuvRenderer::pcGetView() { return Data().view; }
const VekMatrix& VuvRenderer::pcGetProjection() { return Data().projection; }
const VekMatrix& VuvRenderer::pcGetViewProjection() { return Data().viewProjection; }

// The stack is one level deep. A push while a frame is open adds no second level: the earlier
// records stay, and one pop undoes everything.
void VuvRenderer::internalStateStackPush() { Data().stateStackFrame = 1; }
bool VuvRenderer::internalIsStateFrameOpen() { return Data().stateStackFrame != 0; }

void VuvRenderer::internalStateStackPop() {
  RendererData& d = Data();
  // The frame closes first, so the setters called below do not record their own restores.
  d.stateStackFrame = 0;
  vuv::detail::RestoreRecorded(d.render, [](uint32_t i, uint32_t v) { pcSetRenderState(i, v); });
  for (uint32_t stage = 0; stage < kNumTextureStages; ++stage) {
    if (!d.textures[stage]) continue;
    // Textures set during the frame or before it are both unbound here; the next draw has to set
    // what it needs.
    if (stage < vuv::detail::DeviceNumTextureUnits()) vuv::detail::DeviceSetTexture(stage, nullptr);
    d.textures[stage] = nullptr;
  }
  vuv::detail::RestoreRecorded(d.stage, [](uint32_t i, uint32_t v) {
                                 // Splits the folded index again: the quotient is the stage and
                                 // the remainder the type.
                                 pcSetTextureStageState(i / kNumTextureStageStates,
                                                        i % kNumTextureStageStates, v);
                               });
  vuv::detail::RestoreRecorded(d.sampler, [](uint32_t i, uint32_t v) {
                                 pcSetSamplerState(i / kNumSamplerStates, i % kNumSamplerStates, v);
                               });
  // Restored directly and not through pcSetTransform, which with the frame closed would raise
  // setTransformView and negate the z column a second time.
  if (d.viewSaved) {
    d.view = d.viewUndo;
    vuv::detail::DeviceSetTransform(vuv::detail::kViewTransform, d.view);
    d.viewSaved = false;
  }
  if (d.projectionSaved) {
    d.projection = d.projectionUndo;
    vuv::detail::DeviceSetTransform(vuv::detail::kProjectionTransform, d.projection);
    d.projectionSaved = false;
  }
  // Runs even if neither matrix was saved, so the product always matches the restored pair.
  vuv::detail::RecomputeViewProjection();
}

VuvStateCounts VuvRenderer::pcGetStateCounts(VuvStateKind kind) { return Data().counts[kind]; }
void VuvRenderer::pcResetStateCounts() {
  for (VuvStateCounts& c : Data().counts) c = {};
}
const RenderCapsT& VuvRenderer::pcGetRenderCaps() { return Data().caps; }
void VuvRenderer::pcSetRenderCaps(const RenderCapsT& caps) { Data().caps = caps; }
uint32_t VuvRenderer::pcGetGeometryMode() { return Data().caps.geometry; }
uint32_t VuvRenderer::pcGetPipelineLevel() { return Data().caps.pipeline; }
// Levels above 2 are cut to 2. Level 0 means drawing without programs; the code here treats any
// other level as having them.
void VuvRenderer::pcSetPipelineLevel(uint32_t level) { Data().caps.pipeline = level <= 2 ? level : 2; }

// Brings the cache and the device to a common starting point: it reads what the device holds,
// closes any open frame, sets the defaults through the cache and clears the targets. The pipeline
// level must be set before the call, as it selects the defaults.
void VuvRenderer::internalResetState() {
  RendererData& d = Data();
  vuv::detail::ClearQueues();
  // Marks both matrices as not coming from a camera, so GetProjectionMatrix returns the stored one
  // until UpdateSceneConstants has run with a camera.
  d.setTransformView = true;
  d.setTransformProjection = true;

  for (uint32_t s = 0; s < kNumRenderStates; ++s) {
    // Read back before any default is set: the setters below compare against these values and pass
    // on only the differences.
    d.render.value[s] = vuv::detail::IsValidRenderState(s) ? vuv::detail::DeviceGetRenderState(s) : 0;
  }
  // With the frame closed and the undo lists empty, the defaults that follow are not recorded for
  // a later pop.
  d.stateStackFrame = 0;
  d.render.numUndo = 0;
  std::memset(d.render.recorded, 0, sizeof(d.render.recorded));
  d.stage.numUndo = 0;
  std::memset(d.stage.recorded, 0, sizeof(d.stage.recorded));
  d.sampler.numUndo = 0;
  std::memset(d.sampler.recorded, 0, sizeof(d.sampler.recorded));
  d.viewSaved = d.projectionSaved = false;

  const bool programs = d.caps.pipeline != 0;
  // FOGVERTEXMODE linear on every pipeline: programs make their own fog and ignore it, and a kind
  // whose definition carries no programs is fogged by it at any level.
  pcSetRenderState(140, 3);
  pcSetRenderState(35, 0);                  // FOGTABLEMODE
  pcSetRenderState(48, 0);                  // RANGEFOGENABLE
  pcSetRenderState(29, programs ? 1 : 0);   // SPECULARENABLE
  pcSetRenderState(28, 0);                  // FOGENABLE
  pcSetRenderState(36, 0);                  // FOGSTART
  pcSetRenderState(37, 0);                  // FOGEND
  pcSetRenderState(137, 1);                 // LIGHTING
  pcSetRenderState(146, 0);                 // SPECULARMATERIALSOURCE: material

  // Written directly so that the next call sees a change; otherwise it could return early and
  // leave the two cull values unset. The cull mode comes last because it uses those values.
  d.frontFace = pcVuvFront_CW;
  pcSetFrontFace(pcVuvFront_CCW);
  pcSetCullMode(pcVuvCull_Back);

  for (const VuvTexture*& t : d.textures) t = nullptr;
  for (uint32_t stage = 0; stage < kNumTextureStages; ++stage) {
    for (uint32_t type = 0; type < kNumTextureStageStates; ++type) {
      uint32_t value = 0;
      // Types the port layer does not implement are not asked for and stay 0.
      if (d.device && vuv::detail::IsValidStageState(type)) d.device->GetTextureStageState(stage, type, &value);
      d.stage.value[stage * kNumTextureStageStates + type] = value;
    }
  }
  for (uint32_t sampler = 0; sampler < kNumSamplers; ++sampler) {
    for (uint32_t type = 0; type < kNumSamplerStates; ++type) {
      uint32_t value = 0;
      // Sampler state types start at 1, so slot 0 is left at 0 and the device is not asked for it.
      if (d.device && type >= 1) d.device->GetSamplerState(sampler, type, &value);
      d.sampler.value[sampler * kNumSamplerStates + type] = value;
    }
  }
  // Empties the pending range, so the upload at the end covers just the two registers it locks.
  d.dirtyFirst = kNumVSConstants;
  d.dirtyLast = 0;
  // The whole back buffer cleared (the device puts the write masks back).
  if (d.device) d.device->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);

  // Both pointers refer to a valid record from here on, so drawing before any lighting has been
  // set finds the zero state and not a null pointer.
  d.staticLighting = d.dynamicLighting = &d.lightingStates[vuv::detail::kZeroLightingState];
  d.format = nullptr;
  for (const pcVuvVertexBuffer*& stream : d.streams) stream = nullptr;

  if (programs) {
    // Registers 0 and 1 lie outside the ranges that UpdateSceneConstants writes, so these values
    // survive a change of camera.
    pcVuvVertexShaderConstantRegister* c = pcLockVertexShaderConstants(0, 2);
    c[0].Set(0.0f, 0.5f, 1.0f, -1.0f);
    c[1].Set(2.0f, 0.25f, 0.5f, 765.001f);
    pcUnlockVertexShaderConstants(c);
  }
}
