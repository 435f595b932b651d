// God rays: the manager's settings and placement, the ground probe, the choice of what to
// show and how it animates, and each view's clipping, fades and ribbon strip.

#include "effects/GodrayManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "collision/CollisionManager.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"

namespace godray_manager_test {

using GM = GodrayManager;

std::vector<GM::Drawn> sDrawn;

// A camera matrix at the point whose -Z looks along the direction (the world's up kept).
VekMatrix LookingAlong(const VekVector3& forward, const VekVector3& position) {
  const VekVector3 z = Normalize(forward * -1.0f);
  VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 1.0f, 0.0f), z));
  if (SquaredLength(x) == 0.0f) x = VekVector3(1.0f, 0.0f, 0.0f);
  VekMatrix m = gMatrixIdentity;
  m.SetXAxis(x);
  m.SetYAxis(CrossProduct(z, x));
  m.SetZAxis(z);
  m.SetTranslation(position);
  return m;
}

// One float of a plain vertex (24 bytes: x, y, z, colour, u, v).
float VertexFloat(const GM::Drawn& d, uint32_t vertex, uint32_t offset) {
  float v = 0.0f;
  std::memcpy(&v, d.vertices.data() + vertex * 24 + offset, 4);
  return v;
}
VekVector3 VertexPosition(const GM::Drawn& d, uint32_t vertex) {
  return VekVector3(VertexFloat(d, vertex, 0), VertexFloat(d, vertex, 4), VertexFloat(d, vertex, 8));
}
uint8_t VertexAlpha(const GM::Drawn& d, uint32_t vertex) { return d.vertices[vertex * 24 + 15]; }

// The collision world's terrain as a plane at y = 0: a ray from above meets it where it crosses;
// a ray that starts below it starts inside it (hit at 0).
class PlaneGround final : public CollisionObject {
 public:
  PlaneGround() : CollisionObject(kCollisionTerrain, nullptr) {}
  const VekVector3& GetPosition() const override { return gMatrixIdentity.GetTranslation(); }
  const VekMatrix& GetMatrix() const override { return gMatrixIdentity; }
  float RayHit(const VekVector3& origin, const VekVector3& direction, float length, VekVector3*, int*,
               bool) const override {
    if (origin.y <= 0.0f) return 0.0f;
    if (!(direction.y < 0.0f)) return 1.0f;
    const float t = origin.y / -direction.y;
    return t < length ? t / length : 1.0f;
  }
};

class EffectGodrays : public testing::Test {
 protected:
  void SetUp() override {
    VekRandom::_Global.SetState(0xC6C104E6u);
    CameraManager::Create(1);
    GM::Create();
    Manager().Init();
    VuvRenderer::SetSunlightDirectionVector(VekVector3(0.0f, -1.0f, 0.0f));
    VuvRenderer::SetSunColor(VuvColor(250, 240, 200, 255));
    View(VekVector3(0.0f, 0.0f, -1.0f), VekVector3(0.0f, 5.0f, 30.0f));
    sDrawn.clear();
    GM::sDrawObserver = [](const GM::Drawn& d) { sDrawn.push_back(d); };
  }
  void TearDown() override {
    GM::sDrawObserver = nullptr;
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::pcSetRenderCaps(RenderCapsT{});
    GM::Destroy();
    CameraManager::Create(0);
    Thread::Reset();
    pcVuvVertexFormat::Cleanup();
  }
  static GM& Manager() { return *GM::s_pInstance; }
  // The first view and the renderer's camera at the point, looking along the direction.
  void View(const VekVector3& forward, const VekVector3& position) {
    CameraManager::Instance().SetChaseCameraMatrix(0, LookingAlong(forward, position));
    camera = CameraManager::Instance().GetViewCamera(0);
    VuvRenderer::SetCamera(&camera);
  }
  static void Configure(const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("godrays", [&](EffectWriter& fx) {
      fx.BeginManager("Godray");
      items(fx);
      fx.EndScope();
    });
  }
  // Enabled, with the capacities and the longest length.
  static void Enable(float capacity, float visible, float maxLength = 40.0f) {
    Configure([&](EffectWriter& fx) {
      fx.Item(effect_keys::kEnable, {1.0f});
      fx.Item(GM::kGodrayCapacity, {capacity});
      fx.Item(GM::kVisibleCapacity, {visible});
      fx.Item(GM::kMaxLength, {maxLength});
    });
  }
  static uint32_t Place(const VekVector3& at, float radius = 1.0f) {
    GodraySettings s;
    s.radius = radius;
    return Manager().AddGodray(s, at, nullptr);
  }
  // One frame: the update, then the view draws.
  void Frame(float dt) {
    Manager().Update(dt);
    Manager().Render(0);
  }

