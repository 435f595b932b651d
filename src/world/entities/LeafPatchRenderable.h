#pragma once
// LeafPatchRenderable: a leaf type's render data (see PatchRenderable): per pass the leaves
// sorted far to near and written as camera-facing quads pulled 0.1 toward the camera. Layout 1
// (a 2 x 2 atlas) for patch type 4, layout 0 otherwise; no transparent shader.

#include <cstdint>

#include "world/entities/LeafPatchClass.h"
#include "world/entities/PatchRenderable.h"

class LeafPatchRenderable : public PatchRenderable {
 public:
  explicit LeafPatchRenderable(LeafPatchClass* type);

  void Render(uint32_t flags) const override;
  float GetSortThreshold() const { return mSortThreshold; }

 protected:
  VekVector3 RecordPosition(int32_t i) const override;
  void WriteRecord(int32_t i) override;
  void SetCameraVectors(const VekVector3& x, const VekVector3& y, const VekVector3& z,
                        float s) override;

 private:
  float mSortThreshold;
  LeafPatchClass* mClass;
};
