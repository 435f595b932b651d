// The "tern" reader: sizes and the grid's place, height runs and block expansion, layers, holes
// in list and grid mode, and the malformed chunks it must refuse or clip.

#include "world/VuvTerrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "collision/CollisionManager.h"
#include "core/VekHash.h"
#include "support/LogCapture.h"
#include "support/TerrainFile.h"

namespace {

// A 16 x 16 grid of 4-point blocks at 1 m, heights in sixteenths of a metre.
constexpr int16_t kN = 16;
constexpr int16_t kBlock = 4;
constexpr int kBlocks = (kN / kBlock) * (kN / kBlock);
constexpr float kScale = 0.0625f;

// A "tern" chunk of the children the function writes.
void ReadChildren(const std::function<void(ChunkWriter&)>& children) {
  ChunkWriter w;
  w.Begin("tern");
  children(w);
  w.End();
  ReadTerrainChunk(w);
}

void SmallInfo(ChunkWriter& w, int16_t layers = 0) {
  WriteTerrainInfo(w, 1.0f, kScale, 0.0f, 10.0f, kN, kN, kBlock, layers);
}

// HEXP records: every block shift 0, no holes, offset 0, except block 0's.
void Expand(ChunkWriter& w, uint8_t shift0 = 0, int16_t offset0 = 0, int blocks = kBlocks) {
  w.Begin("HEXP");
  for (int b = 0; b < blocks; ++b) {
    w.U8(b == 0 ? shift0 : 0);
    w.U8(0);
    w.S16(b == 0 ? offset0 : 0);
    w.S16(0);
    w.S16(0);
  }
  w.End();
}

void Heights(ChunkWriter& w, const std::vector<uint8_t>& runs) { w.Chunk("HGT8", runs); }

class WorldTerrainRead : public ::testing::Test {
 protected:
  void TearDown() override { VuvTerrain::Cleanup(); }
};

TEST_F(WorldTerrainRead, InfoPlacesTheGridAndDerivesItsSizes) {
  TerrainSource s;
  s.pointsPerDimension = 256;
  s.patchPoints = 32;
  s.blockPoints = 16;
  // Grid point (0, 0) alone stands 1 m up.
  s.height = [](float x, float z) { return x == -128.0f && z == -127.0f ? 1.0f : 0.0f; };
  LoadedTerrain terrain(s);
  EXPECT_EQ(VuvTerrain::_fTerrainCenterX, 128.0f);
  EXPECT_EQ(VuvTerrain::_fTerrainCenterZ, 127.0f);
  EXPECT_EQ(VuvTerrain::GridHeight(0, 0), 1.0f);
  EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(-128.0f, -127.0f), 1.0f);
  EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(-127.0f, -127.0f), 0.0f);
  EXPECT_EQ(VuvTerrain::_iPatchesPerDimension, 8);
  EXPECT_EQ(VuvTerrain::_iHeightPatchesPerDimension, 16);
  EXPECT_EQ(VuvTerrain::_iNumHeightPatches, 256);
  EXPECT_EQ(VuvTerrain::_iNumHeightPatchPointsLog2, 8);
  EXPECT_EQ(VuvTerrain::_iPointsPerDimensionMask, 255);
}

