/*
 * Turns texture transforms, the camera's heading and the near-scene range into numbers the water
 * kinds can send on, and loads their program texts. The same data has two forms: TextureMatrix and
 * SetBumpEnvStates serve the fixed-function stages, while SetRows and SetBumpRows write vertex
 * constants into a block the caller has locked. BumpMatrix supplies the matrix for both bump
 * forms. The load functions fill a slot that the caller later empties with ReleaseProgram. No
 * computed value is kept here, so each call sees the camera and options of that moment.
 */
#include "render/shaders/detail/WaterKindRules.h"

#include <bit>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/VekError.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvShaderProgram.h"
#include "render/shaders/detail/LitMaterialRules.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DPixelShader.h"
#include "port/d3d/BXIDirect3DVertexShader.h"

namespace water {

void CopyTransform(VuvTextureTransform& stored, const VuvTextureTransform* given) {
  if (!given) {
    stored.flag = 0;
    return;
  }
  // A zero flag leaves the old floats in place, so SetRows and TextureMatrix test the flag before
  // they read a to f.
  stored.flag = given->flag;
  if (given->flag) stored = *given;
}

void SetPair(WaterTexturePair& pair, VuvTexture* texture0, const VuvTextureTransform* transform0,
             VuvTexture* texture1, const VuvTextureTransform* transform1, float blend) {
  pair.pTexture0 = texture0;
  pair.pTexture1 = texture1;
  CopyTransform(pair.xform0, transform0);
  CopyTransform(pair.xform1, transform1);
  pair.fBlend = blend;
}

void SetRows(pcVuvVertexShaderConstantRegister* r, int first, const VuvTextureTransform& t) {
  if (!t.flag) {
    r[first].Set(1.0f, 0.0f, 0.0f, 0.0f);
    r[first + 1].Set(0.0f, 1.0f, 0.0f, 0.0f);
    return;
  }
  // Each row suits a dot product with (u, v, 0, 1), so the offset sits in the fourth component: a
  // = 2, c = 0 and e = 0.5 take u = 0.25 to 2 x 0.25 + 0.5 = 1.
  r[first].Set(t.a, t.c, 0.0f, t.e);
  r[first + 1].Set(t.b, t.d, 0.0f, t.f);
}

VekMatrix TextureMatrix(const VuvTextureTransform& t) {
  VekMatrix m;
  if (!t.flag) {
    m[0] = VekVector4(1.0f, 0.0f, 0.0f, 0.0f);
    m[1] = VekVector4(0.0f, 1.0f, 0.0f, 0.0f);
    m[2] = VekVector4(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    m[0] = VekVector4(t.a, t.b, 0.0f, 0.0f);
    m[1] = VekVector4(t.c, t.d, 0.0f, 0.0f);
    // The offset is in the third row, not the fourth, because Direct3D extends a two-component
    // texture coordinate to (u, v, 1) before the stage transform.
    m[2] = VekVector4(t.e, t.f, 0.0f, 0.0f);
  }
  m[3] = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

VekMatrix BumpMatrix(float k) {
  float theta = -1.5707964f;
  if (const VuvCamera* camera = VuvRenderer::GetCamera()) {
    const VekVector4& f = camera->GetMatrix()[2];
    // A camera Z axis of (0, 0, 1) gives atan2(1, 0) = pi/2, hence theta 0 and a plain scale by k.
    // With no camera theta stays at -pi/2, the value for an axis along +X.
    theta = std::atan2(f.z, f.x) - 1.5707964f;
  }
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  VekMatrix m;
  m[0] = VekVector4(k * c, k * s, 0.0f, 0.0f);
  m[1] = VekVector4(-k * s, k * c, 0.0f, 0.0f);
  m[2] = VekVector4(0.0f, 0.0f, k, 0.0f);
  m[3] = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  return m;
}

void SetBumpEnvStates(uint32_t stage, const VekMatrix& b) {
  // Stage states take 32-bit words, so the float's bits are passed unchanged; a numeric conversion
  // would turn 0.5 into 0.
  lit::Tss(stage, D3DTSS_BUMPENVMAT00, std::bit_cast<uint32_t>(b[0][0]));
  lit::Tss(stage, D3DTSS_BUMPENVMAT10, std::bit_cast<uint32_t>(b[1][0]));
  lit::Tss(stage, D3DTSS_BUMPENVMAT01, std::bit_cast<uint32_t>(b[0][1]));
  lit::Tss(stage, D3DTSS_BUMPENVMAT11, std::bit_cast<uint32_t>(b[1][1]));
}

void SetBumpRows(pcVuvVertexShaderConstantRegister* r, int first, const VekMatrix& b) {
  r[first].Set(b[0][0], b[1][0], 0.0f, 0.0f);
  r[first + 1].Set(b[0][1], b[1][1], 0.0f, 0.0f);
}

void FadeConstants(float start, float end, float& z, float& w) {
  // The negated comparisons also catch NaN, which gets the constant pair. For 10 to 30, k is 0.05
  // and the pair is (-0.05, 1.5): depth 20 gives 0.5, and depth 40 gives -0.5, as nothing is
  // clamped here.
  if (!(start > 0.0f) || !(end > start)) {
    z = 0.0f;
    w = 1.0f;
    return;
  }
  const float k = 1.0f / (end - start);
  z = -k;
  w = end * k;
}

void NearSceneFade(float& z, float& w) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!VuvRenderer::pcIsNearScene() || !camera) {
    z = 0.0f;
    w = 1.0f;
    return;
  }
  const float zoom = camera->GetZoom();
  FadeConstants(zoom * SKRenderer::GetNearSceneFadeStart(),
                zoom * SKRenderer::GetNearSceneFadeEnd(), z, w);
}

bool ArbFragmentPrograms() {
  return BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program);
}

