// Scene constants from the current camera, lighting states, fog, near-scene fade and the
// stencil-shadow settings.

#include <bit>
#include <cmath>
#include <cstring>

#include "core/VekError.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/detail/VuvRendererData.h"

using vuv::detail::Data;
using vuv::detail::RendererData;
using vuv::detail::ToArgb;

namespace {

constexpr uint32_t kFogEnable = 28;
constexpr uint32_t kFogColor = 34;
constexpr uint32_t kFogStart = 36;
constexpr uint32_t kFogEnd = 37;
// Far distance of the projections built here, used in place of the far distance the camera
// reports. UpdateSceneConstants and GetProjectionMatrix must share it, or their depths would
// disagree.
constexpr float kSceneFar = 10000.0f;

// Float states sit in the cache as their bit pattern, so the bits are reinterpreted and not
// converted. The value comes from the cache; the device is not asked.
float CachedFloat(uint32_t state) { return std::bit_cast<float>(VuvRenderer::pcGetRenderState(state)); }

// scale and bias of a linear fall-off from 1 at `start` to 0 at `end`; (0, 1) when empty.
void Ramp(float start, float end, bool valid, float& scale, float& bias) {
  // An empty range would divide by zero below. Scale 0 and bias 1 give a factor of 1 at any
  // distance, which leaves the scene unaffected.
  if (!valid) {
    scale = 0.0f;
    bias = 1.0f;
    return;
  }
  // With start 100 and end 300 the scale is -0.005 and the bias 1.5, so distance 100 gives 1, 200
  // gives 0.5 and 300 gives 0.
  scale = -1.0f / (end - start);
  bias = end / (end - start);
}

// The programs' fog ramp (c7.xy) follows the fog switch as the fixed-function fog does: a draw
// with fog off (the sky dome's) is not fogged by its programs either.
void ProgramFogRamp(pcVuvVertexShaderConstantRegister& c7, bool on) {
  float scale, bias;
  Ramp(CachedFloat(kFogStart), CachedFloat(kFogEnd), on, scale, bias);
  // Only x and y are replaced. z and w carry the near-scene fade ramp and are written back as they
  // were.
  c7.Set(scale, bias, c7.v[2], c7.v[3]);
}

// Derives the device's fog state from the fog switch and the cached range, so it has to run after
// either of them changes.
void ApplyFogEnable() {
  const float start = CachedFloat(kFogStart);
  const float end = CachedFloat(kFogEnd);
  // Both conditions are needed: with the range at 0 and 0, as internalResetState leaves it, fog
  // stays off even while the switch is on. A NaN in the range fails the comparisons and also turns
  // fog off.
  const bool on = Data().fogEnable && start >= 0.0f && start < end;
  VuvRenderer::pcSetRenderState(kFogEnable, on ? 1 : 0);
  if (Data().caps.pipeline != 0) {
    // The lock returns the start of the whole register array, which is why the register is
    // addressed by its absolute number, 7.
    pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcLockVertexShaderConstants(7, 1);
    ProgramFogRamp(c[7], on);
    VuvRenderer::pcUnlockVertexShaderConstants(c);
  }
}

bool InLightingPool(const VuvLightingState* s) {
  const RendererData& d = Data();
  // The span covers the records that AllocLightingStateInCache cycles through and four more after
  // them.
  return s >= d.lightingStates && s < d.lightingStates + VuvRenderer::kLightingStatePoolSize + 4;
}

}  // namespace

