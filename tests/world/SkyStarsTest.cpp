// Star fields: the share of each field, a seed's layout, the colour model, the horizon fade,
// the fields a view draws and where the dome draws them.

#include "world/SkyStars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "core/Thread.h"
#include "core/VekConfig.h"
#include "core/VekRandom.h"
#include "render/pcVuvPrimitive.h"
#include "view/CameraManager.h"
#include "world/SkyDome.h"
#include "world/SkyManager.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

using Value = ChunkWriter::Value;

// A star scope of the given items read into a new SkyStars.
std::unique_ptr<SkyStars> Stars(const std::vector<std::pair<uint32_t, std::vector<Value>>>& items) {
  auto stars = std::make_unique<SkyStars>();
  ChunkWriter w;
  w.BeginConfig("sky_", "stars");
  // Items go into the chunk in the order given, and a key may appear twice. The test of values
  // that are not numbers relies on this: it puts a second kNumStars after a sound one.
  for (const auto& [key, values] : items) w.Item(key, values);
  w.EndConfig();
  ReadSavedChunk(w, [&](VekFileChunk& chunk) {
    VekConfig config(&chunk);
    stars->Read(config);
  });
  return stars;
}

// Number of stars in each field, in field order. The tests below take 0 to 15 as the horizon band,
// 16 to 31 as the middle band and 32 to 35 as the zenith.
std::vector<size_t> Counts(const SkyStars& s) {
  std::vector<size_t> out;
  for (const auto& f : s.GetFields()) out.push_back(f.mStars.size());
  return out;
}

// One call of the stars' draw hook. It keeps the vertex count and not the primitive, so a record
// stays good whatever becomes of the primitive.
struct SkyStarsDrawn {
  VekMatrix matrix;
  VuvColor colour;
  uint32_t flags;
  uint32_t count;
};
// The draw hook has no captures, so it records into globals. The fixture's constructor empties
// both lists, and a test that renders more than once clears them itself where it needs only the
// latest draws.
std::vector<SkyStarsDrawn> gSkyStarsDrawn;
// Stars, dome layers, terrain and water all add to this one list, so their order in it is the
// order of drawing.
std::vector<std::string> gEvents;

class WorldSkyStars : public ::testing::Test {
 protected:
  WorldSkyStars() {
    CameraManager::Create(1);
    // The recorder notes each draw twice: its arguments for the tests of fields and colours, and a
    // plain name for the test of the dome's order.
    SkyStars::sDraw = [](pcVuvPrimitive* prim, pcVuvShader*, const VekMatrix& m, const VuvColor& c, uint32_t flags) {
      gSkyStarsDrawn.push_back({m, c, flags, prim->GetVertexCount()});
      gEvents.push_back("stars");
    };
    gSkyStarsDrawn.clear();
    gEvents.clear();
  }
  ~WorldSkyStars() override {
    // The hook is static and would carry the recorder into later tests. The stars a test made are
    // locals of its body, so they are already destroyed when this runs.
    SkyStars::sDraw = nullptr;
    Thread::Reset();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(0);
  }
  // The view's camera at eye looking along dir.
  static void Look(const VekVector3& eye, const VekVector3& dir) {
    // The camera's z axis points backwards, against the view direction. The x axis is up cross z
    // and the y axis z cross x, which makes a right-handed frame.
    const VekVector3 z = Normalize(-dir);
    // A view along the vertical would make the cross product with +Y vanish and leave nothing to
    // normalize, so +Z stands in as up. Looking along (0, -1, 0) gives z = (0, 1, 0) and x = (-1,
    // 0, 0).
    const VekVector3 up = std::fabs(z.y) > 0.99f ? VekVector3(0.0f, 0.0f, 1.0f) : VekVector3(0.0f, 1.0f, 0.0f);
    const VekVector3 x = Normalize(CrossProduct(up, z));
    VuvCamera* camera = SKRenderer::GetViewCamera(0);
    // A failed ASSERT returns from this helper only; the calling test runs on.
    ASSERT_NE(camera, nullptr);
    camera->SetMatrix(VekMatrix(x, CrossProduct(z, x), z, eye));
  }
};

