/*
 * Writes textures as nested chunks and makes the texels of test and named textures. WriteTexture
 * walks encodings, faces and levels and writes the stated values beside the data. MakeEncoding
 * fills whole mip chains, while the named textures compute one level texel by texel in B, G, R, A
 * order and start from OneLevelTexture. The results are plain descriptions, so a caller can change
 * them before writing.
 */
#include "tools/render/TextureWriter.h"

#include <algorithm>
#include <cmath>

#include "tools/chunk/ChunkWriter.h"
#include "render/VuvTexture.h"

void WriteTexture(ChunkWriter& w, const TextureDesc& texture) {
  w.Begin("tex_");
  w.Chunk("NAME", texture.name);
  w.Begin("INFO");
  std::vector<uint32_t> candidates = texture.candidates;
  if (candidates.empty()) {
    for (const TextureEncodingDesc& e : texture.encodings) candidates.push_back(e.format);
  }
  w.U32(static_cast<uint32_t>(candidates.size()));
  for (uint32_t f : candidates) w.U32(f);
  w.End();
  for (const TextureEncodingDesc& e : texture.encodings) {
    w.Begin("FMT_");
    w.Begin("INFO");
    w.U32(e.format);
    w.S16(e.width);
    w.S16(e.height);
    w.S16(e.depth);
    w.S16(e.levels);
    // Masked so that neither value spills into other bits: type 2 with bias 3 gives 0x0302.
    w.U32((e.type & 0xFF) | (e.detailBias & 0xFF) << 8);
    w.End();
    for (const auto& face : e.faces) {
      w.Begin("FACE");
      for (const TextureLevelDesc& level : face) {
        w.Begin("LVL_");
        w.Begin("INFO");
        w.U32(level.index);
        // Only the stated number changes; the body below keeps its real length.
        w.U32(level.statedSize >= 0 ? static_cast<uint32_t>(level.statedSize)
                                    : static_cast<uint32_t>(level.texels.size()));
        w.End();
        w.Chunk("BODY", level.texels);
        w.End();
      }
      w.End();
    }
    w.End();
  }
  w.End();
}

TextureEncodingDesc MakeEncoding(uint32_t format, int16_t width, int16_t height, int16_t depth,
                                 int16_t levels, uint32_t type, uint32_t faces,
                                 uint8_t (*fill)(uint32_t level, size_t at)) {
  TextureEncodingDesc e;
  e.format = format;
  e.width = width;
  e.height = height;
  e.depth = depth;
  e.levels = levels;
  e.type = type;
  e.faces.resize(faces);
  for (auto& face : e.faces) {
    for (int i = 0; i < levels; ++i) {
      const auto shift = static_cast<uint32_t>(i);
      // Each level halves the sizes, held at 1 or more: 8 x 2 goes 8 x 2, 4 x 1, 2 x 1, 1 x 1.
      const uint64_t size = VuvTexture::pcLevelBytes(format, std::max(uint32_t(width) >> shift, 1u),
                                                     std::max(uint32_t(height) >> shift, 1u),
                                                     std::max(uint32_t(depth) >> shift, 1u));
      TextureLevelDesc level;
      level.index = shift;
      level.texels.resize(size);
      // Without fill each byte is the level index plus 1, so level 0 holds 1s and level 1 holds
      // 2s, which tells the levels apart.
      for (size_t at = 0; at < size; ++at)
        level.texels[at] = fill ? fill(shift, at) : uint8_t(shift + 1);
      face.push_back(std::move(level));
    }
  }
  return e;
}

std::vector<uint8_t> Dxt1Block(uint16_t colour0, uint16_t colour1, uint32_t indices) {
  // Low byte first, whatever the host's byte order: colour 0xF800 becomes 00 F8.
  return {uint8_t(colour0), uint8_t(colour0 >> 8), uint8_t(colour1),       uint8_t(colour1 >> 8),
          uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

TextureDesc OneLevelTexture(const std::string& name, int16_t width, int16_t height,
                            std::vector<uint8_t> texels) {
  TextureEncodingDesc e;
  e.format = 21;  // D3DFMT_A8R8G8B8
  e.width = width;
  e.height = height;
  e.faces = {{TextureLevelDesc{0, std::move(texels), -1}}};
  TextureDesc t;
  t.name = name;
  t.encodings = {e};
  return t;
}

namespace {

// A vector in -1..1 as B, G, R, A bytes 0.5 + 0.5 v, alpha 255.
void AppendNormal(std::vector<uint8_t>& texels, float x, float y, float z) {
  // Maps -1 to 0, 0 to 128 (127.5 rounds away from zero) and 1 to 255; v outside that range would
  // not fit the byte.
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(127.5f + 127.5f * v)); };
  texels.insert(texels.end(), {byte(z), byte(y), byte(x), 255});
}

}  // namespace