namespace vuv::detail {

// Drops the remembered pointers, so a later comparison with them cannot match a record from before
// the change. UpdateSceneConstants ends with this because its matrices have just been replaced.
void ClearUploadCaches() {
  RendererData& d = Data();
  d.primPrev = nullptr;
  d.worldPrev = nullptr;
  d.bonesPrev = nullptr;
  d.lightingPrev = nullptr;
}

void ResetReservedLightingStates() {
  RendererData& d = Data();
  // The clear comes before the white values are written; in the other order it would wipe them
  // from a record inside this range.
  for (uint32_t i = kZeroLightingState; i < kZeroLightingState + 4; ++i) d.lightingStates[i] = {};
  VuvLightingState& unlit = d.lightingStates[kUnlitLightingState];
  unlit.m_colorAmbient = VuvColor::WHITE;
  unlit.m_acolorvalueDirectionalAmbient[0] = VuvColorValue::WHITE;
  unlit.m_acolorvalueDirectionalAmbient[1] = VuvColorValue::WHITE;
}

// Rebuilds the view, the projection and their product from the current camera and sends them to
// the device and, when programs are in use, to the constant registers. Setters that merely store a
// value, such as those for the near-scene range and the sun direction, take effect here. Without a
// camera nothing changes, not even the upload caches.
void UpdateSceneConstants() {
  RendererData& d = Data();
  if (!d.camera) return;
  VekMatrix identity = gMatrixIdentity;
  DeviceSetTransform(256, identity);
  d.view = d.camera->GetViewMatrix();
  // The camera looks along its negative z axis, while the projection below expects depth to grow
  // forwards. Negating the z column turns a point 5 units ahead from z = -5 into z = 5.
  for (int row = 0; row < 4; ++row) d.view(row, 2) = -d.view(row, 2);
  // The view comes from the camera again, which ends an override made through pcSetTransform.
  d.setTransformView = false;

  float n, f, w, h;
  d.camera->GetFrustum(n, f, w, h);
  // Maps depth n to 0 and kSceneFar to 1 after the division by w, which p(2, 3) = 1 fills with the
  // view depth. With n = 1, depth 10000 gives about (10001 - 1) / 10000 = 1.
  VekMatrix p = gMatrixIdentity;
  p(0, 0) = 2.0f * n / w;
  p(1, 1) = 2.0f * n / h;
  p(2, 2) = kSceneFar / (kSceneFar - n);
  p(3, 2) = -kSceneFar * n / (kSceneFar - n);
  p(2, 3) = 1.0f;
  p(3, 3) = 0.0f;
  d.projection = p;
  d.setTransformProjection = false;

  if (!d.userNearClipPlaneEnable) {
    DeviceSetRenderState(152, 0);  // CLIPPLANEENABLE, straight to the device
  } else {
    // A plane given in world space moves to clip space through the inverse of view times
    // projection, applied to the plane as a column. The ordinary projection must therefore be
    // complete before this step.
    const VekMatrix inverse = (d.view * d.projection).GetInverse();
    const VekVector4& plane = d.userNearClipPlane;
    float q[4];
    for (int j = 0; j < 4; ++j) {
      q[j] = inverse(j, 0) * plane.x + inverse(j, 1) * plane.y + inverse(j, 2) * plane.z +
             inverse(j, 3) * plane.w;
    }
    // A plane with no depth component cannot be scaled to a unit z term. It is skipped and the
    // ordinary projection stays in force.
    if (q[2] != 0.0f) {
      const float k = 1.0f / std::fabs(q[2]);
      for (float& c : q) c *= k;
      q[3] -= 1.0f;
      // After scaling, q[2] is 1 or -1, and the flip makes it 1, so depth still grows with
      // distance. For example (0, 0, -2, 1) scales to (0, 0, -1, 0.5), becomes (0, 0, -1, -0.5)
      // and flips to (0, 0, 1, 0.5).
      if (q[2] < 0.0f) {
        for (float& c : q) c = -c;
      }
      VekMatrix clip = gMatrixIdentity;
      // Only the third column changes, so the new depth is the dot product of the old clip
      // position with q, while x, y and w keep their values.
      for (int row = 0; row < 4; ++row) clip(row, 2) = q[row];
      d.projection = d.projection * clip;
    }
  }
  // Sent after the clip plane has been worked in, so the device and the registers below use the
  // same projection.
  DeviceSetTransform(2, d.view);
  DeviceSetTransform(3, d.projection);
  d.viewProjection = d.view * d.projection;

  // The fade ramp's transform serves the kinds drawn without programs, and a kind whose
  // definition carries none draws so at any level: it is kept up to date on every pipeline.
  {
    // The matrix turns view depth into a texture coordinate (z - start) / (end - start). With 80
    // and 100, k is 0.05 and depth 90 gives 4.5 - 4 = 0.5. An invalid range leaves k at 0 and the
    // coordinate at 0 everywhere.
    const bool valid = d.nearSceneStart > 0.0f && d.nearSceneEnd > d.nearSceneStart;
    const float k = valid ? 1.0f / (d.nearSceneEnd - d.nearSceneStart) : 0.0f;
    d.nearSceneFadeTexTransform = VekMatrix(0, 0, 0, 0,  //
                                            0, 0, 0, 0,  //
                                            k, 0, 0, 0,  //
                                            -d.nearSceneStart * k, 0, 0, 1);
  }
  if (d.caps.pipeline != 0) {
    // One lock covers registers 2 to 7, so they go up in a single upload: the matrix in 2 to 5,
    // the eye position in 6 and the two ramps in 7.
    pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcLockVertexShaderConstants(2, 6);
    c[2].SetMatrix4x4(d.viewProjection);
    const VekVector3& eye = d.camera->GetMatrix().GetTranslation();
    c[6].Set(eye.x, eye.y, eye.z, 1.0f);
    float fadeScale, fadeBias;
    Ramp(d.nearSceneStart, d.nearSceneEnd,
         d.nearSceneStart > 0.0f && d.nearSceneEnd > d.nearSceneStart, fadeScale, fadeBias);
    c[7].Set(0.0f, 1.0f, fadeScale, fadeBias);
    // Has to follow the Set above, whose z and w it preserves. It reads the cached fog state and
    // not the fog switch, so a rebuild while a draw has fog off keeps the programs unfogged.
    ProgramFogRamp(c[7], VuvRenderer::pcGetRenderState(kFogEnable) != 0);
    VuvRenderer::pcUnlockVertexShaderConstants(c);
    c = VuvRenderer::pcLockVertexShaderConstants(21, 1);
    // The w component belongs to someone else and is written back unchanged.
    c[21].Set(d.sunDirection.x, d.sunDirection.y, d.sunDirection.z, c[21].v[3]);
    VuvRenderer::pcUnlockVertexShaderConstants(c);
  }
  ClearUploadCaches();
}

}  // namespace vuv::detail