  VuvCamera camera;
};

// Settings: without "Enable" the manager stays off; ray counts clamp to 1..8 and the least is
// kept at most the most; capacities of 0 read as 1.
TEST_F(EffectGodrays, GodraySettingsAreClamped) {
  struct Case {
    bool enable;
    float minRays, maxRays, capacity;
    bool on;
    uint32_t wantMin, wantMax, wantCapacity;
  } cases[] = {
      {false, 3, 6, 4, false, 3, 6, 4},
      {true, 3, 12, 4, true, 3, 8, 4},
      {true, 3, 0, 0, true, 1, 1, 1},
      {true, 7, 4, 2, true, 4, 4, 2},  // a least above the most is kept at the most
  };
  for (const Case& c : cases) {
    Manager().Init();
    Configure([&](EffectWriter& fx) {
      if (c.enable) fx.Item(effect_keys::kEnable, {1.0f});
      fx.Item(GM::kMinRaysPerGodray, {c.minRays});
      fx.Item(GM::kMaxRaysPerGodray, {c.maxRays});
      fx.Item(GM::kGodrayCapacity, {c.capacity});
      fx.Item(GM::kVisibleCapacity, {0.0f});
    });
    EXPECT_EQ(Manager().IsEnabled(), c.on) << c.maxRays;
    EXPECT_EQ(Manager().GetMinRays(), c.wantMin) << c.maxRays;
    EXPECT_EQ(Manager().GetMaxRays(), c.wantMax) << c.maxRays;
    EXPECT_EQ(Manager().GetGodrayCapacity(), c.wantCapacity) << c.maxRays;
    EXPECT_EQ(Manager().GetVisibleCapacity(), 1u);
  }
  // A visible capacity past one 16-bit strip is held to 682.
  Configure([](EffectWriter& fx) { fx.Item(GM::kVisibleCapacity, {5000.0f}); });
  EXPECT_EQ(Manager().GetVisibleCapacity(), 682u);
}

// A class value that is not a finite number leaves the value the class had.
TEST_F(EffectGodrays, GodrayClassNumbersThatAreNotFiniteAreRefused) {
  using S = GodraySettings;
  const struct Field {
    uint32_t key;
    float S::*value;
  } fields[] = {{S::kMinRayLife, &S::minRayLife},           {S::kMaxRayLife, &S::maxRayLife},
                {S::kRadius, &S::radius},                   {S::kMinRayIntensity, &S::minRayIntensity},
                {S::kMaxRayIntensity, &S::maxRayIntensity}, {S::kPlacementSpread, &S::placementSpread}};
  for (const char* bad : {"nan", "-inf", "1e39"}) {
    for (const Field& f : fields) {
      SCOPED_TRACE(testing::Message() << bad << " " << std::hex << f.key);
      S settings;
      ASSERT_TRUE(settings.SetProperty(f.key, "0.75"));
      ASSERT_TRUE(settings.SetProperty(f.key, bad));
      EXPECT_EQ(settings.*f.value, 0.75f);
    }
  }
}

