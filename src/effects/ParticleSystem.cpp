/*
 * Holds the per-instance drawing state and the sorted billboard cache. PrepareForRender comes
 * first and sets the fade, level of detail, size limits and box that the particle drawing then
 * reads through the getters. Billboards go through SetupParticleCache and CacheParticle into a
 * fixed array, and FlushParticleCache submits them by depth. The state is static and shared, so
 * one instance has to finish drawing before the next is prepared.
 */
#include "effects/ParticleSystem.h"

#include <algorithm>
#include <limits>

#include "core/VekHeap.h"
#include "effects/EffectVertexColor.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"

// Level k draws the groups marked in row k; the group that leaves at level k + 1 fades.
const uint8_t ParticleSystem::sLodMask[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 1, 0}, {1, 0, 0, 0}};
const uint8_t ParticleSystem::sLodFadeMask[4][4] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};

ParticleSystem::CachedParticle ParticleSystem::sCachedParticles[kCacheSize];
// Starts as wide as floats allow, so that no finite position is rejected before the first
// PrepareForRender.
VekVector3 ParticleSystem::mBoundingBox[2] = {
    {-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()},
    {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()}};

bool ParticleSystem::ReversedColorBytes() { return VertexColorReversed(); }

// The shared state is written only once the instance is known to be visible; a false return leaves
// the previous instance's values in place.
bool ParticleSystem::PrepareForRender(const ParticleEmitter*, const VekVector3& position, int, float fade,
                                      uint32_t renderFlags, float radius, const VekVector3& boxMin,
                                      const VekVector3& boxMax, float maxDistance) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return false;
  const VekMatrix& view = camera->GetMatrix();
  // The camera looks along its -Z axis: d is the distance in front of it.
  const float d = DotProduct(view.GetZAxis(), view.GetTranslation() - position);
  const float zoom = camera->GetZoom();
  // With a maximum distance of 100 and zoom 1, a distance of 90 halves the fade, and 110 gives a
  // factor of -0.5, which the test below rejects.
  const float far = maxDistance * zoom;
  // Fades out over the last fifth of the maximum distance, and past it turns negative.
  if (d > 0.8f * far) fade *= 1.0f - (d - 0.8f * far) / (0.2f * far);
  if (!(renderFlags & kFarObjectFlag)) {
    // The radius widens the band at both ends: a band of 40 to 50 with radius 5 runs from 35 to
    // 55, and a distance of 45 halves the fade.
    const float start = zoom * SKRenderer::GetNearSceneFadeStart() - radius;
    const float end = zoom * SKRenderer::GetNearSceneFadeEnd() + radius;
    if (d > start) fade *= 1.0f - std::min(1.0f, (d - start) / (end - start));
  }
  if (!(fade > 0.0f)) return false;

  mFadeVal = fade;
  // Distance to the near edge of the instance; it is negative when the radius exceeds d.
  const float e = d - radius;
  const float range = std::min(far, 90.0f);
  // With range 90 and no bias the divisor is 70. An edge distance of 46.25 gives L = 26.25 * 4 /
  // 70 = 1.5: level 1, level fade 0.5 and size multiplier 1.35.
  const float divisor = (mBias + range) - 20.0f;
  // A record so short that the ramp has no length keeps every particle (level 0).
  float L = divisor > 0.0f ? (e - 20.0f) * 4.0f / divisor : 0.0f;
  if (!(L > 0.0f)) L = 0.0f;
  int level;
  float s;
  // The cap keeps the level a valid row of the four-row masks.
  if (L >= 3.0f) {
    level = 3;
    mLodFadeVal = 1.0f;
    s = 3.0f;
  } else {
    level = static_cast<int>(L);
    mLodFadeVal = 1.0f - (L - static_cast<float>(level));
    s = std::max(L, 1.0f);
  }
  // s lies between 1 and 3, so the factor runs from 1.3 near the camera to 1.5 far away, making up
  // for the groups no longer drawn.
  mSizeMultiplier = s * kParticleSizeMultiplier + 1.2f;
  mMinParticleSize = e * 0.002f + 0.01f;
  mCurrentLod = level;
  VuvParticleRenderer::SubmitBounds(boxMin, boxMax);
  mBoundingBox[0] = boxMin;
  mBoundingBox[1] = boxMax;
  return true;
}

void ParticleSystem::SetupParticleCache(uint32_t texture, VuvBlendMode blend, float blurLength, int blurSteps) {
  // Must run before the new settings are stored, because the flush submits the cached billboards
  // with the old ones.
  if (texture != mCacheTexture || blend != mCacheBlendMode) FlushParticleCache();
  mCacheTexture = texture;
  mCacheBlendMode = blend;
  mCacheBlurValue = blurLength;
  mCacheBlurParam = blurSteps;
}

void ParticleSystem::CacheParticle(const VekVector3& position, const VuvColorValue& color, float size,
                                   float rotation) {
  if (mNumCachedParticles >= kCacheSize) return;
  sCachedParticles[mNumCachedParticles++] = {position, color, size, rotation};
}

void ParticleSystem::FlushParticleCache() {
  if (mNumCachedParticles == 0) return;
  VuvParticleRenderer::SubmitTexture(mCacheTexture, mCacheBlendMode);
  VuvParticleRenderer::SetBlurParams(mCacheBlurValue, mCacheBlurParam);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VekMatrix& view = camera != nullptr ? camera->GetMatrix() : gMatrixIdentity;
  using Heap = VekHeap<int, float>;
  // The heap's records live on the stack, with room for a full cache, so the pushes below cannot
  // exceed its capacity.
  alignas(Heap::Record) unsigned char storage[Heap::StorageBytes(kCacheSize)];
  Heap heap(kCacheSize, std::numeric_limits<float>::infinity(), storage);
  for (int i = mNumCachedParticles - 1; i >= 0; --i) {
    CachedParticle& p = sCachedParticles[i];
    // Measured from a plane one unit in front of the camera. A billboard of size 2 at depth 0.5
    // keeps a quarter of its alpha.
    const float depth = DotProduct(view.GetTranslation() - p.position, view.GetZAxis()) - 1.0f;
    if (!(depth > 0.0f)) continue;
    // Depth is above zero here, so a size of zero never reaches the division.
    if (depth < p.size) p.color.a *= depth / p.size;
    heap.Push(i, depth);
  }
  while (!heap.IsEmpty()) {
    // Refers to the cache array, not to the heap, so it stays valid after Pop.
    const CachedParticle& p = sCachedParticles[heap.Get(0)];
    heap.Pop();
    VuvParticleRenderer::SubmitParticle(PARTICLE_QUAD, p.position, static_cast<VuvColor>(p.color), p.size,
                                        p.rotation, -1);
  }
  mNumCachedParticles = 0;
}

