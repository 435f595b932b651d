// Decals on written terrains: which placements are refused, the mesh fitted to the height grid,
// the fades in time and with distance, and the joined strips handed to the device.

#include "effects/DecalManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvCamera.h"
#include "support/LogCapture.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "support/TerrainFile.h"

namespace k = effect_keys;

namespace {

// One strip the manager handed over.
struct Strip {
  uint32_t classHash;
  std::vector<Decal::DecalVertex> vertices;
  std::vector<uint16_t> indices;
};
std::vector<Strip> sStrips;

// A 64 x 64 grid of 1 m rising 1/8 m per metre along X (heights exact in height units),
// with or without a hole over x 10..14, z 10..14.
TerrainSource SlopeTerrain(bool hole) {
  TerrainSource s;
  s.pointsPerDimension = 64;
  s.metersPerPoint = 1.0f;
  s.height = [](float x, float) { return 0.125f * (x + 32.0f); };
  if (hole) s.holes.push_back(TerrainHoleSource::Box(10.0f, 10.0f, 14.0f, 14.0f, 0.125f * 44.0f));
  return s;
}

// World coordinates of grid coordinate g (a fraction between points) on the fixture's grid.
float GridX(float g) { return g - 32.0f; }
float GridZ(float g) { return g - 31.0f; }

class EffectDecals : public testing::Test {
 protected:
  void SetUp() override {
    terrain = std::make_unique<LoadedTerrain>(SlopeTerrain(false));
    DecalManager::Create();
    DecalManager::s_pInstance->Init();
    sStrips.clear();
    DecalManager::sStripObserver = [](const DecalClass& c, std::span<const Decal::DecalVertex> v,
                                      std::span<const uint16_t> i) {
      uint32_t hash = 0;
      for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
        if (SKEffect::s_EffectClasses.ValueAt(slot) == &c) hash = SKEffect::s_EffectClasses.KeyAt(slot);
      }
      sStrips.push_back({hash, {v.begin(), v.end()}, {i.begin(), i.end()}});
    };
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
  }
  void TearDown() override {
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    DecalManager::Destroy();
    MemoryPool::DestroyAll();
    DecalManager::sStripObserver = nullptr;
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::pcSetPipelineLevel(0);
    // Format objects made for the programmable pipeline are shared by format flags: a later
    // test drawing the same format on the fixed-function pipeline must not find them (the
    // program cleans them at each state's end, and the pipeline never changes within one).
    pcVuvVertexFormat::Cleanup();
    terrain.reset();
  }

  // One decal class scope named name with the given items.
  static void Class(const std::string& name, const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("decals", [&](EffectWriter& fx) {
      fx.BeginClass(k::kDecal, name);
      items(fx);
      fx.EndScope();
    });
  }
  static DecalClass* Find(const std::string& name) {
    return static_cast<DecalClass*>(SKEffect::FindEffectClass(VekHash(name.c_str()).Get()));
  }
  static int Count(const std::string& name) { return Find(name)->GetDecals().GetCount(); }
  static DecalManager& M() { return *DecalManager::s_pInstance; }
  // A point on the ground at grid coordinates (gx, gz).
  static VekVector3 Ground(float gx, float gz) {
    const float x = GridX(gx), z = GridZ(gz);
    return {x, VuvTerrain::GetInterpolatedHeight(x, z), z};
  }
  // The camera at the point looking down -Z.
  void LookFrom(const VekVector3& eye) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(eye);
    camera.SetMatrix(m);
  }

  std::unique_ptr<LoadedTerrain> terrain;
  VuvCamera camera;
};

}  // namespace

