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

// The managers' scopes inside an open effect chunk.
void WriteWeather(EffectWriter& fx, const WeatherSettings& weather);

// The demo's weather: a steady breeze with gusts and light rain that splashes on the ground
// ("demo_rain_splash").
WeatherSettings DemoWeather();
