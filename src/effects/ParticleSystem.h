#pragma once
// ParticleSystem: the state every particle effect instance shares while it is drawn. Before an
// instance draws, PrepareForRender works out from the camera its distance fade, its level of
// detail (which of the four LOD groups of particles are drawn, which one is fading out), the
// billboard size factor and the smallest billboard worth drawing. Billboards of the
// `Particle` geometry type are then collected in one cache of 300 entries per texture and
// blend mode; FlushParticleCache sorts them back to front and hands them to the particle
// renderer (VuvParticleRenderer). A change of texture or blend mode flushes first, and every
// top-level instance flushes after drawing, so the cache is empty between instances.
//
// All static; main thread only. The LOD bias (SetMaxDistanceBias) lasts across game states.

#include <cstdint>

#include "core/VekMath.h"  // HSVtoRGB, for the particles' colours
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/VuvParticleRenderer.h"

class ParticleEmitter;

class ParticleSystem {
 public:
  static constexpr int kCacheSize = 300;
  static constexpr float kParticleSizeMultiplier = 0.1f;
  // Render flag of the far-scene pass: no near-scene fade band.
  static constexpr uint32_t kFarObjectFlag = 0x20000;

  // One cached billboard.
  struct CachedParticle {
    VekVector3 position;
    VuvColorValue color;
    float size;
    float rotation;
  };

  // Per instance: position (world), fade (from the scene manager), render flags, radius of
  // the instance, the box its particles must lie in (min, max) and the maximum distance of
  // its LOD record. False: the instance is faded out (or there is no camera), draw nothing.
  // The emitter and the LOD level are not consulted.
  static bool PrepareForRender(const ParticleEmitter* emitter, const VekVector3& position, int lod, float fade,
                               uint32_t renderFlags, float radius, const VekVector3& boxMin,
                               const VekVector3& boxMax, float maxDistance);

  // Whether particles of the LOD group (spawn index & 3) are drawn at the current level.
  static bool IsLodActive(int group) { return sLodMask[mCurrentLod][group & 3] != 0; }
  // The instance fade, times the level fade for the group that leaves at the next level.
  static float GetLodAlpha(int group) {
    return sLodFadeMask[mCurrentLod][group & 3] ? mLodFadeVal * mFadeVal : mFadeVal;
  }
  static float GetMinParticleSize() { return mMinParticleSize; }
  static float GetSizeMultiplier() { return mSizeMultiplier; }
  static const VekVector3* GetBoundingBox() { return mBoundingBox; }
  static int GetCurrentLod() { return mCurrentLod; }
  static float GetFade() { return mFadeVal; }
  static float GetLodFade() { return mLodFadeVal; }

  // The video options' particle distance bias: 40 or 80 push the levels out, 0 by default.
  static void SetMaxDistanceBias(float bias) { mBias = bias; }
  static float GetMaxDistanceBias() { return mBias; }

  // Texture (name hash), blend mode and blur settings of the billboards that follow; a new
  // texture or blend mode flushes the billboards cached so far.
  static void SetupParticleCache(uint32_t texture, VuvBlendMode blend, float blurLength, int blurSteps);
  // Appends a billboard (world position, colour 0..1, size, rotation in the renderer's units);
  // dropped when 300 are cached.
  static void CacheParticle(const VekVector3& position, const VuvColorValue& color, float size, float rotation);
  // Sorts the cached billboards back to front, submits them and empties the cache. Those
  // closer than one unit in front of the camera are dropped; those within one size of that
  // plane fade out.
  static void FlushParticleCache();
  static int GetCachedCount() { return mNumCachedParticles; }

  // Whether colour bytes go to the particle renderer reversed (alpha, blue, green, red): the
  // port layer found "GL_ATI_array_rev_comps_in_4_bytes".
  static bool ReversedColorBytes();

 private:
  static const uint8_t sLodMask[4][4];
  static const uint8_t sLodFadeMask[4][4];

  static inline float mBias = 0.0f;
  static CachedParticle sCachedParticles[kCacheSize];
  static inline int mNumCachedParticles = 0;
  static inline uint32_t mCacheTexture = 0;
  static inline VuvBlendMode mCacheBlendMode = VuvBlendMode_Normal;
  static inline float mCacheBlurValue = 0.0f;
  static inline int mCacheBlurParam = 0;
  static inline float mFadeVal = 1.0f;
  static inline float mLodFadeVal = 1.0f;
  static inline int mCurrentLod = 0;
  static inline float mSizeMultiplier = 1.3f;
  static inline float mMinParticleSize = 0.0f;
  static VekVector3 mBoundingBox[2];
};