// The class scope's keys and their defaults; a Color of two values is passed over.
TEST_F(EffectDecals, ClassScopeKeysAndDefaults) {
  Class("plain", [](EffectWriter&) {});
  Class("set", [](EffectWriter& fx) {
    fx.Item(k::kTexture, {"scorch_tex"});
    fx.Item(k::kColor, {100.0f, 200.0f, 300.0f});
    fx.Item(k::kLifeTime, {4.0f});
    fx.Item(k::kFadeInTime, {0.5f});
    fx.Item(k::kFadeOutTime, {2.0f});
    fx.Item(k::kMaxDecals, {12.9f});
  });
  Class("short", [](EffectWriter& fx) {
    fx.Item(k::kColor, {10.0f, 20.0f, 30.0f, 40.0f});
    fx.Item(k::kColor, {1.0f, 2.0f});
  });
  const DecalClass* p = Find("plain");
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->lifetime, 10.0f);
  EXPECT_FLOAT_EQ(p->fadeInTime, 0.0f);
  EXPECT_FLOAT_EQ(p->fadeOutTime, 6.0f);
  EXPECT_EQ(p->maxDecals, 40);
  EXPECT_EQ(p->color, (VuvColor{255, 255, 255, 255}));
  EXPECT_TRUE(p->IsListed());
  const DecalClass* s = Find("set");
  EXPECT_EQ(s->texture, VekHash("scorch_tex").Get());
  EXPECT_EQ(s->color, (VuvColor{100, 200, 255, 255}));
  EXPECT_FLOAT_EQ(s->lifetime, 4.0f);
  EXPECT_FLOAT_EQ(s->fadeInTime, 0.5f);
  EXPECT_FLOAT_EQ(s->fadeOutTime, 2.0f);
  EXPECT_EQ(s->maxDecals, 12);
  EXPECT_EQ(Find("short")->color, (VuvColor{10, 20, 30, 40}));
  // Classes are listed in the order they were read.
  ASSERT_EQ(M().GetClasses().GetCount(), 3);
  EXPECT_EQ(M().GetClasses().First(), p);
}

// What is placed and what is refused, silently.
TEST_F(EffectDecals, PlacementsAndRefusals) {
  const VekVector3 centre = Ground(30.5f, 30.5f);
  struct Case {
    const char* name;
    std::string className;
    VekVector3 at;
    float size;
    int placed;
    bool hole = false;
  } cases[] = {
      {"size 0", "scorch", centre, 0.0f, 0},
      {"a class nobody built", "nobody", centre, 1.0f, 0},
      {"on the ground", "scorch", centre, 1.0f, 1},
      {"3 m above the ground, size 2", "scorch", centre + VekVector3(0, 3, 0), 2.0f, 0},
      {"1.5 m above the ground, size 2", "scorch", centre + VekVector3(0, 1.5f, 0), 2.0f, 1},
      {"1.5 m below the ground, size 2", "scorch", centre - VekVector3(0, 1.5f, 0), 2.0f, 1},
      {"a mesh of 81 x 81 vertices", "scorch", centre, 40.0f, 0},
      {"a mesh of 62 x 62 vertices", "scorch", centre, 30.0f, 1},
      {"touching the hole", "scorch", Ground(42.0f, 39.5f), 1.0f, 0, true},
      {"clear of the hole", "scorch", Ground(50.0f, 39.5f), 1.0f, 1, true},
  };
  Class("scorch", [](EffectWriter&) {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hole && !VuvTerrain::SphereIntersectHole(Ground(42.0f, 42.0f), 0.5f)) {
      terrain.reset();
      terrain = std::make_unique<LoadedTerrain>(SlopeTerrain(true));
      ASSERT_TRUE(VuvTerrain::SphereIntersectHole(Ground(42.0f, 42.0f), 0.5f));
    }
    const int before = Count("scorch");
    DecalManager::AddPointDecal(VekHash(c.className.c_str()).Get(), c.at, c.size);
    EXPECT_EQ(Count("scorch") - before, c.placed);
  }
  // Directional decals: along the ground they are placed; straight up or with no direction
  // there is no side axis, and nothing is placed.
  struct Dir {
    VekVector3 direction;
    int placed;
  } dirs[] = {{{0, 0, 1}, 1}, {{1, 0.5f, 1}, 1}, {{0, 1, 0}, 0}, {{0, -2, 0}, 0}, {{0, 0, 0}, 0}};
  for (const Dir& d : dirs) {
    const int before = Count("scorch");
    DecalManager::AddDirectionalDecal(VekHash("scorch").Get(), centre, d.direction, 0.5f);
    EXPECT_EQ(Count("scorch") - before, d.placed) << d.direction.x << " " << d.direction.y << " " << d.direction.z;
  }
}

