// The demo drawn end to end: the real program runs on the test's own X server with its
// screenshot and quit hooks, and the screenshot shows the floor, the terrain's grass beyond it
// and the soldiers where their positions project through the camera the mission script places,
// lit by the level's sun, each side in its own colour with a soft drop shadow, and the crate's
// stencil shadow on the floor. The same run with "/norender" opens no window or device and ends
// with status 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DemoProgramRun.h"
#include "render/Screenshot.h"
#include "support/TempFolder.h"
#include "support/XvfbServer.h"
#include "tools/terrain/DemoSky.h"
#include "tools/terrain/DemoTerrain.h"

namespace {

using demo_program::Describe;
using demo_program::FloorShotRun;
using demo_program::Hue;
using demo_program::HueDistance;
using demo_program::Image;
using demo_program::ProgramRun;
using demo_program::Project;
using demo_program::ReadTga;
using demo_program::RunDemo;
using demo_program::Settled;

// The soldiers' colours, lit or not: the first side's (and the unteamed soldiers') saturated
// blue, the second side's red; the floor's light grey.
bool IsSoldier(const uint8_t* p) { return p[2] > p[0] + 60 && p[2] > p[1] + 40; }
bool IsSecondSideSoldier(const uint8_t* p) { return p[0] > p[2] + 60 && p[0] > p[1] + 40; }
bool IsGrey(const uint8_t* p) { return std::abs(p[0] - p[1]) < 10 && std::abs(p[1] - p[2]) < 10; }

bool IsFloor(const uint8_t* p) {
  return p[0] > 150 && std::abs(p[0] - p[1]) < 10 && std::abs(p[1] - p[2]) < 10;
}

// The frame's value under a screenshot's channel value: screenshots go through a gamma table
// (truncated), so this is the middle of the frame values the table maps to it; -1 for none.
float FrameValue(int shot) {
  uint8_t table[256];
  Screenshot::BuildGammaTable(table);
  int lo = 256, hi = -1;
  for (int v = 0; v < 256; ++v) {
    if (table[v] != shot) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  return lo <= hi ? 0.5f * float(lo + hi) : -1.0f;
}

// A standing soldier's pixels within `reach` of the point (cx, cy): whether his side's colour
// shows within 5 pixels of it, how many pixels show the other side's, and the brightest and
// darkest of his side's channel (red for the second side, else blue).
struct SoldierPixels {
  bool near = false;
  int others = 0;
  int brightest = 0, darkest = 255;
};
SoldierPixels SoldierPixelsAround(const Image& image, int cx, int cy, bool secondSide, int reach) {
  const auto own = secondSide ? IsSecondSideSoldier : IsSoldier;
  const auto other = secondSide ? IsSoldier : IsSecondSideSoldier;
  const int channel = secondSide ? 0 : 2;
  SoldierPixels out;
  for (int y = cy - reach; y < cy + reach; ++y) {
    for (int x = cx - reach; x < cx + reach; ++x) {
      const uint8_t* p = image.At(x, y);
      out.others += other(p);
      if (!own(p)) continue;
      if (std::abs(x - cx) <= 5 && std::abs(y - cy) <= 5) out.near = true;
      out.brightest = std::max(out.brightest, int(p[channel]));
      out.darkest = std::min(out.darkest, int(p[channel]));
    }
  }
  return out;
}

// The grey pixels darker than the open floor `open` by more than 10 in the box from 0.3 m
// above and left of a soldier's feet (fx, fy) to 2.7 m right and 1.8 m below (`metre` pixels
// to the metre; by default 10 pixels above and left to 90 right and 60 below), where his drop
// shadow falls away from the sun: the darkest and the number of shades among them. A soft blot is dark in its middle and fades through many shades to the
// floor's grey; a flat slab of one shade, or the black stand-in of a missing texture, has a few
// at most.
struct Blot {
  int darkest = 255;
  int shades = 0;
};
Blot BlotBesideTheFeet(const Image& image, int fx, int fy, const uint8_t* open, float metre = 100.0f / 3.0f) {
  Blot out;
  bool shades[256] = {};
  const int left = int(std::lround(0.3f * metre)), right = int(std::lround(2.7f * metre)),
            below = int(std::lround(1.8f * metre));
  for (int y = fy - left; y < fy + below; ++y) {
    for (int x = fx - left; x < fx + right; ++x) {
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const uint8_t* p = image.At(x, y);
      if (!IsGrey(p) || p[1] > open[1] - 10) continue;
      out.darkest = std::min(out.darkest, int(p[1]));
      shades[p[1]] = true;
    }
  }
  out.shades = int(std::count(std::begin(shades), std::end(shades), true));
  return out;
}

}  // namespace

TEST(AppDemoScreenshot, SoldiersFloorAndCrateShadowWhereTheCameraSeesThem) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  const TempFolder& work = FloorShotRun().work;
  const ProgramRun& run = FloorShotRun().run;
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image))
      << run.err;
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  const VekMatrix picture = demo_program::FloorPicture();

  // The soldiers that stand still at the 20th frame (the one on the ramp slides): their
  // middle, a metre up, shows their side's colour within a few pixels, and no pixel near
  // shows the other side's; around each, lit tops and darker sides. The second side's
  // grenadier is red, the others blue.
  struct Standing {
    VekVector3 at;
    bool secondSide;
  };
  const Standing soldiers[] = {{{-10, 1, 0}, false},
                               {{-10, 1, 4}, false},
                               {{-15, 1, -7.5f}, false},
                               {{-15, 1, 7.5f}, true}};
  for (const Standing& s : soldiers) {
    const auto [cx, cy] = Project(s.at, image.width, image.height, picture);
    // 0.9 m round him (the panel's red quad stands a little lower in front of the soldiers on
    // the right).
    const int reach = int(0.9f * float(Project(s.at + VekVector3(1, 0, 0), image.width, image.height, picture).first - cx));
    ASSERT_TRUE(cx >= reach && cx < image.width - reach && cy >= reach && cy < image.height - reach);
    const SoldierPixels seen = SoldierPixelsAround(image, cx, cy, s.secondSide, reach);
    EXPECT_TRUE(seen.near) << "no soldier colour near (" << cx << ", " << cy << ")";
    EXPECT_EQ(seen.others, 0) << "the other side's colour near (" << cx << ", " << cy << ")";
    EXPECT_GT(seen.brightest, 180) << "soldier at (" << cx << ", " << cy << ")";
    EXPECT_LT(seen.darkest, seen.brightest - 60) << "soldier at (" << cx << ", " << cy << ")";
  }

  // The grenadier's drop shadow on the floor beside its feet, away from the sun: a soft blot.
  {
    const auto [fx, fy] = Project({-15, 0, 7.5f}, image.width, image.height, picture);
    // Sizes beside the feet in pixels of a metre across there.
    const float metre = float(Project({-14, 0, 7.5f}, image.width, image.height, picture).first - fx);
    // The open floor to the right of the soldier, above his shadow and clear of his arms in
    // any pose: each run is another match (its seed comes from the clock), and so are poses.
    const uint8_t* open = image.At(fx + int(3.0f * metre), fy - int(1.2f * metre));
    ASSERT_TRUE(IsFloor(open)) << Describe(open);
    const Blot blot = BlotBesideTheFeet(image, fx, fy, open, metre);
    EXPECT_LT(blot.darkest, open[1] / 3) << "no dark blot beside the feet";
    EXPECT_GE(blot.shades, 40) << "the shadow is not soft";
  }
  // The floor between them, and beyond the standing soldier.
  for (const VekVector3& f : {VekVector3{-12.5f, 0, -3.5f}, VekVector3{0, 0, -4}}) {
    const auto [x, y] = Project(f, image.width, image.height, picture);
    EXPECT_TRUE(IsFloor(image.At(x, y))) << "floor at (" << x << ", " << y << ")";
  }
  // Beyond the floor's far edge the mission's ground: the terrain's grass on the plain, 0.1 m
  // under the floor: green above red and blue however the sun, the rain and the distance's fog
  // light it (with no ground the far scene's black shows there).
  for (const VekVector3& g : {VekVector3{-4, -0.1f, -40}, VekVector3{-28, -0.1f, -32}}) {
    const auto [x, y] = Project(g, image.width, image.height, picture);
    ASSERT_TRUE(x >= 0 && x < image.width && y >= 0 && y < image.height);
    const uint8_t* p = image.At(x, y);
    EXPECT_TRUE(p[1] > p[0] + 20 && p[1] > p[2] + 20)
        << "grass at (" << x << ", " << y << ") is " << Describe(p);
  }

  // On the plain beyond the floor's left edge a scattered rock ("demo_rock", a 1.5 m box of
  // 140, 110, 90, hue 24 degrees, whose channels the baked light, the sun and the colour
  // variation change), where the seeded props stand it: reddish brown, red well over green and
  // blue, where the grass beside it is green.
  {
    const VekVector3 rock = demo_program::kDemoRockInView;
    const auto [x, y] = Project(rock + VekVector3(0, 0.75f, 0), image.width, image.height, picture);
    ASSERT_TRUE(x >= 2 && y >= 2 && x < image.width - 2 && y < image.height - 2) << x << ", " << y;
    const std::array<uint8_t, 3> p = Settled(image, x, y);
    EXPECT_LT(HueDistance(Hue(p.data()), 24.0f), 30.0f) << "the rock at (" << x << ", " << y << ") is " << Describe(p.data());
    EXPECT_TRUE(p[0] > p[1] + 12 && p[1] >= p[2]) << Describe(p.data());
    const std::array<uint8_t, 3> grass = Settled(image, x + 25, y + 10);
    EXPECT_TRUE(grass[1] > grass[0] && grass[1] > grass[2]) << "beside the rock " << Describe(grass.data());
  }

  // The crate (1 m, at (2, 0, 8)) casts its stencil shadow along the level's sun (215 degrees
  // from the vertical, turned 25 about it: towards +x and +z): there the shadow quad leaves
  // 195/255 of the lit floor's colour in the frame (the screenshot's gamma undone); the floor
  // on the crate's sunny side is the floor's colour elsewhere, unchanged (sampled off its -x,
  // -z corner, clear of the lookout's hologram beam, which rises just left of the crate).
  const auto At = [&](const VekVector3& p) {
    const auto [x, y] = Project(p, image.width, image.height, picture);
    return Settled(image, x, y);
  };
  const std::array<uint8_t, 3> open = At({5, 0, 8});
  ASSERT_TRUE(IsFloor(open.data())) << "the floor at (" << Project({5, 0, 8}, image.width, image.height, picture).first << ", "
                                    << Project({5, 0, 8}, image.width, image.height, picture).second << ") of "
                                    << image.width << " x " << image.height << " is " << Describe(open.data());
  for (const VekVector3& lit : {VekVector3{0.3f, 0, 7.0f}, VekVector3{0.3f, 0, 7.5f}}) {
    const std::array<uint8_t, 3> p = At(lit);
    // Within a few units: the match's lights and glows (a muzzle flash's halo, the beam's)
    // brighten the floor a little from frame to frame; the shadow takes a quarter of it.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[c], open[c], 3) << "sunny side, channel " << c;
  }
  for (const VekVector3& shade : {VekVector3{2.85f, 0, 8.3f}, VekVector3{3.0f, 0, 8.1f}}) {
    const std::array<uint8_t, 3> p = At(shade);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(FrameValue(p[c]), FrameValue(open[c]) * 195.0f / 255.0f, 2.0f)
          << "shadow side, channel " << c << ": " << int(p[c]) << " under a lit " << int(open[c]);
    }
  }
}

