// The sky dome: made by the sky information, configured by the dome scope (layers, far fog, far
// terrain, entity grid), its draw order and switches, and the far fog console commands.

#include "world/SkyDome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "world/SkyManager.h"
#include "world/SkyStars.h"
#include "world/TerrainRenderable.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

using Value = ChunkWriter::Value;

// Serves every test here: the writer function fills a "sky_" chunk, which SkyManager reads
// straight back. Nothing is reset between calls, so a second read works on the dome the first one
// left; tests that need a fresh dome call SkyManager::Reset themselves.
void ReadSky(const std::function<void(ChunkWriter&)>& items) {
  ReadConfigChunkFile("sky_", "sky", items, [](VekFileChunk& chunk) { SkyManager::Read(chunk); });
}
// Writes the enable in a sky information scope of its own. It has to come before any Dome scope in
// the chunk, unless a dome still stands from an earlier read, because a dome scope met without a
// dome is skipped.
void EnableDome(ChunkWriter& w, float value = 1.0f) {
  w.BeginScope(SkyManager::kSkyInfo);
  w.Item(SkyManager::kDomeEnable, {value});
  w.EndScope();
}
// A dome scope of the function's items.
void Dome(ChunkWriter& w, const std::function<void(ChunkWriter&)>& items) {
  w.BeginScope(SkyManager::kDomeInfo);
  items(w);
  w.EndScope();
}

// One log shared by the recording models and the terrain and water hooks, so that a single
// comparison checks both what was drawn and in which order.
std::vector<std::string> gSkyDomeEvents;
// Stands in for a dome layer's model and turns each draw into text: name, red of the colour, flags
// in decimal and the height cut to a whole number. A layer tinted with red 200 at height 100 gives
// "sky 200 131601 y100", where 131601 is 0x20211.
class RecordingModel : public VuvModel {
 public:
  explicit RecordingModel(std::string name) : mName(std::move(name)) {}
  void Render(const VekMatrix& world, const VuvPose*, VuvColor colour, uint32_t flags, VuvShadingPose*) const override {
    gSkyDomeEvents.push_back(mName + " " + std::to_string(colour.r) + " " + std::to_string(flags) + " y" +
                      std::to_string(int(world.GetTranslation().y)));
  }
  std::string mName;
};

// The sky, renderer and terrain settings are static and outlive a test, so the constructor puts in
// known values and recording hooks, and the destructor takes them out again for whichever test
// runs next.
class WorldSkyDome : public ::testing::Test {
 protected:
  WorldSkyDome() {
    // Options left at zero mean the lowest quality, at which a scene range given as two ends takes
    // the low one.
    VuvRenderer::pcSetRenderOptions(RenderOptionsT{});
    SkyDome::sRenderTerrain = [](uint32_t flags) { gSkyDomeEvents.push_back("terrain " + std::to_string(flags)); };
    SkyDome::sRenderWater = [](uint32_t flags) { gSkyDomeEvents.push_back("water " + std::to_string(flags)); };
    gSkyDomeEvents.clear();
    mCamera.SetPerspective(1.0f, 100.0f, 1.5f, 1.0f);
    // The height of 100 is what the "y100" of the draw events comes from: layers without a height
    // of their own sit at the camera.
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(0.0f, 100.0f, 0.0f));
    mCamera.SetMatrix(m);
    VuvRenderer::SetCamera(&mCamera);
  }
  ~WorldSkyDome() override {
    SkyManager::Reset();
    SkyDome::sRenderTerrain = &VuvTerrain::Render;
    SkyDome::sRenderWater = &VuvWater::Render;
    // The hooks a test installs are locals of its body and are gone by now, so the pointer must
    // not stay for the next test.
    SkyEntityHooks::sInstalled = nullptr;
    // The renderer holds the address of mCamera, a member that is destroyed right after this body.
    VuvRenderer::SetCamera(nullptr);
    SKRenderer::SetFarSceneRange(1500.0f, 3000.0f);
    TerrainRenderable::Get().SetFarTerrainMaxDistance(0.0f);  // as the state's end leaves it
    VuvTerrain::_bEnable = true;
    VuvTerrain::mTerrainColorDarkeningFlag = false;
  }
  VuvCamera mCamera;
};