// Damaged numbers in the manager's scope or in a god-ray class's scope are passed over with a
// warning and the settings keep their values: the rays still fall along the sunlight, the
// distances stay those read before. A god ray placed or moved where there is no number is not.
TEST_F(EffectGodrays, GodrayDamagedScopesKeepTheirSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Configure([&](EffectWriter& fx) {
    fx.Item(effect_keys::kEnable, {1.0f});
    fx.Item(GM::kGodrayCapacity, {4.0f});
    fx.Item(GM::kVisibleCapacity, {2.0f});
    fx.Item(GM::kVisibleDistance, {60.0f});
    fx.Item(GM::kVisibleDistance, {inf});
    fx.Item(GM::kMaxLength, {nan});
    fx.Item(GM::kSunTilt, {nan});
    fx.Item(GM::kTextureScale, {2.0f, -inf});
  });
  EXPECT_TRUE(Manager().IsEnabled());
  EXPECT_EQ(Manager().GetVisibleDistance(), 60.0f);
  EXPECT_EQ(Manager().GetMaxLength(), 40.0f);
  EXPECT_TRUE(log.Contains("not a number"));
  const uint32_t slot = Place(VekVector3(0, 10, 0));
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(Place(VekVector3(nan, 10, 0)), 0u);
  EXPECT_EQ(Place(VekVector3(0, -inf, 0)), 0u);
  EXPECT_EQ(Manager().GetActiveCount(), 1u);
  Manager().UpdateGodrayPosition(slot, 0, VekVector3(0, nan, 0));
  EXPECT_EQ(Manager().GetGodrays()[0].position, VekVector3(0, 10, 0));
  Frame(0.1f);
  EXPECT_EQ(Manager().GetRayDirection(), VekVector3(0, -1, 0));

  ReadEffectChunk("shafts", [&](EffectWriter& fx) {
    fx.BeginClass(effect_keys::kGodray, "shafts");
    fx.Item(GodraySettings::kRadius, {3.0f});
    fx.Item(GodraySettings::kRadius, {nan});
    fx.Item(GodraySettings::kMaxRayLife, {inf});
    fx.Item(GodraySettings::kColor, {10.0f, nan, 30.0f});
    fx.EndScope();
  });
  const uint32_t key = VekHash("shafts").Get();
  auto* shafts = static_cast<GodrayEffectClass*>(SKEffect::FindEffectClass(key));
  ASSERT_NE(shafts, nullptr);
  EXPECT_EQ(shafts->mSettings.radius, 3.0f);
  EXPECT_EQ(shafts->mSettings.maxRayLife, 5.0f);
  EXPECT_EQ(shafts->mSettings.color, VuvColor(255, 255, 255, 255));
  SKEffect::s_EffectClasses.Remove(key);
  delete shafts;
}

// The count per world instance is read as "%i" reads it, but a count beyond an int is refused
// (scanf would keep its low bits) and one beyond the largest pool is held to it.
TEST_F(EffectGodrays, GodrayCountIsHeldToWhatAPoolCanHold) {
  const struct {
    const char* text;
    int32_t count;
  } cases[] = {{"3", 3}, {"0x10", 16}, {"4294967299", 5}, {"0x7fffffff", 65535}, {"-2", -2}};
  for (const auto& c : cases) {
    GodraySettings settings;
    ASSERT_TRUE(settings.SetProperty(GodraySettings::kGodrayCount, "5"));
    ASSERT_TRUE(settings.SetProperty(GodraySettings::kGodrayCount, c.text));
    EXPECT_EQ(settings.godrayCount, c.count) << c.text;
  }
}

// Placement by a class: capacity 1 takes one instance and refuses the second; a count of 3
// with capacity 2 places two. Offsets spread within the placement spread.
TEST_F(EffectGodrays, GodrayPlacementStopsAtTheCapacity) {
  GodrayEffectClass single;
  Enable(1, 1);
  single.PlaceGodrays(VekVector3(1, 2, 3));
  single.PlaceGodrays(VekVector3(9, 9, 9));
  EXPECT_EQ(Manager().GetActiveCount(), 1u);
  EXPECT_EQ(Manager().GetGodrays()[0].position, VekVector3(1, 2, 3));

  GodrayEffectClass three;
  three.mSettings.godrayCount = 3;
  three.mSettings.placementSpread = 2.0f;
  Enable(2, 1);
  three.PlaceGodrays(VekVector3(10, 0, 0));
  EXPECT_EQ(Manager().GetActiveCount(), 2u);
  for (const GM::Godray& g : Manager().GetGodrays()) {
    EXPECT_LE(std::fabs(g.position.x - 10.0f), 2.0f);
    EXPECT_LE(std::fabs(g.position.y), 2.0f);
    EXPECT_EQ(g.lastShown, 1u);
    EXPECT_EQ(g.length, -1.0f);
  }
}

