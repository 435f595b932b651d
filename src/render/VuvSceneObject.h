#pragma once
// VuvSceneObject: what the scene manager draws: a render position and radius, the
// level-of-detail record it is budgeted by (not owned), and a draw call per view and pass.
// Placeholder until the scene manager is built: activation only sets a flag and nothing calls
// Render yet.

#include <cstdint>

#include "core/VekVector3.h"

struct VuvLodData;

class VuvSceneObject {
 public:
  explicit VuvSceneObject(const VuvLodData* lodData) : mLodData(lodData) {}
  virtual ~VuvSceneObject() { Deactivate(); }
  VuvSceneObject(const VuvSceneObject&) = delete;
  VuvSceneObject& operator=(const VuvSceneObject&) = delete;

  // Enters or leaves the scene.
  void Activate() { mActive = true; }
  void Deactivate() { mActive = false; }
  bool IsSceneActive() const { return mActive; }

  void SetRenderPos(const VekVector3& position) { mRenderPos = position; }
  void SetRenderRadius(float radius) { mRenderRadius = radius; }
  const VekVector3& GetRenderPos() const { return mRenderPos; }
  float GetRenderRadius() const { return mRenderRadius; }
  const VuvLodData* GetLodData() const { return mLodData; }
  void SetLodData(const VuvLodData* lodData) { mLodData = lodData; }

  // Draws the object at a detail level with an alpha (0..1) and render flags.
  virtual void Render(uint8_t level, float alpha, uint32_t flags) {
    (void)level;
    (void)alpha;
    (void)flags;
  }

 private:
  const VuvLodData* mLodData;
  VekVector3 mRenderPos{0.0f, 0.0f, 0.0f};
  float mRenderRadius = 0.0f;
  bool mActive = false;
};