TEST_F(WorldSkyStars, StarsAreSharedByFieldArea) {
  // A band's area on the unit sphere is proportional to its height: 0.5, 0.366 and 0.134 for the
  // three bands. Of 32 stars a horizon field is due 1, a middle field 0.73 and a zenith field
  // 1.07. Rounding the running sum (16.73, 17.46, 18.20, 18.93) gives the pattern 1, 0, 1, 1 of
  // the middle row, and the total comes to exactly 32.
  auto few = Stars({{SkyStars::kNumStars, {32}}});
  const std::vector<size_t> expected = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // horizon
                                        1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1,  // middle
                                        1, 1, 1, 1};                                    // zenith
  EXPECT_EQ(Counts(*few), expected);
  auto many = Stars({{SkyStars::kNumStars, {1000}}});
  const std::vector<size_t> counts = Counts(*many);
  size_t total = 0;
  for (int k = 0; k < SkyStars::kNumFields; ++k) {
    total += counts[size_t(k)];
    // The shares of 1000 stars are 31.25, 22.88 and 33.49 a field, so each count is the share
    // rounded down or one more.
    const size_t lo = k < 16 ? 31 : k < 32 ? 22 : 33;
    EXPECT_GE(counts[size_t(k)], lo) << k;
    EXPECT_LE(counts[size_t(k)], lo + 1) << k;
  }
  EXPECT_EQ(total, 1000u);
  EXPECT_TRUE(many->IsThreadActive());
  // Every star lies on the unit sphere, in its field's band.
  for (int k = 0; k < SkyStars::kNumFields; ++k) {
    for (const SkyStars::Star& s : many->GetFields()[size_t(k)].mStars) {
      EXPECT_NEAR(Length(s.mPos), 1.0f, 1e-5f);
      // The bands meet at elevations of 30 and 60 degrees, whose sines are 0.5 and 0.8660254.
      const float lo = k < 16 ? 0.0f : k < 32 ? 0.5f : 0.8660254f;
      const float hi = k < 16 ? 0.5f : k < 32 ? 0.8660254f : 1.0f;
      EXPECT_GE(s.mPos.y, lo);
      EXPECT_LE(s.mPos.y, hi);
    }
  }
}

TEST_F(WorldSkyStars, CountsAndSettingsEdges) {
  LogCapture log;
  auto none = Stars({{SkyStars::kNumStars, {0}}});
  EXPECT_FALSE(none->IsThreadActive());
  EXPECT_EQ(Counts(*none), std::vector<size_t>(36, 0));
  // The count is read back as an unsigned number, so a negative item has to end as 0 and not wrap
  // round to a huge one.
  auto negative = Stars({{SkyStars::kNumStars, {-5}}});
  EXPECT_EQ(negative->GetNumStars(), 0u);
  auto huge = Stars({{SkyStars::kNumStars, {1.0e9f}}});
  EXPECT_EQ(huge->GetNumStars(), SkyStars::kMaxStars);
  EXPECT_TRUE(log.Contains("stars cut to 100000"));
}

// Items whose numbers are not numbers are ignored, each with a warning: the sky is the one the
// sound items alone make (a colour of NaN would be converted to bytes, which no value allows).
TEST_F(WorldSkyStars, ItemsHoldingValuesThatAreNotNumbersAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::pair<uint32_t, std::vector<Value>>> sound = {
      {SkyStars::kNumStars, {300}}, {SkyStars::kRandomSeed, {7}},       {SkyStars::kColorSaturation, {0.5f}},
      {SkyStars::kFadeBottomAngle, {0}}, {SkyStars::kFadeTopAngle, {30}}, {SkyStars::kBrightStarPercent, {10}}};
  const std::pair<uint32_t, std::vector<Value>> bad[] = {
      {SkyStars::kColorSaturation, {nan}}, {SkyStars::kFadeTopAngle, {inf}},
      {SkyStars::kBrightStarPercent, {-inf}}, {SkyStars::kStarMinBrightness, {nan}},
      {SkyStars::kNumStars, {nan}}, {SkyStars::kColor, {nan, 20, 30}},
      {SkyStars::kTwinkleAmount, {nan}}};
  auto expected = Stars(sound);
  for (const auto& item : bad) {
    SCOPED_TRACE(item.first);
    auto items = sound;
    // The bad item comes last, after any sound one of the same key. A kNumStars of NaN must
    // therefore leave the 300 already read, and a bad kColorSaturation must leave 0.5.
    items.push_back(item);
    LogCapture log;
    auto got = Stars(items);
    EXPECT_TRUE(log.Contains("not a number"));
    ASSERT_EQ(got->GetNumStars(), 300u);
    for (size_t f = 0; f < got->GetFields().size(); ++f) {
      const auto& a = got->GetFields()[f].mStars;
      const auto& b = expected->GetFields()[f].mStars;
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        // Exact equality is meant: both skies come from seed 7, so a bad item that changed a
        // setting or used up a random draw would show here.
        EXPECT_EQ(a[i].mPos, b[i].mPos);
        EXPECT_EQ(std::memcmp(a[i].mColor, b[i].mColor, 4), 0) << f << " " << i;
      }
    }
  }
}

