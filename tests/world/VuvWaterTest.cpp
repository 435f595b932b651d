// The water's data (the "WATR" chunk, the configuration, the two-source finish), its queries and
// its surface events.

#include "world/VuvWater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/VekConfig.h"
#include "core/VekHash.h"
#include "core/VekMath.h"
#include "core/VekMemChunk.h"
#include "core/VekTimeBase.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"
#include "support/WaterFile.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/terrain/WaterWriter.h"
#include "world/WaterKeys.h"

namespace {

namespace k = water_keys;

// Reads a "WATR" chunk that the writer's calls build (the chunk itself included).
void ReadWater(const std::function<void(ChunkWriter&)>& children) {
  ChunkWriter w;
  w.Begin("WATR");
  children(w);
  w.End();
  VekMemChunk chunk(w.Data());
  VuvWater::Read(chunk);
}

// A 4 x 4 map of 1 m patches from -2 to 2 m, with the given bytes (8 of them).
void ReadMap(const std::vector<uint8_t>& bytes, float height = 0.0f) {
  ReadWater([&](ChunkWriter& w) {
    WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 1);  // size, per byte, m per patch, centre x, z, factor
    w.Chunk("WMAP", bytes);
    WriteWaterLayer(w, "lake", height);
  });
}

class Water : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvRenderer::SetTimeBase(&mClock);
    VuvWater::Init();
  }
  void TearDown() override {
    VuvWater::Cleanup();
    VuvRenderer::SetTimeBase(nullptr);
  }
  // Water time runs on the renderer's time base.
  void Advance(float seconds) { mClock.AdvanceTime(seconds); }

  VekTimeBase mClock;
};

// --- Data ---------------------------------------------------------------------------------------

// The values the finish leaves behind, to compare one order of reading with the other.
struct Finished {
  int divisionsX, divisionsZ, pointsX, ratio, reads;
  float tilesU, velocityU, maskTileU, offset;
  bool drawable;
  bool operator==(const Finished&) const = default;
};
Finished Snapshot() {
  return {VuvWater::m_divisionsPerPatchX, VuvWater::m_divisionsPerPatchZ, VuvWater::m_pointsPerPatchX,
          VuvWater::m_highResLowResRatio, VuvWater::GetNumReads(),     VuvWater::m_tilesU,
          VuvWater::m_velocityU,          VuvWater::m_fSpecularMaskTileU, VuvWater::m_fWaterHeightOffset,
          VuvWater::IsDrawable()};
}

WaterSource Reduced() {
  WaterSource s;
  s.reductionFactor = 2;
  return s;
}
void ReducedConfig(ChunkWriter& w) {
  w.Item(k::kLowResRatio, {32});
  w.Item(k::kPatchDivisions, {16, 16});
  w.Item(k::kTextureTiles, {3.0f, 3.0f});
  w.Item(k::kScrollVelocity, {0.5f, 0.0f});
  w.Item(k::kSpecularMaskTiles, {1.5f, 1.5f});
}

TEST_F(Water, EitherOrderOfChunkAndConfigurationFinishesTheSameAndAThirdReadFinishesNothing) {
  ChunkWriter chunk;
  WriteWater(chunk, Reduced());
  const auto readChunk = [&] {
    VekMemChunk c(chunk.Data());
    VuvWater::Read(c);
  };

  readChunk();
  EXPECT_FALSE(VuvWater::IsDrawable());  // one source: not finished
  ReadWaterConfig(ReducedConfig);
  const Finished chunkFirst = Snapshot();

  VuvWater::Init();
  ReadWaterConfig(ReducedConfig);
  readChunk();
  const Finished configFirst = Snapshot();
  EXPECT_EQ(chunkFirst, configFirst);
  // LowResRatio 32 over 16 divisions becomes 16; the divisions double with the factor.
  EXPECT_EQ(configFirst.ratio, 16);
  EXPECT_EQ(configFirst.divisionsX, 32);
  EXPECT_EQ(configFirst.divisionsZ, 32);
  EXPECT_EQ(configFirst.pointsX, 33);
  EXPECT_FLOAT_EQ(configFirst.tilesU, 6.0f);
  EXPECT_FLOAT_EQ(configFirst.velocityU, 0.25f);
  EXPECT_FLOAT_EQ(configFirst.maskTileU, 3.0f);
  EXPECT_TRUE(configFirst.drawable);

  // A third read counts but scales nothing again.
  readChunk();
  EXPECT_EQ(VuvWater::GetNumReads(), 3);
  EXPECT_EQ(VuvWater::m_divisionsPerPatchX, 32);
  EXPECT_FLOAT_EQ(VuvWater::m_tilesU, 6.0f);
}

