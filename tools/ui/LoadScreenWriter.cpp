/*
 * Writes a loading screen's textures and configuration, and builds two demo descriptions to feed
 * it. WriteLoadScreen puts the textures out first and then calls WriteLoadConfig, which nests the
 * settings scope and one scope per map inside the configuration chunk. LoadScreenFile and
 * SaveLoadScreen wrap the same content in a root chunk and differ only in returning the bytes or
 * saving them. The demo images are computed texel by texel from small colour functions, so no
 * image files are needed.
 */
#include "tools/ui/LoadScreenWriter.h"

#include <cmath>

#include "tools/chunk/ChunkWriter.h"
#include "ui/LoadDisplayKeys.h"

namespace {

using Value = ChunkWriter::Value;

void StringItem(ChunkWriter& w, uint32_t key, const std::string& value) {
  if (!value.empty()) w.Item(key, {Value(value)});
}

void FloatsItem(ChunkWriter& w, uint32_t key, const std::optional<std::array<float, 3>>& value) {
  if (value) w.Item(key, {Value((*value)[0]), Value((*value)[1]), Value((*value)[2])});
}

// The whole list becomes one item with a value per string, so the order of the strings is kept.
void ListItem(ChunkWriter& w, uint32_t key, const std::vector<std::string>& values) {
  if (values.empty()) return;
  std::vector<Value> items;
  for (const std::string& v : values) items.emplace_back(v);
  w.Item(key, items);
}

void WriteSettings(ChunkWriter& w, const LoadScreenDesc& d) {
  w.BeginScope(LoadDisplayKey::kSettings);
  StringItem(w, LoadDisplayKey::kHorizontalSound, d.horizontalSound);
  StringItem(w, LoadDisplayKey::kVerticalSound, d.verticalSound);
  StringItem(w, LoadDisplayKey::kZoomInSound, d.zoomInSound);
  StringItem(w, LoadDisplayKey::kArrivalSound, d.arrivalSound);
  StringItem(w, LoadDisplayKey::kPlainLoopSound, d.plainLoopSound);
  StringItem(w, LoadDisplayKey::kPlainBackground, d.plainBackground);
  // The pair goes out as one item, target time first, and is left out altogether when unset.
  if (d.timing) w.Item(LoadDisplayKey::kTiming, {Value(d.timing->first), Value(d.timing->second)});
  FloatsItem(w, LoadDisplayKey::kAmbientColor, d.ambientColor);
  FloatsItem(w, LoadDisplayKey::kSunColor, d.sunColor);
  FloatsItem(w, LoadDisplayKey::kSunDirection, d.sunDirection);
  StringItem(w, LoadDisplayKey::kRingTexture, d.ringTexture);
  ListItem(w, LoadDisplayKey::kLightTextures, d.lightTextures);
  ListItem(w, LoadDisplayKey::kSelectorTextures, d.selectorTextures);
  w.EndScope();
}

void WriteMap(ChunkWriter& w, const LoadScreenMap& map) {
  w.BeginScope(LoadDisplayKey::kMap, {Value(map.name)});
  // The second string is the title's second line, which the loading screen does not show.
  if (!map.titleKey.empty()) w.Item(LoadDisplayKey::kTitle, {Value(map.titleKey), Value("")});
  for (const LoadScreenZoom& z : map.zooms) {
    w.Item(LoadDisplayKey::kZoomRecord, {Value(z.index), Value(z.texture), Value(z.x), Value(z.y),
                                         Value(z.width), Value(z.height)});
  }
  w.EndScope();
}

// B, G, R, A texels of width x height from a colour function of the texel centre (u, v).
template <class Fn>
TextureDesc Generated(const std::string& name, int16_t width, int16_t height, Fn colour) {
  std::vector<uint8_t> texels;
  texels.reserve(size_t(width) * size_t(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Sampling at texel centres keeps u and v strictly between 0 and 1 and the pattern
      // symmetric: at width 8 the first u is 0.0625 and the last 0.9375.
      const uint32_t argb = colour((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height));
      // Lowest byte first turns 0xFF1E5A78 into 78 5A 1E FF, which is the B, G, R, A order.
      texels.push_back(uint8_t(argb));
      texels.push_back(uint8_t(argb >> 8));
      texels.push_back(uint8_t(argb >> 16));
      texels.push_back(uint8_t(argb >> 24));
    }
  }
  return OneLevelTexture(name, width, height, std::move(texels));
}

}  // namespace

