// The heat shimmer's platform half: the sheet's primitive and its drawing with the refraction
// shader, turned to face the camera and placed 10 short of the far plane.

#include <cmath>
#include <cstring>
#include <vector>

#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "core/VekTimeBase.h"
#include "effects/HeatShimmerEffect.h"
#include "effects/ScreenQuad.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/VuvShadingState.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/pcRefractionShader.h"

namespace {

// Draws a sheet of shimmering air far ahead of the camera, which bends the picture held in screen
// buffer 1. PlatformPreReadInit makes the shader and sets defaults, PlatformPostReadInit builds
// the sheet from the camera's field of view, and PlatformRender places and scrolls it for each
// view. Shader, sheet and settings are static, so all instances share them and one cleanup
// releases them for all.
constexpr uint32_t kSheetFormat = 642;

// Gives null for a missing shader as well as for one of another type, so callers need a single
// test before using it.
pcRefractionShader* Refraction(pcVuvShader* shader) {
  return shader != nullptr && shader->GetRenderTypeHash() == pcRefractionShader::s_uiRenderTypeHash
             ? static_cast<pcRefractionShader*>(shader)
             : nullptr;
}

}  // namespace

void HeatShimmerEffect::PlatformPreReadInit() {
  PlatformCleanup();
  s_pShimmerShader = pcVuvShader::Create(pcRefractionShader::s_uiRenderTypeHash, kSheetFormat, nullptr, 0,
                                         MATERIAL_TRANSPARENT, VuvColor::WHITE, VuvColor::BLACK);
  s_pPrimitive = nullptr;
  s_tileU = s_tileV = 1.0f;
  s_distortionScale = 0.003f;
}

void HeatShimmerEffect::PlatformPostReadInit() {
  if (s_pPrimitive != nullptr) s_pPrimitive->Release();
  s_pPrimitive = nullptr;
  // The sheet spans the current camera's view at 200 m; without a camera, a right angle.
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const float fov = camera != nullptr ? camera->GetFOV() : float(M_PI) / 2.0f;
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  // tan(fov / 2) turns the angle into half the view's width at that distance: a right angle gives
  // 200.
  BuildSheet(200.0f * std::tan(fov / 2.0f), vertices, indices);
  s_pPrimitive = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kSheetFormat, sizeof(Vertex),
                                        uint32_t(vertices.size()), uint32_t(indices.size()), true);
  if (s_pPrimitive != nullptr) {
    if (void* out = s_pPrimitive->BeginVertexData()) std::memcpy(out, vertices.data(), vertices.size() * sizeof(Vertex));
    s_pPrimitive->EndVertexData();
    if (uint16_t* out = s_pPrimitive->BeginIndexData()) std::memcpy(out, indices.data(), indices.size() * 2);
    s_pPrimitive->EndIndexData();
  }
  if (pcRefractionShader* shader = Refraction(s_pShimmerShader)) shader->SetDistortionScale(s_distortionScale);
}

// Can run repeatedly, as the pointers are cleared. It also drops the ScreenQuad buffers, which the
// blur draws through too.
void HeatShimmerEffect::PlatformCleanup() {
  if (s_pShimmerShader != nullptr) s_pShimmerShader->Release();
  if (s_pPrimitive != nullptr) s_pPrimitive->Release();
  s_pShimmerShader = nullptr;
  s_pPrimitive = nullptr;
  ScreenQuad::ReleaseBuffers();
}

void HeatShimmerEffect::PlatformRender() const {
  pcRefractionShader* shader = Refraction(s_pShimmerShader);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (shader == nullptr || s_pPrimitive == nullptr || camera == nullptr || !SKRenderer::pcCopiesScene()) return;
  const VekMatrix& view = camera->GetMatrix();
  // Turned to the camera's heading: its X axis, or its Y axis when X points straight up.
  VekVector3 axis = view.GetXAxis();
  if (axis.x == 0.0f && axis.y == 1.0f && axis.z == 0.0f) axis = view.GetYAxis();
  const float yaw = VekMath::Atan2(axis.z, axis.x);
  VekVector3 d = view.GetZAxis();
  d.y = 0.0f;
  const float length = Length(d);
  // Looking straight up or down leaves no level direction: d stays zero and the sheet is centred
  // on the camera's own x and z.
  if (length > 0.0f) d = d * (1.0f / length);
  float nearDist, farDist, width, height;
  camera->GetFrustum(nearDist, farDist, width, height);
  // The camera looks along -Z, so subtracting d moves ahead: a far plane at 1000 puts the sheet
  // 990 away.
  const VekVector3 p = view.GetTranslation() - d * (farDist - 10.0f);
  float s, c;
  // With the angle negated, the X axis (c, 0, -s) becomes (cos yaw, 0, sin yaw), the camera's own
  // side direction laid level.
  VekMath::SinCos(&s, &c, -yaw);
  VekMatrix world = gMatrixIdentity;
  world.SetXAxis(c, 0.0f, -s, 0.0f);
  world.SetYAxis(0.0f, 1.0f, 0.0f, 0.0f);
  world.SetZAxis(s, 0.0f, c, 0.0f);
  // Height is fixed at 0 in the world, so the sheet does not rise or sink with the camera.
  world.SetTranslation(p.x, 0.0f, p.z, 1.0f);

  // The ticks are subtracted and shifted as integers before the change to float, which would lose
  // small steps of a large counter.
  const float seconds = s_pTimeBase != nullptr
                            ? float(uint32_t((s_pTimeBase->Counter() - s_shimmerTimeStamp) >> VekTimeBase::TickShift())) *
                                  VekTimeBase::SecondsPerTick()
                            : 0.0f;
  VuvTextureTransform transform{1, s_tileU, 0.0f, 0.0f, s_tileV, 0.0f, ScrollOffset(seconds)};
  shader->SetBumpMap(s_bumpMapHash, &transform);
  // The far scene's buffer, drawn at the view's own place as on the screen.
  const VuvTexture* buffer = ScreenQuad::Buffer(1);
  shader->SetRefractionMap(const_cast<VuvTexture*>(buffer), true);
  const float zoom = camera->GetZoom();
  // Replaces the scale set at initialisation. Zooming in weakens the bending: 0.003 at a zoom of 2
  // becomes 0.0015, and a zoom of 0 leaves it undivided.
  shader->SetDistortionScale(zoom != 0.0f ? s_distortionScale / zoom : s_distortionScale);
  VuvRenderer::pcRenderPrimitive(s_pPrimitive, shader, world, VuvColor(255, 255, 255, 255), 0x210, nullptr, 0,
                                 nullptr, false);
}