// The value is turned into a whole number before its lowest bit is looked at: 2 is binary 10 and
// gives no dome, 3 is 11 and gives one. -1 gives none, so it ends at 0 and does not wrap round to
// all ones; 1e20 gives one, as the largest unsigned number is odd.
TEST_F(WorldSkyDome, DomeEnableTakesTheLowestBit) {
  struct Case {
    float value;
    bool dome;
  } cases[] = {{0.0f, false}, {1.0f, true}, {2.0f, false}, {3.0f, true}, {-1.0f, false},
               {std::numeric_limits<float>::quiet_NaN(), false}, {1.0e20f, true}};
  for (const Case& c : cases) {
    ReadSky([&](ChunkWriter& w) { EnableDome(w, c.value); });
    EXPECT_EQ(SkyDome::sInstance != nullptr, c.dome) << c.value;
    if (c.dome) {
      EXPECT_TRUE(SkyDome::sInstance->IsActive());
      EXPECT_TRUE(SkyDome::FogPlane().IsActive());
      EXPECT_EQ(SkyDome::FogPlane().GetPhase(), RENDERABLE_PHASE_TRANSPARENT);
    }
    // Keeps a dome of this case from being seen by the next one, and shows that the fog plane goes
    // inactive along with the dome.
    SkyManager::Reset();
    EXPECT_EQ(SkyDome::sInstance, nullptr);
    EXPECT_FALSE(SkyDome::FogPlane().IsActive());
  }
  // A second enable keeps the dome and what it was given.
  ReadSky([](ChunkWriter& w) {
    EnableDome(w);
    Dome(w, [](ChunkWriter& d) {
      d.BeginScope(SkyDome::kDomeLayer);
      d.Item(SkyDome::kOffset, {200.0f});
      d.EndScope();
    });
    // If this made a new dome, the layer read just before would be lost and the count below would
    // be 0.
    EnableDome(w);
  });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  EXPECT_EQ(SkyDome::sInstance->mNumLayers, 1);
}

// The order within the chunk decides: the layer scope comes before the enable, so the dome made
// afterwards has no layers and its default far distance.
TEST_F(WorldSkyDome, DomeInfoBeforeTheDomeIsSkipped) {
  ReadSky([](ChunkWriter& w) {
    Dome(w, [](ChunkWriter& d) {
      d.BeginScope(SkyDome::kDomeLayer);
      d.Item(SkyDome::kOffset, {500.0f});
      d.EndScope();
    });
    EnableDome(w);
  });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  EXPECT_EQ(SkyDome::sInstance->mNumLayers, 0);
  EXPECT_EQ(SkyDome::sInstance->mFarMaxDistance, 2000.0f);
}

TEST_F(WorldSkyDome, SunAngleChoosesTheWaterSpecularOnce) {
  // Only a cleared flag lets an angle set the specular direction. The first angle, 30 degrees,
  // gives (-sin 30, cos 30) = (-0.5, 0.866) and raises the flag, so 60 degrees moves just the sun,
  // whose y becomes cos 60 = 0.5.
  VuvWater::m_bSetSpecularDirection = false;
  ReadSky([](ChunkWriter& w) {
    for (float angle : {30.0f, 60.0f}) {
      w.BeginScope(SkyManager::kSunInfo);
      w.Item(SkyManager::kAngle, {angle});
      w.EndScope();
    }
  });
  EXPECT_TRUE(VuvWater::m_bSetSpecularDirection);
  EXPECT_NEAR(VuvWater::m_vSpecularDirection.x, -0.5f, 1e-6f);
  EXPECT_NEAR(VuvWater::m_vSpecularDirection.y, 0.8660254f, 1e-6f);
  EXPECT_NEAR(VuvRenderer::GetSunlightDirection().y, 0.5f, 1e-6f);  // the sun itself follows the last
  // The flag is static; left raised, it would keep a later test's first angle from being taken.
  VuvWater::m_bSetSpecularDirection = false;
}

