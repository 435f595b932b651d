#pragma once
// LightningEffect ("Lightning"): a level's thunderstorm. While enabled it makes bursts of
// flashes at random intervals; a flash relights the scene for a fraction of a second (the
// sunlight takes the flash colour, the ambient colours dim and take a share of the sunlight,
// the sky dome and the fog brighten towards white, the terrain shader gets a lightning value)
// and the lights captured before are restored when the burst's last flash curve ends. A burst
// plays its sounds without position while a listener stands outside every sound space.
// Independently it drops a bolt of the "skybolt" class in front of the first view every few
// seconds.
//
// It draws nothing itself. All its randomness is the global (visual) generator's. Off until its
// configuration enables it. Main thread only.

#include <cstdint>

#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "sound/GameSound.h"

class VekConfig;

class LightningEffect final : public SKEffectManager<LightningEffect> {
 public:
  // The terrain shader's lightning value is the flash's excess over the sun times this.
  static constexpr float s_fTerrainLightningFactor = 0.15f;
  // A sky bolt falls this far below its start.
  static constexpr float sLightningLength = 200.0f;
  // The sky bolt class's name hash ("skybolt").
  static const uint32_t kSkyBoltClass;

  LightningEffect();
  ~LightningEffect() override;

  void ReadConfig(VekConfig& config) override;
  void Update(float dt) override;
  void Render(uint32_t) const override {}

  // Whether a sound of the storm may play: a listener in use stands in no sound space.
  static bool ListenerOutdoors();
  // While set, the storm's draws come from it instead of the global generator (tests inject a
  // sequence).
  using Draw = float (*)();
  static inline Draw sDraw = nullptr;

  VuvColor flashColor{239, 248, 255, 255};
  float lightDim = 0.1f;
  float skyDim = 0.4f;
  float minIntensity = 0.9f;
  float flashDuration = 0.2f;  // seconds
  float burstIntervalMin = 3.0f, burstIntervalMax = 8.0f;
  float flashGapMin = 0.08f, flashGapMax = 0.16f;
  uint32_t flashCountMin = 2, flashCountMax = 5;
  float elevationMin = 0.5235988f, elevationMax = 1.0471976f;  // radians
  float skyBoltIntervalMin = 4.0f, skyBoltIntervalMax = 7.0f;

  float GetTimer() const { return mTimer; }
  float GetInterval() const { return mInterval; }
  int32_t GetFlashesRemaining() const { return mFlashesRemaining; }
  float GetSkyBoltTimer() const { return mSkyBoltTimer; }
  bool IsCaptured() const { return mCaptured; }
  const GameSound& GetBurstSound() const { return mBurstSound; }
  const GameSound& GetFlashSound() const { return mFlashSound; }

 private:
  void Capture();
  void Relight(float brightness);
  void Restore();
  void DropSkyBolt(float distance, float height);

  float mTimer = 0.0f;
  float mInterval = 8.0f;
  int32_t mFlashesRemaining = 0;
  float mFlashIntensity = 0.0f;
  float mSunBrightness = 0.0f;
  bool mCaptured = false;
  bool mFlashed = false;  // a flash has started since the configuration was read
  VuvColor mSunlight{}, mAmbient{}, mCharacterAmbient{};
  VuvColorValue mDirectional[2]{};
  VuvColor mFog{};
  GameSound mBurstSound;
  GameSound mFlashSound;
  float mSkyBoltTimer = 0.0f;
};
