#pragma once
// DustEffectRenderData: a dust type's render data (phase 2, before the near scene). Once per
// frame it sorts the type's particles far to near along the camera's view and writes one
// camera-facing quad per particle into a new triangle-list primitive, which every instance and
// cloud copy of the type then draws with the particle shader at its own matrix. A reflection
// pass builds nothing. Float vertices (0x282, 24 bytes) or, under geometry mode 1, compressed
// ones (0x9282, 16 bytes) in the box -400 .. 400 (positions beyond it are clamped to its
// faces). Colours go out in the device's byte order. Under "/norender" no shader or primitive
// is made. Main thread only.

#include <cstdint>

#include "core/VekHeap.h"
#include "core/VekMatrix.h"
#include "render/Renderable.h"

class DustEffectClass;
class pcVuvPrimitive;
class pcVuvShader;

class DustEffectRenderData : public Renderable {
 public:
  static constexpr uint32_t kFloatFormat = 0x282;
  static constexpr uint32_t kCompressedFormat = 0x9282;
  static constexpr uint32_t kFloatStride = 24;
  static constexpr uint32_t kCompressedStride = 16;
  static constexpr float kHalfBox = 400.0f;

  explicit DustEffectRenderData(DustEffectClass* type);
  ~DustEffectRenderData() override;

  // The frame's build (nothing in a reflection pass).
  void Render(uint32_t flags) const override;
  // The quads of every particle for a camera matrix, far first: 4 vertices of the mode's
  // stride per particle at vertices, 6 indices per particle at indices.
  void WriteQuads(const VekMatrix& camera, bool compressed, uint8_t* vertices,
                  uint16_t* indices) const;

  pcVuvPrimitive* GetPrimitive() const { return mPrimitive; }
  pcVuvShader* GetShader() const { return mShader; }

 private:
  void Build(uint32_t flags);

  DustEffectClass* mClass;
  pcVuvShader* mShader = nullptr;
  VekHeap<int32_t, float>* mHeap = nullptr;
  pcVuvPrimitive* mPrimitive = nullptr;  // this frame's, null in a reflection pass
};