TEST_F(Water, MapEntriesAreNibblesTwoToAByteAndPointsOutsideReadTheBorder) {
  // Byte 0 = 0x80: patch (0, 0) has water with a custom patch, patch (1, 0) none. Row 3 ends
  // with water in column 3 (the low nibble of its last byte).
  ReadMap({0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, 1.5f);
  EXPECT_EQ(VuvWater::m_waterMap.size(), 8u);
  struct Case {
    float x, z;
    uint8_t entry;
  } cases[] = {
      {-1.5f, -1.5f, 8},   // patch (0, 0)
      {-0.5f, -1.5f, 0},   // patch (1, 0)
      {-102.0f, -1.5f, 8}, // far left: column 0
      {1.5f, 1.5f, 1},     // patch (3, 3)
      {500.0f, 500.0f, 1}, // beyond the far corner: (3, 3)
      {1.5f, -1.5f, 0},    // patch (3, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    EXPECT_EQ(VuvWater::GetMapEntry(c.x, c.z), c.entry);
    float height = -99.0f;
    EXPECT_EQ(VuvWater::GetWaterHeight(VekVector3(c.x, 7.0f, c.z), height), c.entry != 0);
    if (c.entry != 0) {
      EXPECT_FLOAT_EQ(height, 1.5f);  // entry 8 alone is water too
    }
  }
  // The water's box.
  EXPECT_EQ(VuvWater::m_worldMin, VekVector3(-2.0f, 0.5f, -2.0f));
  EXPECT_EQ(VuvWater::m_worldMax, VekVector3(2.0f, 21.5f, 2.0f));
}

TEST_F(Water, OnlyTheFirstLayerSetsTheHeight) {
  ReadWater([](ChunkWriter& w) {
    WriteWaterLayer(w, "first", 3.0f);  // before INFO: LAYR may come anywhere
    WriteWaterInfo(w, 2, 2, 4.0f, 4.0f, 4.0f, 1);
    w.Chunk("WMAP", std::vector<uint8_t>{0x11, 0x11});
    WriteWaterLayer(w, "second", 9.0f);
  });
  float height = 0.0f;
  ASSERT_TRUE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
  EXPECT_FLOAT_EQ(height, 3.0f);
}

// A first layer whose height is not a number is ignored: the surface and the water's box keep
// the height before it, and no later layer replaces it.
TEST_F(Water, ALayerHeightThatIsNotANumberLeavesTheHeight) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    VuvWater::Init();
    ReadMap(std::vector<uint8_t>(8, 0x11), 3.0f);
    VuvWater::Init();
    LogCapture log;
    ReadWater([&](ChunkWriter& w) {
      WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 1);
      w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11));
      WriteWaterLayer(w, "lake", bad);
      WriteWaterLayer(w, "second", 9.0f);
    });
    EXPECT_TRUE(log.Contains("LAYR height"));
    float height = 0.0f;
    ASSERT_TRUE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
    EXPECT_FLOAT_EQ(height, 3.0f);
    EXPECT_FLOAT_EQ(VuvWater::m_worldMin.y, 2.0f);
    EXPECT_FLOAT_EQ(VuvWater::m_worldMax.y, 23.0f);
  }
}