TEST_F(WorldSkyStars, OneSeedGivesOneSky) {
  // Takes the stars as raw memory, so every byte of a Star takes part, padding included. Anything
  // added to Star must be filled alike for equal seeds.
  auto bytes = [](const SkyStars& s) {
    std::vector<uint8_t> out;
    for (const auto& f : s.GetFields()) {
      const auto* p = reinterpret_cast<const uint8_t*>(f.mStars.data());
      out.insert(out.end(), p, p + f.mStars.size() * sizeof(SkyStars::Star));
    }
    return out;
  };
  auto a = Stars({{SkyStars::kNumStars, {200}}, {SkyStars::kRandomSeed, {77}}});
  auto b = Stars({{SkyStars::kNumStars, {200}}, {SkyStars::kRandomSeed, {77}}});
  auto c = Stars({{SkyStars::kNumStars, {200}}, {SkyStars::kRandomSeed, {78}}});
  EXPECT_EQ(bytes(*a), bytes(*b));
  EXPECT_NE(bytes(*a), bytes(*c));
  // The first star of seed 0: the layout generator starts at 0xC71C2830.
  auto zero = Stars({{SkyStars::kNumStars, {32}}});
  VekRandom r(0xC71C2830u);
  // The first draw sets the azimuth and the second the height. Field 0 spans a sixteenth of the
  // circle (0.3926991 radians) and heights 0 to 0.5, so draws of 0.5 and 0.5 would put the star at
  // azimuth 0.196 and y = 0.25. Swapping the draws would change every seed's sky.
  const float d1 = r.GetFloat(), d2 = r.GetFloat();
  const SkyStars::Star& first = zero->GetFields()[0].mStars[0];
  EXPECT_FLOAT_EQ(first.mPos.y, 0.5f * d2);
  EXPECT_NEAR(std::atan2(first.mPos.z, first.mPos.x), 0.3926991f * d1, 1e-3f);
}

TEST_F(WorldSkyStars, ColourModel) {
  auto s = Stars({{SkyStars::kColorSaturation, {1}}});
  // Full brightness (a draw above 1 - 0.08): a blue star and an orange one.
  const VuvColor blue = s->GetStarColor(0.99f, 0.9f);
  EXPECT_NEAR(blue.r, 255.0f / 3.0f, 1.0f);
  EXPECT_NEAR(blue.g, 255.0f * 2.0f / 3.0f, 1.0f);
  EXPECT_EQ(blue.b, 255);
  const VuvColor orange = s->GetStarColor(0.99f, 0.1f);
  EXPECT_EQ(orange.r, 255);
  EXPECT_NEAR(orange.g, 255.0f * 0.37495f, 1.0f);
  EXPECT_NEAR(orange.b, 255.0f * 0.25f, 1.0f);
  EXPECT_EQ(orange.a, 255);
  // The faintest stars: brightness draw 0 gives the minimum brightness 0.05.
  EXPECT_EQ(s->GetStarColor(0.0f, 0.5f).r, uint8_t(0.05f * 255.0f));
  auto grey = Stars({{SkyStars::kColorSaturation, {0}}, {SkyStars::kNumStars, {100}}});
  for (const auto& f : grey->GetFields()) {
    for (const SkyStars::Star& star : f.mStars) {
      EXPECT_EQ(star.mColor[0], star.mColor[1]);
      EXPECT_EQ(star.mColor[1], star.mColor[2]);
    }
  }
}