// Keeps the pointer, so the camera must outlive its use here. The matrices are computed at the
// time of the call: a camera moved afterwards has to be set again. A null camera leaves the
// previous matrices in place.
void VuvRenderer::SetCamera(const VuvCamera* camera) {
  Data().camera = camera;
  vuv::detail::UpdateSceneConstants();
}

const VuvCamera* VuvRenderer::GetCamera() { return Data().camera; }

VekMatrix VuvRenderer::GetProjectionMatrix() {
  RendererData& d = Data();
  // A projection set through pcSetTransform, inside a state frame or outside one, wins over the
  // camera, and so does the stored one when there is no camera.
  if (d.setTransformProjection || d.projectionSaved || !d.camera) return d.projection;
  float n, f, w, h;
  d.camera->GetFrustum(n, f, w, h);
  f = kSceneFar;
  VekMatrix p = gMatrixIdentity;
  // Built for a camera space that looks along negative z, so w is -z, and with y negated. It
  // differs from the matrix sent to the device and leaves out the user clip plane.
  p(0, 0) = 2.0f * n / w;
  p(1, 1) = -2.0f * n / h;
  p(2, 2) = -f / (f - n);
  p(3, 2) = -f * n / (f - n);
  p(2, 3) = -1.0f;
  p(3, 3) = 0.0f;
  d.projectionTemp = p;
  return d.projectionTemp;
}

// Hands out pool records in turn without clearing them, so the caller must fill the whole record.
// A record stays valid only until the cursor comes round to it again.
VuvLightingState* VuvRenderer::AllocLightingStateInCache() {
  RendererData& d = Data();
  VuvLightingState* state = &d.lightingStates[d.lightingStateCursor++];
  // Checked after the last slot has been taken: that slot is still handed out, and the next call
  // starts at 0.
  if (d.lightingStateCursor >= kLightingStatePoolSize) {
    VEK_ERROR("Out of space in lighting state pool!");
    // Queued items may still use records of this frame: they are drawn before any is reused.
    pcFlush(0x8000001Fu);
    d.lightingStateCursor = 0;
  }
  return state;
}