// The follow value blends from the layer's own height to the camera's: with 0.5, offset 500 and
// camera 100 the layer stands at 500 + 0.5 * (100 - 500) = 300. Without a follow item the layer
// goes fully with the camera, even when an offset is given. Sideways it is at the camera whatever
// the follow value.
TEST_F(WorldSkyDome, LayersFollowTheCameraHeight) {
  struct Case {
    std::vector<std::pair<uint32_t, float>> items;
    float cameraY;
    float y;
  } cases[] = {
      {{{SkyDome::kLayerFollow, 0.0f}, {SkyDome::kOffset, 500.0f}}, 100.0f, 500.0f},
      {{{SkyDome::kLayerFollow, 1.0f}, {SkyDome::kOffset, 500.0f}}, 100.0f, 100.0f},
      {{{SkyDome::kLayerFollow, 0.5f}, {SkyDome::kOffset, 500.0f}}, 100.0f, 300.0f},
      {{{SkyDome::kOffset, 200.0f}}, 70.0f, 70.0f},
      {{}, 40.0f, 40.0f},
  };
  for (const Case& c : cases) {
    ReadSky([&](ChunkWriter& w) {
      EnableDome(w);
      Dome(w, [&](ChunkWriter& d) {
        d.BeginScope(SkyDome::kDomeLayer);
        for (const auto& [key, value] : c.items) d.Item(key, {value});
        d.EndScope();
      });
    });
    ASSERT_NE(SkyDome::sInstance, nullptr);
    const VekMatrix m = SkyDome::sInstance->LayerMatrix(0, VekVector3(3.0f, c.cameraY, 4.0f));
    EXPECT_EQ(m.GetTranslation().y, c.y);
    EXPECT_EQ(m.GetTranslation().x, 3.0f);
    // Each case reads its layer into a new dome, which is why index 0 is the right one every time.
    SkyManager::Reset();
  }
}

TEST_F(WorldSkyDome, MoreThanTenLayersAreRefused) {
  LogCapture log;
  ReadSky([](ChunkWriter& w) {
    EnableDome(w);
    Dome(w, [](ChunkWriter& d) {
      for (int i = 0; i < 12; ++i) {
        d.BeginScope(SkyDome::kDomeLayer);
        d.Item(SkyDome::kOffset, {float(i)});
        d.EndScope();
      }
    });
  });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  EXPECT_EQ(SkyDome::sInstance->mNumLayers, 10);
  // Twelve scopes carry the heights 0 to 11. Height 9 in the last place shows that the first ten
  // are kept in order and that the refused ones do not overwrite it.
  EXPECT_EQ(SkyDome::sInstance->mLayers[9].mHeight, 9.0f);
  EXPECT_TRUE(log.Contains("more than 10 dome layers"));
}

// The distance from fog start to fog end is multiplied by 255 / alpha: 100 + 400 * 255 / 128 =
// 896.875. Alpha 255 gives a factor of 1, while alpha 0, which has no such quotient, and a colour
// without alpha leave the end at 500. The stored fog colour has alpha 255 in all cases.
TEST_F(WorldSkyDome, FarFogEndStretchesByTheFogAlpha) {
  struct Case {
    std::vector<Value> colour;
    bool startAndEnd;
    float end;
  } cases[] = {
      {{128, 128, 128, 128}, true, 896.875f},
      {{128, 128, 128, 255}, true, 500.0f},
      {{128, 128, 128, 0}, true, 500.0f},
      {{128, 128, 128}, true, 500.0f},
      {{128, 128, 128, 128}, false, 77.0f},  // a colour alone leaves the end as it was
  };
  for (const Case& c : cases) {
    // A value that no item writes, so that an end left alone can be told from one that was set.
    SKRenderer::SetFarSceneFogEnd(77.0f);
    ReadSky([&](ChunkWriter& w) {
      EnableDome(w);
      Dome(w, [&](ChunkWriter& d) {
        d.BeginScope(SkyDome::kFarSceneInfo);
        if (c.startAndEnd) {
          d.Item(SkyDome::kFarFogStart, {100.0f});
          d.Item(SkyDome::kFarFogEnd, {500.0f});
        }
        d.Item(SkyDome::kFarFogColor, c.colour);
        d.Item(SkyDome::kRenderDistance, {1500.0f});
        d.EndScope();
      });
    });
    EXPECT_EQ(SKRenderer::GetFarSceneFogEnd(), c.end) << c.colour.size();
    const VuvColor fog = SKRenderer::GetFarSceneFogColor();
    EXPECT_EQ(fog.r, 128);
    EXPECT_EQ(fog.a, 255);
    EXPECT_EQ(TerrainRenderable::Get().GetFarDistance(), 1500.0f);
    SkyManager::Reset();
  }
}

