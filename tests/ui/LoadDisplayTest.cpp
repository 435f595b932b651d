// The loading screen with its data files written by the project's writer: what the files set
// (regions in image pixels, colours, times, the map's own scope, the first background), what
// bad files leave (warnings, nothing read past the data), and the screen itself on an injected
// clock: the redraw limit, the crop of the images, the badge's place, the zoom timeline and the
// chain's states up to End.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/VekClock.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "render/InterfaceScreenArea.h"
#include "render/VuvModel.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvSegment.h"
#include "render/pcVuvVertexBuffer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tools/chunk/ChunkWriter.h"
#include "tools/render/ModelWriter.h"
#include "tools/ui/LoadScreenWriter.h"
#include "ui/LoadDisplay.h"

namespace {

// A clock that moves only when told to, or by a fixed step at every reading (for End, which
// waits for the chain on the clock).
class StepClock final : public VekClock {
 public:
  uint64_t Microseconds() override { return mNow += mStep; }
  void Advance(double seconds) { mNow += uint64_t(std::llround(seconds * 1e6)); }
  void StepEachRead(double seconds) { mStep = uint64_t(std::llround(seconds * 1e6)); }

 private:
  uint64_t mNow = 1000000;
  uint64_t mStep = 0;
};

struct Quad {
  uint32_t texture;
  float corners[4], uv[4];
  VuvColor colour;
};

uint32_t Hash(const char* name) { return VekHash(name).Get(); }

class UiLoadDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    sFolder = &mFolder;
    sAsked.clear();
    sQuads.clear();
    sShell = false;
    sAspect = 0.75f;
    std::filesystem::create_directories(mFolder.File("Load"));
    VuvTexture::Init();
    InterfaceScreenArea::sFull.SetDimensions(1024, 768);
    InterfaceScreenArea::sFull.SetSafeZone(0.9f, 0.9f, 0.05f, 0.05f);
    LoadDisplay::Hooks::levelFilePath = [](const char* name, char* out, size_t size) {
      sAsked.emplace_back(name);
      std::snprintf(out, size, "%s%s.lvl", sFolder->Path().c_str(), name);
      return true;
    };
    LoadDisplay::Hooks::isShell = [] { return sShell; };
    LoadDisplay::Hooks::missionScript = [] { return "demo_con"; };
    LoadDisplay::Hooks::screenAspect = [] { return sAspect; };
    LoadDisplay::Hooks::quadDrawn = [](uint32_t texture, const float corners[4], const float uv[4],
                                       VuvColor colour) {
      Quad q{texture, {}, {}, colour};
      std::memcpy(q.corners, corners, sizeof q.corners);
      std::memcpy(q.uv, uv, sizeof q.uv);
      sQuads.push_back(q);
    };
    VekClock::Install(&mClock);
  }
  void TearDown() override {
    LoadDisplay::Destroy();
    LoadDisplay::Hooks::Reset();
    VekClock::Install(nullptr);
    VuvTexture::Cleanup();
    InterfaceScreenArea::sFull.SetDimensions(0, 0);
  }

  void Write(const std::string& name, const LoadScreenDesc& desc) {
    ASSERT_TRUE(SaveLoadScreen(mFolder.File(name + ".lvl"), desc));
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(mFolder.File(name + ".lvl").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  // The state start-up: the display made and begun.
  LoadDisplay& Start() {
    LoadDisplay::Create();
    LoadDisplay::GetInstance()->Begin();
    return *LoadDisplay::GetInstance();
  }
  // One update after seconds of the clock.
  void UpdateAfter(LoadDisplay& display, double seconds) {
    mClock.Advance(seconds);
    display.Update();
  }

  // The common file's box textures and the given zoom images, with records over them.
  static LoadScreenDesc ZoomFile(const std::vector<LoadScreenZoom>& zooms, int16_t size = 256) {
    LoadScreenDesc d;
    d.textures.push_back(FlatTexture("box_h", 4, 4, 0xFFFFFFFF));
    d.textures.push_back(FlatTexture("box_v", 4, 4, 0xFFFFFFFF));
    d.textures.push_back(FlatTexture("box_corner", 16, 16, 0xFFFFFFFF));
    for (const LoadScreenZoom& z : zooms) {
      bool have = false;
      for (const TextureDesc& t : d.textures) have = have || t.name == z.texture;
      if (!have) d.textures.push_back(FlatTexture(z.texture, size, size, 0xFF808080));
    }
    d.selectorTextures = {"box_h", "box_v", "box_corner"};
    d.maps.push_back({"demo", "", zooms});
    return d;
  }

  TempFolder mFolder;
  StepClock mClock;
  static inline TempFolder* sFolder = nullptr;
  static inline std::vector<std::string> sAsked;
  static inline std::vector<Quad> sQuads;
  static inline bool sShell = false;
  static inline float sAspect = 0.75f;
};

// ---- Data files --------------------------------------------------------------------------------

TEST_F(UiLoadDisplay, ZoomRegionsAreImagePixelsStretchedToTheScreensCrop) {
  struct Case {
    float aspect;
    float v0, v1;
  };
  const Case cases[] = {{0.75f, 0.25f, 0.375f}, {0.5625f, 1.0f / 6.0f, 1.0f / 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aspect);
    sAspect = c.aspect;
    Write("Load/demo", ZoomFile({{0, "zoom_a", 256, 128, 128, 64}}, 512));
    LoadDisplay& display = Start();
    ASSERT_EQ(display.GetZoomCount(), 1u);
    const LoadDisplay::ZoomRecord& r = display.GetZoomRecord(0);
    EXPECT_EQ(r.texture, Hash("zoom_a"));
    EXPECT_FLOAT_EQ(r.u0, 0.5f);
    EXPECT_FLOAT_EQ(r.u1, 0.75f);
    EXPECT_NEAR(r.v0, c.v0, 1e-5f);
    EXPECT_NEAR(r.v1, c.v1, 1e-5f);
    EXPECT_TRUE(display.IsZooming());
    LoadDisplay::Destroy();
  }
}

TEST_F(UiLoadDisplay, SettingsColoursTimesAndLight) {
  LoadScreenDesc d;
  d.sunColor = {{300.0f, -5.0f, 128.7f}};
  d.ambientColor = {{10.0f, 20.5f, 255.0f}};
  d.sunDirection = {{0.0f, 3.0f, 4.0f}};
  d.timing = std::make_pair(3.0f, 1.0f);
  Write("Load/load", d);
  LoadDisplay& display = Start();
  EXPECT_EQ(display.GetSunColor(), VuvColor(255, 0, 128, 255));
  EXPECT_EQ(display.GetAmbientColor(), VuvColor(10, 20, 255, 255));
  EXPECT_NEAR(display.GetSunDirection().y, 0.6f, 1e-6f);
  EXPECT_NEAR(display.GetSunDirection().z, 0.8f, 1e-6f);
  EXPECT_FLOAT_EQ(LoadDisplay::TargetTime(), 3.0f);
  EXPECT_FLOAT_EQ(LoadDisplay::FourthTargetTime(), 0.75f);
  EXPECT_FLOAT_EQ(LoadDisplay::HalfTargetTime(), 1.5f);
  EXPECT_FLOAT_EQ(LoadDisplay::ThreeFourthTargetTime(), 2.25f);
  EXPECT_FLOAT_EQ(LoadDisplay::LevelZoomInTime(), 1.0f);

  // The next state starts from the usual times; times that would hold the state for ever are
  // refused.
  LoadDisplay::Destroy();
  d = LoadScreenDesc{};
  d.timing = std::make_pair(1e9f, 0.5f);
  Write("Load/load", d);
  LogCapture log;
  Start();
  EXPECT_FLOAT_EQ(LoadDisplay::TargetTime(), 2.0f);
  EXPECT_FLOAT_EQ(LoadDisplay::LevelZoomInTime(), 0.5f);
  EXPECT_TRUE(log.Contains("zoom times")) << log.Count();
}

TEST_F(UiLoadDisplay, OnlyTheMapsOwnScopeCountsAndTheMapsBackgroundStands) {
  LoadScreenDesc map = ZoomFile({{0, "zoom_a", 0, 0, 64, 64}});
  map.plainBackground = "map_back";
  map.maps.insert(map.maps.begin(),
                  {"othr", "other.title", {{0, "zoom_a", 0, 0, 8, 8}, {1, "zoom_a", 0, 0, 8, 8}}});
  map.maps.back().titleKey = "mission.demo.name";
  Write("Load/demo", map);
  LoadScreenDesc common;
  common.plainBackground = "common_back";
  common.ringTexture = "ring";
  Write("Load/load", common);

  LoadDisplay& display = Start();
  EXPECT_EQ(sAsked, (std::vector<std::string>{"Load/demo", "Load/load"}));
  EXPECT_EQ(display.GetMapName(), std::string("demo"));
  EXPECT_EQ(display.GetZoomCount(), 1u);
  EXPECT_FLOAT_EQ(display.GetZoomRecord(0).u1, 0.25f);
  EXPECT_EQ(display.GetTitleKey(), Hash("mission.demo.name"));
  EXPECT_EQ(display.GetPlainBackground(), Hash("map_back"));
  EXPECT_EQ(display.GetRing(0).GetTextureHash(), Hash("ring"));
  EXPECT_EQ(display.GetRing(1).GetTextureHash(), Hash("ring"));
  EXPECT_EQ(display.GetSelectorTexture(2), Hash("box_corner"));
}

TEST_F(UiLoadDisplay, TheShellReadsOnlyTheCommonFileAndStaysPlain) {
  sShell = true;
  Write("Load/demo", ZoomFile({{0, "zoom_a", 0, 0, 64, 64}}));
  LoadScreenDesc common;
  common.textures.push_back(FlatTexture("back", 8, 8, 0xFF102030));
  common.plainBackground = "back";
  // A scope for the shell's key is read like a map's; zoom records in it make no zoom.
  common.maps.push_back({"shell", "", {}});
  Write("Load/load", common);
  LoadDisplay& display = Start();
  EXPECT_EQ(sAsked, std::vector<std::string>{"Load/load"});
  EXPECT_EQ(display.GetMapKey(), Hash("shell"));
  EXPECT_FALSE(display.IsZooming());
  EXPECT_EQ(display.GetPlainBackground(), Hash("back"));
  EXPECT_EQ(display.GetTextureCount(), 1u);
}

// The screen's own models get vertex buffers of their own, sized to them, which go with the
// screen's data; a model of the level read after it packs into the shared static buffers.
TEST_F(UiLoadDisplay, TheScreensModelsKeepOutOfTheSharedBuffers) {
  sShell = true;
  const std::vector<ModelBox> box = {{{-1, -1, -1}, {1, 1, 1}, ""}};
  ChunkWriter file;
  file.Begin("ucfb");
  WriteLoadScreen(file, LoadScreenDesc{});
  WriteBoxModel(file, "load_badge", box, {}, "badge", false);
  file.End();
  WriteBytes("Load/load", file.Data());
  Start();

  ChunkWriter level;
  WriteBoxModel(level, "level_box", box, {}, "crate", false);
  std::vector<uint8_t> bytes = level.Data();
  VekMemChunk chunk(bytes.data(), bytes.size());
  VuvModel::Read(chunk);

  // The vertex buffer's capacity in vertices of the model's one segment.
  auto capacity = [](const char* name) -> uint32_t {
    const VuvModel* model = VuvModel::Find(Hash(name));
    if (!model || model->GetSegments().empty()) return 0;
    const auto* segment = dynamic_cast<const pcShaderSegment*>(model->GetSegments()[0]);
    if (!segment || !segment->GetPrimitive() || !segment->GetPrimitive()->GetVertexBuffer()) return 0;
    return segment->GetPrimitive()->GetVertexBuffer()->GetCapacity();
  };
  const uint32_t vertices = 24;  // four corners on each of the six faces
  EXPECT_EQ(capacity("load_badge"), vertices);
  EXPECT_EQ(capacity("level_box"), 32768u / kModelBoxStride);
  VuvModel::ClearAll();
}

TEST_F(UiLoadDisplay, BadIndexesAndExtraTexturesAreIgnoredWithWarnings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  LoadScreenDesc d = ZoomFile({{20, "zoom_a", 0, 0, 8, 8},
                               {-1, "zoom_a", 0, 0, 8, 8},
                               {nan, "zoom_a", 0, 0, 8, 8},
                               {0, "zoom_a", 0, 0, 8, 8},
                               {0, "zoom_a", 0, 0, 16, 16},  // the same record again
                               {1, "zoom_missing", 0, 0, 8, 8},
                               {1, "zoom_a", 0, 0, 32, 32}});
  // "zoom_missing" was given a texture by ZoomFile: drop it, so that record finds none.
  std::erase_if(d.textures, [](const TextureDesc& t) { return t.name == "zoom_missing"; });
  Write("Load/demo", d);
  LoadScreenDesc many;
  for (int i = 0; i < 51; ++i) many.textures.push_back(FlatTexture("extra" + std::to_string(i), 4, 4, 0));
  Write("Load/load", many);
  LogCapture log;
  LoadDisplay& display = Start();
  EXPECT_EQ(display.GetZoomCount(), 2u);
  EXPECT_FLOAT_EQ(display.GetZoomRecord(0).u1, 16.0f / 256.0f);  // the later item wins
  EXPECT_FLOAT_EQ(display.GetZoomRecord(1).u1, 32.0f / 256.0f);
  int indexWarnings = 0;
  for (const LogCapture::Entry& e : log.Entries()) {
    indexWarnings += e.line.find("zoom record index") != std::string::npos;
  }
  EXPECT_EQ(indexWarnings, 3);
  EXPECT_EQ(display.GetTextureCount(), LoadDisplay::kMaxTextures);
  EXPECT_TRUE(log.Contains("more than 50 textures"));
  EXPECT_EQ(VuvTexture::Find(Hash("extra50")), nullptr);  // never read
}

TEST_F(UiLoadDisplay, ShortItemsAndACutConfigurationAreRefused) {
  // An item with fewer values than its key needs is skipped; the rest of the scope is read.
  ChunkWriter w;
  w.Begin("ucfb");
  WriteTexture(w, FlatTexture("back", 4, 4, 0));
  w.BeginConfig("load", "load");
  w.BeginScope(LoadDisplayKey::kSettings);
  w.Item(LoadDisplayKey::kSunColor, {1.0f, 2.0f});  // needs three
  w.Item(LoadDisplayKey::kPlainBackground, {"back"});
  w.EndScope();
  w.BeginScope(LoadDisplayKey::kMap, {"demo"});
  w.Item(LoadDisplayKey::kZoomRecord, {0.0f, "back", 1.0f});  // needs six
  w.EndScope();
  w.EndConfig();
  w.End();
  WriteBytes("Load/demo", w.Data());
  {
    LogCapture log;
    LoadDisplay& display = Start();
    EXPECT_EQ(display.GetSunColor(), VuvColor::WHITE);
    EXPECT_EQ(display.GetPlainBackground(), Hash("back"));
    EXPECT_EQ(display.GetZoomCount(), 0u);
    EXPECT_FALSE(display.IsZooming());
    EXPECT_TRUE(log.Contains("has 2 values of the 3"));
    EXPECT_TRUE(log.Contains("has 3 values of the 6"));
    LoadDisplay::Destroy();
  }

  // The file cut inside its "load" chunk, the root's size made to fit: the texture before it
  // is read, the configuration is refused, and nothing past the file's bytes is read.
  LoadScreenDesc d = ZoomFile({{0, "zoom_a", 0, 0, 8, 8}});
  d.plainBackground = "zoom_a";
  std::vector<uint8_t> bytes = LoadScreenFile(d);
  size_t load = 0;
  for (size_t at = 8; at + 4 <= bytes.size(); at += 4) {
    if (std::memcmp(&bytes[at], "load", 4) == 0) {
      load = at;
      break;
    }
  }
  ASSERT_GT(load, 0u);
  bytes.resize(load + 8 + 20);
  const uint32_t rootSize = uint32_t(bytes.size() - 8);
  std::memcpy(&bytes[4], &rootSize, 4);
  WriteBytes("Load/demo", bytes);
  LogCapture log;
  LoadDisplay& display = Start();
  EXPECT_NE(VuvTexture::Find(Hash("zoom_a")), nullptr);
  EXPECT_EQ(display.GetZoomCount(), 0u);
  EXPECT_EQ(display.GetPlainBackground(), 0u);
  EXPECT_TRUE(log.Contains("damaged chunk")) << log.Count();
}

TEST_F(UiLoadDisplay, WithoutDataFilesTheLookIsPlainWithoutBackground) {
  LoadDisplay& display = Start();
  EXPECT_EQ(sAsked, (std::vector<std::string>{"Load/demo", "Load/load"}));
  EXPECT_FALSE(display.IsZooming());
  EXPECT_EQ(display.GetPlainBackground(), 0u);
  UpdateAfter(display, 0.1);
  EXPECT_EQ(display.GetFramesDrawn(), 1);
  EXPECT_TRUE(sQuads.empty());
  display.End();
  EXPECT_EQ(display.GetState(), LoadDisplay::kZoomFinished);
  EXPECT_FALSE(display.IsActive());
}

// ---- The screen ----------------------------------------------------------------------------

TEST_F(UiLoadDisplay, AtMostOneFrameEveryTwentiethOfASecond) {
  LoadDisplay& display = Start();
  EXPECT_EQ(display.GetFramesDrawn(), 0);  // Begin's own updates start the clock
  UpdateAfter(display, 0.03);
  EXPECT_EQ(display.GetFramesDrawn(), 0);
  UpdateAfter(display, 0.03);  // 0.06 after the start
  EXPECT_EQ(display.GetFramesDrawn(), 1);
  UpdateAfter(display, 0.03);
  EXPECT_EQ(display.GetFramesDrawn(), 1);
  UpdateAfter(display, 0.03);
  EXPECT_EQ(display.GetFramesDrawn(), 2);
  UpdateAfter(display, 0.06);
  EXPECT_EQ(display.GetFramesDrawn(), 3);
}

TEST_F(UiLoadDisplay, ThePlainBackgroundIsCroppedOnWideScreensAndTheBadgeSitsBottomRight) {
  sAspect = 0.5625f;
  LoadScreenDesc d;
  d.textures.push_back(FlatTexture("back", 8, 8, 0xFF102030));
  d.textures.push_back(FlatTexture("ring", 32, 16, 0xFFFFFFFF));
  d.plainBackground = "back";
  d.ringTexture = "ring";
  d.lightTextures = {"ring"};
  Write("Load/load", d);
  LoadDisplay& display = Start();
  UpdateAfter(display, 0.1);
  ASSERT_EQ(sQuads.size(), 1u);
  const Quad& q = sQuads[0];
  EXPECT_EQ(q.texture, Hash("back"));
  EXPECT_EQ(q.colour, VuvColor::WHITE);
  const float corners[4] = {0, 0, 1, 1}, uv[4] = {0, 0.125f, 1, 0.875f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.corners[i], corners[i]) << i;
    EXPECT_FLOAT_EQ(q.uv[i], uv[i]) << i;
  }
  EXPECT_FLOAT_EQ(display.GetBadge().mScreenX, 0.853515625f);
  EXPECT_FLOAT_EQ(display.GetBadge().mScreenY, 0.8046875f);
  EXPECT_TRUE(display.GetBadge().mVisible);
  EXPECT_EQ(display.GetScreen().GetGroups().GetCount(), 1);  // the badge; no title when plain
  // The rings take the ring texture's size, the inner one 0.72 of it, centred.
  float x0, y0, x1, y1;
  display.GetRing(0).GetRect(x0, y0, x1, y1);
  EXPECT_FLOAT_EQ(x1 - x0, 32.0f);
  EXPECT_FLOAT_EQ(y1 - y0, 16.0f);
  EXPECT_FLOAT_EQ(x0, -16.0f);
  display.GetRing(1).GetRect(x0, y0, x1, y1);
  EXPECT_NEAR(x1 - x0, 0.72f * 32.0f, 1e-4f);
  EXPECT_EQ(display.GetLights().GetCount(), 30);
  EXPECT_FLOAT_EQ(display.GetLights().GetExtent(), 55.0f);
}