// The ground probe: with nothing below a god ray is MaxLength long; over the ground it ends
// there; one inside the ground is deleted and the choice goes on with the next.
TEST_F(EffectGodrays, GodrayLengthComesFromTheGroundProbe) {
  Enable(4, 2, 40.0f);
  Place(VekVector3(0, 10, 0));
  Manager().Update(0.0f);  // a frame passes: a god ray placed in this one has no age yet
  ASSERT_EQ(Manager().ChooseNewGodray(), 0);
  EXPECT_FLOAT_EQ(Manager().GetGodrays()[0].length, 40.0f);

  ASSERT_TRUE(CollisionManager::Create(VekVector3(-64, -10, -64), VekVector3(64, 100, 64)));
  PlaneGround ground;
  CollisionManager::SetTerrain(&ground);
  Enable(4, 2, 40.0f);
  Place(VekVector3(4, 12, 0));      // record 0, last in the list
  Place(VekVector3(0, -3, 0));      // record 1: in the ground
  Manager().Update(0.0f);           // the ray direction from the sunlight
  EXPECT_EQ(Manager().ChooseNewGodray(), 0);
  EXPECT_EQ(Manager().GetActiveCount(), 1u);
  EXPECT_NEAR(Manager().GetGodrays()[0].length, 12.0f, 0.05f);
  EXPECT_NEAR(Manager().GetGodrays()[0].end.y, 0.0f, 0.05f);
  CollisionManager::ForgetTerrainAndWater(&ground);
  CollisionManager::Destroy();
}

// Showing: with capacity 3 god rays come one by one at least 2 s apart while the view draws
// them; one the view stops drawing is dropped at the next update and may come back.
TEST_F(EffectGodrays, GodraysAreShownOneByOneAndDroppedWhenUndrawn) {
  Enable(8, 3);
  for (float x : {-20.0f, 0.0f, 20.0f, 40.0f}) Place(VekVector3(x, 20, 0));
  std::vector<float> shownAt;
  for (int frame = 0; frame < 40; ++frame) {
    const uint32_t before = Manager().GetVisibleCount();
    Frame(0.25f);
    if (Manager().GetVisibleCount() > before) shownAt.push_back(Manager().GetTime());
  }
  ASSERT_EQ(shownAt.size(), 3u);
  EXPECT_EQ(Manager().GetVisibleCount(), 3u);
  for (size_t i = 1; i < shownAt.size(); ++i) EXPECT_GE(shownAt[i] - shownAt[i - 1], 2.0f);
  // Turned away: nothing is drawn, so the next update drops all three.
  View(VekVector3(0, 0, 1), VekVector3(0, 5, 30));
  Frame(0.25f);
  Manager().Update(0.25f);
  EXPECT_EQ(Manager().GetVisibleCount(), 0u);
  for (const GM::Godray& g : Manager().GetGodrays()) {
    if (g.active) {
      EXPECT_NE(g.lastShown, 0u);
    }
  }
  View(VekVector3(0, 0, -1), VekVector3(0, 5, 30));
  for (int i = 0; i < 12 && Manager().GetVisibleCount() == 0; ++i) Frame(0.25f);
  EXPECT_EQ(Manager().GetVisibleCount(), 1u);
}