TEST_F(Water, ConfigurationColoursTextureSetsAndLimits) {
  LogCapture log;
  VuvWater::m_windDirectionX = 1.0f;
  VuvWater::m_windDirectionZ = 0.0f;
  ReadWaterConfig([](ChunkWriter& w) {
    w.Item(k::kRefractionColor, {300.0f, -5.0f, 128.0f});
    w.Item(k::kUnderwaterColor, {10.0f, 20.0f, 30.0f, 40.0f});
    w.Item(k::kNormalMapTextures, {"wave", 3, 10.0f});
    w.Item(k::kBumpMapTextures, {"bump", 60, 5.0f});  // too many frames
    w.Item(k::kWindDirection, {0.0f, 0.0f});         // no direction
    w.Item(k::kLowResRatio, {0});
    w.Item(k::kFresnelMinMax, {0.1f});               // too few values
    w.Item(0x12345678, {1.0f});                       // unknown key
  });
  EXPECT_EQ(VuvWater::m_refractionColor, VuvColor(255, 0, 128, 255));
  EXPECT_EQ(VuvWater::m_underwaterColor, VuvColor(10, 20, 30, 40));
  ASSERT_EQ(VuvWater::m_normalMapTextures.count, 3u);
  EXPECT_EQ(VuvWater::m_normalMapTextures.frames[0], VekHash("wave0").Get());
  EXPECT_EQ(VuvWater::m_normalMapTextures.frames[1], VekHash("wave1").Get());
  EXPECT_EQ(VuvWater::m_normalMapTextures.frames[2], VekHash("wave2").Get());
  EXPECT_FLOAT_EQ(VuvWater::m_normalMapTextures.rate, 10.0f);
  EXPECT_EQ(VuvWater::m_bumpMapTextures.count, 50u);
  EXPECT_EQ(VuvWater::m_bumpMapTextures.frames[49], VekHash("bump49").Get());
  EXPECT_TRUE(log.Contains("60 frames"));
  EXPECT_EQ(VuvWater::m_windDirectionX, 1.0f);  // kept
  EXPECT_EQ(VuvWater::m_windDirectionZ, 0.0f);
  EXPECT_TRUE(log.Contains("WindDirection"));
  EXPECT_EQ(VuvWater::m_highResLowResRatio, 1);  // 0 counts as 1
  EXPECT_FLOAT_EQ(VuvWater::m_fresnelMin, 0.2f);  // the short item changed nothing
  EXPECT_TRUE(log.Contains("FresnelMinMax"));
}

// Numbers of the configuration that are not numbers: each item is ignored with a warning, and
// the value it would have set stays what a sound item set before it.
TEST_F(Water, ConfigurationItemsHoldingValuesThatAreNotNumbersAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    uint32_t key;
    const char* name;
    std::vector<ChunkWriter::Value> good, bad;
    float* value;  // a member the item sets
    float expected;  // what the sound item set it to
  } cases[] = {
      {k::kWindSpeed, "WindSpeed", {12.0f}, {nan}, &VuvWater::m_windSpeed, 12.0f},
      {k::kPhillipsConstant, "PhillipsConstant", {0.5f}, {inf}, &VuvWater::m_phillipsConstant, 0.5f},
      {k::kScrollVelocity, "ScrollVelocity", {0.1f, 0.2f}, {0.1f, nan}, &VuvWater::m_velocityV, 0.2f},
      {k::kTextureTiles, "TextureTiles", {3.0f, 4.0f}, {nan, 4.0f}, &VuvWater::m_tilesU, 3.0f},
      {k::kFoamTiles, "FoamTiles", {2.0f, 5.0f}, {2.0f, -inf}, &VuvWater::m_foamTilesV, 5.0f},
      {k::kFresnelMinMax, "FresnelMinMax", {0.3f, 0.8f}, {nan, 0.8f}, &VuvWater::m_fresnelMin, 0.3f},
      {k::kSpecularMaskTiles, "SpecularMaskTiles", {1.5f, 2.5f}, {1.5f, inf}, &VuvWater::m_fSpecularMaskTileV, 2.5f},
      {k::kSpecularMaskScroll, "SpecularMaskScroll", {0.25f, 0.5f}, {nan, nan}, &VuvWater::m_fSpecularMaskScrollU, 0.25f},
      {k::kFarSceneRange, "FarSceneRange", {900.0f}, {inf}, &VuvWater::m_farSceneRange, 900.0f},
      {k::kNormalMapTextures, "NormalMapTextures", {"wave", 2, 10.0f}, {"wave", 2, nan},
       &VuvWater::m_normalMapTextures.rate, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VuvWater::Init();
    LogCapture log;
    ReadWaterConfig([&](ChunkWriter& w) {
      w.Item(c.key, c.good);
      w.Item(c.key, c.bad);
    });
    EXPECT_TRUE(log.Contains(c.name));
    EXPECT_TRUE(log.Contains("not a number"));
    EXPECT_EQ(*c.value, c.expected);
  }
}