TEST_F(UiLoadDisplay, AZoomStepClosesInVerticallyThenHorizontallyThenExpands) {
  // Region (0.25, 0.5) to (0.75, 0.75) of the first image.
  Write("Load/demo", ZoomFile({{0, "zoom_a", 64, 128, 128, 64}, {1, "zoom_b", 0, 0, 256, 256}}));
  LoadDisplay& display = Start();
  ASSERT_TRUE(display.IsZooming());
  ASSERT_EQ(display.GetCurrentImage(), Hash("zoom_a"));
  constexpr double kStep = 0.0625;  // exact in binary: the timer hits the boundaries exactly
  const auto stepTo = [&](double timer) {
    while (display.GetZoomTimer() < float(timer) - 1e-6f) UpdateAfter(display, kStep);
  };
  stepTo(0.5);
  LoadDisplay::TargetRecord t = display.GetTarget();
  EXPECT_GT(t.y0, 0.3f);  // on its way down to 0.5
  EXPECT_LT(t.y0, 0.5f);
  EXPECT_FLOAT_EQ(t.x0, 0.0f);
  EXPECT_FLOAT_EQ(t.x1, 1.0f);
  stepTo(1.0);  // the vertical close is over
  t = display.GetTarget();
  EXPECT_NEAR(t.y0, 0.5f, 1e-3f);
  EXPECT_NEAR(t.y1, 0.75f, 1e-3f);
  EXPECT_FLOAT_EQ(t.x0, 0.0f);
  stepTo(1.5);
  t = display.GetTarget();
  EXPECT_GT(t.x0, 0.1f);
  EXPECT_LT(t.x0, 0.25f);
  EXPECT_GT(t.x1, 0.75f);
  stepTo(2.0);  // closed in on the region; the expansion starts
  t = display.GetTarget();
  EXPECT_NEAR(t.x0, 0.25f, 1e-3f);
  EXPECT_NEAR(t.x1, 0.75f, 1e-3f);
  EXPECT_EQ(display.GetNextImage(), Hash("zoom_b"));
  stepTo(2.25);  // half-way out to the whole screen
  t = display.GetTarget();
  EXPECT_NEAR(t.x0, 0.125f, 1e-5f);
  EXPECT_NEAR(t.y0, 0.25f, 1e-5f);
  EXPECT_NEAR(t.x1, 0.875f, 1e-5f);
  EXPECT_NEAR(t.y1, 0.875f, 1e-5f);
  EXPECT_LT(display.GetFade(), 255);
  // The current image is drawn into the box with the region as its coordinates, the next
  // image over it fading in.
  sQuads.clear();
  UpdateAfter(display, kStep);
  ASSERT_GE(sQuads.size(), 3u);
  EXPECT_EQ(sQuads[1].texture, Hash("zoom_a"));
  EXPECT_FLOAT_EQ(sQuads[1].uv[0], 0.25f);
  EXPECT_FLOAT_EQ(sQuads[1].uv[3], 0.75f);
  EXPECT_EQ(sQuads[2].texture, Hash("zoom_b"));
  EXPECT_EQ(sQuads[2].colour.a, 255 - display.GetFade());
  // 2.5 s: the step is over, the next image is current and the box is the whole screen.
  while (display.GetCurrentRecord() == 0) UpdateAfter(display, kStep);
  EXPECT_EQ(display.GetCurrentImage(), Hash("zoom_b"));
  EXPECT_FLOAT_EQ(display.GetZoomTimer(), 0.0f);
  EXPECT_EQ(display.GetFade(), 255);
  t = display.GetTarget();
  EXPECT_FLOAT_EQ(t.x0, 0.0f);
  EXPECT_FLOAT_EQ(t.y1, 1.0f);
}