// Run-length coded heights in the grid's stored order, clipped at its end.
TEST_F(WorldTerrainRead, HeightRunsDecodeEveryControlByte) {
  std::vector<uint8_t> literals128(128);
  for (int i = 0; i < 128; ++i) literals128[size_t(i)] = uint8_t(i + 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> runs;
    std::vector<uint8_t> expectedStart;  // then zeros to the grid's end
    const char* warning;
  };
  std::vector<uint8_t> copy128 = {0x7F};
  copy128.insert(copy128.end(), literals128.begin(), literals128.end());
  // Runs that stop before the grid is full leave the rest 0 with a warning.
  const Case cases[] = {
      {"0x00 copies one", {0x00, 7}, {7}, "runs end after 1 of 256"},
      {"0x7F copies 128", copy128, literals128, "runs end after 128 of 256"},
      {"0x80 repeats once", {0x80, 9, 0x00, 3}, {9, 3}, "runs end after 2 of 256"},
      {"0xFF repeats 128", {0xFF, 9, 0x00, 3}, [] {
         std::vector<uint8_t> v(128, 9);
         v.push_back(3);
         return v;
       }(), "runs end after 129 of 256"},
      {"runs filling the grid exactly", {0xFF, 9, 0xFF, 8, 0x00, 7}, [] {
         std::vector<uint8_t> v(128, 9);
         v.insert(v.end(), 128, 8);
         return v;
       }(), nullptr},
      {"a run past the grid is clipped", {0xFF, 5, 0xFE, 6, 0x81, 7},
       [] {
         std::vector<uint8_t> v(128, 5);
         v.insert(v.end(), 127, 6);
         v.push_back(7);
         return v;
       }(),
       "clipped"},
      {"literals past the grid are clipped", {0xFF, 1, 0xFE, 2, 0x7F, 3, 4},
       [] {
         std::vector<uint8_t> v(128, 1);
         v.insert(v.end(), 127, 2);
         v.push_back(3);
         return v;
       }(),
       "clipped"},
      {"literals that end early", {0xFF, 4, 0x05, 1, 2}, [] {
         std::vector<uint8_t> v(128, 4);
         v.push_back(1);
         v.push_back(2);
         return v;
       }(), "inside a run"},
      {"a run without its value", {0xFF, 4, 0x90}, std::vector<uint8_t>(128, 4), "without its value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ReadChildren([&](ChunkWriter& w) {
      SmallInfo(w);
      Expand(w);
      Heights(w, c.runs);
    });
    ASSERT_EQ(VuvTerrain::_puiHeight.size(), size_t(kN) * kN);
    std::vector<uint8_t> expected = c.expectedStart;
    expected.resize(VuvTerrain::_puiHeight.size(), 0);
    EXPECT_EQ(VuvTerrain::_puiHeight, expected);
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning));
    } else {
      EXPECT_EQ(log.Count(), 0u);
    }
  }
}

// A block's height is scale x (offset + (byte << shift)) in 32-bit integers.
TEST_F(WorldTerrainRead, BlocksExpandTheirBytes) {
  struct Case {
    uint8_t shift;
    int16_t offset;
    uint8_t byte;
    float units;
  };
  const Case cases[] = {
      {2, -100, 50, 100.0f},
      {0, 7, 0, 7.0f},
      {0, -32768, 255, -32513.0f},
      {8, 0, 255, 65280.0f},
      {32, 5, 255, 5.0f},   // shifted out entirely
      {200, -3, 9, -3.0f},
      {31, 0, 1, float(std::numeric_limits<int32_t>::min())},  // wraps, never overflows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "shift " << int(c.shift) << " offset " << c.offset
                                      << " byte " << int(c.byte));
    LogCapture log;  // the single byte leaves the grid short
    ReadChildren([&](ChunkWriter& w) {
      SmallInfo(w);
      Expand(w, c.shift, c.offset);
      Heights(w, {0x80, c.byte});
    });
    EXPECT_EQ(VuvTerrain::GridHeight(0, 0), c.units * kScale);
    EXPECT_EQ(VuvTerrain::GridHeight(1, 0), kScale * float(c.offset));
  }
}

