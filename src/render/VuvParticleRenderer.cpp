/*
 * Collects particles as raw records in caches and turns them into triangles only when they are
 * drawn. SubmitTexture selects a cache; SubmitParticle then appends a record and adds the vertex
 * and index room its kind takes. RenderAll sizes a primitive from those totals, and
 * AddParticleToBuffers walks the records again, advancing by the same room. The two countings must
 * agree, or writes would leave the buffers. RenderAll deselects the cache, so later submissions
 * must begin with SubmitTexture.
 */
#include "render/VuvParticleRenderer.h"

#include <cmath>
#include <cstring>

#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcParticleShader.h"
#include "render/shaders/pcVuvShader.h"

VuvParticleRenderer VuvParticleRenderer::s_caches[kMaxCaches];
VuvParticleRenderer::Renderable VuvParticleRenderer::_Instance;
const uint32_t VuvParticleRenderer::kuiParticleShader = VekHash("particle").Get();

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

struct Room {
  uint32_t vertices;
  uint32_t indices;
};
// Indexed by ParticleInfoType. Start records take nothing because a later record draws their
// point; a beam end takes the same 9 vertices and 21 indices whichever of its variants is built.
constexpr Room kRoom[] = {{4, 6}, {0, 0}, {2, 6}, {4, 12}, {0, 0}, {9, 21}, {4, 6}, {4, 6}};

// One vertex of either layout; the colour goes out in the device's byte order (B, G, R, A).
class VertexWriter {
 public:
  // Position 12, colour 4 and u v 8 bytes make 24; the second position adds 12. These strides must
  // equal kPlainStride and kBlurStride, which size the primitive.
  VertexWriter(uint8_t* base, bool blur) : mBase(base), mStride(blur ? 36 : 24), mBlur(blur) {}
  void Put(uint32_t i, const VekVector3& p, const VuvColor& c, float u, float v,
           const VekVector3& second = gVectorZero) const {
    uint8_t* out = mBase + size_t(i) * mStride;
    std::memcpy(out, &p.x, 12);
    size_t at = 12;
    if (mBlur) {
      std::memcpy(out + at, &second.x, 12);
      at += 12;
    }
    const uint8_t bgra[4] = {c.b, c.g, c.r, c.a};
    std::memcpy(out + at, bgra, 4);
    std::memcpy(out + at + 4, &u, 4);
    std::memcpy(out + at + 8, &v, 4);
  }

 private:
  uint8_t* mBase;
  size_t mStride;
  bool mBlur;
};

bool IsStreakKind(uint32_t kind) {
  return kind == PARTICLE_STREAK_START || kind == PARTICLE_STREAK_POINT || kind == PARTICLE_STREAK_END;
}

}  // namespace

uint32_t VuvParticleRenderer::VertexRoom(uint32_t kind) { return kind < 8 ? kRoom[kind].vertices : 0; }
uint32_t VuvParticleRenderer::IndexRoom(uint32_t kind) { return kind < 8 ? kRoom[kind].indices : 0; }

void VuvParticleRenderer::Renderable::Render(uint32_t) const { RenderAll(); }

void VuvParticleRenderer::Init() {
  SKRenderer::AddRenderable(&_Instance, RENDERABLE_PHASE_NEAR, 300);
  currentCache = nullptr;
  s_cacheIndex = 0;
}

void VuvParticleRenderer::Cleanup() {
  SKRenderer::RemoveRenderable(&_Instance);
  currentCache = nullptr;
}

void VuvParticleRenderer::SubmitTexture(uint32_t textureHash, VuvBlendMode mode) {
  SetCurrentCache(textureHash, mode);
}

