#pragma once
// The HUD's textures for fixtures and the demo: the atlases "hud1" and "hud2" with flat shapes
// at the sub-rectangles the health and ammunition groups read (bars white, so that the bar's
// own colour shows as it is; panel backgrounds dark grey and half transparent; the rest
// transparent), and the named icons, each a flat-coloured shape on a transparent ground.

#include <vector>

#include "tools/render/TextureWriter.h"

// Every HUD texture, in a fixed order.
std::vector<TextureDesc> HudTextures();
