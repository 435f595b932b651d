#pragma once
// GrassPatchRenderable: a grass type's render data (see PatchRenderable): per pass the blades
// sorted far to near and written as quads; besides the two foliage shaders it keeps the
// particle shader of transparent types. Texture layouts: 1 for patch type 4 (a 2 x 2 atlas),
// 2 for type 6 (four narrow standing cells and two wide bent ones), 0 for every other type.

#include <cstdint>

#include "world/entities/GrassPatchClass.h"
#include "world/entities/PatchRenderable.h"

class GrassPatchRenderable : public PatchRenderable {
 public:
  explicit GrassPatchRenderable(GrassPatchClass* type);
  ~GrassPatchRenderable() override;

  // The per-pass fill.
  void Render(uint32_t flags) const override;

  pcVuvShader* GetShaderTransparent() const { return mShaderTransparent; }

 protected:
  VekVector3 RecordPosition(int32_t i) const override;
  void WriteRecord(int32_t i) override;
  void SetCameraVectors(const VekVector3& x, const VekVector3& y, const VekVector3& z,
                        float s) override;

 private:
  void AddParticle(const GrassPatchClass::GrassParticle& p, int32_t index);

  GrassPatchClass* mClass;
  pcVuvShader* mShaderTransparent = nullptr;
};