// A custom patch's strip: four vertices of 32 bytes, one quad.
WaterCustomPatchSource Quad(uint32_t column, uint32_t row, uint32_t format = 0x222) {
  WaterCustomPatchSource p;
  p.column = column;
  p.row = row;
  p.format = format;
  p.stride = 32;
  p.vertexCount = 4;
  p.vertices.assign(4 * 32, 0);
  p.indices = {0, 1, 2, 3};
  p.boxMin = VekVector3(1.0f, 2.0f, 3.0f);
  p.boxMax = VekVector3(4.0f, 5.0f, 6.0f);
  return p;
}

TEST_F(Water, CustomPatchesOfTheirFormatAreKeptInMapOrderAndOthersKeepTheTemplate) {
  WaterSource s;  // 4 x 4 patches of 8 m
  s.customPatches = {Quad(2, 1), Quad(1, 0, 0x82), Quad(0, 3)};
  s.customPatches.push_back(Quad(3, 3));
  s.customPatches.back().indices = {0, 1, 9};  // past its vertices
  s.customPatches.push_back(Quad(3, 0));
  s.customPatches.back().stride = 8;  // shorter than a vertex of its format
  s.customPatches.back().vertices.assign(4 * 8, 0);
  s.customPatches.push_back(Quad(1, 2));
  s.customPatches.back().boxMax.y = std::numeric_limits<float>::quiet_NaN();  // no box
  LogCapture log;
  LoadWater(s);
  EXPECT_TRUE(log.Contains("custom patch box is not a number"));
  EXPECT_TRUE(log.Contains("index 9 past its 4 vertices"));
  EXPECT_TRUE(log.Contains("stride 8 under its format's 32 bytes"));
  ASSERT_EQ(VuvWater::m_CustomPatches.size(), 2u);
  EXPECT_EQ(VuvWater::m_CustomPatches[0].x, 2u);
  EXPECT_EQ(VuvWater::m_CustomPatches[0].z, 1u);
  EXPECT_EQ(VuvWater::m_CustomPatches[0].boxMin, VekVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(VuvWater::m_CustomPatches[0].boxMax, VekVector3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(VuvWater::m_CustomPatches[0].indices.size(), 4u);
  EXPECT_EQ(VuvWater::m_CustomPatches[1].x, 0u);
  EXPECT_EQ(VuvWater::m_CustomPatches[1].z, 3u);
  // The patch of another format keeps the template but is water all the same.
  EXPECT_EQ(VuvWater::GetMapEntry(-16.0f + 8.0f + 4.0f, -16.0f + 4.0f), 9);
}

// A later IBUF replaces an earlier one's indices; one of no indices creates nothing, so the
// earlier strip stands and the patch keeps its own geometry, not the template grid.
TEST_F(Water, ALaterIndexBufferReplacesAnEarlierOneUnlessItIsEmpty) {
  WaterSource s;
  s.customPatches = {Quad(1, 1), Quad(2, 2)};
  s.customPatches[0].laterIndices = {{}};
  s.customPatches[1].laterIndices = {{0, 1, 2}, {}};
  LoadWater(s);
  ASSERT_EQ(VuvWater::m_CustomPatches.size(), 2u);
  EXPECT_EQ(VuvWater::m_CustomPatches[0].x, 1u);
  EXPECT_EQ(VuvWater::m_CustomPatches[0].indices, (std::vector<uint16_t>{0, 1, 2, 3}));
  EXPECT_EQ(VuvWater::m_CustomPatches[1].x, 2u);
  EXPECT_EQ(VuvWater::m_CustomPatches[1].indices, (std::vector<uint16_t>{0, 1, 2}));
}

// Each malformed chunk: the warning it gives and what is left.
TEST_F(Water, MalformedChunksAreRefusedOrReadAsFarAsTheyReach) {
  struct Case {
    const char* name;
    std::function<void(ChunkWriter&)> children;
    const char* warning;
    size_t mapBytes;
    uint8_t entryAtOrigin;
  } cases[] = {
      {"map size 0", [](ChunkWriter& w) { WriteWaterInfo(w, 0, 2, 1.0f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "map size 0", 0, 0},
      {"odd map size", [](ChunkWriter& w) { WriteWaterInfo(w, 3, 2, 1.0f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "map size 3", 0, 0},
      {"three entries per byte", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 3, 1.0f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "3 map entries per byte", 0, 0},
      {"metres per patch 0", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 0.0f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "metres per map patch", 0, 0},
      // Its inverse, the patches per metre, would be infinite.
      {"metres per patch denormal", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0e-40f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "metres per map patch", 0, 0},
      {"short INFO", [](ChunkWriter& w) { w.Chunk("INFO", std::vector<uint8_t>(20, 0)); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "INFO of 20 bytes", 0, 0},
      {"WMAP before INFO", [](ChunkWriter& w) { w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 1); },
       "WMAP before INFO", 0, 0},
      {"short WMAP", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(5, 0x11)); },
       "holds 5 of 8", 8, 0},  // the origin's patch (2, 2) lies in byte 5: dry
      {"CPAT before WMAP", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 1); w.Begin("CPAT"); WriteWaterCustomPatch(w, Quad(0, 0)); w.End(); },
       "CPAT before WMAP", 0, 0},
      // A 4 x 4 map, then an INFO of a 64 x 64 map: the map read for 4 is dropped, never read as 64.
      {"second INFO growing the map", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); WriteWaterInfo(w, 64, 2, 1.0f, 32.0f, 32.0f, 1); },
       "map read is dropped", 0, 0},
      {"map centre not a number", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0f, std::numeric_limits<float>::quiet_NaN(), 2.0f, 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "map centre", 0, 0},
      {"map centre infinite", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, -std::numeric_limits<float>::infinity(), 1); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "map centre", 0, 0},
      // (divisions + 1) squared of a factor of 2^31 would overflow: the factor is bounded first.
      {"reduction factor 2^31", [](ChunkWriter& w) { WriteWaterInfo(w, 4, 2, 1.0f, 2.0f, 2.0f, 0x80000000u); w.Chunk("WMAP", std::vector<uint8_t>(8, 0x11)); },
       "reduction factor 2147483648", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VuvWater::Init();
    LogCapture log;
    ReadWater(c.children);
    EXPECT_TRUE(log.Contains(c.warning));
    EXPECT_EQ(VuvWater::m_waterMap.size(), c.mapBytes);
    EXPECT_EQ(VuvWater::GetMapEntry(0.0f, 0.0f), c.entryAtOrigin);
    EXPECT_TRUE(VuvWater::m_CustomPatches.empty());
    EXPECT_EQ(VuvWater::RayHit(VekVector3(0, 10, 0), VekVector3(0, -1, 0), 20.0f, nullptr), 2.0f);
  }
}