TEST_F(WorldSkyStars, HorizonFade) {
  auto s = Stars({{SkyStars::kFadeBottomAngle, {0}}, {SkyStars::kFadeTopAngle, {30}}, {SkyStars::kNumStars, {500}}});
  // The fade is linear in the star's height y, not in its angle. y = 0.2588190 is the sine of 15
  // degrees, and 0.2588190 / 0.5 * 255 = 131.998 is cut to 131; a fade by angle would give 127.
  EXPECT_EQ(s->FadeAlpha(255, 0.2588190f), 131);
  EXPECT_EQ(s->FadeAlpha(255, 0.6f), 255);
  for (const auto& f : s->GetFields()) {
    for (const SkyStars::Star& star : f.mStars) {
      if (star.mPos.y >= 0.5f) {
        EXPECT_EQ(star.mColor[3], 255);
      } else {
        // The tolerance leaves room for the cut to a whole byte.
        EXPECT_NEAR(star.mColor[3], 255.0f * star.mPos.y / 0.5f, 1.5f);
      }
    }
  }
  // Without fade items even stars close to the horizon keep full alpha.
  auto plain = Stars({{SkyStars::kNumStars, {100}}});
  for (const auto& f : plain->GetFields()) {
    for (const SkyStars::Star& star : f.mStars) EXPECT_EQ(star.mColor[3], 255);
  }
}

TEST_F(WorldSkyStars, ColourItemNeedsThreeNumbers) {
  auto two = Stars({{SkyStars::kColor, {10, 20}}});
  EXPECT_EQ(two->GetStarColor(0.99f, 0.5f).r, 255);  // the colour model is untouched either way
  struct Case {
    std::vector<Value> values;
    // Two numbers leave the colour white, 300 is clamped to 255, a missing alpha counts as 255,
    // and a fourth number is the alpha.
    VuvColor colour;
  } cases[] = {{{10, 20}, VuvColor::WHITE}, {{10, 20, 300}, VuvColor(10, 20, 255, 255)}, {{10, 20, 30, 40}, VuvColor(10, 20, 30, 40)}};
  for (const Case& c : cases) {
    auto s = Stars({{SkyStars::kColor, c.values}, {SkyStars::kNumStars, {32}}});
    Look(VekVector3(0.0f, 0.0f, 0.0f), VekVector3(0.0f, 1.0f, 0.1f));
    // The check reads the first record, which would otherwise be the previous case's.
    gSkyStarsDrawn.clear();
    s->Render(0x20211);
    ASSERT_FALSE(gSkyStarsDrawn.empty());
    EXPECT_EQ(gSkyStarsDrawn[0].colour.r, c.colour.r);
    EXPECT_EQ(gSkyStarsDrawn[0].colour.b, c.colour.b);
    EXPECT_EQ(gSkyStarsDrawn[0].colour.a, c.colour.a);
  }
}

TEST_F(WorldSkyStars, ViewsDrawTheFieldsTheySee) {
  auto s = Stars({{SkyStars::kNumStars, {1000}}});
  // Straight down: nothing.
  Look(VekVector3(5.0f, 10.0f, 5.0f), VekVector3(0.0f, -1.0f, 0.0f));
  s->Render(0x20211);
  EXPECT_TRUE(gSkyStarsDrawn.empty());
  // Straight up: the zenith and middle fields, at twice the near distance around the eye.
  Look(VekVector3(5.0f, 10.0f, 5.0f), VekVector3(0.0f, 1.0f, 0.0f));
  s->Render(0x20211);
  ASSERT_FALSE(gSkyStarsDrawn.empty());
  const VuvCamera* camera = SKRenderer::GetViewCamera(0);
  EXPECT_EQ(gSkyStarsDrawn[0].matrix.GetTranslation().y, 10.0f);
  // The stars lie on a unit sphere, so this scale puts them two near distances from the eye. That
  // is beyond the near plane for directions within 60 degrees of the view axis, where the depth is
  // still more than half the distance.
  EXPECT_EQ(gSkyStarsDrawn[0].matrix[0][0], 2.0f * camera->GetNear());
  EXPECT_EQ(gSkyStarsDrawn[0].flags, 0x20211u);
  const std::vector<int> up = s->VisibleFields(*camera);
  EXPECT_EQ(std::count_if(up.begin(), up.end(), [](int k) { return k >= 32; }), 4);
  EXPECT_EQ(std::count_if(up.begin(), up.end(), [](int k) { return k < 16; }), 0);
  // Toward the horizon at +X: the horizon fields near azimuth 0, never those behind.
  Look(VekVector3(0.0f, 0.0f, 0.0f), VekVector3(1.0f, 0.05f, 0.0f));
  const std::vector<int> east = s->VisibleFields(*SKRenderer::GetViewCamera(0));
  // Each horizon field spans 22.5 degrees of azimuth: 0 and 15 meet at +X, while 7 and 8 meet at
  // -X, behind the viewer.
  EXPECT_NE(std::find(east.begin(), east.end(), 0), east.end());
  EXPECT_NE(std::find(east.begin(), east.end(), 15), east.end());
  EXPECT_EQ(std::find(east.begin(), east.end(), 7), east.end());
  EXPECT_EQ(std::find(east.begin(), east.end(), 8), east.end());
}

