#pragma once
// The level's weather: the wind ("Wind"), rain or snow ("Precipitation") and drifting fog banks
// ("FogCloud"), three effect managers that start disabled until the level's configuration
// switches them on.
//
// The wind wanders in gusts round a configured base velocity and draws nothing; the
// precipitation reads it every frame (the wind's registry slot updates first). Precipitation
// keeps one wrapping cell of particles that falls and drifts, draws that cell over every grid
// cell in front of the view within its range, spawns ground effects (splashes) where the rain
// meets the ground, and owns the region kind "rainshadow": volumes where no precipitation is
// drawn and no ground effect spawns. Fog clouds follow from the time since the manager's start
// and a fixed seed, so they hold no per-cloud state.
//
// All randomness here is the visual generator's (VekRandom::_Global); nothing touches the
// simulation's. Main thread only. The platform halves (shaders, drawing) are in
// pcWeatherEffect.cpp.

#include <cstdint>
#include <vector>

#include "core/VekBox.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "render/VuvRegion.h"
#include "render/VuvRegionFactory.h"

class pcVuvShader;
class SKEffectClass;
class SKEffectObject;
class VekConfig;
class VekTimeBase;
class VuvCamera;

// The wind: a horizontal velocity (world units per second, y always 0) that blends from one
// gust target to the next, holds, and draws a new target round the base velocity.
class WindEffect final : public SKEffectManager<WindEffect> {
 public:
  WindEffect();

  void ReadConfig(VekConfig& config) override;
  void Update(float dt) override;
  void Render(uint32_t) const override {}

  // The wind other effects read.
  const VekVector3& GetWind() const { return mCurrentWind; }
  const VekVector3& GetBaseVelocity() const { return mBaseVelocity; }
  float GetGustPhase() const { return mGustPhase; }
  const VekVector3& GetNextTarget() const { return mNextTarget; }

  // The current wind of the live manager, zero when there is none.
  static VekVector3 CurrentWind() { return s_pInstance ? s_pInstance->mCurrentWind : gVectorZero; }

 private:
  VekVector3 mBaseVelocity{0.0f, 0.0f, 0.0f};
  float mGustRange = 0.0f;
  float mChangeRate = 0.0f;  // gust phase per second
  float mGustPhase = 0.0f;
  VekVector3 mPreviousTarget{0.0f, 0.0f, 0.0f};
  VekVector3 mNextTarget{0.0f, 0.0f, 0.0f};
  VekVector3 mCurrentWind{0.0f, 0.0f, 0.0f};
};

// One particle of the precipitation cell.
struct PrecipitationData {
  VekVector3 position;  // inside the unit cell, each coordinate in [0, 1)
  VekVector3 drift;     // the particle's own velocity, world units per second
  float alpha = 0.0f;   // 0..1
  float rotationRate = 0.0f;   // quads: turns per second
  float rotationPhase = 0.0f;  // quads: turn in [0, 1)
};

class PrecipitationEffect final : public SKEffectManager<PrecipitationEffect> {
 public:
  static constexpr float kDriftStep = 0.2f;
  // 16-bit vertex and index counts: streaks are 2 vertices, quads 4 vertices and 6 indices.
  static constexpr int kMaxStreaks = 32767;
  static constexpr int kMaxQuads = 10922;
  // Ground effects spawned (or passed over) per view and frame at most.
  static constexpr int kMaxGroundTurns = 32;
  // A Range beyond 0 to this is passed over with a warning: the drawing walks every cell of
  // the range's frustum (three times as deep beside a rain shadow), and a far range would walk
  // more cells than a frame can draw, a huge one more than an int counts.
  static constexpr float kMaxRange = 250.0f;
  static constexpr uint32_t kReflectionPass = 0x200000;
  static constexpr int32_t kGroundMask = 0x48;