TEST_F(Water, GridsTheWaterCannotDrawLeaveItAnsweringQueries) {
  struct Case {
    const char* name;
    std::function<void(ChunkWriter&)> items;
    uint32_t reduction;
    bool drawable;
  } cases[] = {
      {"the default grid", [](ChunkWriter&) {}, 1, true},
      {"a reduction factor of 0 counts as 1", [](ChunkWriter&) {}, 0, true},
      {"one point a side", [](ChunkWriter& w) { w.Item(k::kPatchDivisions, {0, 16}); }, 1, false},
      {"more than 65,536 points", [](ChunkWriter& w) { w.Item(k::kPatchDivisions, {256, 256}); }, 1, false},
      {"256 x 255 points", [](ChunkWriter& w) { w.Item(k::kPatchDivisions, {255, 254}); }, 1, true},
      {"ocean divisions not powers of two", [](ChunkWriter& w) { w.Item(k::kOceanEnable, {1}); w.Item(k::kPatchDivisions, {12, 16}); }, 1, false},
      {"ocean divisions powers of two", [](ChunkWriter& w) { w.Item(k::kOceanEnable, {1}); w.Item(k::kPatchDivisions, {16, 32}); }, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    WaterSource s;
    s.reductionFactor = c.reduction;
    LoadWater(s);
    ReadWaterConfig(c.items);
    EXPECT_EQ(VuvWater::IsDrawable(), c.drawable);
    // Only the water's own warnings: after the pixel tests the shader kinds stay registered
    // and say their program files are missing here.
    size_t waterWarnings = 0;
    for (const LogCapture::Entry& e : log.Entries()) {
      if (e.line.find("shader program file") == std::string::npos) ++waterWarnings;
    }
    EXPECT_EQ(waterWarnings > 0, !c.drawable);
    float height = 0.0f;
    EXPECT_TRUE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
  }
}

// --- Queries ------------------------------------------------------------------------------------

TEST_F(Water, PlainWaterBobsOnWaterTime) {
  LoadWater(WaterPlane(2.0f));
  ReadWaterConfig([](ChunkWriter&) {});
  EXPECT_FLOAT_EQ(VuvWater::m_fWaterHeightOffset, 0.0f);  // the finish's update at time 0
  Advance(0.8333f);  // a quarter period
  VuvWater::Update(123.0f);  // the caller's clock does not move plain water
  const float t = VuvWater::GetWaterTime();
  EXPECT_NEAR(t, 0.8333f, 1e-3f);
  EXPECT_FLOAT_EQ(VuvWater::m_fWaterHeightOffset, 0.06f * VekMath::Sin(6.2831855f * 0.3f * t));
  EXPECT_NEAR(VuvWater::m_fWaterHeightOffset, 0.06f, 1e-4f);
  float height = 0.0f;
  ASSERT_TRUE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
  EXPECT_FLOAT_EQ(height, 2.0f + VuvWater::m_fWaterHeightOffset);

  VuvWater::m_oscillationEnable = false;
  VuvWater::Update(0.0f);
  EXPECT_EQ(VuvWater::m_fWaterHeightOffset, 0.0f);
  EXPECT_EQ(VuvWater::m_minPatchHeight, 0.0f);
  EXPECT_EQ(VuvWater::m_maxPatchHeight, 1.0f);
}

TEST_F(Water, FlowIsTheScrollDirectionOrNothing) {
  LoadWater(WaterPlane(0.0f));
  VuvWater::m_velocityU = VuvWater::m_velocityV = 0.0f;  // the level's configuration sets them
  float height = 0.0f;
  VekVector3 flow(9, 9, 9);
  ASSERT_TRUE(VuvWater::GetWaterHeightAndVelocity(VekVector3(0, 0, 0), height, flow));
  EXPECT_EQ(flow, VekVector3(0.0f, 0.0f, 0.0f));  // no scroll
  VuvWater::m_velocityU = 3.0f;
  VuvWater::m_velocityV = -4.0f;
  ASSERT_TRUE(VuvWater::GetWaterHeightAndVelocity(VekVector3(0, 0, 0), height, flow));
  EXPECT_FLOAT_EQ(flow.x, 0.6f);
  EXPECT_FLOAT_EQ(flow.z, -0.8f);
}

TEST_F(Water, RaysMeetTheSurfaceOnlyFromAboveOverWater) {
  // Water on the left half of a 4 x 4 map from -2 to 2 m (columns 0 and 1), at height 0.
  ReadMap({0x11, 0x00, 0x11, 0x00, 0x11, 0x00, 0x11, 0x00});
  const VekVector3 down(0, -1, 0);
  const float slant = std::sqrt(0.5f);
  struct Case {
    const char* name;
    VekVector3 start, dir;
    float len, fraction;
  } cases[] = {
      {"straight down, len 20", {-1, 10, 0}, down, 20.0f, 0.5f},
      {"straight down, len 5", {-1, 10, 0}, down, 5.0f, 2.0f},
      {"from below, up", {-1, -1, 0}, {0, 1, 0}, 20.0f, 2.0f},
      {"horizontal", {-1, 1, 0}, {1, 0, 0}, 20.0f, 2.0f},
      {"horizontal on the surface", {-1, 0, 0}, {1, 0, 0}, 20.0f, 2.0f},
      {"from the surface down", {-1, 0, 0}, down, 20.0f, 0.0f},
      {"over the dry half", {1, 10, 0}, down, 20.0f, 2.0f},
      {"slanting from the dry half into the water", {1, 2, 0}, {-slant, -slant, 0}, 4.0f, 2.0f * std::sqrt(2.0f) / 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VekVector3 normal(7, 7, 7);
    const float f = VuvWater::RayHit(c.start, c.dir, c.len, &normal);
    EXPECT_NEAR(f, c.fraction, 1e-5f);
    EXPECT_EQ(normal, f <= 1.0f ? VekVector3(0, 1, 0) : VekVector3(7, 7, 7));
  }
}

TEST_F(Water, NoMapMeansNoWater) {
  float height = 5.0f;
  EXPECT_FALSE(VuvWater::GetWaterHeight(VekVector3(0, 0, 0), height));
  EXPECT_EQ(VuvWater::RayHit(VekVector3(0, 10, 0), VekVector3(0, -1, 0), 20.0f, nullptr), 2.0f);
  VuvWater::AddWaterRing(VekVector3(0, 0, 0), 1.0f, 1.0f);
  EXPECT_TRUE(VuvWater::GetWaterEvents().empty());
}

// --- Surface events -----------------------------------------------------------------------------

TEST_F(Water, EventsAreStoredOnThePlaneWithTheirTimes) {
  LoadWater(WaterPlane(1.0f));
  Advance(2.0f);
  const float now = VuvWater::GetWaterTime();
  VuvWater::AddWaterRing(VekVector3(3, 8, 4), 1.5f, 0.25f);
  VuvWater::AddWaterWake(VekVector3(5, 0, 1), VekVector3(10, 0, 0), 2.0f, 0.25f);
  VuvWater::AddWaterWake(VekVector3(5, 0, 1), VekVector3(0, 0, 0), 2.0f, 0.25f);  // refused
  const auto events = VuvWater::GetWaterEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].m_kind, VuvWater::kEventRing);
  EXPECT_EQ(events[0].m_position, VekVector3(3, 1, 4));
  EXPECT_EQ(events[0].m_velocity, VekVector3(0, 0, 0));
  EXPECT_FLOAT_EQ(events[0].m_startTime, now);
  EXPECT_FLOAT_EQ(events[0].m_endTime, now + 1.5f);
  EXPECT_FLOAT_EQ(events[0].m_size, 0.25f);
  EXPECT_EQ(events[0].m_nearCount, 1);
  EXPECT_EQ(events[1].m_kind, VuvWater::kEventWake);
  EXPECT_FLOAT_EQ(events[1].m_position.x, 5.3f);  // 0.03 s of its velocity ahead
  EXPECT_EQ(events[1].m_velocity, VekVector3(10, 0, 0));
}