// A new ray stands off the axis by up to the god ray's radius less the width its slot's
// previous ray left. God rays of radius 0: the first shown has its rays on its axis; one shown
// later in the same record stands its rays off it by up to the widths the first one's left.
TEST_F(EffectGodrays, GodrayRaySlotsKeepThePreviousWidth) {
  Enable(4, 1);
  const uint32_t a = Place(VekVector3(0, 20, 0), 0.0f);
  const uint32_t b = Place(VekVector3(3, 20, 0), 0.0f);
  for (int i = 0; i < 12 && Manager().GetVisibleCount() == 0; ++i) Frame(0.25f);
  ASSERT_EQ(Manager().GetVisibleCount(), 1u);
  const GM::VisibleGodray& shown = Manager().GetVisible()[0];
  const uint32_t first = uint32_t(shown.godray) + 1;
  ASSERT_TRUE(first == a || first == b);
  ASSERT_GE(shown.rayCount, 1u);
  for (uint32_t r = 0; r < shown.rayCount; ++r) {
    EXPECT_EQ(shown.rays[r].offsetX, 0.0f) << r;
    EXPECT_EQ(shown.rays[r].offsetZ, 0.0f) << r;
  }
  Frame(0.25f);
  for (uint32_t r = 0; r < shown.rayCount; ++r) EXPECT_GT(shown.rays[r].width, 0.0f) << r;
  // Turned away for a frame: dropped; turned back, the other one takes the record.
  View(VekVector3(0, 0, 1), VekVector3(0, 5, 30));
  Frame(0.25f);
  Manager().Update(0.25f);
  ASSERT_EQ(Manager().GetVisibleCount(), 0u);
  View(VekVector3(0, 0, -1), VekVector3(0, 5, 30));
  for (int i = 0; i < 12 && Manager().GetVisibleCount() == 0; ++i) Frame(0.25f);
  ASSERT_EQ(Manager().GetVisibleCount(), 1u);
  EXPECT_NE(uint32_t(shown.godray) + 1, first);
  const float off = std::hypot(shown.rays[0].offsetX, shown.rays[0].offsetZ);
  EXPECT_GT(off, 0.0f);
  EXPECT_LE(off, 0.1f);  // no ray of radius 0 is wider than 0.1
}

// Crowding: of two god rays unseen as long, the one 10 m from a shown god ray scores x 0.75:
// it loses to one 76 % as old, beats one 74 % as old.
TEST_F(EffectGodrays, GodraysNearAShownOneScoreLess) {
  for (uint32_t otherAge : {76u, 74u}) {
    Enable(4, 3);
    Place(VekVector3(-25, 20, 0));  // record 0: far from the shown one
    Place(VekVector3(10, 20, 0));  // record 1: 10 m from it, first in the list
    Place(VekVector3(0, 20, 0));   // record 2: shown
    for (int i = 0; i < 200; ++i) Manager().Update(0.0f);  // frames pass; nothing can show yet
    Manager().CreateVisibleGodray(2);
    const uint32_t now = Manager().GetFrame();
    Manager().EditGodray(1).lastShown = now - 100;
    Manager().EditGodray(0).lastShown = now - otherAge;
    EXPECT_EQ(Manager().ChooseNewGodray(), otherAge == 76u ? 0 : 1) << otherAge;
  }
}

// Ray counts: radius 0 gives exactly the least; at RayCountRadius and above, between least and
// most. A ray's alpha rises over the first 40 % of its life, holds, and falls over the last
// 40 %; its width goes from half its base width to the whole and back.
TEST_F(EffectGodrays, GodrayRaysCountAndPulse) {
  Configure([](EffectWriter& fx) {
    fx.Item(effect_keys::kEnable, {1.0f});
    fx.Item(GM::kGodrayCapacity, {40.0f});
    fx.Item(GM::kVisibleCapacity, {40.0f});
    fx.Item(GM::kMinRaysPerGodray, {2.0f});
    fx.Item(GM::kMaxRaysPerGodray, {7.0f});
  });
  std::vector<uint32_t> atZero, atFull;
  for (int i = 0; i < 20; ++i) {
    Place(VekVector3(float(i), 0, 0), 0.0f);
    atZero.push_back(Manager().CreateVisibleGodray(int32_t(Manager().GetActiveHead())).rayCount);
    Place(VekVector3(float(i), 5, 0), 2.0f);
    atFull.push_back(Manager().CreateVisibleGodray(int32_t(Manager().GetActiveHead())).rayCount);
  }
  for (uint32_t n : atZero) EXPECT_EQ(n, 2u);
  for (uint32_t n : atFull) {
    EXPECT_GE(n, 2u);
    EXPECT_LE(n, 7u);
  }
  EXPECT_NE(*std::min_element(atFull.begin(), atFull.end()), *std::max_element(atFull.begin(), atFull.end()));

  GM::VisibleGodray& shown = Manager().EditVisible(0);
  GM::Ray& ray = shown.rays[0];
  struct Case {
    float phase, envelope;
  } cases[] = {{0.2f, 0.5f}, {0.4f, 1.0f}, {0.5f, 1.0f}, {0.6f, 1.0f}, {0.8f, 0.5f}, {0.96f, 0.1f}};
  for (const Case& c : cases) {
    ray.startTime = 0.0f;
    ray.life = 10.0f;
    ray.intensity = 0.8f;
    ray.baseWidth = 0.4f;
    shown.rayCount = 1;
    Manager().AnimateVisibleGodray(shown, 10.0f * c.phase, 0.0f);
    EXPECT_NEAR(ray.alpha, 0.8f * c.envelope, 1e-5f) << c.phase;
    EXPECT_NEAR(ray.width, 0.4f * (0.5f + 0.5f * c.envelope), 1e-5f) << c.phase;
  }
}