// The demo's sky: above the far edge of the ground the dome's gradient, brought in from the far
// scene through the sky fog plane, shows its colour at each height (pale blue at the horizon,
// deeper above). The sun stands low ahead of the camera, 2 degrees above the horizontal, in
// view over the ground: where its direction projects, its disc, added over the sky in the far
// scene (and the star and flare-outs over the finished frame, which only add), shows the disc's
// colour over the sky's, each channel saturating. Below it, over the grass, the lamp's flare.
TEST(AppDemoScreenshot, TheSkyShowsAboveTheGroundWithTheSunInIt) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  const TempFolder& work = FloorShotRun().work;
  const ProgramRun& run = FloorShotRun().run;
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image)) << run.err;
  const VekMatrix picture = demo_program::FloorPicture();
  const VekVector3 eye = picture.GetTranslation();
  // The dome's texture at an elevation (its rows run linearly from the zenith's colour to the
  // horizon's over 90 degrees), unlit and unfogged.
  const auto Sky = [](float elevation, int c) {
    const float v = 1.0f - elevation / 90.0f;
    const uint8_t zenith[3] = {kDemoSkyZenith.r, kDemoSkyZenith.g, kDemoSkyZenith.b};
    const uint8_t horizon[3] = {kDemoSkyHorizon.r, kDemoSkyHorizon.g, kDemoSkyHorizon.b};
    return float(zenith[c]) + (float(horizon[c]) - float(zenith[c])) * v;
  };
  // The sky at 2 and 5 degrees above the horizontal, left and right of the sun's glow and clear
  // of the hill.
  for (const float azimuth : {-20.0f, 16.0f}) {
    for (const float elevation : {2.0f, 5.0f}) {
      const float a = azimuth * 3.14159265f / 180.0f, e = elevation * 3.14159265f / 180.0f;
      const VekVector3 toward{std::sin(a) * std::cos(e), std::sin(e), -std::cos(a) * std::cos(e)};
      const auto [x, y] = Project(eye + toward * 500.0f, image.width, image.height, picture);
      ASSERT_TRUE(x >= 2 && y >= 2 && x < image.width - 2 && y < image.height - 2) << x << ", " << y;
      const std::array<uint8_t, 3> p = Settled(image, x, y);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(FrameValue(p[size_t(c)]), Sky(elevation, c), 3.0f)
            << "sky at " << azimuth << ", " << elevation << " degrees (" << x << ", " << y << "), channel " << c
            << ": " << Describe(p.data());
      }
    }
  }
  // The sun: 92 degrees from straight down, towards -z; its disc's colour (the mission's
  // "demo_sun") over the sky there.
  const VekVector3 toward{0.0f, 0.0348995f, -0.9993908f};
  const auto [sx, sy] = Project(eye + toward * 500.0f, image.width, image.height, picture);
  ASSERT_TRUE(sx >= 10 && sy >= 10 && sx < image.width - 10 && sy < image.height - 10);
  const std::array<uint8_t, 3> sun = Settled(image, sx, sy);
  const float disc[3] = {255.0f, 240.0f, 200.0f};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(FrameValue(sun[size_t(c)]), std::min(255.0f, Sky(2.0f, c) + disc[c]), 3.0f)
        << "the sun at (" << sx << ", " << sy << "), channel " << c << ": " << Describe(sun.data());
  }
  // The lamp's lens flare ("demo_lamp_flare", warm, at (-16, 7, -10)), measured visible on the
  // device: its star, bright over the grass behind it, and warm beside its white-hot middle.
  const auto [lx, ly] = Project({-16, 7, -10}, image.width, image.height, picture);
  const std::array<uint8_t, 3> lamp = Settled(image, lx, ly), beside = Settled(image, lx + 8, ly);
  EXPECT_TRUE(lamp[0] > 200 && lamp[1] > 200)
      << "the lamp's flare at (" << lx << ", " << ly << "): " << Describe(lamp.data());
  EXPECT_GT(int(beside[0]), int(beside[2]) + 30) << Describe(beside.data());

  // The lamp on its post at (-22, 0, -14) ("demo_lamp", 255, 170, 60): its beam rises from the
  // post's top (2.6 m) and adds its colour over the grass behind it. A third of the way up the
  // beam, what the frame gains over the grass just beside the beam has the lamp's hue, red
  // over green over blue.
  const VekVector3 lampTop{-22.0f, 2.6f, -14.0f};
  const auto [bx, by] = Project(lampTop + VekVector3(0, 2.0f, 0), image.width, image.height, picture);
  ASSERT_TRUE(bx >= 30 && by >= 2 && bx < image.width - 30 && by < image.height - 2) << bx << ", " << by;
  const std::array<uint8_t, 3> beam = Settled(image, bx, by), left = Settled(image, bx - 25, by),
                               right = Settled(image, bx + 25, by);
  uint8_t gain[3];
  for (int c = 0; c < 3; ++c) {
    gain[c] = uint8_t(std::clamp(int(beam[size_t(c)]) - (int(left[size_t(c)]) + int(right[size_t(c)])) / 2, 0, 255));
  }
  EXPECT_GT(gain[0], 40) << "the beam at (" << bx << ", " << by << ") is " << Describe(beam.data()) << " beside "
                         << Describe(left.data()) << " and " << Describe(right.data());
  EXPECT_TRUE(gain[0] > gain[1] && gain[1] > gain[2]) << Describe(gain);
  EXPECT_LT(HueDistance(Hue(gain), 34.0f), 12.0f) << "the beam adds " << Describe(gain);
}