// The writer quantises each block from its lowest height with the smallest shift that fits its
// range in a byte: whole height units come back exactly where the range fits, every height within
// half a step where it does not.
TEST_F(WorldTerrainRead, WriterQuantisesEachBlock) {
  struct Case {
    const char* name;
    float (*height)(float x, float z);
    bool exact;
  };
  const Case cases[] = {
      {"whole units, small range",
       [](float x, float z) { return std::floor(x) * 0.1875f - std::floor(z) * 2.0f; }, true},
      {"whole units, a range of 960 units per block",
       [](float x, float z) { return std::floor(x) * 0.25f + std::floor(z) * 20.0f; }, false},
      {"a smooth hill", [](float x, float z) { return 60.0f * std::exp(-(x * x + z * z) / 40.0f); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainSource s;
    s.pointsPerDimension = 32;
    s.blockPoints = 4;
    s.height = c.height;
    LoadedTerrain terrain(s);
    bool shifted = false;
    for (int j = 0; j < 32; ++j) {
      for (int i = 0; i < 32; ++i) {
        const float expected = c.height(TerrainGridX(s, i), TerrainGridZ(s, j));
        const int shift = VuvTerrain::_pHeightExpand[size_t((i >> 2) + ((j >> 2) << 3))].shift;
        shifted = shifted || shift > 0;
        const float halfStep = std::ldexp(kScale, shift) * 0.5f;
        if (c.exact) {
          ASSERT_EQ(VuvTerrain::GridHeight(i, j), expected) << i << ", " << j;
        } else {
          ASSERT_LE(std::fabs(VuvTerrain::GridHeight(i, j) - expected), halfStep) << i << ", " << j;
        }
      }
    }
    EXPECT_EQ(shifted, !c.exact);
  }
}

// Layers, names and the maps: a read starts from nothing, so no level sees the previous one's.
TEST_F(WorldTerrainRead, ANewReadForgetsThePreviousLevelsLayersAndMaps) {
  TerrainSource first;
  first.pointsPerDimension = 16;
  first.blockPoints = 4;
  first.layers = {{"grass", 4.0f, 5, {}}, {"rock", 8.0f, 11, {}}};
  first.detailTexture = "detail";
  first.light.assign(256, 200);
  first.foliage = {0x12, 0x34};
  {
    LoadedTerrain terrain(first);
    EXPECT_EQ(VuvTerrain::_iNumLayers, 2);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureHash[1], VekHash("rock").Get());
    EXPECT_EQ(VuvTerrain::_fLayerMetersPerTexture[0], 4.0f);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureOrientation[1], 11);
    EXPECT_EQ(VuvTerrain::_uiDetailTextureHash, VekHash("detail").Get());
    EXPECT_EQ(VuvTerrain::_Foliage, (std::vector<uint8_t>{0x12, 0x34}));
    EXPECT_EQ(VuvTerrain::_puiLuminosity.size(), 256u);

    // The next level brings no AXIS, LTEX, DTLX, LUMI or FOLG.
    ReadChildren([](ChunkWriter& w) {
      SmallInfo(w, 2);
      Expand(w);
      Heights(w, {0xFF, 0, 0xFF, 0});
    });
    for (int layer = 0; layer < 16; ++layer) {
      EXPECT_EQ(VuvTerrain::_uiLayerTextureOrientation[layer], 0) << layer;
      EXPECT_EQ(VuvTerrain::_uiLayerTextureHash[layer], 0u) << layer;
    }
    EXPECT_EQ(VuvTerrain::_uiDetailTextureHash, 0u);
    EXPECT_TRUE(VuvTerrain::_Foliage.empty());
    EXPECT_TRUE(VuvTerrain::_puiLuminosity.empty());
    EXPECT_EQ(VuvTerrain::GetInterpolatedLight(0.0f, 0.0f), 0.0f);  // no light map: dark
  }
  // After the state's cleanup there is no grid: the queries answer as with the terrain off.
  EXPECT_FALSE(VuvTerrain::HasGrid());
  EXPECT_EQ(VuvTerrain::GetInterpolatedHeight(0.0f, 0.0f), VuvTerrain::kOffHeight);
  EXPECT_EQ(VuvTerrain::GetInterpolatedLight(0.0f, 0.0f), 1.0f);
}