// The rays hang along the sunlight turned by SunTilt about the horizontal axis across it;
// straight-down sunlight turns about X.
TEST_F(EffectGodrays, GodraySunTiltTurnsAcrossTheSunlight) {
  const float right = 1.5707964f;
  const VekVector3 slanted = Normalize(VekVector3(1.0f, -1.0f, 0.0f));
  const VekVector3 turned = GM::RayDirection(slanted, right);
  EXPECT_NEAR(DotProduct(turned, slanted), 0.0f, 1e-5f);
  EXPECT_NEAR(turned.z, 0.0f, 1e-5f);
  EXPECT_NEAR(Length(turned), 1.0f, 1e-5f);
  const VekVector3 down = GM::RayDirection(VekVector3(0, -1, 0), right);
  EXPECT_NEAR(std::fabs(down.z), 1.0f, 1e-5f);
  EXPECT_EQ(GM::RayDirection(slanted, 0.0f), slanted);
  // Read in degrees, used by the update.
  Enable(1, 1);
  Configure([](EffectWriter& fx) { fx.Item(GM::kSunTilt, {90.0f}); });
  Place(VekVector3(0, 0, 0));
  VuvRenderer::SetSunlightDirectionVector(slanted);
  Manager().Update(0.1f);
  EXPECT_NEAR(DotProduct(Manager().GetRayDirection(), turned), 1.0f, 1e-4f);
}

// An effect object's god ray follows it; once deleted and the record reused, the old object's
// moves and its end leave the new god ray alone.
TEST_F(EffectGodrays, GodrayStaleSlotsDoNothing) {
  Enable(1, 1);
  GodrayEffectClass rays;
  auto* first = static_cast<GodrayEffectObject*>(rays.BuildEffect());
  ASSERT_EQ(first->GetSlot(), 1u);
  const VekVector3 where(5, 6, 7);
  first->AttachEffectToVector(&where, false);
  EXPECT_EQ(Manager().GetGodrays()[0].position, VekVector3(5, 6, 7));
  auto* none = static_cast<GodrayEffectObject*>(rays.BuildEffect());
  EXPECT_EQ(none->GetSlot(), 0u);  // no free record
  delete none;
  EXPECT_EQ(Manager().GetActiveCount(), 1u);
  delete first;
  EXPECT_EQ(Manager().GetActiveCount(), 0u);

  uint32_t generation = 0;
  const uint32_t slot = Manager().AddGodray(GodraySettings{}, VekVector3(1, 1, 1), &generation);
  ASSERT_EQ(slot, 1u);
  GodrayEffectObject stale(1, generation - 1);
  stale.AttachEffectToMatrix(gMatrixIdentity, false);
  Manager().UpdateGodrayPosition(1, generation - 1, VekVector3(50, 0, 0));
  Manager().DeleteGodraySlot(1, generation - 1);
  EXPECT_EQ(Manager().GetActiveCount(), 1u);
  EXPECT_EQ(Manager().GetGodrays()[0].position, VekVector3(1, 1, 1));
  Manager().UpdateGodrayPosition(7, generation, VekVector3(50, 0, 0));  // out of range
}

// ---- Drawing ----

