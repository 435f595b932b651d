// The drawing half of the god rays: each view's clipping, fades and the one strip of ribbons.

#include <cmath>
#include <cstring>

#include "core/VekBox.h"
#include "core/VekMatrix.h"
#include "effects/FlareVertex.h"
#include "effects/GodrayManager.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/shaders/pcParticleShader.h"

namespace {

// Turns the visible god rays into one triangle strip per view. Render stores the camera's axis,
// position and near constant, has each god ray clipped and faded against them, and then calls
// PlatformRender, which writes vertices and indices for those with brightness left. The results of
// the clip live in mutable fields of each VisibleGodray, so they hold for the latest view only.
// The shader comes from PlatformInit and must fit the vertex format chosen again at drawing time.
constexpr uint32_t kGodrayShaderFlags = 0x10084;
constexpr uint32_t kGodrayRenderFlags = 0x1000010;  // unlit, the identity matrix kept by reference
constexpr uint32_t kVerticesPerRay = 12;
constexpr uint32_t kIndicesPerRay = 22;

// value - trunc(value + 8): keeps drifting texture offsets small.
float WrappedOffset(float value) { return value - std::trunc(value + 8.0f); }

uint32_t GodrayFormatOfMode() {
  return VuvRenderer::pcGetGeometryMode() == 0 ? FlareVertex::kFormat : FlareCompressedVertex::kFormat;
}

// Appends one vertex of layout V to the raw bytes. The pointer is taken after the resize, which
// may move the storage, and is good only until the next append.
template <class V>
void PutGodrayVertex(std::vector<uint8_t>& bytes, const VekVector3& p, const VuvColor& c, float u, float v) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof(V));
  V* out = reinterpret_cast<V*>(bytes.data() + at);
  PutFlareVertex(out, p, c, u, v);
}

}  // namespace

// Cleans up first, so a repeated call releases the earlier shader instead of losing it.
void GodrayManager::PlatformInit() {
  PlatformCleanup();
  const uint32_t texture = mTexture;
  mShader = pcVuvShader::Create(pcParticleShader::s_uiRenderTypeHash, GodrayFormatOfMode(), &texture, 1, kGodrayShaderFlags,
                                VuvColor::WHITE, VuvColor::BLACK);
}

void GodrayManager::PlatformCleanup() {
  if (mShader != nullptr) mShader->Release();
  mShader = nullptr;
}

// Cuts one god ray at the near plane and fades it by distance, leaving the visible part in shown.
// False means nothing is left, and brightness is then 0. With -Z as the view direction, a point X
// is beyond the near plane when -Z.X >= mNearConstant, so Render must set the camera fields first.
bool GodrayManager::ClipVisibleGodray(const VisibleGodray& shown) const {
  const Godray& g = mGodrays[size_t(shown.godray)];
  // A god ray moved since it was measured has no end yet: it waits to be measured again.
  if (g.length < 0.0f) {
    shown.brightness = 0.0f;
    return false;
  }
  const VekVector3& Z = mCameraZ;
  const VekVector3& P = mCameraPosition;
  const VekVector3& S = g.position;
  const VekVector3& E = g.end;
  const float c = mNearConstant;
  const float F2 = mVisibleDistance * mVisibleDistance;
  const float G2 = mFadeStartDistance * mFadeStartDistance;
  const float dS = -DotProduct(Z, S);
  float q = 0.0f;
  if (!mFacesSun) {
    // Looking along the rays, the end is the deeper point: if even that is before the near plane,
    // the whole god ray is.
    if (-DotProduct(Z, E) < c) return shown.brightness = 0.0f, false;
    q = SquaredLength(S - P);
    if (q > F2) return shown.brightness = 0.0f, false;
    shown.visibleEnd = E;
    if (dS >= c) {
      shown.visibleStart = S;
      shown.visibleLength = g.length;
      shown.startClipped = false;
    } else {
      // Share of the length that is cut off. With c = 1, a start at -1 and an end at 3, t = -2 /
      // -4 = 0.5, and half of the length stays.
      const float t = (dS - c) / (dS + DotProduct(Z, E));
      shown.visibleStart = S + (E - S) * t;
      shown.visibleLength = g.length * (1.0f - t);
      shown.startClipped = true;
    }
  } else {
    if (dS < c) return shown.brightness = 0.0f, false;
    q = SquaredLength(E - P);
    if (q > F2) return shown.brightness = 0.0f, false;
    shown.visibleStart = S;
    const float dE = DotProduct(Z, E);
    if (c <= -dE) {
      shown.visibleEnd = E;
      shown.visibleLength = g.length;
    } else {
      // Here the start is the deeper point and t is the share kept: with c = 2, a start at 5 and
      // an end at 1, t = 3 / 4.
      const float t = (dS - c) / (dS + dE);
      shown.visibleEnd = S + (E - S) * t;
      shown.visibleLength = g.length * t;
    }
    shown.startClipped = false;
  }
  // Linear in the squared distance: fading from 50 to 100, a god ray at 75 keeps (10000 - 5625) /
  // 7500, about 0.58. The second test keeps the divisor above zero.
  if (q > G2 && F2 > G2) shown.brightness *= (F2 - q) / (F2 - G2);
  return true;
}

