#include "tools/render/HudTextureWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "core/VekHash.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};
// A texture rectangle (u and v from 0 to 1, either order) of one colour.
struct Shape {
  float u0, v0, u1, v1;
  Rgba colour;
};

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kPanel{40, 40, 48, 160};

TextureDesc Atlas(const std::string& name, int size, std::initializer_list<Shape> shapes) {
  std::vector<uint8_t> texels(size_t(size) * size_t(size) * 4, 0);
  for (const Shape& s : shapes) {
    const int x0 = int(std::floor(std::fmin(s.u0, s.u1) * float(size)));
    const int x1 = int(std::ceil(std::fmax(s.u0, s.u1) * float(size)));
    const int y0 = int(std::floor(std::fmin(s.v0, s.v1) * float(size)));
    const int y1 = int(std::ceil(std::fmax(s.v0, s.v1) * float(size)));
    for (int y = y0; y < y1 && y < size; ++y) {
      for (int x = x0; x < x1 && x < size; ++x) {
        uint8_t* t = &texels[(size_t(y) * size_t(size) + size_t(x)) * 4];
        t[0] = s.colour.b;
        t[1] = s.colour.g;
        t[2] = s.colour.r;
        t[3] = s.colour.a;
      }
    }
  }
  return OneLevelTexture(name, int16_t(size), int16_t(size), std::move(texels));
}

// A 32 x 32 icon: a disc of the colour (a ring when hollow) on a transparent ground.
TextureDesc Icon(const std::string& name, Rgba colour, bool hollow) {
  constexpr int kSize = 32;
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (float(x) + 0.5f) / kSize - 0.5f, dy = (float(y) + 0.5f) / kSize - 0.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const bool in = r < 0.45f && (!hollow || r > 0.3f);
      texels.insert(texels.end(), {colour.b, colour.g, colour.r, in ? colour.a : uint8_t(0)});
    }
  }
  return OneLevelTexture(name, kSize, kSize, std::move(texels));
}

// The demo rifle's reticule: a white ring round a white dot, 32 x 32, on a transparent ground.
TextureDesc Reticule(const std::string& name) {
  constexpr int kSize = 32;
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (float(x) + 0.5f) / kSize - 0.5f, dy = (float(y) + 0.5f) / kSize - 0.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const bool in = r < 0.1f || (r > 0.35f && r < 0.45f);
      texels.insert(texels.end(), {255, 255, 255, uint8_t(in ? 255 : 0)});
    }
  }
  return OneLevelTexture(name, kSize, kSize, std::move(texels));
}

// A scope picture's quarter, drawn mirrored round the view's centre: the texture's bottom right
// corner is the centre, black outside the circle through the other corners' edges, clear inside.
TextureDesc ScopeQuarter(const std::string& name) {
  constexpr int kSize = 64;
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = 1.0f - (float(x) + 0.5f) / kSize, dy = 1.0f - (float(y) + 0.5f) / kSize;
      const bool lens = dx * dx + dy * dy < 0.9f * 0.9f;
      texels.insert(texels.end(), {0, 0, 0, uint8_t(lens ? 0 : 255)});
    }
  }
  return OneLevelTexture(name, kSize, kSize, std::move(texels));
}

// A flat square of one colour.
TextureDesc Flat(const std::string& name, int size, Rgba colour) {
  return Atlas(name, size, {{0.0f, 0.0f, 1.0f, 1.0f, colour}});
}

// The round map's mask: opaque white inside the circle touching the edges, clear outside.
TextureDesc CircleMask(const std::string& name) {
  constexpr int kSize = 64;
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float dx = (float(x) + 0.5f) / kSize - 0.5f, dy = (float(y) + 0.5f) / kSize - 0.5f;
      const uint8_t in = dx * dx + dy * dy < 0.25f ? 255 : 0;
      texels.insert(texels.end(), {in, in, in, in});
    }
  }
  return OneLevelTexture(name, kSize, kSize, std::move(texels));
}

constexpr char kHashAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr uint32_t kHashLetters = sizeof kHashAlphabet - 1;

// The multiplicative inverse of an odd number modulo 2^32 (Newton's iteration).
constexpr uint32_t Inverse(uint32_t odd) {
  uint32_t x = odd;
  for (int i = 0; i < 5; ++i) x *= 2u - odd * x;
  return x;
}
static_assert(Inverse(vek::detail::kFnvPrime) * vek::detail::kFnvPrime == 1u);

// The letters of a number written in the alphabet, `count` of them.
std::string Letters(uint32_t index, int count) {
  std::string out;
  for (int i = 0; i < count; ++i, index /= kHashLetters) out += kHashAlphabet[index % kHashLetters];
  return out;
}

}  // namespace

