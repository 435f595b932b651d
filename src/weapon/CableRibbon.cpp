/*
 * Packs ribbon vertices into a byte buffer and turns the finished buffer into one drawn primitive.
 * Begin picks the layout and resets the count, Add appends packed vertices, and Submit passes the
 * result to whichever function sSubmit holds. The layout is fixed between Begin and Submit,
 * because every offset and copy size follows from it.
 */
#include "weapon/CableRibbon.h"

#include <cstring>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcVuvShader.h"

namespace {

constexpr uint32_t kuiParticleShader = VekHash("Particle").Get();

// Takes the cursor by reference, so calls in a row pack their values without gaps.
void Put(uint8_t*& out, const void* value, size_t size) {
  std::memcpy(out, value, size);
  out += size;
}

const VekMatrix* Camera() {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  return camera != nullptr ? &camera->GetMatrix() : nullptr;
}

}  // namespace

const CableRibbon::TexCoord CableRibbon::kTexCoords[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

// The compressed-position frame is set outside the ribbon object, and Add encodes against it, so
// finish one compressed ribbon before beginning the next.
void CableRibbon::Begin(const VekBox& ribbonBox) {
  compressed = CompressedMode();
  box = ribbonBox;
  vertexCount = 0;
  if (compressed) CompressedPos::SetBoundingBox(box);
}

void CableRibbon::Add(const VekVector3& p, const TexCoord& uv, const uint8_t (&rgb)[3], uint8_t alpha) {
  if (vertexCount >= kMaxVertices) return;
  // The fourth vertex starts at byte 72 in the plain layout and at byte 48 in the compressed one.
  uint8_t* out = bytes + size_t(vertexCount) * Stride();
  const uint8_t color[4] = {rgb[0], rgb[1], rgb[2], alpha};
  if (compressed) {
    // The trailing zero fills the position to 8 bytes; with 4 of colour and 4 of texture
    // coordinates that makes the stride of 16.
    const int16_t pos[4] = {CompressedPos::Encode(p.x, 0), CompressedPos::Encode(p.y, 1),
                            CompressedPos::Encode(p.z, 2), 0};
    const int16_t tex[2] = {CompressedTexCoord::Encode(uv.u), CompressedTexCoord::Encode(uv.v)};
    Put(out, pos, sizeof pos);
    Put(out, color, sizeof color);
    Put(out, tex, sizeof tex);
  } else {
    const float pos[3] = {p.x, p.y, p.z};
    const float tex[2] = {uv.u, uv.v};
    Put(out, pos, sizeof pos);
    Put(out, color, sizeof color);
    Put(out, tex, sizeof tex);
  }
  ++vertexCount;
}

void CableRibbon::Submit(const CableRibbon& ribbon, pcVuvShader* shader) {
  // With sSubmit null the ribbon is dropped without drawing.
  if (sSubmit != nullptr) sSubmit(ribbon, shader);
}

void CableRibbon::SubmitToRenderer(const CableRibbon& ribbon, pcVuvShader* shader) {
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, ribbon.Format(), ribbon.Stride(),
                                                ribbon.vertexCount, 0, false);
  prim->SetBoundingBox(ribbon.box);
  // Without vertex memory nothing is copied or drawn, yet the primitive is still released below.
  if (void* data = prim->BeginVertexData()) {
    std::memcpy(data, ribbon.bytes, size_t(ribbon.vertexCount) * ribbon.Stride());
    prim->EndVertexData();
    if (shader != nullptr) {
      // The identity matrix draws the positions just as the builder gave them to Add.
      VekMatrix identity;
      identity.Reset();
      VuvRenderer::pcRenderPrimitive(prim, shader, identity, VuvColor::WHITE, kDrawFlags, nullptr, 0, nullptr,
                                     false);
    }
  }
  prim->Release();
}

pcVuvShader* CableRibbon::CreateShader(const uint32_t* textureHash) {
  // Headless runs ("/norender") have no device and make no shaders.
  if (VuvRenderer::pcGetDevice() == nullptr) return nullptr;
  // The format follows the geometry mode at creation, while Begin asks for the mode again per
  // ribbon; shader and vertices agree only while the mode stays the same.
  return pcVuvShader::Create(kuiParticleShader, CompressedMode() ? kCompressedFormat : kPlainFormat, textureHash,
                             1, kShaderFlags, VuvColor::WHITE, VuvColor::BLACK);
}

void CableRibbon::ReleaseShader(pcVuvShader*& shader) {
  if (shader != nullptr) shader->Release();
  shader = nullptr;
}

VekVector3 CableRibbon::CameraX() {
  const VekMatrix* m = Camera();
  return m != nullptr ? VekVector3(m->GetXAxis()) : gVectorUnitX;
}

VekVector3 CableRibbon::CameraY() {
  const VekMatrix* m = Camera();
  return m != nullptr ? VekVector3(m->GetYAxis()) : gVectorUnitY;
}

VekVector3 CableRibbon::ViewDirection() {
  const VekMatrix* m = Camera();
  return -(m != nullptr ? VekVector3(m->GetZAxis()) : gVectorUnitZ);
}

bool CableRibbon::CompressedMode() { return VuvRenderer::pcGetGeometryMode() != 0; }