// A class at its maximum refuses the next decal until one of its decals expires; all classes
// together hold at most the pool's 1000.
TEST_F(EffectDecals, ClassMaximumAndPoolLimit) {
  Class("scorch", [](EffectWriter& fx) { fx.Item(k::kLifeTime, {2.0f}); });
  const VekVector3 at = Ground(20.5f, 20.5f);
  const uint32_t scorch = VekHash("scorch").Get();
  for (int n = 0; n < 41; ++n) DecalManager::AddPointDecal(scorch, at, 0.3f);
  EXPECT_EQ(Count("scorch"), 40);
  M().Update(1.0f);
  DecalManager::AddPointDecal(scorch, at, 0.3f);
  EXPECT_EQ(Count("scorch"), 40);
  M().Update(1.5f);  // the first forty are past their lifetime, the forty-first was refused
  EXPECT_EQ(Count("scorch"), 0);
  DecalManager::AddPointDecal(scorch, at, 0.3f);
  EXPECT_EQ(Count("scorch"), 1);

  for (const char* name : {"a", "b", "c"}) Class(name, [](EffectWriter& fx) { fx.Item(k::kMaxDecals, {400.0f}); });
  for (const char* name : {"a", "b", "c"}) {
    for (int n = 0; n < 333; ++n) DecalManager::AddPointDecal(VekHash(name).Get(), at, 0.3f);
  }
  EXPECT_EQ(Decal::sMemoryPool.GetInUse(), 1000u);
  DecalManager::AddPointDecal(VekHash("a").Get(), at, 0.3f);
  EXPECT_EQ(Count("a"), 333);
  EXPECT_EQ(Decal::sMemoryPool.GetInUse(), 1000u);
}

// Numbers that are not finite are passed over with a warning: a class whose later LifeTime is
// no number keeps the earlier one, and its decals still expire (they stayed for good before).
TEST_F(EffectDecals, DamagedNumbersArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Class("scorch", [nan, inf](EffectWriter& fx) {
    fx.Item(k::kLifeTime, {2.0f});
    fx.Item(k::kLifeTime, {nan});
    fx.Item(k::kFadeOutTime, {inf});
    fx.Item(k::kColor, {10.0f, nan, 30.0f});
  });
  DecalClass* scorch = Find("scorch");
  ASSERT_NE(scorch, nullptr);
  EXPECT_EQ(scorch->lifetime, 2.0f);
  EXPECT_EQ(scorch->fadeOutTime, 6.0f);
  EXPECT_EQ(scorch->color, VuvColor::WHITE);
  EXPECT_TRUE(log.Contains("not a number"));
  DecalManager::AddPointDecal(VekHash("scorch").Get(), Ground(20.5f, 20.5f), 0.3f);
  EXPECT_EQ(Count("scorch"), 1);
  M().Update(2.5f);
  EXPECT_EQ(Count("scorch"), 0);
}

// Size 1 centred at grid coordinate 10.5: grid points 9 to 12 on each axis, rows serpentine
// by their absolute grid row, every vertex 4 cm above its stored height, texture coordinates
// 0..1 over the decal's square with v 0 at its +Z edge.
TEST_F(EffectDecals, MeshFittedToTheGrid) {
  Class("scorch", [](EffectWriter&) {});
  DecalManager::AddPointDecal(VekHash("scorch").Get(), Ground(10.5f, 10.5f), 1.0f);
  ASSERT_EQ(Count("scorch"), 1);
  const Decal& d = *Find("scorch")->GetDecals().First();
  ASSERT_EQ(d.vertexCount, 16u);
  ASSERT_EQ(d.indexCount, 24u);
  for (int b = 0; b < 4; ++b) {
    for (int a = 0; a < 4; ++a) {
      const Decal::DecalVertex& v = d.vertices[size_t(b * 4 + a)];
      EXPECT_FLOAT_EQ(v.x, GridX(float(9 + a)));
      EXPECT_FLOAT_EQ(v.z, GridZ(float(9 + b)));
      EXPECT_FLOAT_EQ(v.y, VuvTerrain::GridHeight(9 + a, 9 + b) + 0.04f);
      EXPECT_FLOAT_EQ(v.u, 0.5f * (1.0f + (float(9 + a) - 10.5f)));
      EXPECT_FLOAT_EQ(v.v, 0.5f * (1.0f - (float(9 + b) - 10.5f)));
      EXPECT_EQ(v.color[0], 255);
    }
  }
  // Row 9 (odd) runs up, row 10 (even) down, row 11 up.
  const std::vector<uint16_t> want = {0, 4, 1, 5, 2, 6, 3, 7,       //
                                      7, 11, 6, 10, 5, 9, 4, 8,     //
                                      8, 12, 9, 13, 10, 14, 11, 15};
  EXPECT_EQ(d.indices, want);
}