// Searches the caches in use first, so returning to a texture continues its batch. With all 40
// taken the current cache becomes null, and SubmitParticle drops records until a selection
// succeeds.
void VuvParticleRenderer::SetCurrentCache(uint32_t textureHash, VuvBlendMode mode) {
  for (int i = 0; i < s_cacheIndex; ++i) {
    if (s_caches[i].mTexture == textureHash && s_caches[i].mBlendMode == mode) {
      currentCache = &s_caches[i];
      return;
    }
  }
  if (s_cacheIndex >= kMaxCaches) {
    currentCache = nullptr;
    return;
  }
  // A current cache without vertex room (only start records, or none) is taken over in place.
  if (currentCache == nullptr || currentCache->mVertexCount != 0) currentCache = &s_caches[s_cacheIndex++];
  currentCache->mTexture = textureHash;
  currentCache->mBlendMode = mode;
  currentCache->mVertexCount = 0;
  currentCache->mIndexCount = 0;
  currentCache->mCount = 0;
}

void VuvParticleRenderer::SetBlurParams(float length, int steps) {
  if (currentCache == nullptr) return;
  currentCache->mBlurLength = length;
  currentCache->mBlurSteps = static_cast<float>(steps);
}

bool VuvParticleRenderer::IsFull() { return currentCache != nullptr && currentCache->mCount >= kMaxRecords; }

// Guards the builder's backward reads: a streak point or beam end reads one record back, a streak
// end two. A streak end directly after a start is therefore refused.
bool VuvParticleRenderer::Follows(uint32_t kind) const {
  const auto kindAt = [this](int back) { return mCount >= back ? uint32_t(mRecords[mCount - back].kind) : 0xFFFFFFFFu; };
  const auto streakOpen = [](uint32_t k) { return k == PARTICLE_STREAK_START || k == PARTICLE_STREAK_POINT; };
  // Streaks and world-plane quads exist only in the plain layout.
  if (mBlendMode == VuvBlendMode_Blur && (IsStreakKind(kind) || kind == PARTICLE_AXIS_QUAD)) return false;
  switch (kind) {
    case PARTICLE_STREAK_POINT:
      return streakOpen(kindAt(1));
    case PARTICLE_STREAK_END:
      return kindAt(1) == PARTICLE_STREAK_POINT && streakOpen(kindAt(2));
    case PARTICLE_BEAM_END:
      return kindAt(1) == PARTICLE_BEAM_START;
    default:
      return true;
  }
}

void VuvParticleRenderer::SubmitParticle(ParticleInfoType kind, const VekVector3& position,
                                         const VuvColor& colour, float size, float rotation,
                                         signed char flags) {
  VuvParticleRenderer* cache = currentCache;
  if (cache == nullptr || !cache->Follows(kind)) return;
  // Taken before AddParticle, which would make the new record the last one.
  const bool afterStart = cache->mCount >= 1 && cache->mRecords[cache->mCount - 1].kind == PARTICLE_STREAK_START;
  if (!cache->AddParticle(kind, position, colour, size, rotation, flags)) return;
  cache->mVertexCount += VertexRoom(kind);
  cache->mIndexCount += IndexRoom(kind);
  // The first point after a start has no earlier vertex pair to join. Start, point, point, end
  // count 0 + 2 + 2 + 4 = 8 vertices and 0 + 0 + 6 + 12 = 18 indices: three segments of two
  // triangles.
  if (kind == PARTICLE_STREAK_POINT && afterStart) cache->mIndexCount -= 6;
}

bool VuvParticleRenderer::AddParticle(ParticleInfoType kind, const VekVector3& position,
                                      const VuvColor& colour, float size, float rotation,
                                      signed char flags) {
  // A refusal leaves the totals alone too. The limit also keeps vertex numbers within 16 bits: the
  // costliest mix, 500 beams of 9 vertices, reaches 4500.
  if (mCount >= kMaxRecords) return false;
  ParticleInfo& r = mRecords[mCount++];
  r.kind = kind;
  r.position = position;
  r.colour = colour;
  r.size = size;
  r.rotation = rotation;
  r.uMin = 0.0f;
  r.uMax = 1.0f;
  r.vMin = 0.0f;
  r.vMax = 1.0f;
  // The flags pick a cell of a 4 by 4 atlas, the low two bits the column and the rest the row: 6
  // is column 2, row 1, giving u 0.5 to 0.75 and v 0.25 to 0.5.
  if (kind == PARTICLE_ATLAS_QUAD) {
    const int f = flags;
    r.uMin = 0.25f * float(f & 3);
    r.uMax = r.uMin + 0.25f;
    r.vMin = 0.25f * float(f >> 2);
    r.vMax = r.vMin + 0.25f;
  }
  return true;
}