TEST_F(Water, OceanAndDryPatchesTakeNoEvents) {
  ReadMap({0x11, 0x00, 0x11, 0x00, 0x11, 0x00, 0x11, 0x00});
  VuvWater::AddWaterRing(VekVector3(1, 0, 0), 1.0f, 1.0f);  // dry half
  EXPECT_TRUE(VuvWater::GetWaterEvents().empty());
  VuvWater::m_waterMode = 1;
  VuvWater::AddWaterRing(VekVector3(-1, 0, 0), 1.0f, 1.0f);
  VuvWater::AddWaterWake(VekVector3(-1, 0, 0), VekVector3(1, 0, 0), 1.0f, 1.0f);
  EXPECT_TRUE(VuvWater::GetWaterEvents().empty());
}

TEST_F(Water, AFullCacheDropsNewEventsUntilTheUpkeepMakesRoom) {
  LoadWater(WaterPlane(0.0f));
  for (int i = 0; i < 100; ++i) VuvWater::AddWaterRing(VekVector3(float(i), 0, 0), 10.0f, float(i));
  VuvWater::AddWaterRing(VekVector3(500, 0, 0), 10.0f, 999.0f);  // the 101st
  ASSERT_EQ(VuvWater::GetWaterEvents().size(), 100u);
  for (const auto& e : VuvWater::GetWaterEvents()) EXPECT_NE(e.m_size, 999.0f);

  // Every event survives its first upkeep (it starts seen once); then only those a pass saw
  // near its camera: the camera at x = 0 sees the rings at x below 120.
  VuvWater::UpdateEventCache();
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), 100u);
  VuvWater::CountEventsNear(VekVector3(-30, 0, 0));  // sees x < 90: 90 rings
  VuvWater::UpdateEventCache();
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), 90u);
  for (const auto& e : VuvWater::GetWaterEvents()) EXPECT_LT(e.m_position.x, 90.0f);
  VuvWater::AddWaterRing(VekVector3(500, 0, 0), 10.0f, 999.0f);
  EXPECT_EQ(VuvWater::GetWaterEvents().size(), 91u);
}

TEST_F(Water, TheUpkeepDropsEndedEventsAndKeepsOneEndingNowOnce) {
  LoadWater(WaterPlane(0.0f));
  VuvWater::AddWaterRing(VekVector3(0, 0, 0), 1.0f, 1.0f);  // ends at 1
  VuvWater::AddWaterRing(VekVector3(1, 0, 0), 0.0f, 2.0f);  // ends now
  VuvWater::AddWaterRing(VekVector3(2, 0, 0), 5.0f, 3.0f);
  VuvWater::UpdateEventCache();
  ASSERT_EQ(VuvWater::GetWaterEvents().size(), 3u);  // ending exactly now is kept
  Advance(2.0f);
  VuvWater::CountEventsNear(VekVector3(0, 0, 0));
  VuvWater::UpdateEventCache();
  const auto events = VuvWater::GetWaterEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_FLOAT_EQ(events[0].m_size, 3.0f);
  EXPECT_EQ(events[0].m_nearCount, 0);
  // Init empties the cache.
  VuvWater::Init();
  EXPECT_TRUE(VuvWater::GetWaterEvents().empty());
}

}  // namespace