TEST_F(WorldSkyDome, DomeScopeSetsTheTerrainSwitches) {
  ReadSky([](ChunkWriter& w) {
    EnableDome(w);
    Dome(w, [](ChunkWriter& d) {
      // The item holds no value; its presence alone switches darkening on.
      d.Item(SkyDome::kTerrainColorDarkening, {});
      d.Item(SkyDome::kTerrainEnable, {-3.0f});  // saturates to 0: off
    });
  });
  EXPECT_TRUE(VuvTerrain::mTerrainColorDarkeningFlag);
  EXPECT_FALSE(VuvTerrain::_bEnable);
  // A later dome scope starts from the defaults.
  ReadSky([](ChunkWriter& w) { Dome(w, [](ChunkWriter&) {}); });
  // The second read had no enable in it: its dome scope is taken because the dome of the first
  // read still stands.
  EXPECT_FALSE(VuvTerrain::mTerrainColorDarkeningFlag);
  EXPECT_TRUE(VuvTerrain::_bEnable);
}

// Layers come first, then far terrain, then water. Flag 0x200000 drops the water and is passed on
// to the terrain (0x20000 + 0x200000 = 2228224) but not to the layers; 0x400000 leaves just the
// first layer. A far range of 50 drops terrain and water and keeps the layers. The tint reaches
// the first layer alone: red is 200 for the sky and 255 for the clouds.
TEST_F(WorldSkyDome, DrawOrderAndSwitches) {
  RecordingModel sky("sky"), clouds("clouds");
  struct Case {
    uint32_t flags;
    float farRange;  // 0: the default, beyond the fade start
    std::vector<std::string> events;
  } cases[] = {
      {0, 0.0f, {"sky 200 131601 y100", "clouds 255 131601 y100", "terrain 131072", "water 131072"}},
      {0x200000, 0.0f, {"sky 200 131601 y100", "clouds 255 131601 y100", "terrain 2228224"}},
      {0x400000, 0.0f, {"sky 200 131601 y100"}},
      {0, 50.0f, {"sky 200 131601 y100", "clouds 255 131601 y100"}},
  };
  ReadSky([](ChunkWriter& w) { EnableDome(w); });
  SkyDome& dome = *SkyDome::sInstance;
  dome.mNumLayers = 2;
  dome.mLayers[0].mModel = &sky;
  dome.mLayers[1].mModel = &clouds;
  dome.mTint = VuvColor(200, 10, 10, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The shortened range stays in force for whatever follows, so the case that uses it has to be
    // the last in the table.
    if (c.farRange > 0.0f) SKRenderer::SetFarSceneRange(c.farRange, c.farRange);
    gSkyDomeEvents.clear();
    // Fog, near clip plane and depth test are switched on before each draw so that the checks
    // after it show Render leaving them as it found them.
    VuvRenderer::SetFogEnable(true);
    VuvRenderer::pcSetUserNearClipPlaneEnable(true);
    VuvRenderer::pcSetRenderState(SkyDome::kDepthTestState, 1);
    dome.Render(c.flags);
    EXPECT_EQ(gSkyDomeEvents, c.events);
    EXPECT_TRUE(VuvRenderer::GetFogEnable());
    EXPECT_TRUE(VuvRenderer::pcGetUserNearClipPlaneEnable());
    EXPECT_EQ(VuvRenderer::pcGetRenderState(SkyDome::kDepthTestState), 1u);
  }
  // No layers: only the far scene.
  dome.mNumLayers = 0;
  // Takes back the range of 50 from the last case; with it the terrain and water expected below
  // would not be drawn.
  SKRenderer::SetFarSceneRange(1500.0f, 3000.0f);
  VuvRenderer::pcSetRenderOptions(RenderOptionsT{});
  gSkyDomeEvents.clear();
  dome.Render(0);
  EXPECT_EQ(gSkyDomeEvents, (std::vector<std::string>{"terrain 131072", "water 131072"}));
  // The recording models are locals and die before the fixture's destructor resets the dome, so
  // the layers must let go of them here.
  dome.mLayers[0].mModel = dome.mLayers[1].mModel = nullptr;
}

