#pragma once
// The demo mission's sky: a dome of one layer (a hemisphere 1000 m across the camera, shaded from
// a deep blue at the top to a pale blue at the horizon by its texture), the level's ambient
// colour, and the far scene's fog in the horizon's colour, which hides where the far terrain
// ends.

#include <cstdint>

#include "core/VuvColor.h"

class ChunkWriter;

// The dome's model and texture names, and its radius in metres.
inline constexpr char kDemoSkyDomeModel[] = "demo_sky_dome";
inline constexpr char kDemoSkyTexture[] = "demo_sky";
inline constexpr float kDemoSkyDomeRadius = 1000.0f;
// The gradient's ends.
inline constexpr VuvColor kDemoSkyZenith{60, 110, 190, 255};
inline constexpr VuvColor kDemoSkyHorizon{170, 200, 225, 255};

// The dome's texture ("tex_"): side x side texels, rows from the zenith's colour (top) to the
// horizon's (bottom), linearly by row centre.
void WriteDemoSkyTexture(ChunkWriter& w, const char* name, int side, VuvColor zenith, VuvColor horizon);
// The dome's model ("modl"): a hemisphere of the radius seen from inside, with a skirt 10 degrees
// below the horizon; texture v runs from 0 at the zenith to 1 at the horizon, u is 0.5.
void WriteDemoSkyDomeModel(ChunkWriter& w, const char* name, float radius, const char* texture);
// The "sky_" chunk: the dome enabled with the model as its one layer, the ambient colour, the
// far scene's fog and the far terrain's distance and textures (the ground level's "demo_grass"
// and "demo_detail", read before the sky).
void WriteDemoSkyConfig(ChunkWriter& w);
// All three, texture and model first (the dome finds its model by name as it reads).
void WriteDemoSky(ChunkWriter& w);
