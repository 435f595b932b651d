#pragma once
// The demo missions' skies: a dome of one layer (a sphere 1000 m across the camera, shaded from
// the zenith's colour at the top to the horizon's at the horizon by its texture, and in the
// horizon's colour all the way down below it, so that where the terrain ends the sky's own
// colour shows rather than nothing), the level's ambient colour, and the far scene's fog,
// towards which the far terrain fades with distance. The first mission's sky is clear and
// blue; the storm's is a grey overcast under a dim sun, in which the lightning's flashes show.

#include <cstdint>
#include <optional>

#include "core/VuvColor.h"

class ChunkWriter;

// The dome's model and texture names, and its radius in metres.
inline constexpr char kDemoSkyDomeModel[] = "demo_sky_dome";
inline constexpr char kDemoSkyTexture[] = "demo_sky";
inline constexpr float kDemoSkyDomeRadius = 1000.0f;
// The gradient's ends.
inline constexpr VuvColor kDemoSkyZenith{60, 110, 190, 255};
inline constexpr VuvColor kDemoSkyHorizon{170, 200, 225, 255};

// One mission's sky: its dome's texture and model, the gradient's ends, the far terrain's
// colour texture (a texture of the mission's ground level, read before the sky), the far fog's
// range in metres and colour, the ambient colour and, when given, the sun's colour.
struct DemoSkySettings {
  const char* texture = kDemoSkyTexture;
  const char* model = kDemoSkyDomeModel;
  VuvColor zenith = kDemoSkyZenith, horizon = kDemoSkyHorizon;
  const char* farTexture = "demo_grass";
  float farFogStart = 150.0f, farFogEnd = 700.0f;
  VuvColor fog = kDemoSkyHorizon;
  VuvColor ambient{128, 128, 128, 255};
  std::optional<VuvColor> sun;
};
// The first mission's sky.
DemoSkySettings DemoSky();
// The storm's: a grey overcast, its far terrain in the storm's grass ("storm_grass"), a dim sun
// and ambient light. Its fog takes the horizon's colour as the sky dome shows it between the
// lightning's flashes (the storm leaves the dome at 60 % of its colour after each).
DemoSkySettings StormSky();

// The dome's texture ("tex_"): side x side texels, rows from the zenith's colour (top) to the
// horizon's (bottom), linearly by row centre.
void WriteDemoSkyTexture(ChunkWriter& w, const char* name, int side, VuvColor zenith, VuvColor horizon);
// The dome's model ("modl"): a hemisphere of the radius seen from inside with a skirt 10 degrees
// below the horizon or, closed, a whole sphere (the missions' domes); texture v runs from 0 at
// the zenith to 1 at the horizon and keeps the horizon's row below it, u is 0.5.
void WriteDemoSkyDomeModel(ChunkWriter& w, const char* name, float radius, const char* texture,
                           bool closed = false);
// The "sky_" chunk: the dome enabled with the model as its one layer, the ambient colour (and
// the sun's), the far scene's fog and the far terrain's distance and textures (the far texture
// and "demo_detail", read before the sky). Without settings, the first mission's.
void WriteDemoSkyConfig(ChunkWriter& w, const DemoSkySettings& sky);
void WriteDemoSkyConfig(ChunkWriter& w);
// All three, texture and model first (the dome finds its model by name as it reads).
void WriteDemoSky(ChunkWriter& w, const DemoSkySettings& sky);
void WriteDemoSky(ChunkWriter& w);
