#pragma once
// SkyObjectManager: the classes of objects that cross the far sky, one per "SkyObject" scope of
// the "sky_" chunk (at most 10). A class is one model and a number of objects; each object starts
// on a circle around the world's origin at a random height, flies inward with speeds drawn from
// the class's ranges, fades out when it leaves a slightly larger circle or grows too old, and
// starts again elsewhere. A class is both the far-scene renderable (phase 0, order 0) that draws
// its objects and the frame task that moves them. Decoration only: the objects draw on the global
// generator in a fixed order and are not replicated. Clear (state end) deactivates and frees every
// class. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Thread.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/Renderable.h"

class VekConfig;
class VuvModel;

class SkyObjectManager {
 public:
  static constexpr int kMaxClasses = 10;
  static constexpr uint32_t kModelName = 0x2A6D8591;
  static constexpr uint32_t kNumObjects = 0x307926C1;
  static constexpr uint32_t kHeight = 0xD5BDBB42;
  static constexpr uint32_t kSpeedX = 0xB6C8887E;
  static constexpr uint32_t kSpeedY = 0xB7C88A11;
  static constexpr uint32_t kSpeedZ = 0xB4C88558;
  static constexpr uint32_t kAcceleration = 0x2FA0BA9D;
  static constexpr uint32_t kSpawnRadius = 0x2EB31462;
  static constexpr uint32_t kInwardBias = 0xC91C0E2C;
  static constexpr uint32_t kLifetime = 0x5212ABEE;
  static constexpr uint32_t kRenderFlags = 0x20201;

  class SkyObjectClass : public Renderable, public Thread {
   public:
    struct SkyObject {
      VekMatrix mMatrix;      // rows side, up, forward (the travel direction), position
      VekVector3 mVelocity;   // along the object's own axes, m/s
      VekVector3 mAcceleration;
      float mFade = 0.0f;     // 0..1 fading in and shown, -1..0 fading out
      float mAge = 0.0f;      // seconds
    };

    explicit SkyObjectClass(VekConfig& scope);
    ~SkyObjectClass() override;

    void Spawn(int index);
    bool Update(float dt) override;
    void Render(uint32_t flags) const override;

    const VuvModel* mModel = nullptr;
    float mSpeedXMin = 0.0f, mSpeedXRange = 0.0f;
    float mSpeedYMin = 0.0f, mSpeedYRange = 0.0f;
    float mSpeedZMin = 0.0f, mSpeedZRange = 0.0f;
    float mHeightMin = 70.0f, mHeightRange = 30.0f;
    float mSpawnRadius = 300.0f;
    float mInwardBias = 3.0f;
    float mKillRadius = 310.0f;
    float mLifetime = 1000.0f;
    VekVector3 mAcceleration{0.0f, 0.0f, 0.0f};
    std::vector<SkyObject> mObjects;
    int32_t mNumObjects = 1;
  };

  // A class from a sky object scope; refused with a warning when 10 are loaded.
  static void Load(VekConfig& scope);
  static void Clear();
  static int GetNumClasses() { return int(sClasses.size()); }
  static SkyObjectClass* GetClass(int index) { return sClasses[size_t(index)].get(); }

 private:
  static inline std::vector<std::unique_ptr<SkyObjectClass>> sClasses;
};