// Up to ten holes are walked in a list; more are filed in the collision grid, which the network
// game copies through ProcessHoles.
TEST_F(WorldTerrainRead, HoleCountChoosesListOrGrid) {
  ASSERT_TRUE(CollisionManager::Create(VekVector3(-64.0f, 0.0f, -64.0f), VekVector3(64.0f, 0.0f, 64.0f)));
  for (int count : {10, 11}) {
    SCOPED_TRACE(count);
    TerrainSource s;
    s.pointsPerDimension = 64;
    for (int h = 0; h < count; ++h) {
      const float x = -28.0f + 5.0f * float(h);
      s.holes.push_back(TerrainHoleSource::Box(x, 0.0f, x + 2.0f, 2.0f));
    }
    LoadedTerrain terrain(s);
    ASSERT_EQ(VuvTerrain::_HoleList.size(), size_t(count));
    static int visited;
    visited = 0;
    VuvTerrain::ProcessHoles([](VuvTerrain::Hole*) { ++visited; });
    EXPECT_EQ(visited, count > 10 ? count : 0);
    EXPECT_EQ(VuvTerrain::_bTreeHoles, count > 10);
    for (const auto& hole : VuvTerrain::_HoleList) EXPECT_EQ(hole->IsFiled(), count > 10);
    // Each hole's ground is gone, the ground between them is not.
    EXPECT_EQ(VuvTerrain::GetHoleHeight(-27.0f, 1.0f), VuvTerrain::kHoleHeight);
    EXPECT_EQ(VuvTerrain::GetHoleHeight(-25.0f, 1.0f), 0.0f);
  }
  // A grid that goes away first lets its holes go.
  {
    TerrainSource s;
    s.pointsPerDimension = 64;
    for (int h = 0; h < 11; ++h) s.holes.push_back(TerrainHoleSource::Box(float(h), 0.0f, h + 0.5f, 1.0f));
    LoadedTerrain terrain(s);
    CollisionManager::Destroy();
    for (const auto& hole : VuvTerrain::_HoleList) EXPECT_FALSE(hole->IsFiled());
  }
}