VekVector3 VuvParticleRenderer::CalcStreakSplitVector(const VekVector3& a, const VekVector3& b,
                                                      const VekVector3& c, float width,
                                                      const VekMatrix& camera) {
  // The sum is c - a, the direction across the joint. At the ends of a streak the builder passes
  // one point twice, which leaves the direction of the single segment.
  const VekVector3 d = (b - a) + (c - b);
  const VekVector3 e = b - camera.GetTranslation();
  // Perpendicular to both streak and line of sight, so the ribbon shows its flat side to the
  // camera. It is zero when the streak points straight at the eye, and a zero vector cannot be
  // normalised. The offset goes to both sides, so the ribbon is twice the width across.
  const VekVector3 x = CrossProduct(d, e);
  if (x.x == 0.0f && x.y == 0.0f && x.z == 0.0f) return camera.GetYAxis() * width;
  return Normalize(x) * width;
}

void VuvParticleRenderer::AddParticleToBuffers(void* vertices, uint16_t* indices) const {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  AddParticleToBuffers(vertices, indices, camera ? camera->GetMatrix() : gMatrixIdentity);
}

void VuvParticleRenderer::AddParticleToBuffers(void* vertices, uint16_t* indices,
                                               const VekMatrix& camera) const {
  const bool blur = mBlendMode == VuvBlendMode_Blur;
  const VertexWriter put(static_cast<uint8_t*>(vertices), blur);
  const VekVector3 X = camera.GetXAxis();
  const VekVector3 Y = camera.GetYAxis();
  const VekVector3 eye = camera.GetTranslation();
  const float L = mBlurLength;
  uint32_t n = 0;
  uint16_t* idx = indices;
  bool started = false;
  const auto tri = [](uint16_t*& at, uint32_t a, uint32_t b, uint32_t c) {
    *at++ = uint16_t(a);
    *at++ = uint16_t(b);
    *at++ = uint16_t(c);
  };

  for (int i = 0; i < mCount; ++i) {
    const ParticleInfo& P = mRecords[i];
    const uint32_t kind = P.kind;
    uint16_t* const idxStart = idx;
    switch (kind) {
      case PARTICLE_QUAD:
      case PARTICLE_ATLAS_QUAD: {
        const float h = 0.5f * P.size;
        const VekVector3& C = P.position;
        VekVector3 R = X, U = Y;
        if (P.rotation != 0.0f) {
          // 512 rotation units make a full turn: 128 is a quarter turn, where R becomes Y and U
          // becomes -X.
          const float a = P.rotation * kTwoPi / 512.0f;
          const float s = VekMath::Sin(a), c = VekMath::Cos(a);
          R = X * c + Y * s;
          U = Y * c - X * s;
        }
        const VekVector3 dir[4] = {R + U, U - R, R - U, -(R + U)};
        const float us[4] = {P.uMax, P.uMin, P.uMax, P.uMin};
        const float vs[4] = {P.vMin, P.vMin, P.vMax, P.vMax};
        for (uint32_t k = 0; k < 4; ++k) {
          const VekVector3 pos = C + dir[k] * h;
          put.Put(n + k, pos, P.colour, us[k], vs[k], C + dir[k] * (h + L));
        }
        tri(idx, n + 1, n, n + 2);
        tri(idx, n + 1, n + 2, n + 3);
        break;
      }
      case PARTICLE_STREAK_START:
        started = true;
        break;
      case PARTICLE_STREAK_POINT: {
        // A streak point draws the record before it, because the ribbon's direction there depends
        // on the point that follows. In streak records rotation holds the u coordinate, not an
        // angle.
        const ParticleInfo& Q = mRecords[i - 1];
        const VekVector3 s = CalcStreakSplitVector(Q.position, Q.position, P.position, Q.size, camera);
        put.Put(n, Q.position + s, Q.colour, Q.rotation, 0.0f);
        put.Put(n + 1, Q.position - s, Q.colour, Q.rotation, 1.0f);
        if (!started) {
          // Vertices n - 2 and n - 1 are the pair the previous record wrote, so streak records
          // must be adjacent.
          tri(idx, n - 2, n, n - 1);
          tri(idx, n, n + 1, n - 1);
        }
        started = false;
        break;
      }
      case PARTICLE_STREAK_END: {
        const ParticleInfo& Q = mRecords[i - 1];
        const ParticleInfo& R = mRecords[i - 2];
        // The end record draws two pairs: the last inner point, angled across both its neighbours,
        // and then its own position, which no later record would draw.
        const VekVector3 s1 = CalcStreakSplitVector(R.position, Q.position, P.position, Q.size, camera);
        put.Put(n, Q.position + s1, Q.colour, Q.rotation, 0.0f);
        put.Put(n + 1, Q.position - s1, Q.colour, Q.rotation, 1.0f);
        tri(idx, n - 2, n, n - 1);
        tri(idx, n, n + 1, n - 1);
        const VekVector3 s2 = CalcStreakSplitVector(Q.position, P.position, P.position, P.size, camera);
        put.Put(n + 2, P.position + s2, P.colour, P.rotation, 0.0f);
        put.Put(n + 3, P.position - s2, P.colour, P.rotation, 1.0f);
        tri(idx, n, n + 2, n + 1);
        tri(idx, n + 2, n + 3, n + 1);
        break;
      }
      case PARTICLE_BEAM_END: {
        const ParticleInfo& Q = mRecords[i - 1];
        VekVector3 A = Q.position;
        const float wA = Q.size;
        const VekVector3 B = P.position;
        const float wB = P.size;
        // S runs across the beam as seen from the eye, T along it from A towards B. The cross
        // product vanishes when the eye is in line with both ends; -X then stands in.
        const VekVector3 cross = CrossProduct(B - eye, A - eye);
        const VekVector3 S = (cross.x == 0.0f && cross.y == 0.0f && cross.z == 0.0f) ? -X : Normalize(cross);
        VekVector3 Sa = S * wA;
        const VekVector3 T = Normalize(CrossProduct(A - eye, Sa));
        VekVector3 Ta = T * wA;
        const VekVector3 Sb = S * wB;
        if (blur) {
          // The cap reaches wA behind A and uses u 0 to 0.25; the body from A to B takes 0.25 to
          // 1. Outer vertices get a second position further out by L.
          put.Put(n, A - Ta + Sa, P.colour, 0.0f, 0.0f, A - Ta + Sa + (S - T) * L);
          put.Put(n + 1, A - Ta - Sa, P.colour, 0.0f, 1.0f, A - Ta - Sa + (-S - T) * L);
          put.Put(n + 2, A + Sa, P.colour, 0.25f, 0.0f, A + Sa + S * L);
          put.Put(n + 3, A - Sa, P.colour, 0.25f, 1.0f, A - Sa - S * L);
          put.Put(n + 4, A, P.colour, 0.25f, 0.5f, gVectorZero);
          put.Put(n + 5, B, P.colour, 1.0f, 0.5f, gVectorZero);
          put.Put(n + 6, B + Sb, P.colour, 1.0f, 0.0f, B + Sb + S * L);
          put.Put(n + 7, B - Sb, P.colour, 1.0f, 1.0f, B - Sb - S * L);
          tri(idx, n, n + 2, n + 1);
          tri(idx, n + 2, n + 3, n + 1);
          tri(idx, n + 2, n + 6, n + 5);
          tri(idx, n + 2, n + 5, n + 4);
          tri(idx, n + 4, n + 5, n + 3);
          tri(idx, n + 3, n + 5, n + 7);
          while (idx < idxStart + 21) *idx++ = uint16_t(n + 7);
          break;
        }
        bool endOn = false;
        const VekVector3 axis = B - A;
        if (SquaredLength(axis) > 0.0f) {
          const VekVector3 Dn = Normalize(axis);
          const VekVector3 E = eye - A;
          const VekVector3 p = E - Dn * DotProduct(E, Dn);
          // p is the eye's offset from the beam's infinite line. Closer than twice the start
          // width, say 1 unit for a width of 0.5, the beam is seen along its length, so a
          // camera-facing square at its midpoint replaces it. The vertices below use the changed
          // A, Ta and Sa.
          if (SquaredLength(p) < 4.0f * wA * wA) {
            endOn = true;
            A = (A + B) * 0.5f;
            Ta = X * wA;
            Sa = Y * wA;
          }
        }
        put.Put(n, A - Ta + Sa, P.colour, 0.0f, 0.0f);
        put.Put(n + 1, A - Ta - Sa, P.colour, 0.0f, 1.0f);
        put.Put(n + 2, A + Sa, P.colour, 0.25f, 0.0f);
        put.Put(n + 3, A - Sa, P.colour, 0.25f, 1.0f);
        tri(idx, n, n + 2, n + 1);
        tri(idx, n + 2, n + 3, n + 1);
        // The unused tail of the 21 indices repeats one written vertex, giving triangles without
        // area; unwritten, it would still be drawn. A beam seen from the side writes 15 and pads
        // 6, an end-on one writes 12 and pads 9 (alpha not 0).
        uint32_t fill = n + 3;
        if (P.colour.a != 0) {
          if (!endOn) {
            put.Put(n + 4, A, Q.colour, 0.25f, 0.5f);
            put.Put(n + 5, B + Sb, P.colour, 1.0f, 0.0f);
            put.Put(n + 6, B - Sb, P.colour, 1.0f, 1.0f);
            tri(idx, n + 2, n + 5, n + 4);
            tri(idx, n + 4, n + 5, n + 6);
            tri(idx, n + 6, n + 3, n + 4);
            fill = n + 6;
          } else {
            const VuvColor mirrored(Q.colour, P.colour.a);
            // The other half of the square mirrors the first: u falls from 0.25 in the middle to 0
            // at the edge.
            put.Put(n + 4, A + Ta + Sa, mirrored, 0.0f, 0.0f);
            put.Put(n + 5, A + Ta - Sa, mirrored, 0.0f, 1.0f);
            tri(idx, n + 2, n + 4, n + 5);
            tri(idx, n + 2, n + 5, n + 3);
          }
        }
        while (idx < idxStart + 21) *idx++ = uint16_t(fill);
        break;
      }
      case PARTICLE_AXIS_QUAD: {
        const float s = P.size;
        const VekVector3& C = P.position;
        // Rotation packs two values: the whole part picks the plane and the fraction is the turn,
        // so 3.25 is plane 3 turned by 90 degrees.
        const float k = std::trunc(P.rotation);
        float a = kTwoPi * (P.rotation - k);
        const int plane = static_cast<int>(k);
        if (plane == 1 || plane == 2) a = std::trunc(a * 512.0f / kTwoPi) * kTwoPi / 512.0f;
        const float sa = s * VekMath::Sin(a), ca = s * VekMath::Cos(a);
        VekVector3 R, U;
        // Planes 0 to 2 keep R on one world axis and tilt U; the others turn both within one
        // coordinate plane. R and U are each size long, so the side is twice size, unlike
        // camera-facing quads.
        switch (plane) {
          case 0: R = {s, 0, 0}; U = {0, sa, ca}; break;
          case 1: R = {0, s, 0}; U = {sa, 0, ca}; break;
          case 2: R = {0, 0, s}; U = {ca, sa, 0}; break;
          case 3: R = {sa, ca, 0}; U = {ca, -sa, 0}; break;
          case 4: R = {sa, 0, ca}; U = {ca, 0, -sa}; break;
          default: R = {0, sa, ca}; U = {0, ca, -sa}; break;
        }
        put.Put(n, C + R + U, P.colour, 1.0f, 0.0f);
        put.Put(n + 1, C - R + U, P.colour, 0.0f, 0.0f);
        put.Put(n + 2, C + R - U, P.colour, 1.0f, 1.0f);
        put.Put(n + 3, C - R - U, P.colour, 0.0f, 1.0f);
        tri(idx, n + 1, n, n + 2);
        tri(idx, n + 1, n + 2, n + 3);
        break;
      }
      default:
        break;
    }
    // Steps by the reserved room, not by what was written, to match the totals SubmitParticle
    // kept; the first point after a start gets no indices here, just as 6 were taken off there.
    uint32_t indexRoom = IndexRoom(kind);
    if (kind == PARTICLE_STREAK_POINT && i > 0 && mRecords[i - 1].kind == PARTICLE_STREAK_START) indexRoom = 0;
    idx = idxStart + indexRoom;
    n += VertexRoom(kind);
  }
}