TEST_F(WorldSkyDome, EntityGridPlacesSixtyFourAboveItsHeight) {
  // Static because the hook lambdas capture nothing and could not reach an ordinary local.
  static std::vector<VekVector3> built;
  built.clear();
  // The first hook tells whether a class of that name hash exists, the second builds one object at
  // the given matrix. The unknown class "nothing" is turned down by the first, so the second is
  // not called for it.
  SkyEntityHooks hooks{[](uint32_t hash) { return hash == VekHash("skyship").Get(); },
                       [](uint32_t hash, const VekMatrix& m) {
                         EXPECT_EQ(hash, VekHash("skyship").Get());
                         built.push_back(m.GetTranslation());
                       }};
  SkyEntityHooks::sInstalled = &hooks;
  for (const char* name : {"skyship", "nothing"}) {
    built.clear();
    ReadSky([&](ChunkWriter& w) {
      EnableDome(w);
      Dome(w, [&](ChunkWriter& d) {
        d.BeginScope(SkyDome::kSkyEntityGrid);
        d.Item(SkyDome::kClassName, {name});
        d.Item(SkyDome::kHeight, {150.0f});
        d.EndScope();
      });
    });
    if (std::string(name) == "nothing") {
      EXPECT_TRUE(built.empty());
      continue;
    }
    ASSERT_EQ(built.size(), 64u);
    for (const VekVector3& p : built) {
      EXPECT_GE(p.y, 150.0f);
      EXPECT_LT(p.y, 185.0f);
      EXPECT_GE(p.x, -1000.0f);
      EXPECT_LT(p.x, 1000.0f);
    }
    SkyManager::Reset();
  }
}

// Dome items whose numbers are not numbers are ignored, each with a warning: a layer keeps
// following the camera, the far fog and far terrain keep what the sound items set, and the
// entity grid stands at the height the sound item gave.
TEST_F(WorldSkyDome, ItemsHoldingValuesThatAreNotNumbersAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  static std::vector<VekVector3> built;
  built.clear();
  SkyEntityHooks hooks{[](uint32_t) { return true; },
                       [](uint32_t, const VekMatrix& m) { built.push_back(m.GetTranslation()); }};
  SkyEntityHooks::sInstalled = &hooks;
  LogCapture log;
  ReadSky([&](ChunkWriter& w) {
    EnableDome(w);
    Dome(w, [&](ChunkWriter& d) {
      d.BeginScope(SkyDome::kDomeLayer);
      // This layer gets no sound value at all, so it must behave like one without items: it still
      // counts as a layer, has no height of its own and stands at the camera's 70.
      d.Item(SkyDome::kOffset, {nan});
      d.Item(SkyDome::kLayerFollow, {-inf});
      d.EndScope();
      d.BeginScope(SkyDome::kFarSceneInfo);
      d.Item(SkyDome::kFarFogStart, {100.0f});
      d.Item(SkyDome::kFarFogEnd, {500.0f});
      // The bad values follow the sound ones on purpose: had they been stored, they would have
      // replaced 100 and 500.
      d.Item(SkyDome::kFarFogStart, {nan});
      d.Item(SkyDome::kFarFogEnd, {inf});
      d.Item(SkyDome::kRenderDistance, {1500.0f});
      d.Item(SkyDome::kRenderDistance, {nan});
      d.EndScope();
      d.BeginScope(SkyDome::kSkyEntityGrid);
      d.Item(SkyDome::kClassName, {"skyship"});
      d.Item(SkyDome::kHeight, {150.0f});
      d.Item(SkyDome::kHeight, {nan});
      d.EndScope();
    });
  });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  EXPECT_TRUE(log.Contains("not a number"));
  ASSERT_EQ(SkyDome::sInstance->mNumLayers, 1);
  EXPECT_FALSE(SkyDome::sInstance->mLayers[0].mUseHeight);
  EXPECT_EQ(SkyDome::sInstance->LayerMatrix(0, VekVector3(3.0f, 70.0f, 4.0f)).GetTranslation().y, 70.0f);
  EXPECT_EQ(SKRenderer::GetFarSceneFogStart(), 100.0f);
  EXPECT_EQ(SKRenderer::GetFarSceneFogEnd(), 500.0f);
  EXPECT_EQ(TerrainRenderable::Get().GetFarDistance(), 1500.0f);
  // Still a single grid of 64, so the height that is not a number neither adds a second one nor
  // moves the first.
  ASSERT_EQ(built.size(), 64u);
  // Comparisons with NaN are false, so an object placed at such a height would fail both checks.
  for (const VekVector3& p : built) {
    EXPECT_GE(p.y, 150.0f);
    EXPECT_LT(p.y, 185.0f);
  }
}

