#pragma once
// The demo's shader definitions: one "SHDR" for every shader kind with a named definition, so
// that a device of a programmable pipeline level binds each kind. The "Normal" kind, the
// material of the demo's models, gets its programmable pipeline: vertex programs for each
// lighting variant and pixel programs that light every pixel from the device's lights (the
// fixed-function pipeline lights the vertices); the "Terrain" kind gets programs for every
// state of its programmable pipeline, blending all of a patch's layers in one pass and reading
// the screen-space shadow mask. Every other kind carries its fixed-function definition
// (pipeline 0, wanted on every level), built from the kind's own table, and so draws as it does
// on the fixed-function pipeline.

#include <vector>

#include "tools/render/ShaderDefWriter.h"

// The definitions, the programmable ones with their program texts.
std::vector<ShaderDef> DemoShaderDefs();

// The "Normal" kind's programmable definition alone (tests compile its programs).
ShaderDef DemoNormalShaderDef();

// The "Terrain" kind's programmable definition: programs for every state its programmable
// pipeline chooses, drawing the layers, the baked light, the detail, the shadow mask and point
// lights as the fixed-function passes do (tools/render/DemoTerrainShaderDef.cpp).
ShaderDef DemoTerrainShaderDef();