// A state of the pool becomes current itself; any other is copied into the pool first.
static const VuvLightingState* PooledLightingState(const VuvLightingState& state) {
  // A pool record is used by address, so later changes to it show in the current state. Other
  // states are copied because they may be temporaries of the caller.
  if (InLightingPool(&state)) return &state;
  VuvLightingState* copy = VuvRenderer::AllocLightingStateInCache();
  *copy = state;
  return copy;
}

void VuvRenderer::SetStaticLightingState(const VuvLightingState& state) {
  Data().staticLighting = PooledLightingState(state);
}

void VuvRenderer::SetDynamicLightingState(const VuvLightingState& state) {
  Data().dynamicLighting = PooledLightingState(state);
}

const VuvLightingState* VuvRenderer::GetStaticLightingState() { return Data().staticLighting; }
const VuvLightingState* VuvRenderer::GetDynamicLightingState() { return Data().dynamicLighting; }
// Overwrites the record in place; if it is the current state, the new values apply through the
// same pointer.
void VuvRenderer::SetDefaultStaticLightingState(const VuvLightingState& state) {
  Data().lightingStates[vuv::detail::kDefaultStaticLightingState] = state;
}
void VuvRenderer::SetDefaultDynamicLightingState(const VuvLightingState& state) {
  Data().lightingStates[vuv::detail::kDefaultDynamicLightingState] = state;
}
const VuvLightingState* VuvRenderer::GetDefaultStaticLightingState() {
  return &Data().lightingStates[vuv::detail::kDefaultStaticLightingState];
}
const VuvLightingState* VuvRenderer::GetDefaultDynamicLightingState() {
  return &Data().lightingStates[vuv::detail::kDefaultDynamicLightingState];
}
const VuvLightingState* VuvRenderer::GetZeroLightingState() {
  return &Data().lightingStates[vuv::detail::kZeroLightingState];
}
const VuvLightingState* VuvRenderer::GetUnlitLightingState() {
  return &Data().lightingStates[vuv::detail::kUnlitLightingState];
}

// Both ends are stored before the fog state is worked out, since ApplyFogEnable reads them back
// from the cache.
void VuvRenderer::SetFogRange(float start, float end) {
  pcSetRenderState(kFogStart, std::bit_cast<uint32_t>(start));
  pcSetRenderState(kFogEnd, std::bit_cast<uint32_t>(end));
  ApplyFogEnable();
}

void VuvRenderer::GetFogRange(float& start, float& end) {
  start = CachedFloat(kFogStart);
  end = CachedFloat(kFogEnd);
}

void VuvRenderer::SetFogEnable(bool enable) {
  Data().fogEnable = enable;
  ApplyFogEnable();
}

// Returns the caller's switch, which can be true while the render state is off because the range
// is empty.
bool VuvRenderer::GetFogEnable() { return Data().fogEnable; }

void VuvRenderer::SetFogColor(const VuvColor& color) {
  // Kept apart from the render state, which pcSetFogForBlendMode may override. GetFogColor and the
  // return to the normal colour both rely on this copy.
  Data().fogColor = color;
  pcSetRenderState(kFogColor, ToArgb(color));
}

void VuvRenderer::GetFogColor(VuvColor& color) { color = Data().fogColor; }

void VuvRenderer::pcSetFogForBlendMode(uint32_t mode) {
  if (!Data().fogEnable) return;
  // Modes 1, 2 and 3 select black, white and mid grey; any other mode brings the scene's own
  // colour back. An override therefore lasts until another mode or SetFogColor replaces it.
  const uint32_t colour = mode == 1   ? 0xFF000000u
                          : mode == 2 ? 0xFFFFFFFFu
                          : mode == 3 ? 0xFF808080u
                                      : ToArgb(Data().fogColor);
  pcSetRenderState(kFogColor, colour);
}