void WriteLoadConfig(ChunkWriter& w, const LoadScreenDesc& desc) {
  w.BeginConfig("load", "load");
  if (desc.withSettings) WriteSettings(w, desc);
  for (const LoadScreenMap& map : desc.maps) WriteMap(w, map);
  w.EndConfig();
}

// The caller must have a parent chunk open, as the textures and the configuration are written side
// by side.
void WriteLoadScreen(ChunkWriter& w, const LoadScreenDesc& desc) {
  for (const TextureDesc& texture : desc.textures) WriteTexture(w, texture);
  WriteLoadConfig(w, desc);
}

std::vector<uint8_t> LoadScreenFile(const LoadScreenDesc& desc) {
  ChunkWriter w;
  w.Begin("ucfb");
  WriteLoadScreen(w, desc);
  w.End();
  return w.Data();
}

bool SaveLoadScreen(const std::string& path, const LoadScreenDesc& desc) {
  ChunkWriter w;
  w.Begin("ucfb");
  WriteLoadScreen(w, desc);
  w.End();
  return w.Save(path);
}

TextureDesc FlatTexture(const std::string& name, int16_t width, int16_t height, uint32_t argb) {
  return Generated(name, width, height, [argb](float, float) { return argb; });
}

LoadScreenDesc DemoCommonLoadScreen() {
  LoadScreenDesc d;
  d.textures.push_back(FlatTexture("load_background", 64, 64, kDemoBackground));
  // The badge's ring: a pale band between radii 0.375 and 0.47 of the texture.
  d.textures.push_back(Generated("load_ring", 64, 64, [](float u, float v) {
    // Distance from the texture's middle; at 64 texels the band runs from 24 to about 30 texels
    // out, just inside the edge at 32.
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    return r >= 0.375f && r <= 0.47f ? 0xFFC8DCFFu : 0x00000000u;
  }));
  d.textures.push_back(Generated("load_light", 8, 8, [](float u, float v) {
    // Outside the disc the texels stay white with zero alpha, so filtering across the edge does
    // not darken it.
    return std::hypot(u - 0.5f, v - 0.5f) <= 0.45f ? 0xFFFFFFFFu : 0x00FFFFFFu;
  }));
  d.textures.push_back(FlatTexture("load_box_line_h", 4, 4, 0xFFFFFFFFu));
  d.textures.push_back(FlatTexture("load_box_line_v", 4, 4, 0xFFFFFFFFu));
  d.textures.push_back(FlatTexture("load_box_corner", 12, 12, 0xFFFFD040u));
  // The names from here on must match those of the textures pushed above, since the settings refer
  // to images by name alone.
  d.plainBackground = "load_background";
  d.ringTexture = "load_ring";
  d.lightTextures = {"load_light"};
  d.selectorTextures = {"load_box_line_h", "load_box_line_v", "load_box_corner"};
  // A short chain: a second to close in, a quarter to zoom.
  d.timing = std::make_pair(1.0f, 0.25f);
  return d;
}

LoadScreenDesc DemoMapLoadScreen() {
  LoadScreenDesc d;
  // Leaves the settings scope out, so this file carries just its images and its map.
  d.withSettings = false;
  // From orbit: a green and brown world on black space; then its battlefield, a checker of
  // fields.
  d.textures.push_back(Generated("load_demo_orbit", 256, 256, [](float u, float v) {
    const float r = std::hypot(u - 0.5f, v - 0.5f);
    if (r > 0.42f) return 0xFF05050Fu;
    // Eight by eight cells coloured by the sum of their column and row: cell (4, 4) gives 8 % 3 =
    // 2, green, and cell (4, 5) gives 0, brown.
    return (int(u * 8.0f) + int(v * 8.0f)) % 3 == 0 ? 0xFF8C6E3Cu : 0xFF2E7D32u;
  }));
  d.textures.push_back(Generated("load_demo_ground", 256, 256, [](float u, float v) {
    return (int(u * 4.0f) + int(v * 4.0f)) % 2 == 0 ? 0xFF5A8C3Cu : 0xFF7D6E4Au;
  }));
  // The first record's region covers x 96 to 160 and y 112 to 160 of the 256-pixel orbit image;
  // the last record spans its whole image.
  d.maps.push_back({"demo", "mission.demo.name",
                    {{0, "load_demo_orbit", 96, 112, 64, 48}, {1, "load_demo_ground", 0, 0, 256, 256}}});
  return d;
}
