#include "tools/terrain/DemoSky.h"

#include <cmath>
#include <vector>

#include "tools/chunk/ChunkWriter.h"
#include "tools/render/ModelWriter.h"
#include "tools/render/TextureWriter.h"

namespace {

// The sky chunk's keys.
constexpr uint32_t kSkyInfo = 0x06C0D3E6, kDomeInfo = 0x185AB6C2;
constexpr uint32_t kDomeEnable = 0xAF8BB8CE, kAmbientColor = 0x627EBB4A, kFarSceneRange = 0x01192B7B;
constexpr uint32_t kDomeLayer = 0x82681057, kModelName = 0x2A6D8591;
constexpr uint32_t kFarSceneInfo = 0xDDF0C29E, kRenderDistance = 0xE6915CF6;
constexpr uint32_t kTexture = 0x3C6468F4, kFarDetailTexture = 0x3F2E0EAF;
constexpr uint32_t kFarFogStart = 0xCC60F1A1, kFarFogEnd = 0x7E28D534, kFarFogColor = 0x023B1FCE;
constexpr uint32_t kSunInfo = 0x3780C8F9, kColor = 0x3D7E6258;

constexpr float kPi = 3.14159265f;

// The texture being written (MakeEncoding's fill takes no state of its own).
int sSide = 0;
VuvColor sZenith, sHorizon;

}  // namespace

void WriteDemoSkyTexture(ChunkWriter& w, const char* name, int side, VuvColor zenith, VuvColor horizon) {
  sSide = side;
  sZenith = zenith;
  sHorizon = horizon;
  TextureDesc texture{name, {}, {}};
  texture.encodings.push_back(MakeEncoding(
      0x15 /* A8R8G8B8 */, int16_t(side), int16_t(side), 1, 1, 1, 1, [](uint32_t, size_t at) {
        const float t = (float(at / 4 / size_t(sSide)) + 0.5f) / float(sSide);
        const auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::lround(float(a) + (float(b) - float(a)) * t)); };
        switch (at % 4) {  // blue, green, red, alpha
          case 0: return mix(sZenith.b, sHorizon.b);
          case 1: return mix(sZenith.g, sHorizon.g);
          case 2: return mix(sZenith.r, sHorizon.r);
          default: return uint8_t(255);
        }
      }));
  WriteTexture(w, texture);
}