void VuvRenderer::pcSetNearScene(bool on) { Data().nearScene = on; }
bool VuvRenderer::pcIsNearScene() { return Data().nearScene; }
// Stored only: the fade ramp and the fade texture transform follow at the next
// UpdateSceneConstants.
void VuvRenderer::pcSetNearSceneStart(float start) { Data().nearSceneStart = start; }
float VuvRenderer::pcGetNearSceneStart() { return Data().nearSceneStart; }
void VuvRenderer::pcSetNearSceneEnd(float end) { Data().nearSceneEnd = end; }
float VuvRenderer::pcGetNearSceneEnd() { return Data().nearSceneEnd; }
const VekMatrix& VuvRenderer::pcGetNearSceneFadeTextureTransform() {
  return Data().nearSceneFadeTexTransform;
}

void VuvRenderer::SetStencilShadowZFail(bool on) { Data().stencilShadowZFail = on; }
bool VuvRenderer::GetStencilShadowZFail() { return Data().stencilShadowZFail; }
// Every shadow volume is extruded by the same fixed length, whatever the caller asks.
void VuvRenderer::SetStencilShadowLength(float) { Data().stencilShadowLength = 6000.0f; }
float VuvRenderer::GetStencilShadowLength() { return Data().stencilShadowLength; }

void VuvRenderer::pcSetUserNearClipPlane(const VekVector4& plane) {
  Data().userNearClipPlane = plane;
  // While the plane is disabled it is just remembered; enabling it later triggers the rebuild.
  if (Data().userNearClipPlaneEnable) vuv::detail::UpdateSceneConstants();
}

void VuvRenderer::pcSetUserNearClipPlaneEnable(bool on) {
  // An unchanged switch must not rebuild, because the rebuild would replace matrices set through
  // pcSetTransform with the camera's.
  if (Data().userNearClipPlaneEnable == on) return;
  Data().userNearClipPlaneEnable = on;
  vuv::detail::UpdateSceneConstants();
}

bool VuvRenderer::pcGetUserNearClipPlaneEnable() { return Data().userNearClipPlaneEnable; }

void VuvRenderer::pcSetShadowMapTransform(const VekVector4& a, const VekVector4& b,
                                          const VekVector4& c) {
  // Each vector fills one register of 8 to 10. Nothing is compared first, so each call uploads all
  // three.
  pcVuvVertexShaderConstantRegister* r = pcLockVertexShaderConstants(8, 3);
  r[8].Set(a.x, a.y, a.z, a.w);
  r[9].Set(b.x, b.y, b.z, b.w);
  r[10].Set(c.x, c.y, c.z, c.w);
  pcUnlockVertexShaderConstants(r);
}

const VekTimeBase* VuvRenderer::GetTimeBase() { return Data().timeBase; }
VekVector3 VuvRenderer::GetSunlightDirection() { return Data().sunDirection; }

// Register 21 receives the new direction at the next UpdateSceneConstants.
void VuvRenderer::SetSunlightDirectionVector(const VekVector3& direction) {
  Data().sunDirection = direction;
}

void VuvRenderer::SetAmbientColor(const VuvColor& color) { VuvLight::SetAmbientColor(color); }
VuvColor VuvRenderer::GetAmbientColor() { return VuvLight::_colorAmbient; }
void VuvRenderer::SetSunColor(const VuvColor& color) { VuvLight::SetSunlightColor(color); }
VuvColor VuvRenderer::GetSunColor() { return VuvLight::_colorSunlight; }

VekVector3 VuvRenderer::TransformWorldPointToProjectionSpace(const VekVector3& point) {
  const VuvCamera* camera = Data().camera;
  // Without a camera the result is the zero vector, which a caller cannot tell from a real
  // projected point.
  if (!camera) return VekVector3(0.0f, 0.0f, 0.0f);
  // The inverse of the camera's matrix takes the point from world space to camera space, the form
  // the camera's own projection takes.
  const VekVector3 inCamera = camera->GetMatrix().GetInverseFast().ApplyTransform(point);
  return camera->TransformCameraPointToProjectionSpace(inCamera);
}