class EffectGodrayDrawing : public EffectGodrays {
 protected:
  // One god ray at the point shown with the rays given (offset 0, width w, alpha 1, texture
  // offsets 0) and a full fade-in.
  GM::VisibleGodray& Shown(const VekVector3& at, float maxLength, uint32_t rays, float radius = 1.0f) {
    Enable(4, 2, maxLength);
    Place(at, radius);
    Manager().Update(0.0f);  // the ray direction of the sunlight
    GM::Godray& g = Manager().EditGodray(0);
    g.length = maxLength;
    g.end = at + Manager().GetRayDirection() * maxLength;
    GM::VisibleGodray& shown = Manager().CreateVisibleGodray(0);
    shown.drawnCount = 1;
    Manager().Update(0.0f);  // the sun colour, now that one is shown
    shown.fadeIn = 1.0f;
    shown.rayCount = rays;
    for (uint32_t i = 0; i < rays; ++i) {
      shown.rays[i] = GM::Ray{};
      shown.rays[i].width = 0.2f;
      shown.rays[i].baseWidth = 0.2f;
      shown.rays[i].alpha = 1.0f;
    }
    return shown;
  }
};

// Looking away from the sun at a god ray whose top is behind the near plane: drawn from the
// near plane on, the along coordinate shifted by what was cut so the texture stays put.
TEST_F(EffectGodrayDrawing, GodrayClippedAtTheNearPlaneKeepsItsTexture) {
  VuvRenderer::SetSunlightDirectionVector(Normalize(VekVector3(0, -1, -1)));
  View(VekVector3(0, 0, -1), VekVector3(0, 0, 0));
  GM::VisibleGodray& shown = Shown(VekVector3(0, 5, 2), 10.0f, 1);
  float nearDist, farDist, w, h;
  camera.GetFrustum(nearDist, farDist, w, h);
  Manager().Render(0);
  ASSERT_EQ(sDrawn.size(), 1u);
  EXPECT_EQ(shown.drawnCount, 1u);
  EXPECT_TRUE(shown.startClipped);
  EXPECT_NEAR(shown.visibleStart.z, -nearDist, 1e-4f);
  const float cut = 10.0f - shown.visibleLength;
  EXPECT_NEAR(Length(shown.visibleStart - VekVector3(0, 5, 2)), cut, 1e-4f);
  // k = 8 / (10 x 1.5); t0 = k x (1.5 x cut) wrapped.
  const float k = 8.0f / 15.0f;
  const float a0 = 1.5f * cut;
  EXPECT_NEAR(VertexFloat(sDrawn[0], 0, 16), k * (a0 - std::trunc(a0 + 8.0f)), 1e-4f);
  EXPECT_NEAR(sDrawn[0].textureScale, 1.0f / k, 1e-5f);
  EXPECT_EQ(sDrawn[0].color, VuvColor(250, 240, 200, 255));
}

// Distance: at 75 m (fade from 70 m to 80 m) the brightness is (6400 - 5625) / (6400 - 4900)
// of that nearby; at 81 m the god ray is not drawn and counts no view. Seen straight along the
// rays it counts as drawn but adds nothing.
TEST_F(EffectGodrayDrawing, GodrayFadesWithDistanceAndAngle) {
  const VekVector3 forward = Normalize(VekVector3(0, -0.3f, -1));
  const float d = -DotProduct(Normalize(forward * -1.0f), VekVector3(0, -1, 0));
  struct Case {
    float distance;
    bool drawn;
    float share;
  } cases[] = {{20.0f, true, 1.0f}, {75.0f, true, 775.0f / 1500.0f}, {81.0f, false, 0.0f}};
  for (const Case& c : cases) {
    sDrawn.clear();
    GM::VisibleGodray& shown = Shown(VekVector3(0, 10, 0), 10.0f, 2);
    View(forward, VekVector3(0, 10, 0) - forward * c.distance);
    Manager().Render(0);
    EXPECT_EQ(shown.drawnCount, c.drawn ? 1u : 0u) << c.distance;
    EXPECT_EQ(sDrawn.size(), c.drawn ? 1u : 0u) << c.distance;
    EXPECT_NEAR(shown.brightness, c.share * (1.0f - d * d * d * d), 1e-3f) << c.distance;
  }
  sDrawn.clear();
  GM::VisibleGodray& shown = Shown(VekVector3(0, 10, 0), 10.0f, 2);
  View(VekVector3(0, -1, 0), VekVector3(0, 30, 0));
  Manager().Render(0);
  EXPECT_EQ(shown.drawnCount, 1u);
  EXPECT_EQ(shown.brightness, 0.0f);
  EXPECT_TRUE(sDrawn.empty());
  Manager().Render(GM::kReflectionPass);  // reflections count the view and draw nothing
  EXPECT_EQ(shown.drawnCount, 2u);
  EXPECT_TRUE(sDrawn.empty());
}

