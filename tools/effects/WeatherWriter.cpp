/*
 * Turns weather and storm records into manager scopes inside an effect chunk the caller has
 * opened. WriteWeather and WriteStorm each close what they open, so they can follow one another in
 * one chunk. The remaining functions fill records with ready values and write nothing themselves.
 */
#include "tools/effects/WeatherWriter.h"

#include "effects/EffectKeys.h"

void WriteWeather(EffectWriter& fx, const WeatherSettings& w) {
  namespace k = effect_keys;
  // A manager that is switched off gets no scope at all, rather than a scope with its enable item
  // at zero.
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
    // An empty texture name leaves the item out instead of writing an empty string.
    if (!w.texture.empty()) fx.Item(k::kTexture, {w.texture});
    fx.Item(k::kParticleDensity, {w.density});
    fx.Item(k::kRange, {w.range});
    fx.Item(k::kParticleSize, {w.particleSize});
    fx.Item(k::kColor, {float(w.color[0]), float(w.color[1]), float(w.color[2]), float(w.color[3])});
    fx.Item(k::kAlphaMinMax, {w.alphaMin, w.alphaMax});
    fx.Item(k::kVelocity, {w.fallSpeed});
    fx.Item(k::kVelocityRange, {w.driftSpeed});
    fx.Item(k::kStreakLength, {w.streakFrames});
    // The rate and spread describe the named effect, so all three items are written together or
    // not at all.
    if (!w.groundEffect.empty()) {
      fx.Item(k::kGroundEffect, {w.groundEffect});
      fx.Item(k::kGroundEffectsPerSec, {w.groundEffectsPerSecond});
      fx.Item(k::kGroundEffectSpread, {w.groundEffectSpread});
    }
    fx.EndScope();
  }
}

// Fields not set here keep the record's defaults: both managers on, type "Streaks", no texture and
// particle size 0.02.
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

void WriteStorm(EffectWriter& fx, const StormSettings& s) {
  namespace k = effect_keys;
  fx.BeginManager("Lightning");
  fx.Item(k::kEnable, {1.0f});
  // Three components, without the fourth value that the precipitation colour carries.
  fx.Item(k::kColor, {float(s.flashColor[0]), float(s.flashColor[1]), float(s.flashColor[2])});
  fx.Item(0x260e9234, {s.burstIntervalMin, s.burstIntervalMax});  // BurstInterval
  fx.Item(0x67f9208d, {s.flashCountMin, s.flashCountMax});        // FlashCount
  if (!s.burstSound.empty()) fx.Item(0xe46bf7a2, {s.burstSound});  // BurstSound
  if (!s.flashSound.empty()) fx.Item(0x882e50b8, {s.flashSound});  // FlashSound
  fx.EndScope();
  // The bolt class is a sibling of the lightning manager, not a child: the manager's scope has to
  // be closed before this one opens.
  fx.BeginClass(k::kLightningBolt, "skybolt");
  if (!s.boltTexture.empty()) fx.Item(k::kTexture, {s.boltTexture});
  fx.Item(0x95876e1f, {s.boltWidth});  // Width
  fx.Item(0xa40f930a, {s.boltLife});   // LifeSpan
  fx.EndScope();
}

WeatherSettings StormWeather() {
  // Starting from the demo record keeps its drift speed, streak length, ground effect and spread,
  // so changing those in DemoWeather changes the storm too.
  WeatherSettings w = DemoWeather();
  w.windX = 7.0f;
  w.windZ = -3.0f;
  w.gustRange = 4.0f;
  w.gustRate = 0.5f;
  w.density = 40.0f;
  w.range = 24.0f;
  w.color[0] = 200;
  w.color[1] = 210;
  w.color[2] = 230;
  w.color[3] = 220;
  w.alphaMin = 0.6f;
  w.alphaMax = 1.0f;
  w.fallSpeed = 18.0f;
  w.groundEffectsPerSecond = 20.0f;
  return w;
}

// The flash colour and the count of 2 to 5 flashes stay at the record's defaults; bursts and
// flashes share one sound.
StormSettings DemoStorm() {
  StormSettings s;
  s.burstIntervalMin = 2.0f;
  s.burstIntervalMax = 5.0f;
  s.burstSound = "demo_blast_sound";
  s.flashSound = "demo_blast_sound";
  s.boltTexture = "storm_bolt";
  s.boltWidth = 8.0f;
  s.boltLife = 0.8f;
  return s;
}
