#pragma once
// WeatherWriter: the weather managers' scopes ("Wind", "Precipitation") of an effect chunk,
// from one settings record; the demo's light rain is one such record.
//
//   EffectWriter fx(w);
//   fx.Begin("weather");
//   WriteWeather(fx, DemoWeather());
//   fx.End();
//
// A ground effect names a particle definition that must be read before the weather (the
// precipitation looks its class up while it reads its scope).

#include <cstdint>
#include <string>

#include "tools/effects/EffectWriter.h"

struct WeatherSettings {
  // Wind: base velocity (x, z) in world units per second, gust range and gusts per second.
  bool wind = true;
  float windX = 0.0f, windZ = 0.0f;
  float gustRange = 0.0f;
  float gustRate = 0.0f;
  // Precipitation: "Streaks" (rain) or another name (quads, with a texture).
  bool precipitation = true;
  std::string type = "Streaks";
  std::string texture;
  float density = 30.0f;
  float range = 10.0f;
  float particleSize = 0.02f;
  uint8_t color[4] = {192, 192, 192, 160};
  float alphaMin = 0.5f, alphaMax = 0.5f;
  float fallSpeed = 10.0f;
  float driftSpeed = 1.0f;
  float streakFrames = 1.0f;  // frames of 1/30 s a streak shows
  std::string groundEffect;   // empty: none
  float groundEffectsPerSecond = 10.0f;
  float groundEffectSpread = 20.0f;
};

// A thunderstorm: the lightning manager's scope and the "skybolt" bolt class it drops from the
// sky.
struct StormSettings {
  uint8_t flashColor[3] = {239, 248, 255};
  float burstIntervalMin = 3.0f, burstIntervalMax = 8.0f;  // seconds between bursts
  float flashCountMin = 2.0f, flashCountMax = 5.0f;
  std::string burstSound, flashSound;  // empty: none
  // The sky bolt: texture, width and life.
  std::string boltTexture;
  float boltWidth = 2.0f;
  float boltLife = 1.0f;
};

// The managers' scopes inside an open effect chunk.
void WriteWeather(EffectWriter& fx, const WeatherSettings& weather);

// The demo's weather: a steady breeze with gusts and light rain that splashes on the ground
// ("demo_rain_splash").
WeatherSettings DemoWeather();

// The lightning manager's scope and the sky bolt class inside an open effect chunk.
void WriteStorm(EffectWriter& fx, const StormSettings& storm);

// The storm mission's weather: strong gusting wind and heavy rain splashing on the ground
// ("demo_rain_splash"), and its thunderstorm (bursts every 2 to 5 s, sky bolts of "storm_bolt",
// thunder from "demo_blast_sound").
WeatherSettings StormWeather();
StormSettings DemoStorm();