// The ground's layers and the basin's water, seen from the mission's stored camera shots that the
// test hook starts the views at. The hill (16 m high, a cosine shoulder 60 m round (-130, -110))
// is rock where its faces are steep, grass on its flat top and on the plain; the basin (round
// (-110, 120)) is sand inside its bank, and its water, a plane at its surface height, shows the
// water's colour: blue above red and green, darker than the sky it reflects in part, unlike the
// sand. Points are read settled (the demo rains) and away from the middle column, where the low
// sun's flare rings lie.
namespace {

bool IsGrass(const uint8_t* p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; }
bool IsRock(const uint8_t* p) {
  return p[0] + 3 >= p[1] && p[0] >= p[2] && p[0] - p[2] < 40 && std::max({p[0], p[1], p[2]}) > 60;
}
bool IsSand(const uint8_t* p) { return p[0] > p[2] + 40 && p[1] > p[2] + 30 && p[0] >= p[1]; }
bool IsWater(const uint8_t* p) { return p[2] > p[0] + 40 && p[2] > p[1] + 15 && p[2] < 215; }

}  // namespace

TEST(AppDemoScreenshot, TheHillShowsRockOnItsSteepFacesAndGrassAround) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  TempFolder work;
  const ProgramRun run =
      RunDemo(work, "/win /nosound /fixedrate 30", 20,
              demo_program::QuitFrameFor(20, demo_program::kShellFramesAtOnce),
              "KORVALEN_CAMERA_SHOT=2 " + demo_program::kPlayAtOnce);
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image)) << run.err;
  const VekMatrix camera = demo_program::DemoCameraShot(2);
  struct Probe {
    float x, z;
    bool (*is)(const uint8_t*);
    const char* what;
  };
  // On the face toward the camera 22 to 29 m from the top (steepest at 30 m), on the top, and
  // on the foot of the shoulder left and right of the view, over 50 m from the top.
  const Probe probes[] = {{-113.0f, -95.0f, IsRock, "rock"},     {-106.0f, -96.0f, IsRock, "rock"},
                          {-112.0f, -88.0f, IsRock, "rock"},     {-128.0f, -108.0f, IsGrass, "grass"},
                          {-78.3f, -89.1f, IsGrass, "grass"},    {-107.6f, -63.7f, IsGrass, "grass"}};
  for (const Probe& probe : probes) {
    const VekVector3 at(probe.x, DemoTerrainHeight(probe.x, probe.z), probe.z);
    const auto [x, y] = Project(at, image.width, image.height, camera);
    ASSERT_TRUE(x >= 2 && y >= 2 && x < image.width - 2 && y < image.height - 2) << probe.what << " " << x << ", " << y;
    const std::array<uint8_t, 3> p = Settled(image, x, y);
    EXPECT_TRUE(probe.is(p.data())) << probe.what << " at (" << probe.x << ", " << probe.z << ") seen at (" << x
                                    << ", " << y << ") is " << Describe(p.data());
  }
}