  // A volume placed in the level where no precipitation falls.
  class RainShadowRegion final : public VuvRegion {
   public:
    explicit RainShadowRegion(const VuvRegionDesc& desc) : VuvRegion(desc) {}
    // Visible unless the region lies wholly outside the camera's frustum.
    void UpdateVisibility(const VuvCamera* camera);
    bool visible = false;
  };

  PrecipitationEffect();
  ~PrecipitationEffect() override;

  void Cleanup() override;
  void ReadConfig(VekConfig& config) override;
  void Update(float dt) override;
  void Render(uint32_t flags) const override;

  // The "rainshadow" factory's work: a region from the description, at the head of the list.
  RainShadowRegion* CreateRegion(const VuvRegionDesc& desc);

  // What the drawing did with one grid cell: its indices, depth and alpha. Tests install one.
  struct CellDraw {
    int ix, iy, iz;
    float distance;
    uint8_t alpha;
  };
  using CellObserver = void (*)(const CellDraw& cell);
  static inline CellObserver sCellObserver = nullptr;
  // Sees every ground effect placed, with where it was placed. Tests install one.
  using GroundEffectObserver = void (*)(SKEffectObject* effect, const VekVector3& position);
  static inline GroundEffectObserver sGroundEffectObserver = nullptr;
  // The far distance F and the fade start of the last drawing pass.
  float GetLastFar() const { return mLastFar; }
  float GetLastFadeStart() const { return mLastFadeStart; }
  // The streak offset of the last drawing pass (world units).
  const VekVector3& GetLastStreak() const { return mLastStreak; }

  // Vertices of the cell primitive: n particles in the layout of the format word (130 or 4226
  // streaks, 642 or 37506 quads), with the streak offset (streaks) or the camera's X and Y
  // axes (quads). The box is the primitive's bounds (the compressed packing box).
  void WriteVertices(uint8_t* out, int n, uint32_t format, const VekVector3& streak,
                     const VekVector3& axisX, const VekVector3& axisY) const;
  static uint32_t StrideOf(uint32_t format);

  const std::vector<PrecipitationData>& GetParticles() const { return mParticles; }
  std::vector<PrecipitationData>& Particles() { return mParticles; }
  const std::vector<RainShadowRegion*>& GetRainShadows() const { return mRainShadows; }
  float GetCurrentDensity() const { return mCurrentDensity; }
  float GetDriftAccumulator() const { return mDriftAccumulator; }
  float GetGroundEffectsPerSecond() const { return mGroundEffectsPerSecond; }
  float GetGroundEffectTimer(int view) const { return mGroundTimers[view]; }
  const SKEffectClass* GetGroundEffectClass() const { return mGroundEffect; }
  float GetCellSize() const { return mCellSize; }
  bool IsStreaks() const { return mType == 1; }
  float GetRange() const { return mRange; }
  float GetAlphaMin() const { return mAlphaMin; }
  float GetAlphaMax() const { return mAlphaMax; }
  const VuvColor& GetColor() const { return mColor; }
  const pcVuvShader* GetShader() const { return mShader; }

 private:
  class RainShadowFactory final : public VuvRegionFactory {
   public:
    explicit RainShadowFactory(PrecipitationEffect& owner) : VuvRegionFactory("rainshadow"), mOwner(owner) {}
    int Create(const VuvRegionDesc& desc, const char*) override { return mOwner.CreateRegion(desc) ? 1 : 0; }

   private:
    PrecipitationEffect& mOwner;
  };

  void CreatePrecipitationData();
  void DriftStep();
  void SpawnGroundEffects(float dt);
  void DestroyRainShadows();
  void PlatformInit();
  void PlatformCleanup();
  // Draws the cell primitive at one grid cell (skipped when wholly outside the range camera).
  void DrawCell(class pcVuvPrimitive* prim, const VuvCamera& range, int ix, int iy, int iz, float distance,
                float far, float fadeStart, float fadeFactor) const;