// A 1 m god ray of radius 1: the end length is 0.33 instead of 0.5 and the inner alpha x 0.66.
// Two rays: the second joins the strip with the first's last index, then 17, 17, 13, 16.
TEST_F(EffectGodrayDrawing, GodrayRibbonEndsAndJoins) {
  View(VekVector3(0, 0, -1), VekVector3(0, 10, 20));
  GM::VisibleGodray& shown = Shown(VekVector3(0, 10.5f, 0), 1.0f, 2);
  Manager().Render(0);
  ASSERT_EQ(sDrawn.size(), 1u);
  const GM::Drawn& d = sDrawn[0];
  EXPECT_EQ(d.format, 642u);
  EXPECT_EQ(d.vertexCount, 24u);
  ASSERT_EQ(d.indices.size(), 42u);
  EXPECT_EQ(std::vector<uint16_t>(d.indices.begin(), d.indices.begin() + 3), (std::vector<uint16_t>{5, 1, 4}));
  EXPECT_EQ(d.indices[19], 6u);
  EXPECT_EQ(std::vector<uint16_t>(d.indices.begin() + 20, d.indices.begin() + 25),
            (std::vector<uint16_t>{6, 17, 17, 13, 16}));
  // Row A lies 0.33 m down the ray from the start row.
  EXPECT_NEAR(VertexPosition(d, 0).y - VertexPosition(d, 3).y, 0.33f, 1e-4f);
  EXPECT_NEAR(VertexPosition(d, 10).y, 9.5f, 1e-4f);
  EXPECT_EQ(VertexAlpha(d, 3), uint8_t(std::trunc(255.0f * 0.66f * shown.brightness)));
  EXPECT_EQ(VertexAlpha(d, 0), 0u);
  EXPECT_EQ(VertexAlpha(d, 2), 0u);
  // The side axis is across the view: the inner pair spans the ray's width.
  EXPECT_NEAR(Length(VertexPosition(d, 4) - VertexPosition(d, 3)), 0.2f, 1e-4f);
}

// The compressed flavour: 16-byte vertices against the box round the camera (reach 80 + 40),
// texture coordinates in 2048ths.
TEST_F(EffectGodrayDrawing, GodrayCompressedVertices) {
  RenderCapsT caps;
  caps.geometry = 1;
  VuvRenderer::pcSetRenderCaps(caps);
  View(VekVector3(0, 0, -1), VekVector3(0, 10, 20));
  Shown(VekVector3(0, 20, 0), 40.0f, 1);
  Manager().Render(0);
  ASSERT_EQ(sDrawn.size(), 1u);
  const GM::Drawn& d = sDrawn[0];
  EXPECT_EQ(d.format, 37506u);
  ASSERT_EQ(d.vertices.size(), 12u * 16u);
  int16_t y = 0, u = 0;
  std::memcpy(&y, d.vertices.data() + 2, 2);
  std::memcpy(&u, d.vertices.data() + 12, 2);
  // y 20 in the box 10 - 120 .. 10 + 120: steps of 240 / 65535.
  EXPECT_NEAR(y, (20.0f - (10.0f - 120.0f)) * (65535.0f / 240.0f) - 32767.5f, 1.0f);
  // The start row's along offset 0 reduced to 0 - trunc(8), x k = 8 / (40 x 1.5), in 2048ths.
  EXPECT_NEAR(u, -8.0f * (8.0f / 60.0f) * 2048.0f, 1.0f);
}

}  // namespace godray_manager_test