void GodrayManager::Render(uint32_t flags) const {
  if (mVisibleCount == 0) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera->GetFrustum(nearDist, farDist, width, height);
  mCameraZ = camera->GetMatrix().GetZAxis();
  mCameraPosition = camera->GetMatrix().GetTranslation();
  const VekVector3& D = mRayDirection;
  const float d = -DotProduct(mCameraZ, D);
  mFacesSun = d < 0.0f;
  mNearConstant = nearDist - DotProduct(mCameraZ, mCameraPosition);
  bool any = false;
  for (uint32_t i = 0; i < mVisibleCount; ++i) {
    const VisibleGodray& shown = mVisible[i];
    // Brightness starts afresh from fadeIn for each view, because the clip and the loop below
    // multiply into it.
    shown.brightness = shown.fadeIn;
    if (ClipVisibleGodray(shown)) {
      ++shown.drawnCount;
      any = true;
    }
  }
  if (!any) return;
  mSideAxis = Normalize(CrossProduct(D, mCameraZ));
  const VekVector3 up = CrossProduct(mSideAxis, D);
  const float d2 = d * d;
  // Seen exactly along the rays there is no side to spread them: nothing of them shows.
  const bool edgeOn = SquaredLength(mSideAxis) == 0.0f;
  for (uint32_t i = 0; i < mVisibleCount; ++i) {
    const VisibleGodray& shown = mVisible[i];
    const float radius = mGodrays[size_t(shown.godray)].radius;
    // How far the camera lies from the ray's start along up. The god ray is dark at or below 0 and
    // full from one radius on: with a radius of 4, a t of 1 gives 0.25.
    const float t = DotProduct(up, mCameraPosition - shown.visibleStart);
    const float f = t <= 0.0f ? 0.0f : t < radius ? t / radius : 1.0f;
    shown.brightness *= edgeOn ? 0.0f : (1.0f - d2 * d2) * f;
  }
  mHeading = std::atan2(-mCameraZ.x, -mCameraZ.z);
  PlatformRender(flags);
}

