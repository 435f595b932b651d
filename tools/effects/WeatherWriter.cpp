#include "tools/effects/WeatherWriter.h"

#include "effects/EffectKeys.h"

void WriteWeather(EffectWriter& fx, const WeatherSettings& w) {
  namespace k = effect_keys;
  if (w.wind) {
    fx.BeginManager("Wind");
    fx.Item(k::kEnable, {1.0f});
    fx.Item(k::kVelocity, {w.windX, w.windZ});
    fx.Item(k::kVelocityRange, {w.gustRange});
    fx.Item(k::kVelocityChangeRate, {w.gustRate});
    fx.EndScope();
  }
  if (w.precipitation) {
    fx.BeginManager("Precipitation");
    fx.Item(k::kEnable, {1.0f});
    fx.Item(k::kType, {w.type});
    if (!w.texture.empty()) fx.Item(k::kTexture, {w.texture});
    fx.Item(k::kParticleDensity, {w.density});
    fx.Item(k::kRange, {w.range});
    fx.Item(k::kParticleSize, {w.particleSize});
    fx.Item(k::kColor, {float(w.color[0]), float(w.color[1]), float(w.color[2]), float(w.color[3])});
    fx.Item(k::kAlphaMinMax, {w.alphaMin, w.alphaMax});
    fx.Item(k::kVelocity, {w.fallSpeed});
    fx.Item(k::kVelocityRange, {w.driftSpeed});
    fx.Item(k::kStreakLength, {w.streakFrames});
    if (!w.groundEffect.empty()) {
      fx.Item(k::kGroundEffect, {w.groundEffect});
      fx.Item(k::kGroundEffectsPerSec, {w.groundEffectsPerSecond});
      fx.Item(k::kGroundEffectSpread, {w.groundEffectSpread});
    }
    fx.EndScope();
  }
}

WeatherSettings DemoWeather() {
  WeatherSettings w;
  w.windX = 3.0f;
  w.windZ = 1.5f;
  w.gustRange = 2.0f;
  w.gustRate = 0.25f;
  w.density = 14.0f;
  w.range = 24.0f;
  w.color[0] = 175;
  w.color[1] = 190;
  w.color[2] = 215;
  w.color[3] = 150;
  w.alphaMin = 0.4f;
  w.alphaMax = 0.8f;
  w.fallSpeed = 14.0f;
  w.driftSpeed = 0.5f;
  w.streakFrames = 2.0f;
  w.groundEffect = "demo_rain_splash";
  w.groundEffectsPerSecond = 6.0f;
  w.groundEffectSpread = 20.0f;
  return w;
}
