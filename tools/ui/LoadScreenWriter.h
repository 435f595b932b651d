#pragma once
// LoadScreenWriter: the loading screen's data files ("Load/load.lvl" and "Load/<map>.lvl") as
// ui/LoadDisplay reads them: a "ucfb" root holding the screen's "tex_" textures, then its "load"
// chunk of compiled configuration: a header, the settings scope (key, then its body of items)
// and one scope per map (its name as the scope item's value) with the title key and the zoom
// records. Settings left empty are not written. Values are written as given (an index of 25, a
// colour of 300), so tests can write out-of-range data too.
//
//   LoadScreenDesc d;
//   d.textures.push_back(FlatTexture("load_back", 64, 64, 0xFF204060));
//   d.plainBackground = "load_back";
//   d.maps.push_back({"demo", "mission.demo.name", {{0, "orbit", 0, 0, 128, 96}}});
//   SaveLoadScreen(path, d);

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/render/TextureWriter.h"

class ChunkWriter;

struct LoadScreenZoom {
  float index = 0;       // the record's place in the chain (0, 1, 2, ...)
  std::string texture;   // the image
  float x = 0, y = 0, width = 0, height = 0;  // the region the next image shows, image pixels
};

struct LoadScreenMap {
  std::string name;                   // the map (the first four characters of the mission)
  std::string titleKey;               // localized-text key of the title; empty: none
  std::vector<LoadScreenZoom> zooms;  // in chain order
};

struct LoadScreenDesc {
  std::vector<TextureDesc> textures;  // written before the "load" chunk that names them
  // Settings; an empty string or list is not written.
  std::string horizontalSound, verticalSound, zoomInSound, arrivalSound, plainLoopSound;
  std::string plainBackground;
  std::string ringTexture;
  std::vector<std::string> lightTextures;
  std::vector<std::string> selectorTextures;  // line across, line down, corner marker
  std::optional<std::pair<float, float>> timing;  // target time, zoom-in time (seconds)
  std::optional<std::array<float, 3>> ambientColor, sunColor, sunDirection;
  bool withSettings = true;  // false: no settings scope at all
  std::vector<LoadScreenMap> maps;
};

// The "load" chunk alone.
void WriteLoadConfig(ChunkWriter& w, const LoadScreenDesc& desc);
// The textures and the "load" chunk, as children of the chunk the caller has open.
void WriteLoadScreen(ChunkWriter& w, const LoadScreenDesc& desc);
// A whole data file (the "ucfb" root and its children).
std::vector<uint8_t> LoadScreenFile(const LoadScreenDesc& desc);
bool SaveLoadScreen(const std::string& path, const LoadScreenDesc& desc);

// A texture of one flat colour (0xAARRGGBB), one A8R8G8B8 level.
TextureDesc FlatTexture(const std::string& name, int16_t width, int16_t height, uint32_t argb);

// The demo's files. The common one: a flat background "load_background" (colour
// kDemoBackground), the badge's ring and light, the targeting box's lines and corner, and short
// zoom times. The demo map's: two generated images ("load_demo_orbit", "load_demo_ground") with
// a zoom from the first into the second and the mission's name as its title.
inline constexpr uint32_t kDemoBackground = 0xFF1E5A78u;
LoadScreenDesc DemoCommonLoadScreen();
LoadScreenDesc DemoMapLoadScreen();
