/*
 * Rebuilds a dust type's vertex and index data whenever its render hook runs. Build drops the
 * previous primitive, creates one sized for the particle count and has WriteQuads fill it; the
 * heap orders the particles by depth, and popping it gives the order in which the quads are
 * written. The shader is made once in the constructor, and its vertex format has to agree with the
 * one Build picks, so both follow the geometry mode.
 */
#include "world/entities/DustEffectRenderData.h"

#include <algorithm>
#include <cstring>

#include "core/VekBox.h"
#include "effects/EffectVertexColor.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcParticleShader.h"
#include "render/shaders/pcVuvShader.h"
#include "world/entities/DustEffectClass.h"
#include "world/entities/PatchRenderable.h"

namespace {

uint8_t ToByte(float v) { return PatchRenderable::LowByte(v); }

constexpr uint32_t kReflectionFlag = 0x200000;
// Past any depth a particle can have: the heap's sentinel.
constexpr float kHeapSentinel = 1000000.0f;

const VekBox kBox(-DustEffectRenderData::kHalfBox, -DustEffectRenderData::kHalfBox,
                  -DustEffectRenderData::kHalfBox, DustEffectRenderData::kHalfBox,
                  DustEffectRenderData::kHalfBox, DustEffectRenderData::kHalfBox);

// Moves the output pointer on by one stride, so successive calls fill the buffer without gaps.
void WriteVertex(uint8_t*& out, bool compressed, const VekVector3& p, const VuvColor& color,
                 float u, float v) {
  if (compressed) {
    // Beyond the box a position would wrap round: it is held to the box's face instead.
    const float h = DustEffectRenderData::kHalfBox;
    const VekVector3 held(std::clamp(p.x, -h, h), std::clamp(p.y, -h, h), std::clamp(p.z, -h, h));
    VertexC vertex{};
    vertex.SetPos(held);
    vertex.SetUV(u, v);
    WriteVertexColor(vertex.color, color);
    std::memcpy(out, &vertex, sizeof vertex);
    out += DustEffectRenderData::kCompressedStride;
    return;
  }
  // Float layout: position in bytes 0 to 11, colour in 12 to 15, texture coordinates in 16 to 23.
  const float pos[3] = {p.x, p.y, p.z};
  const float uv[2] = {u, v};
  std::memcpy(out, pos, 12);
  WriteVertexColor(out + 12, color);
  std::memcpy(out + 16, uv, 8);
  out += DustEffectRenderData::kFloatStride;
}

}  // namespace

DustEffectRenderData::DustEffectRenderData(DustEffectClass* type)
    : Renderable(RENDERABLE_PHASE_PRE_NEAR), mClass(type) {
  if (!SKRenderer::sNoRender) {
    const uint32_t format =
        VuvRenderer::pcGetGeometryMode() == 1 ? kCompressedFormat : kFloatFormat;
    mShader = pcVuvShader::Create(PatchRenderable::kParticleShader, format, &type->mTexture, 1,
                                  0x10004, VuvColor::WHITE, VuvColor::BLACK);
    // Dust fades out as it nears the camera, so a cloud passed through never fills the view.
    if (mShader != nullptr && mShader->GetRenderTypeHash() == pcParticleShader::s_uiRenderTypeHash) {
      static_cast<pcParticleShader*>(mShader)->m_bNearFade = true;
    }
  }
  if (type->mNumParticles > 0) {
    // One slot per particle is enough, since WriteQuads empties the heap before it returns.
    mHeap = new VekHeap<int32_t, float>(type->mNumParticles, kHeapSentinel);
  }
  Activate(0);
}

DustEffectRenderData::~DustEffectRenderData() {
  Deactivate();
  if (mPrimitive != nullptr) mPrimitive->Release();
  if (mShader != nullptr) mShader->Release();
  delete mHeap;
}

void DustEffectRenderData::Render(uint32_t flags) const {
  // The build replaces the frame's primitive; the interface keeps Render const.
  const_cast<DustEffectRenderData*>(this)->Build(flags);
}

void DustEffectRenderData::Build(uint32_t flags) {
  // Released before the early returns, so a pass that builds nothing leaves a null primitive
  // instead of last frame's quads.
  if (mPrimitive != nullptr) mPrimitive->Release();
  mPrimitive = nullptr;
  if ((flags & kReflectionFlag) != 0) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const int32_t count = mClass->mNumParticles;
  if (camera == nullptr || SKRenderer::sNoRender || mClass->mParticles == nullptr || count <= 0) {
    return;
  }
  const bool compressed = VuvRenderer::pcGetGeometryMode() == 1;
  mPrimitive = pcVuvPrimitive::Create(
      pcVuvPrimitive::kTriangleList, compressed ? kCompressedFormat : kFloatFormat,
      compressed ? kCompressedStride : kFloatStride, 4u * uint32_t(count), 6u * uint32_t(count),
      false);
  if (mPrimitive == nullptr) return;
  mPrimitive->SetBoundingBox(kBox);
  if (compressed) CompressedPos::SetBoundingBox(kBox);
  auto* vertices = static_cast<uint8_t*>(mPrimitive->BeginVertexData());
  uint16_t* indices = mPrimitive->BeginIndexData();
  // Quads need both buffers, but each one that did open must still be closed below.
  if (vertices != nullptr && indices != nullptr) {
    WriteQuads(camera->GetMatrix(), compressed, vertices, indices);
  }
  if (indices != nullptr) mPrimitive->EndIndexData();
  if (vertices != nullptr) mPrimitive->EndVertexData();
}

void DustEffectRenderData::WriteQuads(const VekMatrix& camera, bool compressed,
                                      uint8_t* vertices, uint16_t* indices) const {
  const int32_t count = mClass->mNumParticles;
  if (mHeap == nullptr || mClass->mParticles == nullptr) return;
  // The box is static state of CompressedPos that SetPos encodes against. WriteQuads can be called
  // without Build, so it sets the box itself.
  if (compressed) CompressedPos::SetBoundingBox(kBox);
  const VekVector3 z = camera.GetZAxis();
  for (int32_t i = 0; i < count; ++i) {
    // The key is the depth along the view: with the camera's z axis at (0, 0, 1), a particle at z
    // = -30 gets 30. The camera's position is left out, as it would shift the keys equally and not
    // change the order.
    mHeap->Push(i, -DotProduct(mClass->mParticles[i].mPosition, z));
  }
  const VekVector3 up = camera.GetYAxis();
  const VekVector3 right = camera.GetXAxis();
  while (!mHeap->IsEmpty()) {
    const DustEffectClass::DustParticle& p = mClass->mParticles[mHeap->Get(0)];
    mHeap->Pop();
    const float s = p.mSize;
    // From the centre to the lower left corner: a size of 10 steps back 5 along both axes. The
    // corners then run lower left, lower right, upper right, upper left.
    const VekVector3 c = p.mPosition - (up + right) * (s / 2.0f);
    const VuvColor color(ToByte(p.mRed * 255.0f), ToByte(p.mGreen * 255.0f),
                         ToByte(p.mBlue * 255.0f), ToByte(p.mAlpha * 255.0f));
    WriteVertex(vertices, compressed, c, color, 1.0f, 0.0f);
    WriteVertex(vertices, compressed, c + right * s, color, 1.0f, 1.0f);
    WriteVertex(vertices, compressed, c + up * s + right * s, color, 0.0f, 1.0f);
    WriteVertex(vertices, compressed, c + up * s, color, 0.0f, 0.0f);
  }
  // Indices follow the order in which the vertices were written, which keeps the far quads first.
  PatchRenderable::WriteQuadIndices(indices, count, false);
}
