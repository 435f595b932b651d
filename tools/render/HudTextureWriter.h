#pragma once
// The HUD's textures for fixtures and the demo: the atlases "hud1" and "hud2" with flat shapes
// at the sub-rectangles the health and ammunition groups and the team strip read (bars white,
// so that the bar's own colour shows as it is; panel backgrounds dark grey and half
// transparent; the rest transparent), and the named icons, each a flat-coloured shape on a
// transparent ground.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/render/TextureWriter.h"

// The key of the round map's mask texture, which has no known name.
constexpr uint32_t kMapCircleMaskKey = 0xAC6A2D32u;

// A name that hashes (VekHash) to the key: the prefix and seven lowercase letters or digits, the
// first such name a meet-in-the-middle search finds; empty when there is none.
std::string NameHashingTo(uint32_t key, const std::string& prefix);

// A terrain's map picture "<terrain>_map", 128 x 128: the ground green, the square floor of the
// half size round the origin grey, and a white disc of radius 3 at each post (x, z). The picture
// spans the window of the half extent round the centre, u along x and v along z, as the full
// map shows it.
TextureDesc MapPicture(const std::string& terrain, float centreX, float centreZ, float halfExtent,
                       float floorHalf, const std::vector<std::pair<float, float>>& posts);

// Every HUD texture, in a fixed order.
std::vector<TextureDesc> HudTextures();
