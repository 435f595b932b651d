#pragma once
// The demo mission's ground: a 512 m square at 2 m spacing around the origin, so that the posts'
// field, the outposts at x = 60 m and the vehicle area at x = 150 m all lie on it. A plain 0.1 m
// below the floor prop and the vehicle pad, a hill 16 m high west of the field and a basin 3 m
// deep (for water) north-west of it, both clear of the field and the vehicle area. Placements
// that stand on the ground take their heights from the same function.

#include "tools/terrain/PropWriter.h"
#include "tools/terrain/TerrainWriter.h"

// Ground height in metres at world x, z.
float DemoTerrainHeight(float x, float z);
// The whole source: sizes, the height function, sun-lit light, three layers (grass on the
// plain, rock on the hill's steep faces, sand in the basin); render patches when renderPatches
// is set (with a 4 x 4 far terrain).
TerrainSource DemoTerrainSource();
// The basin's water (a plane over it), the terrain's "WATR"; and the point at the middle of its
// surface.
WaterSource DemoWaterSource();
VekVector3 DemoBasinCentre();
// The mission's water configuration (plain water, the water manager's effect scope).
WaterConfigSource DemoWaterConfig();

// The storm mission's ground: the same 512 m square and plain (so the demo world's posts,
// outposts and vehicle area stand on it as on the first mission's), with two long ridges, 10 and
// 14 m high, north and south of the field instead of the hill and the basin; wet dark grass on
// the plain and rock on the ridges' steep faces ("storm_grass", "storm_rock"), no water.
float StormTerrainHeight(float x, float z);
TerrainSource StormTerrainSource();

// Scattered props: layer 0 (grass patches and a collidable rock, "demo_rock") grows on the plain
// west of the field, clear of the posts, the hill and the basin: map x -112 to -48 m, map z -48
// to 48 m (layer cells 249..252 by 253..258), and on x -48 to -32 m, z -48 to -16 m (cells 253 by
// 257..258: the map's z runs against the layer rows), where the mission camera sees it. The foliage bits of a layer cell, and the chunk.
uint8_t DemoFoliageLayers(int lx, int lz);
PropSource DemoPropSource();
