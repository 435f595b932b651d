#pragma once
// VuvDropShadowManager: cheap drop shadows of soldiers, droids, walkers and items - a dark
// textured quad laid on the ground under each and stretched away from the light. AddShadow
// collects them during the scene walk (at most 32 a frame; further ones overwrite the 32nd);
// the shadow quad draws them as one triangle strip with the shader of the last texture given
// and empties the list. With the render options' shadow level 0 nothing is collected.
//
// The renderable exists from Init to Cleanup (one game state) and is never in a front-end
// list. Main thread only.

#include <cstdint>

#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"

class pcVuvShader;

class DropShadowRenderable : public Renderable {
 public:
  static constexpr int kMaxShadows = 32;
  static constexpr float MIN_COS_VIEW_ANGLE = 0.05f;
  static constexpr float FADE_COS_VIEW_ANGLE = 0.15f;

  struct Shadow {
    VekVector3 corners[4];  // world space
    VuvColor colour;        // black, alpha the opacity
  };

  DropShadowRenderable() : Renderable(RENDERABLE_PHASE_NEAR) {}
  ~DropShadowRenderable() override;

  // Texture hash, position, ground normal, light direction, start and end distances, width,
  // opacity (0..1). Uses the current camera (none: the shadow is dropped).
  void AddShadow(uint32_t texture, const VekVector3& position, const VekVector3& normal,
                 const VekVector3& light, float start, float end, float width, float opacity);
  void Render(uint32_t flags) const override;

  int GetCount() const { return mCount; }
  const Shadow& GetShadow(int i) const { return mShadows[i]; }
  uint32_t GetTexture() const { return mTexture; }

  // The strip's vertices (20-byte compressed-texture-coordinate or 24-byte layout) and indices
  // for the shadows held, with alpha scaled by lightShare; the counts are 4 and 6 per shadow,
  // less 2 indices.
  void WriteStrip(void* vertices, uint16_t* indices, bool compressed, float lightShare) const;

 private:
  uint32_t mTexture = 0;
  pcVuvShader* mShader = nullptr;
  Shadow mShadows[kMaxShadows] = {};
  mutable int mCount = 0;
  float mCameraLift = 0.1f;
  float mStartOffset = 0.1f;
  float mSizeScale = 1.6f;
};

class VuvDropShadowManager {
 public:
  static void Init();
  static void Cleanup();
  static void AddShadow(uint32_t texture, const VekVector3& position, const VekVector3& normal,
                        const VekVector3& light, float start, float end, float width, float opacity);
  // Draws and empties the frame's shadows (called by the shadow quad).
  static void Render(uint32_t flags);

  static inline DropShadowRenderable* _Instance = nullptr;
  static const uint32_t kuiShader;  // "Particle"
};