TEST(AppDemoScreenshot, TheBasinsWaterShowsInsideItsSandyBank) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  TempFolder work;
  const ProgramRun run =
      RunDemo(work, "/win /nosound /fixedrate 30", 20,
              demo_program::QuitFrameFor(20, demo_program::kShellFramesAtOnce),
              "KORVALEN_CAMERA_SHOT=3 " + demo_program::kPlayAtOnce);
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image)) << run.err;
  const VekMatrix camera = demo_program::DemoCameraShot(3);
  const VekVector3 centre = DemoBasinCentre();
  struct Probe {
    float dx, dz;
    bool (*is)(const uint8_t*);
    const char* what;
  };
  // Water left and right of the middle column near the centre and toward the near edge; sand on
  // the bank about 32 m out on either side (beyond the water's patches, inside the bank's 35 m);
  // grass beyond the bank.
  const Probe probes[] = {{-12.0f, 0.0f, IsWater, "water"},   {12.0f, 0.0f, IsWater, "water"},
                          {-10.0f, 14.0f, IsWater, "water"},  {10.0f, -14.0f, IsWater, "water"},
                          {-30.0f, -10.0f, IsSand, "sand"},  {30.0f, -10.0f, IsSand, "sand"},
                          {-38.0f, -30.0f, IsGrass, "grass"}};
  for (const Probe& probe : probes) {
    const float wx = centre.x + probe.dx, wz = centre.z + probe.dz;
    const float wy = probe.is == IsWater ? centre.y : DemoTerrainHeight(wx, wz);
    const auto [x, y] = Project({wx, wy, wz}, image.width, image.height, camera);
    ASSERT_TRUE(x >= 2 && y >= 2 && x < image.width - 2 && y < image.height - 2) << probe.what << " " << x << ", " << y;
    const std::array<uint8_t, 3> p = Settled(image, x, y);
    EXPECT_TRUE(probe.is(p.data())) << probe.what << " at (" << wx << ", " << wz << ") seen at (" << x << ", " << y
                                    << ") is " << Describe(p.data());
  }
}