// FadeInTime 0.5, LifeTime 10, FadeOutTime 6: up from 0 over the first half second, held,
// down from about 255 between 4 s and 10 s, gone at the first update after 10 s.
TEST_F(EffectDecals, FadesInHoldsFadesOut) {
  Class("scorch", [](EffectWriter& fx) {
    fx.Item(k::kFadeInTime, {0.5f});
    fx.Item(k::kLifeTime, {10.0f});
    fx.Item(k::kFadeOutTime, {6.0f});
  });
  DecalManager::AddPointDecal(VekHash("scorch").Get(), Ground(20.5f, 20.5f), 1.0f);
  const Decal* d = Find("scorch")->GetDecals().First();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->color.a, 255);  // the class alpha at placement
  struct Step {
    float dt;
    int alpha;
  } steps[] = {{0.125f, 63}, {0.125f, 127}, {0.2421875f, 251}, {0.5f, 251}, {3.0f, 251},
               {1.0f, 212}, {2.5f, 106}, {2.0f, 21}, {0.5f, 0}};
  float age = 0.0f;
  for (const Step& s : steps) {
    age += s.dt;
    M().Update(s.dt);
    EXPECT_EQ(d->color.a, s.alpha) << "at " << age << " s";
  }
  M().Update(0.01f);
  EXPECT_EQ(Count("scorch"), 0);
}

// The distance fade in the drawn strip: full near, half at 75 m, nothing at 100 m or behind the
// camera; nothing into reflections. Each decal joins the strip by its repeated first and last
// index.
TEST_F(EffectDecals, DrawnStripFadesWithDistance) {
  Class("scorch", [](EffectWriter& fx) { fx.Item(k::kColor, {40.0f, 30.0f, 20.0f, 200.0f}); });
  const VekVector3 at = Ground(20.5f, 20.5f);
  DecalManager::AddPointDecal(VekHash("scorch").Get(), at, 1.0f);
  struct Case {
    const char* name;
    VekVector3 eye;
    uint32_t flags;
    int strips;
    int alpha;
  } cases[] = {
      {"10 m", at + VekVector3(0, 0, 10), 0, 1, 200},
      {"75 m", at + VekVector3(0, 0, 75), 0, 1, 100},
      {"90 m", at + VekVector3(0, 0, 90), 0, 1, 40},
      {"100 m", at + VekVector3(0, 0, 100), 0, 0, 0},
      {"behind", at - VekVector3(0, 0, 10), 0, 0, 0},
      {"reflection", at + VekVector3(0, 0, 10), 0x200000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sStrips.clear();
    LookFrom(c.eye);
    M().Render(c.flags);
    ASSERT_EQ(int(sStrips.size()), c.strips);
    if (c.strips == 0) continue;
    const Strip& s = sStrips[0];
    ASSERT_EQ(s.vertices.size(), 16u);
    for (const auto& v : s.vertices) {
      EXPECT_EQ(v.color[0], 20);  // the device's order: blue, green, red, alpha
      EXPECT_EQ(v.color[1], 30);
      EXPECT_EQ(v.color[2], 40);
      EXPECT_EQ(v.color[3], c.alpha);
    }
  }
}

// Two decals in one strip: the second's indices follow the first's vertices, and both are
// framed by their repeated first and last index; the reversing device gets alpha, red,
// green, blue.
TEST_F(EffectDecals, JoinedStripAndColourOrder) {
  Class("scorch", [](EffectWriter& fx) { fx.Item(k::kColor, {40.0f, 30.0f, 20.0f}); });
  const uint32_t scorch = VekHash("scorch").Get();
  DecalManager::AddPointDecal(scorch, Ground(20.5f, 20.5f), 1.0f);  // rows 19 (odd) ..
  DecalManager::AddPointDecal(scorch, Ground(25.5f, 21.5f), 0.3f);  // rows 21 .. 22, 2 x 2
  LookFrom(Ground(22.0f, 21.0f) + VekVector3(0, 0, 10));
  M().Render(0);
  ASSERT_EQ(sStrips.size(), 1u);
  const Decal* first = Find("scorch")->GetDecals().First();
  const Decal* second = Find("scorch")->GetDecals().Last();
  ASSERT_EQ(second->vertexCount, 4u);
  std::vector<uint16_t> want;
  want.push_back(first->indices.front());
  want.insert(want.end(), first->indices.begin(), first->indices.end());
  want.push_back(first->indices.back());
  want.push_back(uint16_t(second->indices.front() + 16));
  for (uint16_t i : second->indices) want.push_back(uint16_t(i + 16));
  want.push_back(uint16_t(second->indices.back() + 16));
  EXPECT_EQ(sStrips[0].indices, want);
  EXPECT_EQ(want.size() % 2, 0u);
  EXPECT_EQ(sStrips[0].vertices.size(), 20u);

  BXGLExtensions::Record& ati = BXGLExtensions::sGLExtensionTable[BXGL_ATI_array_rev_comps_in_4_bytes];
  const uint8_t found = ati.found;
  ati.found = 1;
  sStrips.clear();
  M().Render(0);
  ati.found = found;
  ASSERT_EQ(sStrips.size(), 1u);
  const uint8_t* c = sStrips[0].vertices[0].color;
  EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{255, 40, 30, 20}));  // alpha, red, green, blue
}

