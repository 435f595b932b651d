/*
 * Turns a type's blades into camera-facing quads for its render data. SetCameraVectors prepares
 * the directions that blades share, and AddParticle then builds four corners per blade from them,
 * so the vectors must be set before any record is written. RecordPosition gives the base class the
 * point of a blade, and WriteRecord hands that same blade to AddParticle.
 */
#include "world/entities/GrassPatchRenderable.h"

#include <cmath>

#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcVuvShader.h"

namespace {

constexpr float kHalfBox = 100.0f;

int32_t LayoutOf(int32_t patchType) {
  if (patchType == 4) return 1;
  if (patchType == 6) return 2;
  return 0;
}

}  // namespace

// The base is sized from mNumParticles, so Generate must have settled the count already.
GrassPatchRenderable::GrassPatchRenderable(GrassPatchClass* type)
    : PatchRenderable(type->mNumParticles, kHalfBox, LayoutOf(type->mPatchType),
                      type->mTextureHash),
      mClass(type) {
  // With rendering off the shader stays null, which the destructor allows for.
  if (!SKRenderer::sNoRender) {
    const uint32_t format =
        VuvRenderer::pcGetGeometryMode() == 1 ? kCompressedFormat : kFloatFormat;
    const uint32_t texture = type->mTextureHash;
    mShaderTransparent = pcVuvShader::Create(kParticleShader, format, &texture, 1, 0x10004,
                                             VuvColor::WHITE, VuvColor::BLACK);
  }
}

GrassPatchRenderable::~GrassPatchRenderable() {
  if (mShaderTransparent != nullptr) mShaderTransparent->Release();
}

void GrassPatchRenderable::Render(uint32_t flags) const {
  // The fill rewrites the buffer and the pass fields; the interface keeps Render const.
  const_cast<GrassPatchRenderable*>(this)->Fill(flags);
}

VekVector3 GrassPatchRenderable::RecordPosition(int32_t i) const {
  return mClass->mParticles[i].mPosition;
}

void GrassPatchRenderable::WriteRecord(int32_t i) { AddParticle(mClass->mParticles[i], i); }

void GrassPatchRenderable::SetCameraVectors(const VekVector3& x, const VekVector3&,
                                            const VekVector3& z, float s) {
  const VekVector3 up(0.0f, 1.0f, 0.0f);
  // Only 0.7 of the part along z is removed. Seen from straight above, z equals up and 0.3 of it
  // is left to normalize; removing all of it would leave a zero vector.
  mUp = Normalize(up - z * (0.7f * DotProduct(z, up))) * s;
  // Ten slightly turned side vectors keep the blades from standing parallel. For i = 3, t is -0.15
  // and the side is 0.85 x - 0.15 z, before scaling.
  for (int i = 0; i < 10; ++i) {
    float t = float(i % 5) * 0.05f;
    if (i % 2 == 1) t = -t;
    mSides[i] = (z * t + x * (1.0f - std::fabs(t))) * (1.1f * s);
  }
  VekVector3 toward(z.x, 0.0f, z.z);
  // Looking straight up or down leaves nothing in the ground plane, so a fixed axis stands in.
  mTowardCamera = (toward.x == 0.0f && toward.z == 0.0f) ? VekVector3(1.0f, 0.0f, 0.0f)
                                                          : Normalize(toward);
}

void GrassPatchRenderable::AddParticle(const GrassPatchClass::GrassParticle& p, int32_t index) {
  const float s = Scale();
  const VekVector3 P = p.mPosition * s;
  VekVector3 A;
  VekVector3 B;
  VekVector3 E;
  if (!p.mBent) {
    // mUp already carries the scale s, so the other end is scaled to match.
    const VekVector3 facing = Interpolate(mTowardCamera * s, mUp, p.mUprightness);
    const VekVector3 V = facing * p.mHeight;
    E = mSides[index % 10] * p.mSize;
    // The sway shifts only the top edge, by up to 8% of the width; the bottom edge stays rooted.
    A = P + V + E * (0.08f * p.mSwing - 0.5f);
    B = P - E * 0.5f;
  } else {
    float lean = mClass->mBentLean;
    if (mClass->mWindBend) lean += 0.02f * p.mSwing;
    const VekVector3 n = VekVector3(0.0f, 1.0f, 0.0f) + mTowardCamera * lean;
    VekVector3 H = CrossProduct(p.mBendDir, n);
    H.y += p.mBendDir.y;
    H = Normalize(H);
    VekVector3 W = Normalize(CrossProduct(H, n));
    H = H * (s * p.mSize);
    W = W * (s * p.mSize);
    // Unlike a standing blade, the bent quad is centred on P, with W and H as its sides.
    A = P + W * 0.5f - H * 0.5f;
    B = P - W * 0.5f - H * 0.5f;
    E = H;
  }
  // A blade rooted below the ground starts where it comes out of it.
  float t = 0.0f;
  if (p.mPosition.y < 0.0f) {
    // A base at -2 with size 10 gives t = 0.2: the bottom edge moves a fifth of the way to the
    // top.
    t = -p.mPosition.y / p.mSize;
    B = B + (A - B) * t;
  }
  const int variant = p.mVariant < 6 ? p.mVariant : 0;
  const Corner* c = s_TexCoords[mLayout][variant];
  const CompressedCorner* cc = s_CompressedTexCoords[mLayout][variant];
  float bottomV = c[0].v;
  int16_t bottomCV = cc[0].v;
  if (t != 0.0f) {
    // The texture is cut by the same fraction, so that the trimmed blade is not squeezed.
    bottomV = c[0].v + t * (c[2].v - c[0].v);
    bottomCV = LowBits16(float(cc[0].v) + t * float(cc[2].v - cc[0].v));
  }
  const VuvColor color(LowByte(p.mColor.r * 255.0f), LowByte(p.mColor.g * 255.0f),
                       LowByte(p.mColor.b * 255.0f), LowByte(p.mColor.a * 255.0f));
  // The corners run round the quad: two on the top edge, then two on the bottom edge in reverse.
  WriteVertex(A, color, c[2].u, c[2].v, cc[2].u, cc[2].v);
  WriteVertex(A + E, color, c[3].u, c[3].v, cc[3].u, cc[3].v);
  WriteVertex(B + E, color, c[1].u, bottomV, cc[1].u, bottomCV);
  WriteVertex(B, color, c[0].u, bottomV, cc[0].u, bottomCV);
}
