/*
 * Writes a type's leaves as quads for the sorting and buffer code in the base class. For each fill
 * the base calls SetCameraVectors once, then WriteRecord leaf by leaf in sorted order, reading the
 * swing that the type's Update last stored.
 */
#include "world/entities/LeafPatchRenderable.h"

namespace {

constexpr float kHalfBox = 50.0f;

}  // namespace

LeafPatchRenderable::LeafPatchRenderable(LeafPatchClass* type)
    : PatchRenderable(type->mNumParticles, kHalfBox, type->mPatchType == 4 ? 1 : 0,
                      type->mTextureHash),
      mSortThreshold(type->mSortThreshold),
      mClass(type) {}

void LeafPatchRenderable::Render(uint32_t flags) const {
  // The fill rewrites the buffer and the pass fields; the interface keeps Render const.
  const_cast<LeafPatchRenderable*>(this)->Fill(flags);
}

VekVector3 LeafPatchRenderable::RecordPosition(int32_t i) const {
  return mClass->mParticles[i].mPosition;
}

void LeafPatchRenderable::SetCameraVectors(const VekVector3& x, const VekVector3& y,
                                           const VekVector3& z, float s) {
  mUp = y * s;
  mTowardCamera = z * s;
  // Ten side vectors with t of 0, -0.3, 0.6, -0.9, 1.2, 0, 0.3, -0.6, 0.9, -1.2 turn the quads by
  // different angles about the up axis, so neighbouring leaves do not all lie in parallel planes.
  for (int i = 0; i < 10; ++i) {
    float t = float(i % 5) * 0.3f;
    if (i % 2 == 1) t = -t;
    mSides[i] = Normalize(x + z * t) * s;
  }
}

void LeafPatchRenderable::WriteRecord(int32_t i) {
  const LeafPatchClass::LeafParticle& leaf = mClass->mParticles[i];
  const float z = leaf.mSize;
  const VekVector3 U = mUp * z;
  const VekVector3 E = mSides[i % 10] * z;
  const VekVector3 C = leaf.mPosition * Scale() + mTowardCamera * 0.1f;
  // Only the top edge takes the swing: at 0.11 it runs from -0.39 to 0.61 of the width while the
  // bottom edge stays at -0.5 to 0.5.
  const VekVector3 A = C + U * 0.5f + E * (leaf.mSwing - 0.5f);
  const VekVector3 B = C - U * 0.5f - E * 0.5f;
  const int variant = leaf.mVariant & 3;
  const Corner* c = s_TexCoords[mLayout][variant];
  const CompressedCorner* cc = s_CompressedTexCoords[mLayout][variant];
  const VuvColor color(LowByte(leaf.mColor.r * 255.0f), LowByte(leaf.mColor.g * 255.0f),
                       LowByte(leaf.mColor.b * 255.0f), LowByte(leaf.mColor.a * 255.0f));
  WriteVertex(A, color, c[2].u, c[2].v, cc[2].u, cc[2].v);
  WriteVertex(A + E, color, c[3].u, c[3].v, cc[3].u, cc[3].v);
  WriteVertex(B + E, color, c[1].u, c[1].v, cc[1].u, cc[1].v);
  WriteVertex(B, color, c[0].u, c[0].v, cc[0].u, cc[0].v);
}