// A dome layer that draws nothing and notes its name in gEvents, to show when the dome reaches it.
class Layer : public VuvModel {
 public:
  explicit Layer(std::string name) : mName(std::move(name)) {}
  void Render(const VekMatrix&, const VuvPose*, VuvColor, uint32_t, VuvShadingPose*) const override {
    gEvents.push_back(mName);
  }
  std::string mName;
};

TEST_F(WorldSkyStars, DomeDrawsStarsAfterItsFirstLayer) {
  Layer sky("sky"), clouds("clouds");
  SkyDome::sRenderTerrain = [](uint32_t) { gEvents.push_back("terrain"); };
  SkyDome::sRenderWater = [](uint32_t) { gEvents.push_back("water"); };
  ReadConfigChunkFile(
      "sky_", "sky",
      [](ChunkWriter& w) {
        w.BeginScope(SkyManager::kSkyInfo);
        w.Item(SkyManager::kDomeEnable, {1});
        w.EndScope();
        w.BeginScope(SkyManager::kDomeInfo);
        w.BeginScope(SkyDome::kStarInfo);
        w.Item(SkyStars::kNumStars, {10});
        w.EndScope();
        w.EndScope();
      },
      [](VekFileChunk& chunk) { SkyManager::Read(chunk); });
  ASSERT_NE(SkyDome::sInstance, nullptr);
  ASSERT_NE(SkyDome::sInstance->mStars, nullptr);
  Look(VekVector3(0.0f, 0.0f, 0.0f), VekVector3(0.0f, 1.0f, 0.0f));
  SkyDome& dome = *SkyDome::sInstance;
  // The chunk describes no layers, so the test puts its own two in the dome by hand after reading.
  dome.mNumLayers = 2;
  dome.mLayers[0].mModel = &sky;
  dome.mLayers[1].mModel = &clouds;
  // The render options are global; default ones keep an earlier test's choices out of this frame.
  VuvRenderer::pcSetRenderOptions(RenderOptionsT{});
  dome.Render(0);
  // Stars add one event for each draw, and how many fields are drawn depends on the layout. The
  // events after them are therefore counted from the end of the list.
  ASSERT_GE(gEvents.size(), 4u);
  EXPECT_EQ(gEvents[0], "sky");
  EXPECT_EQ(gEvents[1], "stars");
  EXPECT_EQ(gEvents[gEvents.size() - 3], "clouds");
  EXPECT_EQ(gEvents[gEvents.size() - 2], "terrain");
  EXPECT_EQ(gEvents.back(), "water");
  // A sky-only reflection: the first layer and the stars.
  gEvents.clear();
  dome.Render(0x400000);
  EXPECT_EQ(gEvents.front(), "sky");
  EXPECT_NE(std::find(gEvents.begin(), gEvents.end(), "stars"), gEvents.end());
  EXPECT_EQ(std::find(gEvents.begin(), gEvents.end(), "clouds"), gEvents.end());
  // Both layers are locals of this test, so the dome must drop their addresses before the reset
  // and before they go out of scope.
  dome.mLayers[0].mModel = dome.mLayers[1].mModel = nullptr;
  SkyManager::Reset();
  // These hooks are static and the fixture does not restore them, so the real functions go back
  // here.
  SkyDome::sRenderTerrain = &VuvTerrain::Render;
  SkyDome::sRenderWater = &VuvWater::Render;
}

}  // namespace