// God rays over the floor, a few seconds in: the manager shows its first god ray 2 s after the
// mission starts, fading in over a second (the picture is taken at the 200th frame, well after). Of the four placed, the one the camera sees that was
// placed last ("godray_far", its top at (-4, 16, -16)) is chosen first; its shaft hangs along
// the level's sunlight (215 degrees from the vertical, turned 25 about it) down to the ground,
// its rays within its radius (1.5 m) round that axis, tinted warm (255, 214, 140). Across the
// shaft's middle the frame is warmer (red over blue) than beside it, where nothing is drawn; and
// it is a shaft of light, not a white bar: where the grass lies behind it, the grass still shows
// through its warmest pixel, green over red and no channel filled (rays added at most of their
// colour filled the grass there to (254, 255, 161)).
TEST(AppDemoScreenshot, AGodRayHangsOverTheFloorInTheSunlight) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  TempFolder work;
  const ProgramRun run = RunDemo(work, "/win /nosound /fixedrate 30", 200,
                                 demo_program::QuitFrameFor(200, demo_program::kShellFramesAtOnce), demo_program::kPlayAtOnce);
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image)) << run.err;
  const VekVector3 top{-4, 16, -16};
  const VekVector3 along{0.5198368f, -0.8191520f, 0.2424039f};
  const float length = 16.0f / 0.8191520f;
  const auto Warmth = [&](int x, int y) {
    const std::array<uint8_t, 3> p = Settled(image, x, y);
    return int(p[0]) - int(p[2]);
  };
  int warmer = 0, overGrass = 0;
  // Its upper part runs above the frame: the rows from just under the top edge to the ground.
  for (float f : {0.45f, 0.55f, 0.65f, 0.75f, 0.85f}) {
    const auto [x, y] = Project(top + along * (length * f), image.width, image.height);
    ASSERT_TRUE(x >= 100 && x < image.width - 100 && y >= 2 && y < image.height - 2) << x << ", " << y;
    int inside = -255, beside = -255, warmestX = x;
    for (int dx = -35; dx <= 35; ++dx) {
      const int w = Warmth(x + dx, y);
      if (w > inside) {
        inside = w;
        warmestX = x + dx;
      }
    }
    for (int dx = 80; dx <= 95; ++dx) beside = std::max({beside, Warmth(x + dx, y), Warmth(x - dx, y)});
    if (inside >= beside + 12) ++warmer;
    const std::array<uint8_t, 3> behind = Settled(image, x + 90, y), warmest = Settled(image, warmestX, y);
    if (behind[1] < behind[0] + 20 || behind[1] < behind[2] + 20) continue;  // not the grass
    ++overGrass;
    EXPECT_TRUE(warmest[1] > warmest[0] && std::max({warmest[0], warmest[1], warmest[2]}) < 245)
        << "the shaft at (" << warmestX << ", " << y << ") is " << Describe(warmest.data()) << " over the grass's "
        << Describe(behind.data());
  }
  EXPECT_GE(warmer, 3) << "the shaft's rows are no warmer than beside it";
  EXPECT_GE(overGrass, 2);
}

// The mission's own first view, which a player sees behind his spawn screen (held closed here):
// from the plain west of the field, over the floor and the soldiers placed on it, to the posts
// beyond, where the sides meet. Its 600th frame, drawn by the second programmable pipeline,
// shows the soldiers in their sides' colours (the first side's rifleman blue, the second side's
// grenadier red, neither colour on the other), the grenadier's soft drop shadow and ordnance in
// flight (the runs' seed fixes the match): the grenades' magenta in pixels where the
// picture two frames later no longer shows it, or the other way round (a grenade at rest shows
// in both). The pictures come from one run that takes the player's keys,
// posted into the program's event queue as the keyboard would send them: in the shell, Return
// on the selected "Play" starts the demo mission long before the countdown would; in the
// mission, P after the 601st frame reaches the move as the screenshot action, and that frame's
// picture is saved, one picture for one press however many frames the key is held (here 5).
// The run has "/profile" on too, for the frame reports' test below: the reports count the GL
// calls and draw nothing.
// The fight's own seed (the last seed named in the run's environment counts): one whose match
// has the placed soldiers standing and grenades in the air at these frames.
constexpr long kFightSeed = 1006;
struct FightShot {
  TempFolder work;
  ProgramRun run = RunDemo(work, "/win /nosound /fixedrate 30 /profile", 600,
                           demo_program::kShellFramesAtOnce + 602 + 20,
                           "KORVALEN_SEED_TIME=" + std::to_string(kFightSeed) +
                               " KORVALEN_CAMERA_SHOT=0 KORVALEN_KEY_AFTER_FRAMES=601 KORVALEN_KEY=35 "
                           "KORVALEN_KEY_HOLD_FRAMES=5 " +
                               demo_program::kPlayAtOnce);
};
const FightShot& FightRun() {
  static const FightShot shot;
  return shot;
}