void VuvParticleRenderer::RenderAll() {
  // Tested in the loop condition, so that without a device the caches are still emptied below.
  const bool device = VuvRenderer::pcGetDevice() != nullptr;
  for (int i = 0; device && i < s_cacheIndex; ++i) {
    const VuvParticleRenderer& cache = s_caches[i];
    const bool blur = cache.mBlendMode == VuvBlendMode_Blur;
    if ((blur && !s_blurEnable) || cache.mVertexCount == 0) continue;
    const uint32_t format = blur ? kBlurFormat : kPlainFormat;
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, format,
                                                  blur ? kBlurStride : kPlainStride, cache.mVertexCount,
                                                  cache.mIndexCount, false);
    if (prim == nullptr) continue;
    void* vertices = prim->BeginVertexData();
    uint16_t* indices = prim->BeginIndexData();
    if (vertices != nullptr && indices != nullptr) cache.AddParticleToBuffers(vertices, indices);
    prim->EndVertexData();
    prim->EndIndexData();
    const uint32_t flags = (cache.mBlendMode == VuvBlendMode_Normal || blur) ? 4u : 0x84u;
    pcVuvShader* shader = pcVuvShader::Create(kuiParticleShader, format, &cache.mTexture, 1, flags,
                                              VuvColor::WHITE, VuvColor::BLACK);
    // A blur cache shows the screen copied before the transparent phases through its
    // particles.
    if (blur && shader != nullptr && shader->GetRenderTypeHash() == pcParticleShader::s_uiRenderTypeHash) {
      auto* particle = static_cast<pcParticleShader*>(shader);
      particle->m_bBlur = true;
      particle->m_pBlurTexture = VuvRenderer::pcGetBufferTexture(2);
      VuvRenderer::pcWantRefractionBuffer();
    }
    // The particle kind belongs to the effect shaders; until it is registered nothing is queued.
    if (shader != nullptr && vertices != nullptr && indices != nullptr) {
      VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, VuvColor::WHITE, 0, nullptr, 0,
                                     nullptr, false);
    }
    if (shader != nullptr) shader->Release();
    prim->Release();
  }
  // Frees all caches at once; the counters of each are zeroed when SetCurrentCache claims it
  // again.
  s_cacheIndex = 0;
  currentCache = nullptr;
}