TextureDesc LinearRampTexture() {
  std::vector<uint8_t> texels;
  for (int u = 0; u < 256; ++u) {
    const uint8_t alpha = static_cast<uint8_t>(255 - u);
    texels.insert(texels.end(), {255, 255, 255, alpha});
  }
  return OneLevelTexture("linear_ramp", 256, 1, std::move(texels));
}

TextureDesc SpecularSpotTexture() {
  std::vector<uint8_t> texels;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / 64.0f - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / 64.0f - 0.5f;
      // Without the clamp the square would light the corners again, to about alpha 39. The four
      // middle texels have r about 0.011 and reach 244, not 255.
      const float falloff = std::max(0.0f, 1.0f - 2.0f * std::sqrt(dx * dx + dy * dy));
      const uint8_t alpha = static_cast<uint8_t>(std::lround(255.0f * falloff * falloff));
      texels.insert(texels.end(), {128, 128, 128, alpha});
    }
  }
  return OneLevelTexture("specularspot", 64, 64, std::move(texels));
}

TextureDesc PlayerShadowTexture() {
  std::vector<uint8_t> texels;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float du = ((static_cast<float>(x) + 0.5f) / 64.0f - 0.5f) / 0.3f;
      const float dv = ((static_cast<float>(y) + 0.5f) / 64.0f - 0.5f) / 0.5f;
      // du and dv are in half axes, so their sum of squares is the squared distance and needs no
      // root. In the middle rows column 12 has du about -1.016 and gets alpha 0, column 13 gets 1.
      const float inside = std::max(0.0f, 1.0f - (du * du + dv * dv));
      const uint8_t alpha = static_cast<uint8_t>(std::lround(255.0f * inside * inside));
      texels.insert(texels.end(), {0, 0, 0, alpha});
    }
  }
  return OneLevelTexture("player_shadow", 64, 64, std::move(texels));
}

TextureDesc CubeNormalizationMapTexture() {
  constexpr int kSize = 32;
  // Used for name, size and format only; its single empty face is cleared below before the six
  // real ones are added.
  TextureDesc t = OneLevelTexture("cube_normalizationmap", kSize, kSize, {});
  TextureEncodingDesc& e = t.encodings[0];
  e.type = 2;
  e.faces.clear();
  for (int face = 0; face < 6; ++face) {
    std::vector<uint8_t> texels;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        // Taken at texel centres, so s runs from -0.96875 to 0.96875 and does not reach the face's
        // edge.
        const float s = 2.0f * (static_cast<float>(x) + 0.5f) / kSize - 1.0f;
        const float u = 2.0f * (static_cast<float>(y) + 0.5f) / kSize - 1.0f;
        // The direction of the texel on each face, in the cube-map face convention.
        const float dirs[6][3] = {{1, -u, -s}, {-1, -u, s}, {s, 1, u},
                                  {s, -1, -u}, {s, -u, 1},  {-s, -u, -1}};
        const float* d = dirs[face];
        // One component of d is 1 or -1, so len is at least 1 and the division cannot be by zero.
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        AppendNormal(texels, d[0] / len, d[1] / len, d[2] / len);
      }
    }
    e.faces.push_back({TextureLevelDesc{0, std::move(texels), -1}});
  }
  return t;
}

TextureDesc HemisphereNormalizationMapTexture() {
  constexpr int kSize = 32;
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float nx = 2.0f * (static_cast<float>(x) + 0.5f) / kSize - 1.0f;
      const float ny = 2.0f * (static_cast<float>(y) + 0.5f) / kSize - 1.0f;
      // The clamp keeps the root real where the corners leave the unit circle. There x and y stay
      // unscaled: the first texel becomes B 128, G 4, R 4.
      AppendNormal(texels, nx, ny, std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny)));
    }
  }
  return OneLevelTexture("hemisphere_normalizationmap", kSize, kSize, std::move(texels));
}