void WriteDemoSkyDomeModel(ChunkWriter& w, const char* name, float radius, const char* texture, bool closed) {
  // Ring elevations in degrees up to the zenith (one vertex), 10 degrees apart from the skirt's
  // edge just below the horizon up, where the gradient runs; a closed dome starts at the nadir
  // (one vertex).
  std::vector<float> rings;
  if (closed) rings = {-90.0f, -60.0f, -30.0f};
  for (int r = 0; r <= 10; ++r) rings.push_back(-10.0f + 10.0f * float(r));
  const int kRings = int(rings.size()), kSegments = 24;
  const auto single = [&](int r) { return std::fabs(rings[size_t(r)]) >= 90.0f; };
  ModelMesh mesh;
  std::vector<uint16_t> first;  // each ring's first vertex
  for (int r = 0; r < kRings; ++r) {
    const float degrees = rings[size_t(r)];
    const float e = degrees * kPi / 180.0f;
    const int count = single(r) ? 1 : kSegments;
    first.push_back(uint16_t(mesh.positions.size() / 3));
    for (int s = 0; s < count; ++s) {
      const float a = 2.0f * kPi * float(s) / float(kSegments);
      mesh.positions.insert(mesh.positions.end(),
                            {radius * std::cos(e) * std::cos(a), radius * std::sin(e), radius * std::cos(e) * std::sin(a)});
      // v from 0 at the zenith to 1 at the horizon; below it the horizon's row.
      mesh.uvs.insert(mesh.uvs.end(), {0.5f, std::fmin(1.0f - degrees / 90.0f, 0.99f)});
    }
  }
  const auto at = [&](int r, int s) {
    return uint16_t(single(r) ? first[size_t(r)] : first[size_t(r)] + s % kSegments);
  };
  // Each triangle wound counter-clockwise seen from the dome's centre.
  const auto add = [&](uint16_t a, uint16_t b, uint16_t c) {
    const float* p = mesh.positions.data();
    const float e1[3] = {p[3 * b] - p[3 * a], p[3 * b + 1] - p[3 * a + 1], p[3 * b + 2] - p[3 * a + 2]};
    const float e2[3] = {p[3 * c] - p[3 * a], p[3 * c + 1] - p[3 * a + 1], p[3 * c + 2] - p[3 * a + 2]};
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const bool outward = n[0] * p[3 * a] + n[1] * p[3 * a + 1] + n[2] * p[3 * a + 2] > 0.0f;
    mesh.triangles.insert(mesh.triangles.end(), {a, outward ? c : b, outward ? b : c});
  };
  for (int r = 0; r + 1 < kRings; ++r) {
    for (int s = 0; s < kSegments; ++s) {
      if (!single(r)) add(at(r, s), at(r, s + 1), at(r + 1, s));
      if (r + 2 < kRings) add(at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
    }
  }
  WriteMeshModel(w, name, mesh, texture);
}

DemoSkySettings DemoSky() { return DemoSkySettings{}; }

DemoSkySettings StormSky() {
  DemoSkySettings s;
  s.texture = "storm_sky";
  s.model = "storm_sky_dome";
  s.zenith = VuvColor{95, 100, 115, 255};
  s.horizon = VuvColor{190, 195, 205, 255};
  s.farTexture = "storm_grass";
  // The sky bolts fall 800 m away: a thicker fog would hide them.
  s.farFogStart = 150.0f;
  s.farFogEnd = 1100.0f;
  // 60 % of the horizon's colour, as the dome shows it between flashes.
  s.fog = VuvColor{114, 117, 123, 255};
  s.ambient = VuvColor{80, 80, 90, 255};
  s.sun = VuvColor{110, 110, 120, 255};
  return s;
}

void WriteDemoSkyConfig(ChunkWriter& w, const DemoSkySettings& sky) {
  const auto colour = [](VuvColor c) {
    return std::vector<ChunkWriter::Value>{float(c.r), float(c.g), float(c.b)};
  };
  w.BeginConfig("sky_", "demo_sky");
  w.BeginScope(kSkyInfo);
  w.Item(kDomeEnable, {1.0f});
  w.Item(kAmbientColor, colour(sky.ambient));
  w.Item(kFarSceneRange, {1500.0f, 3000.0f});
  w.EndScope();
  if (sky.sun) {
    w.BeginScope(kSunInfo);
    w.Item(kColor, colour(*sky.sun));
    w.EndScope();
  }
  w.BeginScope(kDomeInfo);
  w.BeginScope(kDomeLayer);
  w.Item(kModelName, {sky.model});
  w.EndScope();
  w.BeginScope(kFarSceneInfo);
  // The far terrain in the plain's grass, under the near terrain's flat grey detail (which
  // leaves it as it is).
  w.Item(kTexture, {sky.farTexture});
  w.Item(kFarDetailTexture, {"demo_detail"});
  w.Item(kRenderDistance, {1200.0f});
  w.Item(kFarFogStart, {sky.farFogStart});
  w.Item(kFarFogEnd, {sky.farFogEnd});
  w.Item(kFarFogColor, colour(sky.fog));
  w.EndScope();
  w.EndScope();
  w.EndConfig();
}

void WriteDemoSkyConfig(ChunkWriter& w) { WriteDemoSkyConfig(w, DemoSky()); }

void WriteDemoSky(ChunkWriter& w, const DemoSkySettings& sky) {
  WriteDemoSkyTexture(w, sky.texture, 64, sky.zenith, sky.horizon);
  WriteDemoSkyDomeModel(w, sky.model, kDemoSkyDomeRadius, sky.texture, true);
  WriteDemoSkyConfig(w, sky);
}

void WriteDemoSky(ChunkWriter& w) { WriteDemoSky(w, DemoSky()); }