std::string NameHashingTo(uint32_t key, const std::string& prefix) {
  // Meet in the middle: every four letters after the prefix hashed forward, every three last
  // letters undone backward from the key; a forward state equal to a backward one joins them.
  constexpr int kForward = 4, kBackward = 3;
  uint32_t forwardCount = 1, backwardCount = 1;
  for (int i = 0; i < kForward; ++i) forwardCount *= kHashLetters;
  for (int i = 0; i < kBackward; ++i) backwardCount *= kHashLetters;
  const uint32_t start = prefix.empty() ? vek::detail::kFnvOffset : VekHash(prefix.c_str()).Get();
  std::vector<std::pair<uint32_t, uint32_t>> forward(forwardCount);
  for (uint32_t i = 0; i < forwardCount; ++i) {
    uint32_t h = start;
    for (char c : Letters(i, kForward)) h = (h ^ uint32_t(c)) * vek::detail::kFnvPrime;
    forward[i] = {h, i};
  }
  std::sort(forward.begin(), forward.end());
  constexpr uint32_t kUndo = Inverse(vek::detail::kFnvPrime);
  for (uint32_t j = 0; j < backwardCount; ++j) {
    const std::string tail = Letters(j, kBackward);
    uint32_t h = key;
    for (auto c = tail.rbegin(); c != tail.rend(); ++c) h = (h * kUndo) ^ uint32_t(*c);
    const auto at = std::lower_bound(forward.begin(), forward.end(), std::pair<uint32_t, uint32_t>{h, 0});
    if (at != forward.end() && at->first == h) return prefix + Letters(at->second, kForward) + tail;
  }
  return {};
}

TextureDesc MapPicture(const std::string& terrain, float centreX, float centreZ, float halfExtent,
                       float floorHalf, const std::vector<std::pair<float, float>>& posts) {
  constexpr int kSize = 128;
  constexpr Rgba kGround{40, 90, 40, 255}, kFloor{170, 170, 170, 255};
  std::vector<uint8_t> texels;
  const float scale = halfExtent > 0.0f ? 0.5f / halfExtent : 0.0f;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // The texel's world point: u grows with x and v with z over the window round the centre.
      const float wx = centreX + ((float(x) + 0.5f) / kSize - 0.5f) / std::max(scale, 1e-6f);
      const float wz = centreZ + ((float(y) + 0.5f) / kSize - 0.5f) / std::max(scale, 1e-6f);
      Rgba c = std::fabs(wx) <= floorHalf && std::fabs(wz) <= floorHalf ? kFloor : kGround;
      for (const auto& [px, pz] : posts) {
        if ((wx - px) * (wx - px) + (wz - pz) * (wz - pz) <= 9.0f) c = kWhite;
      }
      texels.insert(texels.end(), {c.b, c.g, c.r, c.a});
    }
  }
  return OneLevelTexture(terrain + "_map", kSize, kSize, std::move(texels));
}

std::vector<TextureDesc> HudTextures() {
  return {
      // Person and vehicle panels (the ammunition group reads them mirrored) and their bars.
      Atlas("hud1", 256,
            {{0.0546875f, 0.171875f, 0.984252f, 0.4296875f, kPanel},
             {0.171875f, 0.0390625f, 0.828125f, 0.140625f, kWhite},
             {0.2890625f, 0.4453125f, 0.953125f, 0.7109375f, kPanel},
             {0.3046875f, 0.7578125f, 0.6796875f, 0.8515625f, kWhite}}),
      // The team strip's panel and its two reinforcement bars (white: each bar takes its
      // record's colour), the target panel and bar, the seat frames and markers.
      Atlas("hud2", 256,
            {{0.0390625f, 0.0390625f, 0.9609375f, 0.1875f, kPanel},
             {0.078125f, 0.6875f, 0.4921875f, 0.703125f, kWhite},
             {0.5078125f, 0.6875f, 0.921875f, 0.703125f, kWhite},
             {0.1328125f, 0.359375f, 0.8897638f, 0.6171875f, kPanel},
             {0.25f, 0.765625f, 0.734375f, 0.8671875f, kWhite},
             {0.015625f, 0.3515625f, 0.1015625f, 0.4296875f, {200, 200, 200, 255}},
             {0.015625f, 0.5f, 0.1015625f, 0.578125f, kWhite}}),
      Icon("hud_health", {230, 60, 60, 255}, false),
      Icon("hud_vehiclehealth", {200, 200, 200, 255}, false),
      Icon("hud_active_repair_icon", {60, 200, 90, 255}, false),
      Icon("hud_jetpack_icon", {240, 160, 40, 255}, false),
      Icon("hud_shield_icon", {80, 160, 255, 255}, true),
      Icon("hit_indicator", kWhite, true),
      Flat("ambush_icon", 16, kWhite),
      Flat("tooltip_bg", 16, {0, 0, 0, 160}),
      // The demo rifle's reticule and scope.
      Reticule("demo_reticule"),
      ScopeQuarter("demo_scope"),
      // The map's player marker, post ring and icons (white: the icon takes its side's colour)
      // and the capture flag.
      Icon("player_icon", kWhite, false),
      Icon("hud_icon_flash", kWhite, true),
      Icon("hud_map_post", kWhite, false),
      Icon("hud_map_soldier", kWhite, false),
      Flat("hud_flag_timer", 16, kWhite),
      // The round map's mask, known only by its key.
      CircleMask(NameHashingTo(kMapCircleMaskKey, "hud_mask_")),
      // The statistics column and the connection-quality warning.
      Icon("stats_kills", {230, 60, 60, 255}, false),
      Icon("stats_deaths", {200, 200, 200, 255}, true),
      Icon("stats_cpp", {80, 160, 255, 255}, false),
      Icon("qos_veryverybad", {255, 60, 30, 255}, true),
  };
}
