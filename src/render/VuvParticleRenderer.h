#pragma once
// VuvParticleRenderer: batches the camera-dependent geometry that effect code submits one
// point at a time (camera-facing quads, streaks, capped beams, quads in world planes).
// Submissions go to the current cache, one per texture and blend mode; a cache keeps the raw
// records and the vertex and index room they will take. RenderAll builds every used cache
// against the current camera into one dynamic indexed triangle list and queues it with a
// "particle" shader, then empties all caches.
//
// All static: 40 caches of 1000 records. Entries beyond a limit are dropped silently. A
// multi-record shape (streak start, points, end; beam start, end) must be submitted to one
// cache without anything in between; records whose predecessors are missing in the cache are
// refused, so a cache never builds geometry from records it does not hold. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"

class VekMatrix;

enum ParticleInfoType : uint32_t {
  PARTICLE_QUAD = 0,
  PARTICLE_STREAK_START = 1,
  PARTICLE_STREAK_POINT = 2,
  PARTICLE_STREAK_END = 3,
  PARTICLE_BEAM_START = 4,
  PARTICLE_BEAM_END = 5,
  PARTICLE_AXIS_QUAD = 6,
  PARTICLE_ATLAS_QUAD = 7,
};

// 0 and 1 plain (1 additive), 2 blurred.
enum VuvBlendMode : uint32_t { VuvBlendMode_Normal = 0, VuvBlendMode_Additive = 1, VuvBlendMode_Blur = 2 };

struct ParticleInfo {
  ParticleInfoType kind;
  VekVector3 position;  // world space
  VuvColor colour;
  float size;
  float rotation;
  float uMin, uMax, vMin, vMax;
};

class VuvParticleRenderer {
 public:
  static constexpr int kMaxRecords = 1000;
  static constexpr int kMaxCaches = 40;
  // Vertex layouts: plain (position, colour, u v) and blur (a second position in the normal slot).
  static constexpr uint32_t kPlainFormat = 0x282;
  static constexpr uint32_t kPlainStride = 24;
  static constexpr uint32_t kBlurFormat = 0x2A2;
  static constexpr uint32_t kBlurStride = 36;

  // Game-state entry: the renderable into list 3 at 300, no cache in use.
  static void Init();
  // Game-state exit: the renderable out of the front end.
  static void Cleanup();

  static void SubmitTexture(uint32_t textureHash, VuvBlendMode mode);
  static void SetCurrentCache(uint32_t textureHash, VuvBlendMode mode);
  static void SetBlurParams(float length, int steps);
  static void SubmitParticle(ParticleInfoType kind, const VekVector3& position, const VuvColor& colour,
                             float size, float rotation, signed char flags);
  static bool IsFull();
  static void SubmitBounds(const VekVector3&, const VekVector3&) {}
  // Builds and queues every used cache against the current camera, then empties them all.
  // Without a device nothing is made.
  static void RenderAll();

  // Vertex and index room a kind takes (0 for kinds outside the table).
  static uint32_t VertexRoom(uint32_t kind);
  static uint32_t IndexRoom(uint32_t kind);

  // Offset from a streak point to the ribbon's edges (see the streak records).
  static VekVector3 CalcStreakSplitVector(const VekVector3& a, const VekVector3& b, const VekVector3& c,
                                          float width, const VekMatrix& camera);

  // ---- A cache ----
  bool AddParticle(ParticleInfoType kind, const VekVector3& position, const VuvColor& colour, float size,
                   float rotation, signed char flags);
  // Writes the cache's geometry against the current camera (identity without one) into memory
  // sized by its counts.
  void AddParticleToBuffers(void* vertices, uint16_t* indices) const;
  void AddParticleToBuffers(void* vertices, uint16_t* indices, const VekMatrix& camera) const;

  int GetRecordCount() const { return mCount; }
  const ParticleInfo& GetRecord(int i) const { return mRecords[i]; }
  uint32_t GetTexture() const { return mTexture; }
  VuvBlendMode GetBlendMode() const { return mBlendMode; }
  uint32_t GetVertexCount() const { return mVertexCount; }
  uint32_t GetIndexCount() const { return mIndexCount; }
  float GetBlurLength() const { return mBlurLength; }

  static VuvParticleRenderer* GetCache(int i) { return &s_caches[i]; }
  static VuvParticleRenderer* GetCurrentCache() { return currentCache; }
  static int GetCacheCount() { return s_cacheIndex; }

  class Renderable : public ::Renderable {
   public:
    Renderable() : ::Renderable(RENDERABLE_PHASE_NEAR) {}
    void Render(uint32_t flags) const override;
  };

  // Caches of blend mode 2 are drawn only while this is set.
  static inline bool s_blurEnable = false;
  static Renderable _Instance;
  static const uint32_t kuiParticleShader;

 private:
  // Whether a record of this kind may follow the records the cache holds.
  bool Follows(uint32_t kind) const;

  ParticleInfo mRecords[kMaxRecords];
  int mCount = 0;
  uint32_t mTexture = 0;
  VuvBlendMode mBlendMode = VuvBlendMode_Normal;
  uint32_t mVertexCount = 0;
  uint32_t mIndexCount = 0;
  float mBlurLength = 0.0f;
  float mBlurSteps = 0.0f;

  static VuvParticleRenderer s_caches[kMaxCaches];
  static inline int s_cacheIndex = 0;
  static inline VuvParticleRenderer* currentCache = nullptr;
};
