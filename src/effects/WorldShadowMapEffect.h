#pragma once
// WorldShadowMapEffect: switches on and animates the world shadow map, a tiling texture (cloud
// shadows) that the lighting projects along the sunlight onto the world. The level's
// configuration picks the texture and its world size and, enabled, replaces stencil shadows by
// it; the update moves the projection's offset round an ellipse (amplitude 0 the cosine term,
// amplitude 1 the sine term, in world units) so that the shadows drift. Draws nothing.
// Amplitudes, frequency and clock start at 0. Main thread only.

#include "core/VekVector3.h"
#include "effects/EffectManagers.h"

class WorldShadowMapEffect final : public SKEffectManager<WorldShadowMapEffect> {
 public:
  static constexpr uint32_t kTextureScale = 0x6d9b436e;
  static constexpr uint32_t kAnimationFrequency = 0x1f3b36e9;
  static constexpr uint32_t kAnimationAmplitude0 = 0x60837d9e;
  static constexpr uint32_t kAnimationAmplitude1 = 0x61837f31;

  WorldShadowMapEffect() : SKEffectManager(kManagerRows[kManagerWorldShadowMap]) {}

  // The shadow map is allowed with a programmable pipeline only, and without a configured
  // texture only when the terrain draws by its programs (they build and read the screen-space
  // mask); that is asked at Init and again, once the level's shader definitions are read, by a
  // configuration that disables the manager or else at the first update. Stencil shadows are
  // switched back on. No texture until configured.
  void Init() override;
  void ReadConfig(VekConfig& config) override;
  void Update(float dt) override;
  void Render(uint32_t) const override {}

  const VekVector3& GetAmplitude0() const { return mAmplitude0; }
  const VekVector3& GetAmplitude1() const { return mAmplitude1; }
  float GetFrequency() const { return mFrequency; }

 private:
  VekVector3 mAmplitude0{0.0f, 0.0f, 0.0f};
  VekVector3 mAmplitude1{0.0f, 0.0f, 0.0f};
  float mFrequency = 0.0f;  // revolutions a second
  float mClock = 0.0f;      // seconds
  bool mAwaitTerrain = false;  // programmable, not configured: the terrain's programs not yet seen

  void TakeTerrainMask();
};