class Printed : public VuvConsoleOutput {
 public:
  void Print(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Each distance command prints the number it read, not the one in force: "setfognear" without an
// argument prints 0 while the start stays 120.5.
TEST_F(WorldSkyDome, FogCommands) {
  Printed out;
  VuvCommandConsole::Process(&out, "setfogfar 800");
  EXPECT_EQ(SKRenderer::GetFarSceneFogEnd(), 800.0f);
  VuvCommandConsole::Process(&out, "setfognear 120.5");
  EXPECT_EQ(SKRenderer::GetFarSceneFogStart(), 120.5f);
  VuvCommandConsole::Process(&out, "setfognear");
  EXPECT_EQ(SKRenderer::GetFarSceneFogStart(), 120.5f);  // no argument: nothing changes
  EXPECT_EQ(out.lines, (std::vector<std::string>{"FogFar: 800.000000", "FogNear: 120.500000", "FogNear: 0.000000"}));
  SKRenderer::SetFarSceneFogColor(VuvColor(1, 2, 3, 4));
  VuvCommandConsole::Process(&out, "setfogcolor 10 20");  // blue and alpha stay
  VuvColor c = SKRenderer::GetFarSceneFogColor();
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.g, 20);
  EXPECT_EQ(c.b, 3);
  EXPECT_EQ(c.a, 4);
  // 266 is 256 + 10, so its low byte is 10.
  VuvCommandConsole::Process(&out, "setfogcolor 266 0 0 255");  // low bytes
  c = SKRenderer::GetFarSceneFogColor();
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.a, 255);
  // The number is 2^32 + 10, whose low byte would be 10 as well, so red cannot tell the two
  // outcomes apart. Green can: it stays 0 instead of becoming 7, because reading stops at the
  // first number that does not fit.
  VuvCommandConsole::Process(&out, "setfogcolor 4294967306 7");  // beyond an int: nothing read
  EXPECT_EQ(SKRenderer::GetFarSceneFogColor().r, 10);
  EXPECT_EQ(SKRenderer::GetFarSceneFogColor().g, 0);
  EXPECT_EQ(out.lines.size(), 3u);  // setfogcolor prints nothing
}

// A fog distance that is not a finite number reads as no number: 0, as an unreadable one.
TEST_F(WorldSkyDome, FogCommandsTakeOnlyFiniteNumbers) {
  // 1e39 is a proper number but lies beyond the largest float, about 3.4e38, and so counts as not
  // finite.
  for (const char* bad : {"nan", "-inf", "1e39"}) {
    SCOPED_TRACE(bad);
    // Both distances start above 0 so that the 0 expected below can only come from the bad
    // argument. That differs from a missing argument, which leaves the distance alone. The
    // commands also run without an output to print to.
    VuvCommandConsole::Process(nullptr, "setfogfar 800");
    VuvCommandConsole::Process(nullptr, "setfognear 100");
    VuvCommandConsole::Process(nullptr, (std::string("setfogfar ") + bad).c_str());
    VuvCommandConsole::Process(nullptr, (std::string("setfognear ") + bad).c_str());
    EXPECT_EQ(SKRenderer::GetFarSceneFogEnd(), 0.0f);
    EXPECT_EQ(SKRenderer::GetFarSceneFogStart(), 0.0f);
  }
}

}  // namespace
