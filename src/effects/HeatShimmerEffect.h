#pragma once
// HeatShimmerEffect: a refracting sheet standing upright across the view near the far plane,
// through which the scene behind is drawn displaced by a scrolling bump map. The sheet is a
// tessellated band (columns x rows), opaque to the refraction in its middle rows and fading to
// nothing at its top and bottom. Created switched off, render order 10000 (after the rest of
// its phase); the level's configuration switches it on with its Enable item like every manager
// created off, and every scope naming it rebuilds the sheet with the settings then current.
// Tessellation below 1 is raised to 1, above 255 held there (16-bit indices). Its settings
// are class statics. Main thread only.

#include <cstdint>
#include <vector>

#include "effects/EffectManagers.h"

class VekTimeBase;
class pcVuvPrimitive;
class pcVuvShader;

class HeatShimmerEffect final : public SKEffectManager<HeatShimmerEffect> {
 public:
  static constexpr uint32_t kScrollSpeed = 0xdfc96107;
  static constexpr uint32_t kTessellation = 0x99000d04;
  static constexpr uint32_t kBaseHeight = 0xb099ca7c;
  static constexpr uint32_t kShimmerHeight = 0x44fa1876;
  static constexpr uint32_t kDistortionScale = 0x3654d7e0;
  static constexpr uint32_t kBumpMap = 0xa9acf4e1;
  static constexpr uint32_t kMaxTessellation = 255;

  // One sheet vertex (format 642): position, colour (in the device's byte order, as
  // WriteVertexColor writes it), u, v.
  struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
  };
  static_assert(sizeof(Vertex) == 24, "the sheet vertex is format 642's 24 bytes");

  HeatShimmerEffect();

  void Init() override;
  void Cleanup() override;
  void ReadConfig(VekConfig& config) override;
  void Render(uint32_t flags) const override;

  // The sheet of the current settings for a half width: vertices row by row from the top and
  // the strip's indices with the joins between row pairs.
  static void BuildSheet(float halfWidth, std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);
  // The bump map's vertical offset after that many seconds: the fractional scroll x tile V.
  static float ScrollOffset(float seconds);
  const pcVuvPrimitive* GetPrimitive() const { return s_pPrimitive; }

  static inline float s_posY = 0.0f;
  static inline float s_height = 10.0f;
  static inline uint32_t s_tessellationX = 5;
  static inline uint32_t s_tessellationY = 2;
  static inline float s_scrollSpeed = 0.0f;
  static inline float s_distortionScale = 0.003f;
  static inline uint32_t s_bumpMapHash = 0;
  static inline float s_tileU = 1.0f;
  static inline float s_tileV = 1.0f;

 private:
  void PlatformPreReadInit();
  void PlatformPostReadInit();
  void PlatformCleanup();
  void PlatformRender() const;

  static inline const VekTimeBase* s_pTimeBase = nullptr;
  static inline uint64_t s_shimmerTimeStamp = 0;
  static inline pcVuvShader* s_pShimmerShader = nullptr;
  static inline pcVuvPrimitive* s_pPrimitive = nullptr;
};