uint32_t WaterDetail() { return VuvRenderer::pcGetRenderOptions().values[3]; }

bool DistortionEnabled() { return VuvRenderer::pcGetRenderOptions().flags[2] != 0; }

void ColorFloats(const VuvColor& c, float out[4]) {
  out[0] = c.r / 255.0f;
  out[1] = c.g / 255.0f;
  out[2] = c.b / 255.0f;
  out[3] = c.a / 255.0f;
}

void SetPixelConstant(uint32_t reg, const float v[4]) {
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) {
    device->SetPixelShaderConstantF(reg, v, 1);
  }
}

void SetPixelConstant(uint32_t reg, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  SetPixelConstant(reg, v);
}

namespace {

template <class Shader>
void Release(Shader*& slot) {
  if (slot) slot->Release();
  slot = nullptr;
}

// The file's block behind its identifier word; the old object released first.
template <class Shader>
Shader* MakeProgram(Shader*& slot, const char* path, uint32_t id) {
  // The slot is emptied before the read, so a reload that fails does not leave the former program
  // in it.
  Release(slot);
  std::vector<uint8_t> block;
  if (!vuv::program::ReadProgramFile(path, id, block)) return nullptr;
  return BXNew<Shader>(std::span<const uint8_t>(block));
}

}  // namespace

// The port layer warns about a text that does not parse and a program the driver rejects;
// only a device without vertex programs is reported here.
void LoadVertexProgram(BXIDirect3DVertexShader*& slot, const char* path, uint32_t id) {
  BXIDirect3DVertexShader* made = MakeProgram(slot, path, id);
  if (made && made->GetProgram() == 0) {
    const BXIDirect3DDevice* device = BXIDirect3DDevice::m_D3DDeviceInstance;
    if (!device || !device->GetVertexProgramManager()) {
      VEK_WARN("shader program file %s: the device runs no vertex programs", path);
    }
    made->Release();
    made = nullptr;
  }
  slot = made;
}

// A pixel program is compiled once here for plain 2-D targets, so that a rejected text is
// found (and reported by the port layer) at load, not at the first draw.
void LoadPixelProgram(BXIDirect3DPixelShader*& slot, const char* path, uint32_t id) {
  BXIDirect3DPixelShader* made = MakeProgram(slot, path, id);
  // The type test comes first, so no instance is requested for a text without a program type. An
  // instance of 0 counts as a failed compile.
  if (made && (!made->HasProgramType() || made->CreateInstance(BXPSTargetConfig{}) == 0)) {
    made->Release();
    made = nullptr;
  }
  slot = made;
}

void ReleaseProgram(BXIDirect3DVertexShader*& slot) { Release(slot); }
void ReleaseProgram(BXIDirect3DPixelShader*& slot) { Release(slot); }

void BindProgramsDirect(BXIDirect3DVertexShader* vertex, BXIDirect3DPixelShader* pixel) {
  if (IDirect3DDevice9* device = VuvRenderer::pcGetDevice()) {
    device->SetVertexShader(vertex);
    device->SetPixelShader(pixel);
  }
  VuvRenderer::pcForgetCurrentPrograms();
}

}  // namespace water
