#pragma once
// "tex_" chunks as VuvTexture::Read reads them: "NAME", "INFO" (the list of stored
// encodings), then one "FMT_" per encoding with its "INFO" (format, signed 16-bit width,
// height, depth and level count, flags: type in bits 0-7, detail bias in bits 8-15), its
// "FACE" chunks (one, or six for a cube) and their "LVL_" chunks ("INFO": level index and byte
// size; "BODY": the texels in Direct3D's layout). Sizes and counts are written as given, so
// tests can write malformed textures too.

#include <cstdint>
#include <string>
#include <vector>

class ChunkWriter;

struct TextureLevelDesc {
  uint32_t index = 0;
  std::vector<uint8_t> texels;
  int64_t statedSize = -1;  // the "INFO" byte size; -1: the texels' size
};

struct TextureEncodingDesc {
  uint32_t format = 0;
  int16_t width = 0, height = 0, depth = 1, levels = 1;
  uint32_t type = 1;  // 1 2D, 2 cube, 3 volume
  uint32_t detailBias = 0;
  std::vector<std::vector<TextureLevelDesc>> faces;  // per face, its levels
};

struct TextureDesc {
  std::string name;
  std::vector<uint32_t> candidates;  // the "INFO" list; empty: the encodings' formats
  std::vector<TextureEncodingDesc> encodings;
};

void WriteTexture(ChunkWriter& w, const TextureDesc& texture);

// One encoding of `levels` levels from the top, every level's texels made by fill (level
// index, byte offset) in the device's layout; `faces` faces (6 for a cube).
TextureEncodingDesc MakeEncoding(uint32_t format, int16_t width, int16_t height, int16_t depth,
                                 int16_t levels, uint32_t type = 1, uint32_t faces = 1,
                                 uint8_t (*fill)(uint32_t level, size_t at) = nullptr);

// A DXT1 block of 4x4 texels: two RGB565 colours and sixteen 2-bit indices (texel 0 in the
// lowest bits, rows from the top).
std::vector<uint8_t> Dxt1Block(uint16_t colour0, uint16_t colour1, uint32_t indices);

// One A8R8G8B8 level of width x height texels given as (B, G, R, A) per texel.
TextureDesc OneLevelTexture(const std::string& name, int16_t width, int16_t height,
                            std::vector<uint8_t> texels);

// The shader family's named textures, A8R8G8B8 with one level:
// "linear_ramp", 256 x 1, white, alpha 255 at u = 0 falling linearly to 0 at u = 1 (the near-scene
// fade, detail and terrain rules read it in that direction);
// "specularspot", 64 x 64, grey, alpha 255 x max(0, 1 - 2r)^2 with r the distance of the texel
// centre from the texture's centre (in texture units).
// "cube_normalizationmap", a 32 x 32 cube (faces +X, -X, +Y, -Y, +Z, -Z): each texel its unit
// direction n as 0.5 + 0.5 n in red, green, blue, alpha 255;
// "hemisphere_normalizationmap", 32 x 32: (2u - 1, 2v - 1, the root of what is left of 1) at the
// texel centre (u, v), encoded alike (the root 0 outside the unit circle).
// "player_shadow", 64 x 64, the drop shadows' blot: black, alpha 255 x (1 - d^2)^2 inside the
// ellipse that a drop shadow's strip shows (u 0.2 to 0.8 across, v 0 to 1 along), with d the
// texel centre's distance from the middle measured in the ellipse's half axes, 0 outside.
TextureDesc PlayerShadowTexture();
TextureDesc LinearRampTexture();
TextureDesc SpecularSpotTexture();
TextureDesc CubeNormalizationMapTexture();
TextureDesc HemisphereNormalizationMapTexture();