// The faults a reader of outside data must survive: each refused or clipped with its warning.
TEST_F(WorldTerrainRead, MalformedChunksAreRefusedOrClipped) {
  struct Case {
    const char* name;
    std::function<void(ChunkWriter&)> children;
    const char* warning;
    bool grid;  // a grid is left
  };
  auto info = [](float mpp, float scale, int16_t n, int16_t patch, int16_t block) {
    return [=](ChunkWriter& w) { WriteTerrainInfo(w, mpp, scale, 0.0f, 1.0f, n, patch, block, 0); };
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"N not a power of two", info(1.0f, kScale, 100, 4, 4), "powers of two", false},
      {"block not a power of two", info(1.0f, kScale, 16, 4, 6), "powers of two", false},
      {"N of 0", info(1.0f, kScale, 0, 4, 4), "powers of two", false},
      {"negative N", info(1.0f, kScale, -16, 4, 4), "powers of two", false},
      {"block below 4", info(1.0f, kScale, 16, 4, 2), "does not fit", false},
      {"block beyond N", info(1.0f, kScale, 16, 4, 32), "does not fit", false},
      {"patch beyond N", info(1.0f, kScale, 16, 32, 4), "does not fit", false},
      {"spacing 0", info(0.0f, kScale, 16, 4, 4), "positive number", false},
      {"negative spacing", info(-1.0f, kScale, 16, 4, 4), "positive number", false},
      {"spacing not a number", info(nan, kScale, 16, 4, 4), "positive number", false},
      {"spacing infinite", info(inf, kScale, 16, 4, 4), "positive number", false},
      {"scale infinite", info(1.0f, inf, 16, 4, 4), "height scale", false},
      // 16384 x 16384 patches of one point would be gigabytes of records.
      {"16384 patches of side 1", info(1.0f, kScale, 16384, 1, 4), "at most 4096 points", false},
      {"a grid of 8192 points", info(1.0f, kScale, 8192, 32, 4), "at most 4096 points", false},
      {"512 patches a side", info(1.0f, kScale, 1024, 2, 4), "256 patches a side", false},
      // Its inverse would be infinite, and every grid coordinate NaN.
      {"denormal spacing", info(1e-40f, kScale, 16, 4, 4), "outside", false},
      {"spacing past 1024 m", info(2048.0f, kScale, 16, 4, 4), "outside", false},
      {"short INFO", [](ChunkWriter& w) { w.Begin("INFO"); w.F32(1.0f); w.End(); }, "short", false},
      {"height range not a number",
       [=](ChunkWriter& w) { WriteTerrainInfo(w, 1.0f, kScale, nan, 1.0f, kN, kN, kBlock, 0); },
       "height range", false},
      {"height range infinite",
       [=](ChunkWriter& w) { WriteTerrainInfo(w, 1.0f, kScale, 0.0f, inf, kN, kN, kBlock, 0); },
       "height range", false},
      {"heights before INFO",
       [](ChunkWriter& w) {
         Heights(w, {0x80, 1});
         SmallInfo(w);
       },
       "before a valid INFO", true},
      {"expansion after a refused INFO",
       [&](ChunkWriter& w) {
         info(1.0f, kScale, 100, 4, 4)(w);
         Expand(w);
       },
       "before a valid INFO", false},
      {"short HEXP keeps the blocks present",
       [](ChunkWriter& w) {
         SmallInfo(w);
         Expand(w, 0, 0, 3);
       },
       "holds 3 of 16", true},
      {"17 layers keep 16", [](ChunkWriter& w) { WriteTerrainInfo(w, 1.0f, kScale, 0, 1, kN, kN, kBlock, 17); },
       "keeping 16", true},
      {"texture name without its end",
       [](ChunkWriter& w) {
         SmallInfo(w, 2);
         w.Begin("LTEX");
         w.String("grass");
         w.U8('r');
         w.End();
       },
       "has no end", true},
      {"planes before the hole's INFO",
       [](ChunkWriter& w) {
         SmallInfo(w);
         w.Begin("CUTS");
         w.Begin("CUTR");
         w.Chunk("PLNS", std::vector<uint8_t>(16));
         w.End();
         w.End();
       },
       "before the hole's INFO", true},
      {"more planes than PLNS holds",
       [](ChunkWriter& w) {
         SmallInfo(w);
         w.Begin("CUTS");
         TerrainHoleSource hole = TerrainHoleSource::Box(0, 0, 1, 1);
         const size_t at = w.Size();
         WriteTerrainHole(w, hole);
         // The hole's INFO plane count (after CUTR's and INFO's headers) says 5.
         w.PatchU32(at + 16, 5);
         w.End();
       },
       "holds 4; dropped", true},
      // A plane that is not a number would cut away every ground point of the hole's sphere.
      {"a hole plane not a number",
       [=](ChunkWriter& w) {
         SmallInfo(w);
         w.Begin("CUTS");
         TerrainHoleSource hole = TerrainHoleSource::Box(0, 0, 8, 8);
         hole.planes[1].w = nan;
         WriteTerrainHole(w, hole);
         w.End();
       },
       "hole plane is not a number", true},
      {"a hole plane infinite",
       [=](ChunkWriter& w) {
         SmallInfo(w);
         w.Begin("CUTS");
         TerrainHoleSource hole = TerrainHoleSource::Box(0, 0, 8, 8);
         hole.planes[0].x = -inf;
         WriteTerrainHole(w, hole);
         w.End();
       },
       "hole plane is not a number", true},
      {"a hole without planes",
       [](ChunkWriter& w) {
         SmallInfo(w);
         w.Begin("CUTS");
         w.Begin("CUTR");
         w.Begin("INFO");
         w.U32(3);
         for (int i = 0; i < 4; ++i) w.F32(1.0f);
         w.End();
         w.End();
         w.End();
       },
       "without its planes", true},
      {"foliage count beyond the chunk",
       [](ChunkWriter& w) {
         w.Begin("FOLG");
         w.U32(1000);
         w.U8(0x5A);
         w.U8(0xA5);
         w.End();
       },
       "holds 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ReadChildren(c.children);
    EXPECT_TRUE(log.Contains(c.warning)) << (log.Count() ? log.Entries()[0].line : "no warning");
    EXPECT_EQ(VuvTerrain::HasGrid(), c.grid);
    EXPECT_TRUE(VuvTerrain::_HoleList.empty());
    // Whatever was read, the queries stay inside their tables.
    VuvTerrain::GetInterpolatedHeight(3.0f, -2.0f);
    VuvTerrain::GetInterpolatedLight(3.0f, -2.0f);
    VuvTerrain::PointInHole(VekVector3(0.5f, 0.0f, 0.5f));
  }
  EXPECT_EQ(VuvTerrain::_Foliage, (std::vector<uint8_t>{0x5A, 0xA5}));
}