TEST(AppDemoScreenshot, TheFightAtFrame600AndThePlayersScreenshotKey) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  const TempFolder& work = FightRun().work;
  const ProgramRun& run = FightRun().run;
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("shell: entering the demo mission"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("renderer: pipeline 2 (second programmable generation)"), std::string::npos) << run.err;
  Image frames[2];
  for (int i = 0; i < 2; ++i) {
    const std::string name = "data/Korvalen/ScreenShots/screenshot_000" + std::to_string(i) + ".tga";
    ASSERT_TRUE(ReadTga(work.File(name), frames[i])) << name << "\n" << run.err;
    ASSERT_EQ(frames[i].width, 800);
    ASSERT_EQ(frames[i].height, 600);
  }
  EXPECT_FALSE(std::filesystem::exists(work.File("data/Korvalen/ScreenShots/screenshot_0002.tga")));
  const Image& image = frames[0];
  const VekMatrix camera = demo_program::DemoCameraShot(0);

  // The placed rifleman and grenadier stand still all match, 40 m off: their middles, a metre up.
  for (const auto& [at, secondSide] : {std::pair{VekVector3{-15, 1, -7.5f}, false}, std::pair{VekVector3{-15, 1, 7.5f}, true}}) {
    const auto [cx, cy] = Project(at, image.width, image.height, camera);
    ASSERT_TRUE(cx >= 12 && cx < image.width - 12 && cy >= 12 && cy < image.height - 12) << cx << ", " << cy;
    const SoldierPixels seen = SoldierPixelsAround(image, cx, cy, secondSide, 12);
    EXPECT_TRUE(seen.near) << "no soldier colour near (" << cx << ", " << cy << ")";
    EXPECT_EQ(seen.others, 0) << "the other side's colour near (" << cx << ", " << cy << ")";
  }
  {
    const auto [fx, fy] = Project({-15, 0, 7.5f}, image.width, image.height, camera);
    const uint8_t* open = image.At(fx + 100, fy - 40);  // the open floor behind him, right of the posts' line
    ASSERT_TRUE(IsFloor(open)) << Describe(open);
    const Blot blot = BlotBesideTheFeet(image, fx, fy, open);
    EXPECT_LT(blot.darkest, open[1] / 3) << "no dark blot beside the grenadier's feet";
    EXPECT_GE(blot.shades, 40) << "the shadow is not soft";
  }
  // The grenade ("demo_grenade_magenta") is the one magenta thing on the field.
  const auto IsGrenade = [](const uint8_t* p) { return p[0] > p[1] + 60 && p[2] > p[1] + 60; };
  int flying = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) flying += IsGrenade(frames[0].At(x, y)) != IsGrenade(frames[1].At(x, y));
  }
  // The runs' fixed seed plays a match with grenades in the air at these two frames; a change of
  // the match that grounds them asks for another seed whose match has one there.
  EXPECT_GE(flying, 3) << "no grenade in flight at frames 600 and 602 (seed " << kFightSeed << ")";
}

TEST(AppDemoScreenshot, NoRenderOpensNothingAndEndsWell) {
  TempFolder work;
  const ProgramRun run = RunDemo(work, "/norender /nosound /fixedrate 30");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("graphics device"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("demo: init"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(work.File("data/Korvalen/ScreenShots")));
  // The panel's materials find their shader kinds without a device too.
  EXPECT_EQ(run.err.find("no shader for rendertype"), std::string::npos) << run.err;
}

// The shell's start screen drawn by the program: the title's glyphs (white coverage over the
// dark screen) where its group stands at a fifth of the height, the selected "Play" button's
// green bitmap at the middle and the unselected "Quit" button's dimmer red below "Options" and
// "Local Network". Then a
// left click, posted as the mouse would send it where the cursor rests (on "Play"), starts the
// demo mission.
TEST(AppDemoScreenshot, TheShellShowsItsStartScreen) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  TempFolder work;
  const ProgramRun run = RunDemo(
      work, "/win /nosound /fixedrate 30", 100000, 30,
      "KORVALEN_SHELL_SCREENSHOT_AFTER_FRAMES=10 KORVALEN_SHELL_CLICK_AFTER_FRAMES=12 ");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("shell: entering the demo mission"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("demo: init"), std::string::npos) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image))
      << run.err;
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  // Pixels of a rectangle that pass a test.
  auto count = [&](int x0, int y0, int x1, int y1, auto test) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += test(image.At(x, y)) ? 1 : 0;
    }
    return n;
  };
  auto bright = [](const uint8_t* p) { return p[0] > 160 && p[1] > 160 && p[2] > 160; };
  auto dark = [](const uint8_t* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; };
  auto green = [](const uint8_t* p) { return p[1] > p[0] + 40 && p[1] > p[2] + 20; };
  auto red = [](const uint8_t* p) { return p[0] > p[1] + 30 && p[0] > p[2] + 30; };

  // The title "Korvalen" a fifth down (of the screen or of its safe zone): glyph strokes and
  // the gaps between them, and nothing above it.
  EXPECT_GT(count(320, 100, 480, 160, bright), 40);
  EXPECT_GT(count(320, 100, 480, 160, dark), 1000);
  EXPECT_EQ(count(320, 40, 480, 80, bright), 0);
  // "Play" (160 x 32 round (400, 300)): green left and right of its label.
  EXPECT_GT(count(325, 288, 365, 312, green), 800);
  EXPECT_GT(count(435, 288, 475, 312, green), 800);
  EXPECT_EQ(count(325, 288, 365, 312, red), 0);
  // "Quit" lower (at 0.8 of the height or of the safe zone), unselected at half alpha.
  EXPECT_GT(count(325, 465, 365, 481, red), 400);
  // The mouse pointer, an arrow in a 32 x 32 square with its tip in the middle of the screen
  // where the mouse starts, in front of the button and of the dark ground below it: light along
  // its left edge, the ground showing beside it, nothing right of its square.
  EXPECT_GT(count(400, 300, 432, 332, bright), 100);
  EXPECT_LT(count(400, 300, 432, 332, bright), 32 * 32 / 2);
  EXPECT_GT(count(400, 300, 404, 320, bright), 30);
  EXPECT_EQ(count(436, 318, 470, 330, bright), 0);
  // The turning soldier stands on the left, his feet at 0.6 of the height (of the screen or of
  // its safe zone); the masked badge shows on the right at the same height.
  auto blue = [](const uint8_t* p) { return p[2] > p[0] + 60 && p[2] > p[1] + 60; };
  auto yellow = [](const uint8_t* p) { return p[0] > 150 && p[1] > 110 && p[2] < 80; };
  EXPECT_GT(count(150, 150, 220, 340, blue), 2000);
  EXPECT_EQ(count(420, 150, 560, 340, blue), 0);
  EXPECT_GT(count(600, 320, 660, 390, yellow), 500);
  // Without "/profile" the program reports no frame rate.
  EXPECT_EQ(run.err.find(" fps, "), std::string::npos) << run.err;
}