// A class whose visible decals pass 65,535 vertices is drawn as several strips, none past
// the 16-bit indices.
TEST_F(EffectDecals, LongStripsAreSplit) {
  Class("scorch", [](EffectWriter& fx) { fx.Item(k::kMaxDecals, {100.0f}); });
  const VekVector3 at = Ground(31.5f, 31.5f);
  for (int n = 0; n < 18; ++n) DecalManager::AddPointDecal(VekHash("scorch").Get(), at, 30.0f);
  ASSERT_EQ(Count("scorch"), 18);
  const uint32_t each = Find("scorch")->GetDecals().First()->vertexCount;
  ASSERT_EQ(each, 62u * 62u);
  LookFrom(at + VekVector3(0, 0, 40));
  M().Render(0);
  ASSERT_EQ(sStrips.size(), 2u);
  EXPECT_EQ(sStrips[0].vertices.size(), 17u * each);
  EXPECT_EQ(sStrips[1].vertices.size(), 1u * each);
  for (const Strip& s : sStrips) {
    for (uint16_t i : s.indices) ASSERT_LT(i, s.vertices.size());
  }
}

// A bump-textured class carries the direction towards the sun in the decal's frame (red X,
// green Z, blue Y); on fixed-function hardware it gets no shader and places nothing.
TEST_F(EffectDecals, BumpColourAndFixedFunction) {
  VuvRenderer::SetSunlightDirectionVector(Normalize(VekVector3(0.0f, -0.6f, -0.8f)));
  Class("fixed", [](EffectWriter& fx) { fx.Item(k::kBumpTexture, {"bump"}); });
  EXPECT_FALSE(Find("fixed")->IsListed());
  DecalManager::AddPointDecal(VekHash("fixed").Get(), Ground(20.5f, 20.5f), 1.0f);
  EXPECT_EQ(Count("fixed"), 0);

  VuvRenderer::pcSetPipelineLevel(1);
  Class("bump", [](EffectWriter& fx) {
    fx.Item(k::kBumpTexture, {"bump"});
    fx.Item(k::kColor, {255.0f, 255.0f, 255.0f, 77.0f});
  });
  EXPECT_TRUE(Find("bump")->IsListed());
  // Toward the sun: (0, 0.6, 0.8); a point decal's frame is the world's.
  DecalManager::AddPointDecal(VekHash("bump").Get(), Ground(20.5f, 20.5f), 1.0f);
  ASSERT_EQ(Count("bump"), 1);
  EXPECT_EQ(Find("bump")->GetDecals().First()->color, (VuvColor{127, 230, 204, 77}));
  // A footprint heading along +X: its Z axis is world X, its Y axis world Y.
  DecalManager::AddDirectionalDecal(VekHash("bump").Get(), Ground(20.5f, 20.5f), VekVector3(1, 0, 0), 1.0f);
  ASSERT_EQ(Count("bump"), 2);
  const VuvColor c = Find("bump")->GetDecals().Last()->color;
  EXPECT_EQ(c, (VuvColor{25, 127, 204, 77}));  // X = (0, 0, -1) gives -0.8, Z 0, Y 0.6
}
