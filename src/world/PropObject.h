#pragma once
// PropObject: one scattered prop, a small record of a fixed cache of 2000 that a cluster takes
// when it draws a cell within reach and gives back when it lets the cell go. PropObjectMesh (the
// only kind) finishes its set-up at its first draw: it stands on the terrain with its tilt,
// takes its colour from the baked light with a darkening seeded by its position, then draws its
// model or patch type with distance fades and plays its model's sound now and then. Nothing is
// kept between uses: the generator's seeded draws rebuild an object identically. Main thread.

#include <cstdint>

#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "sound/GameSoundControllable.h"

class PropModelMesh;
class VuvCamera;

class PropObject {
 public:
  virtual void Render(const VuvCamera* camera, float depth, uint32_t flags) = 0;
  virtual float GetDist() const = 0;
  virtual void Release() = 0;
  virtual VekVector3 GetPos() const { return VekVector3(0.0f, -16384.0f, 0.0f); }
  virtual const VekMatrix* GetMatrix() const { return &gMatrixIdentity; }
  virtual ~PropObject() = default;

  // Resets every cache (the end of a state, after every cluster let its objects go).
  static void ClearObjectCaches();

  VekList<PropObject>::Node mNode;  // in one layer list of one cluster, or in none
};

class PropObjectMesh : public PropObject {
 public:
  static constexpr int kCacheSize = 2000;
  static constexpr uint32_t kColourSeedMask = 0xc71c2830;

  void Render(const VuvCamera* camera, float depth, uint32_t flags) override;
  // The draw distance of props: the near scene's fade end.
  float GetDist() const override;
  void Release() override;
  VekVector3 GetPos() const override { return mMatrix.GetTranslation(); }
  const VekMatrix* GetMatrix() const override { return &mMatrix; }

  // Completes the object at its first draw: matrix, colour and first sound delay.
  void Setup();
  // Takes a free object (flushing undrawn clusters when none is free); null when still none.
  static PropObjectMesh* Take();
  // Rebuilds the free list with every object.
  static void ClearCache();
  static int32_t FreeCount() { return sNumFreeObjects < 0 ? kCacheSize : sNumFreeObjects; }
  // The colour of an object at world point p with brightness b and variation cv (blue, green
  // and red each darkened by a fraction of a generator seeded from p.x * p.z).
  static VuvColor VariedColour(const VekVector3& p, float brightness, float variation);

  PropModelMesh* mModel = nullptr;
  float mRotation = 0.0f;
  bool mSetUp = false;
  int16_t mCacheIndex = 0;
  VekMatrix mMatrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  VuvColor mColor{0, 0, 0, 0};
  GameSoundControllable mSound;
  float mSoundTimer = 0.0f;
  float mSoundDelay = 0.0f;

  static PropObjectMesh sObjectCache[kCacheSize];
  static int16_t sFreeObjectList[kCacheSize];
  static int16_t sNumFreeObjects;  // -1: the free list is not built yet

 private:
  void SoundStep();
  void DrawSoundDelay();
};