void GodrayManager::PlatformRender(uint32_t flags) const {
  if ((flags & kReflectionPass) != 0 || mVisibleCount == 0) return;
  // Counted with the same brightness test as the building loop, so the reserved sizes cover what
  // it writes.
  uint32_t rays = 0;
  for (uint32_t i = 0; i < mVisibleCount; ++i) {
    if (mVisible[i].brightness > 0.0f) rays += mVisible[i].rayCount;
  }
  if (rays * kIndicesPerRay <= 2) return;

  Drawn drawn;
  drawn.format = GodrayFormatOfMode();
  const bool compressed = drawn.format == FlareCompressedVertex::kFormat;
  // The clip holds one end to mVisibleDistance and the ray runs on from there, hence the added
  // mMaxLength. Compressed positions are packed against this box, so it is set before the first
  // vertex and given to the primitive too.
  const float reach = mVisibleDistance + mMaxLength;
  const VekBox box(mCameraPosition - VekVector3(reach, reach, reach), mCameraPosition + VekVector3(reach, reach, reach));
  if (compressed) CompressedPos::SetBoundingBox(box);
  // Scales the texture so that a ray of mMaxLength spans 8 units; the inverse goes to the shader
  // as its scale.
  const float k = 8.0f / (mMaxLength * mAlongScale);
  drawn.textureScale = 1.0f / k;
  drawn.color = mSunColor;
  drawn.vertices.reserve(rays * kVerticesPerRay * (compressed ? sizeof(FlareCompressedVertex) : sizeof(FlareVertex)));
  drawn.indices.reserve(rays * kIndicesPerRay);
  const VekVector3& W = mSideAxis;
  const VekVector3& D = mRayDirection;
  uint16_t base = 0;
  for (uint32_t i = 0; i < mVisibleCount; ++i) {
    const VisibleGodray& shown = mVisible[i];
    if (!(shown.brightness > 0.0f)) continue;
    const Godray& g = mGodrays[size_t(shown.godray)];
    // Length of the soft end at each side, held to 0.33 of the visible length so the two never
    // meet. With a radius of 4 and 3 visible, e drops from 2 to 0.99 and a becomes 0.495, so short
    // pieces dim rather than pop.
    float e = 0.5f * g.radius, a = 1.0f;
    if (0.33f * shown.visibleLength < e) {
      a = 0.33f * shown.visibleLength / e;
      e = 0.33f * shown.visibleLength;
    }
    const VekVector3 endOffset = D * e;
    const VuvColor outer(g.color.r, g.color.g, g.color.b, 0);
    const VekVector3 VS = shown.visibleStart, A = VS + endOffset;
    const VekVector3 VE = shown.visibleEnd, B = VE - endOffset;
    for (uint32_t r = 0; r < shown.rayCount; ++r) {
      const Ray& ray = shown.rays[r];
      const float w = ray.width, b = ray.baseWidth;
      const float l = ray.offsetX * W.x + ray.offsetZ * W.z;
      // A cut start moves the texture on by the length cut away, so the pattern stays fixed to the
      // ray while the near plane slides along it.
      const float a0 = WrappedOffset(ray.alongOffset + (shown.startClipped ? mAlongScale * (g.length - shown.visibleLength) : 0.0f));
      const float u0 = WrappedOffset(mAcrossScale * (l + 0.5f * mHeading * b) + ray.acrossOffset);
      const float t0 = k * a0, t1 = k * (mAlongScale * e + a0);
      const float t2 = k * (mAlongScale * (shown.visibleLength - e) + a0), t3 = k * (mAlongScale * shown.visibleLength + a0);
      const float s0 = k * (u0 + mAcrossScale * w), s1 = k * (u0 + 0.5f * mAcrossScale * w);
      const float s2 = k * (u0 - 0.5f * mAcrossScale * w), s3 = k * (u0 - mAcrossScale * w);
      const float alpha = std::trunc(255.0f * a * shown.brightness * ray.alpha);
      const VuvColor inner(g.color.r, g.color.g, g.color.b,
                           alpha >= 255.0f ? uint8_t(255) : alpha > 0.0f ? uint8_t(alpha) : uint8_t(0));
      // The bright core is w wide and the transparent rim reaches w to either side of the centre.
      const VekVector3 o1 = W * (l - w), o2 = W * (l - 0.5f * w), o3 = W * (l + 0.5f * w), o4 = W * (l + w);
      // Two vertices at the start, four at each inner row, two at the end. kRayIndices refers to
      // them by this order.
      const struct {
        VekVector3 p;
        const VuvColor& c;
        float u, v;
      } vertices[kVerticesPerRay] = {
          {VS + o2, outer, t0, s1}, {VS + o3, outer, t0, s2}, {A + o1, outer, t1, s0},  {A + o2, inner, t1, s1},
          {A + o3, inner, t1, s2},  {A + o4, outer, t1, s3},  {B + o1, outer, t2, s0},  {B + o2, inner, t2, s1},
          {B + o3, inner, t2, s2},  {B + o4, outer, t2, s3},  {VE + o2, outer, t3, s1}, {VE + o3, outer, t3, s2},
      };
      for (const auto& v : vertices) {
        if (compressed) {
          PutGodrayVertex<FlareCompressedVertex>(drawn.vertices, v.p, v.c, v.u, v.v);
        } else {
          PutGodrayVertex<FlareVertex>(drawn.vertices, v.p, v.c, v.u, v.v);
        }
      }
      // Joins this ray to the strip by repeating the last index and leading in with vertex 5; the
      // link has no area as long as kRayIndices begins with 5.
      if (base != 0) {
        drawn.indices.push_back(drawn.indices.back());
        drawn.indices.push_back(uint16_t(base + 5));
      }
      for (uint16_t index : kRayIndices) drawn.indices.push_back(uint16_t(base + index));
      base = uint16_t(base + kVerticesPerRay);
      drawn.vertexCount += kVerticesPerRay;
    }
  }
  // Called before the shader is checked, so an observer gets the geometry even when nothing can be
  // drawn.
  if (sDrawObserver) sDrawObserver(drawn);
  if (mShader == nullptr) return;
  if (mShader->GetRenderTypeHash() == pcParticleShader::s_uiRenderTypeHash) {
    static_cast<pcParticleShader*>(mShader)->m_fScale = drawn.textureScale;
  }
  const uint32_t stride = compressed ? sizeof(FlareCompressedVertex) : sizeof(FlareVertex);
  pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, drawn.format, stride, drawn.vertexCount,
                                                uint32_t(drawn.indices.size()), false);
  if (prim == nullptr) return;
  prim->SetBoundingBox(box);
  void* vertices = prim->BeginVertexData();
  if (vertices != nullptr) std::memcpy(vertices, drawn.vertices.data(), drawn.vertices.size());
  prim->EndVertexData();
  uint16_t* indices = prim->BeginIndexData();
  if (indices != nullptr) std::memcpy(indices, drawn.indices.data(), drawn.indices.size() * sizeof(uint16_t));
  prim->EndIndexData();
  // Drawn only if both buffers could be filled. The positions are already in world space, hence
  // the identity matrix.
  if (vertices != nullptr && indices != nullptr) {
    VuvRenderer::pcRenderPrimitive(prim, mShader, gMatrixIdentity, mSunColor, kGodrayRenderFlags, nullptr, 0, nullptr, false);
  }
  prim->Release();
}