// "/profile" makes the drawing program report its frames once a second: the frame rate, the
// frame time that is its inverse, and the GL calls and draws of a frame, each a measured
// figure; the log names the pipeline the renderer chose. The fight's run, with "/profile" on,
// draws for well over a second (a shell's start and 662 frames, in software), so it gives
// reports; without "/profile" the shell's run gives none (above).
TEST(AppDemoScreenshot, TheProfileOptionReportsTheFrameRateOnceASecond) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  const ProgramRun& run = FightRun().run;
  ASSERT_EQ(run.status, 0) << run.err;
  // The demo's capability file asks for the second programmable generation, which Mesa's
  // software GL runs.
  EXPECT_NE(run.err.find("renderer: pipeline 2 (second programmable generation)"), std::string::npos)
      << run.err;
  int reports = 0;
  size_t at = 0;
  while ((at = run.err.find("frame: ", at)) != std::string::npos) {
    float fps = 0.0f, ms = 0.0f, calls = 0.0f, draws = 0.0f;
    const int read = std::sscanf(run.err.c_str() + at, "frame: %f fps, %f ms a frame, %f GL calls and %f draws a frame",
                                 &fps, &ms, &calls, &draws);
    at += 7;
    if (read != 4) continue;
    ++reports;
    EXPECT_GT(fps, 0.0f);
    // The frame time is the inverse of the frame rate as computed, before the report rounds
    // the rate to 0.05 and the time to 0.005 ms: the printed time lies within what those
    // roundings allow, at any speed the busy machine gives the run.
    const double lowFps = double(fps) - 0.05, highFps = double(fps) + 0.05;
    EXPECT_GE(double(ms), 1000.0 / highFps - 0.005 - 1e-3) << fps << " fps, " << ms << " ms";
    if (lowFps > 0.0) {
      EXPECT_LE(double(ms), 1000.0 / lowFps + 0.005 + 1e-3) << fps << " fps, " << ms << " ms";
    }
    EXPECT_GT(draws, 0.0f);
    EXPECT_GE(calls, draws);
  }
  EXPECT_GE(reports, 1) << run.err;
}

namespace {

// The demo's material panel (demo/CMakeLists.txt): five quads 1.6 m square, 2 m apart, their
// middles a metre up at z = 10, from x = -10 in order bump, specular map, detail, scroll and
// foliage; a point across a quad (u) at a height.
VekVector3 PanelPoint(int quad, float u, float height = 1.0f) {
  return VekVector3{-10.0f + 2.0f * float(quad) + 1.6f * (u - 0.5f), height, 10.0f};
}

}  // namespace