TEST_F(UiLoadDisplay, AChainOfThreeRunsThroughItsStatesAndEndFinishesIt) {
  Write("Load/demo", ZoomFile({{0, "zoom_a", 0, 0, 128, 128},
                               {1, "zoom_b", 0, 0, 128, 128},
                               {2, "zoom_c", 0, 0, 128, 128}}));
  struct Seen {
    uint32_t state, record;
    float timer;
  };
  static std::vector<Seen> seen;
  seen.clear();
  LoadDisplay::Hooks::frameDrawn = [](const LoadDisplay& d) {
    seen.push_back({d.GetState(), d.GetCurrentRecord(), d.GetZoomTimer()});
  };
  LoadDisplay& display = Start();
  EXPECT_EQ(display.GetState(), LoadDisplay::kZoomRunning);
  mClock.StepEachRead(0.0625);
  display.End();
  EXPECT_EQ(display.GetState(), LoadDisplay::kZoomFinished);
  EXPECT_FALSE(display.IsActive());
  EXPECT_EQ(display.GetTextureCount(), 0u);  // the loading textures went
  ASSERT_FALSE(seen.empty());
  size_t firstTwo = seen.size(), firstThree = seen.size();
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i].state == 2 && firstTwo == seen.size()) firstTwo = i;
    if (seen[i].state == 3 && firstThree == seen.size()) firstThree = i;
  }
  ASSERT_LT(firstTwo, seen.size());
  ASSERT_LT(firstThree, seen.size());
  // 2 when the second step's zoom-in begins, 3 at that step's end with the third image current.
  EXPECT_EQ(seen[firstTwo].record, 1u);
  EXPECT_FLOAT_EQ(seen[firstTwo].timer, 2.0f);
  EXPECT_EQ(seen[firstThree].record, 2u);
  for (size_t i = 0; i < firstTwo; ++i) EXPECT_EQ(seen[i].state, 1u) << i;
  EXPECT_EQ(seen.back().state, 3u);
  LoadDisplay::Hooks::frameDrawn = nullptr;
}

}  // namespace