// Per-layer and per-tile children longer than their tables: 17 layers keep 16, and SCAL, AXIS,
// LTEX, DTEX and DCAL fill only as far as the kept layers and INFO's tile count reach; shorter
// ones fill only as far as they reach.
TEST_F(WorldTerrainRead, LayerAndTileChildrenFillOnlyTheirTables) {
  auto children = [](int16_t layers, int entries, int tiles) {
    return [=](ChunkWriter& w) {
      WriteTerrainInfo(w, 1.0f, kScale, 0.0f, 1.0f, kN, kN, kBlock, layers, 0, 1);
      w.Begin("SCAL");
      for (int i = 0; i < entries; ++i) w.F32(float(i + 1));
      w.End();
      w.Begin("AXIS");
      for (int i = 0; i < entries; ++i) w.U8(uint8_t(i + 1));
      w.End();
      auto names = [&](const char (&tag)[5]) {
        w.Begin(tag);
        for (int i = 0; i < entries; ++i) w.String(std::string(tag) + std::to_string(i));
        w.End();
      };
      names("LTEX");
      names("DTEX");
      w.Begin("DCAL");
      for (int t = 0; t < tiles; ++t) {
        for (int b = 0; b < 8; ++b) w.U8(uint8_t(10 * t + b));
        for (int k = 0; k < 4; ++k) w.U32(uint32_t(100 * t + k));
      }
      w.End();
    };
  };
  {
    SCOPED_TRACE("longer");
    LogCapture log;
    ReadChildren(children(17, 20, 3));
    ASSERT_TRUE(VuvTerrain::HasGrid());
    EXPECT_EQ(VuvTerrain::_iNumLayers, 16);
    EXPECT_EQ(VuvTerrain::_fLayerMetersPerTexture[15], 16.0f);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureOrientation[15], 16);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureHash[15], VekHash("LTEX15").Get());
    EXPECT_EQ(VuvTerrain::_uiDecalTextureHash[15], VekHash("DTEX15").Get());
    ASSERT_EQ(VuvTerrain::_pDecalTile.size(), 1u);
    EXPECT_EQ(VuvTerrain::_pDecalTile[0].bytes[2], 2);
    EXPECT_EQ(VuvTerrain::_pDecalTile[0].words[3], 3u);
  }
  {
    SCOPED_TRACE("shorter");
    ReadChildren(children(4, 2, 0));
    ASSERT_TRUE(VuvTerrain::HasGrid());
    EXPECT_EQ(VuvTerrain::_fLayerMetersPerTexture[1], 2.0f);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureOrientation[1], 2);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureOrientation[2], 0);
    EXPECT_EQ(VuvTerrain::_uiLayerTextureHash[2], 0u);
    EXPECT_EQ(VuvTerrain::_uiDecalTextureHash[2], 0u);
    ASSERT_EQ(VuvTerrain::_pDecalTile.size(), 1u);
    EXPECT_EQ(VuvTerrain::_pDecalTile[0].words[3], 0u);
  }
}

TEST_F(WorldTerrainRead, ATruncatedChunkIsRefused) {
  TerrainSource s;
  s.pointsPerDimension = 16;
  s.blockPoints = 4;
  s.height = [](float x, float) { return x; };
  ChunkWriter w;
  WriteTerrain(w, s);
  w.Truncate(w.Size() - 20);
  LogCapture log;
  ReadTerrainChunk(w);
  EXPECT_GT(log.Count(), 0u);
  EXPECT_FALSE(VuvTerrain::HasGrid());
}

}  // namespace