// The panel drawn by the bump, specular-map, detail, scroll and foliage kinds: each quad shows
// its texture's hue, the floor shows through the foliage card's cut-out half, and between the
// 20th and the 50th frame only the scroll quad changes (its halves swap at 0.5 per second).
TEST(AppDemoScreenshot, MaterialPanelShowsEachKind) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  // Both pictures come from the floor's run: its 20th frame, then the player's screenshot key
  // pressed after the 49th, a second later.
  Image frames[2];
  const TempFolder& work = FloorShotRun().work;
  const ProgramRun& run = FloorShotRun().run;
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("no shader for rendertype"), std::string::npos) << run.err;
  for (int i = 0; i < 2; ++i) {
    const std::string name = "data/Korvalen/ScreenShots/screenshot_000" + std::to_string(i) + ".tga";
    ASSERT_TRUE(ReadTga(work.File(name), frames[i])) << name << "\n" << run.err;
    ASSERT_EQ(frames[i].width, 800);
    ASSERT_EQ(frames[i].height, 600);
  }
  const Image& image = frames[0];
  const VekMatrix picture = demo_program::FloorPicture();

  // Each quad's hue where its texture is opaque: the middle, or the middle of the foliage
  // card's opaque right half.
  struct Quad {
    const char* kind;
    float u;
    float hue;
  };
  const Quad quads[] = {{"bump", 0.5f, 0.0f},     {"specular map", 0.5f, 120.0f},
                        {"detail", 0.5f, 60.0f},  {"scroll", 0.5f, 300.0f},
                        {"foliage", 0.75f, 180.0f}};
  for (int q = 0; q < 5; ++q) {
    const auto [x, y] = Project(PanelPoint(q, quads[q].u), image.width, image.height, picture);
    ASSERT_TRUE(x >= 0 && x < image.width && y >= 0 && y < image.height);
    const float hue = Hue(image.At(x, y));
    EXPECT_TRUE(hue >= 0.0f && HueDistance(hue, quads[q].hue) < 30.0f)
        << quads[q].kind << " at (" << x << ", " << y << ") is " << Describe(image.At(x, y));
  }
  // The floor behind the foliage card's cut-out left half, low on the card: higher up, the
  // trap's door standing 2 m behind the card fills the cut-out.
  {
    const auto [x, y] = Project(PanelPoint(4, 0.25f, 0.6f), image.width, image.height, picture);
    EXPECT_TRUE(IsFloor(image.At(x, y))) << "foliage cut-out at (" << x << ", " << y << ") is "
                                         << Describe(image.At(x, y));
  }
  // A second later: the scroll quad's quarters swap bright and dark; the other quads keep their
  // colours, only brighter or darker as the world's lights pulse and flash. The lights differ
  // from match to match (each run takes its seed from the clock) and light both quarters of a
  // quad alike, so the swap is told by which quarter is the brighter, not by how much one
  // quarter changed.
  {
    const auto brightness = [&](const Image& frame, float u) {
      const auto [x, y] = Project(PanelPoint(3, u), frame.width, frame.height, picture);
      const uint8_t* p = frame.At(x, y);
      return int(p[0]) + int(p[1]) + int(p[2]);
    };
    const int before = brightness(frames[0], 0.25f) - brightness(frames[0], 0.75f);
    const int after = brightness(frames[1], 0.25f) - brightness(frames[1], 0.75f);
    EXPECT_GT(std::abs(before), 40) << before;
    EXPECT_GT(std::abs(after), 40) << after;
    EXPECT_TRUE((before > 0) != (after > 0)) << "scroll quarters: " << before << " then " << after;
  }
  for (int q = 0; q < 5; ++q) {
    if (q == 3) continue;
    for (float u : {0.25f, 0.75f}) {
      const auto [x, y] = Project(PanelPoint(q, u), image.width, image.height, picture);
      const std::array<uint8_t, 3> settledA = Settled(frames[0], x, y);
      const std::array<uint8_t, 3> settledB = Settled(frames[1], x, y);
      const uint8_t* a = settledA.data();
      const uint8_t* b = settledB.data();
      int most = 0;
      for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(a[c]) - int(b[c])));
      const float hueA = Hue(a), hueB = Hue(b);
      EXPECT_TRUE(hueA < 0.0f ? hueB < 0.0f : HueDistance(hueA, hueB) < 5.0f)
          << quads[q].kind << " at u " << u << ": " << Describe(a) << " then " << Describe(b);
      EXPECT_LE(most, 60) << quads[q].kind << " at u " << u << ": " << Describe(a) << " then "
                          << Describe(b);
    }
  }
}

// The loading screen's first frame, taken through the program's test hook as the shell's
// levels load: the demo's plain background (its flat colour, through the screenshot's gamma)
// over the screen away from the badge in the bottom right corner.
TEST(AppDemoScreenshot, TheLoadingScreensFirstFrameShowsItsBackground) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  TempFolder work;
  setenv("KORVALEN_SCREENSHOT_LOADING_FRAME", "1", 1);
  // The shell's loading comes before the program's first frame; a shell that loads too fast
  // for a loading frame leaves the first one to the mission's, so the shell's Return on "Play"
  // starts the mission at once and the run ends soon after it.
  const ProgramRun run = RunDemo(work, "/win /nosound /fixedrate 30", demo_program::kNoScreenshot,
                                 demo_program::QuitFrameFor(demo_program::kNoScreenshot,
                                                            demo_program::kShellFramesAtOnce),
                                 demo_program::kPlayAtOnce);
  unsetenv("KORVALEN_SCREENSHOT_LOADING_FRAME");
  ASSERT_EQ(run.status, 0) << run.err;
  Image image;
  ASSERT_TRUE(ReadTga(work.File("data/Korvalen/ScreenShots/screenshot_0000.tga"), image))
      << run.err;
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  EXPECT_FALSE(std::filesystem::exists(work.File("data/Korvalen/ScreenShots/screenshot_0001.tga")));
  // The screen is redrawn at most every twentieth of a second from its first update, so a shell
  // whose levels load faster than that shows no loading frame: the first one is then the
  // mission's zoom, framed by the box's white bars, which the plain look does not draw down the
  // middle of the screen. The box changes size as it zooms, so its bars may lie at any height.
  bool bar = false;
  for (int y = 0; y < image.height && !bar; ++y) {
    const uint8_t* p = image.At(400, y);
    bar = p[0] > 240 && p[1] > 240 && p[2] > 240;
  }
  if (bar) {
    GTEST_SKIP() << "the shell loaded within the loading screen's first twentieth of a second";
  }
  const int back[3] = {0x1E, 0x5A, 0x78};  // the demo's "load_background"
  for (const auto& [x, y] : {std::pair{10, 10}, {790, 10}, {10, 590}, {400, 300}, {200, 450}}) {
    const uint8_t* p = image.At(x, y);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(FrameValue(p[c]), float(back[c]), 2.0f) << x << ", " << y << ": " << Describe(p);
    }
  }
}
