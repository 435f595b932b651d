#pragma once
// The text of a fragment program as it is compiled for one target configuration. Pixel-
// shader files write a sampler's texture target as a placeholder, "%" and the sampler digit
// ("TEX r0, fragment.texcoord[0], texture[0], %0;"), so one file serves 2D, 3D, cube and
// rectangle textures; samplers whose lookups are projective have their "TEX t<n>" lookups
// rewritten to the projective "TXP t<n>".

#include <cstdint>

#include "port/BXShaderSources.h"

// The program's name of a texture target: "2D", "3D", "CUBE", "RECT", or "" for any other
// value.
const char* bxFragmentTargetName(uint32_t target);

// A copy of text with, for sampler 0 to 7 in turn, every "%<n>" replaced by the target name
// of the configuration's entry n (also where it begins a longer token: "%12" holds "%1"),
// and then, for each projected sampler n, every "TEX t<n>" replaced by "TXP t<n>".
BXString bxExpandFragmentProgram(const BXString& text, const BXPSTargetConfig& config);
