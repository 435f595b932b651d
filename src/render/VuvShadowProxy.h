#pragma once
// VuvShadowProxy: a scene object that draws the precomputed stencil-shadow volume of a
// building's or prop's model, placed along the sun. BuildData measures how far the shadow
// reaches (the corners of the model's box traced along the sun to the terrain), places the
// proxy's render sphere over the swept volume, puts it into the scene and lists it. The
// scene manager then calls Render, which extrudes the volume by that length; reflections
// never draw it.
//
// The terrain lies above the renderer: the game installs its ray test (s_terrainRayHit); none
// installed means no terrain hit. Proxies live in the current heap and are listed in
// _sShadowItemsList until Reset or their destruction. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"
#include "render/VuvLodData.h"
#include "render/VuvSceneObject.h"

class VuvModel;

class VuvShadowProxy : public VuvSceneObject, public VuvHeapObject {
 public:
  VuvShadowProxy() : VuvSceneObject(&rednoloddata) {}
  ~VuvShadowProxy() override;

  // Model and its world matrix (kept, not owned: the owner outlives the proxy); the last two
  // arguments are not used. A model without stencil-shadow data builds nothing.
  void BuildData(const VuvModel* model, const VekMatrix& world, float radius, const VekVector3& centre);
  void Render(uint8_t level, float fade, uint32_t flags) override;

  float GetShadowLength() const { return mLength; }
  const VekVector3& GetCentre() const { return mCentre; }
  float GetRadius() const { return mRadius; }
  bool IsListed() const { return mListed; }

  // Unlinks every proxy (their scene state stays as it is).
  static void Reset();
  static void AddToScene2();
  static void RemoveFromScene2();
  static void CleanUp() {}
  static int GetListCount();

  // The terrain's segment test: the fraction of from..to at the first ground crossing, 1.0 for
  // none; steps between minStep and maxStep metres.
  using TerrainRayHit = float (*)(const VekVector3& from, const VekVector3& to, float minStep, float maxStep);
  static inline TerrainRayHit s_terrainRayHit = nullptr;

  // The shadow length for the largest ray fraction t of the box's corners (1 when some corner
  // met no terrain), the box height and the sun direction s.
  static float ShadowLength(float t, float height, const VekVector3& sun);

 private:
  void Link();
  void Unlink();

  const VekMatrix* mMatrix = nullptr;
  const VuvModel* mModel = nullptr;
  VuvShadowProxy* mNextItem = nullptr;
  VuvShadowProxy* mPrevItem = nullptr;
  bool mListed = false;
  float mLength = 0.0f;
  VekVector3 mCentre{0.0f, 0.0f, 0.0f};
  float mRadius = 0.0f;

  static inline VuvShadowProxy* s_first = nullptr;
  static inline VuvShadowProxy* s_last = nullptr;
};