  pcVuvShader* mShader = nullptr;
  float mCellSize = 5.0f;
  float mInverseCellSize = 0.2f;
  uint32_t mTextureHash = 0;
  int32_t mType = 1;  // 1 streaks, 0 quads
  float mParticleSize = 0.02f;
  float mRange = 10.0f;
  VuvColor mColor{192, 192, 192, 160};
  float mAlphaMin = 0.5f;
  float mAlphaMax = 0.5f;
  float mDensity = 30.0f;
  float mDensityRange = 0.0f;
  float mFallSpeed = 10.0f;
  float mDriftSpeed = 1.0f;
  float mStreakTime = 1.0f / 30.0f;
  float mCameraCrossScale = 1.0f;
  float mCameraAxialScale = 1.0f;
  float mRotation = 0.0f;
  float mRotationRange = 2.0f;
  float mDriftRate = 0.4f;
  float mDriftAccumulator = 0.0f;
  float mCurrentDensity = 0.0f;
  std::vector<PrecipitationData> mParticles;
  const SKEffectClass* mGroundEffect = nullptr;
  float mGroundEffectsPerSecond = 10.0f;
  float mGroundEffectSpread = 20.0f;
  float mGroundTimers[2] = {0.0f, 0.0f};
  std::vector<RainShadowRegion*> mRainShadows;  // owned; newest first
  RainShadowFactory mFactory{*this};
  mutable float mLastFar = 0.0f;
  mutable float mLastFadeStart = 0.0f;
  mutable VekVector3 mLastStreak{0.0f, 0.0f, 0.0f};
};

// Banks of low fog: camera-facing squares at a height above the terrain, drifting and turning,
// fading in and out with distance. One layout from a fixed seed fills a 256 x 256 tile that
// repeats over the ground; only the copies near the view are built each frame.
class FogCloudEffect final : public SKEffectManager<FogCloudEffect> {
 public:
  static constexpr uint32_t kSeed = 0xc71c2831;
  // 16-bit vertex and index counts: 4 vertices and 6 indices a cloud.
  static constexpr uint32_t kMaxQuads = 10922;

  FogCloudEffect();

  // Starts the clock on the renderer's time base (the game state's).
  void Init() override;
  void Cleanup() override;
  void ReadConfig(VekConfig& config) override;
  void Render(uint32_t flags) const override;

  // One cloud drawn: its centre and alpha. Tests install one.
  using CloudObserver = void (*)(const VekVector3& centre, uint8_t alpha);
  static inline CloudObserver sCloudObserver = nullptr;

  // The clouds near the camera at t seconds: vertices (format 642 or 37506) and strip indices
  // of the accepted clouds, and the bounds; the number of quads the buffers were sized for.
  struct Built {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
    uint32_t worstQuads = 0;
    VekBox bounds;
  };
  Built Build(const VuvCamera& camera, float t, uint32_t format) const;

  uint32_t GetTextureHash() const { return mTextureHash; }
  uint32_t GetCount() const { return mCount; }
  const VekVector3& GetVelocity() const { return mVelocity; }
  float GetNearRange() const { return mNearRange; }
  float GetFarRange() const { return mFarRange; }
  const pcVuvShader* GetShader() const { return mShader; }
  // Seconds since Init on the time base; 0 before Init.
  float GetTime() const;

 private:
  void PlatformInit();
  void PlatformCleanup();

  uint64_t mStartTicks = 0;
  const VekTimeBase* mTimeBase = nullptr;
  pcVuvShader* mShader = nullptr;
  uint32_t mTextureHash = 0xa7c73459;
  float mRotation = 0.1f;  // half-turns per second
  VekVector3 mVelocity{0.0f, 0.0f, 0.0f};
  float mTileSize = 256.0f;
  float mInverseTileSize = 1.0f / 256.0f;
  uint32_t mCount = 30;
  float mSize = 28.0f;
  float mHeight = 16.0f;
  float mNearRange = 40.0f;
  float mFarRange = 90.0f;
  VuvColor mColor{192, 192, 192, 160};
};
