// Holograms: the class keys, which parts a class builds, fading and switching, the console
// switch, the "build" and "aligned" modes, and the glitch and dropout draws.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "core/VekRandom.h"
#include "core/VuvCommandConsole.h"
#include "effects/LightBeam.h"
#include "entity/GameHooks.h"
#include "tools/level/LevelWriter.h"
#include "props/EntityHologram.h"
#include "props/EntityHologramClass.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

using HologramKeys = std::vector<std::pair<uint32_t, std::string>>;
using H = EntityHologramClass;

class PropsHologram : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread::Reset();
    EntityClass::UnlinkAll();
    EntityHologramClass::Reset();
    mRandomState = VekRandom::_Global.GetState();
    mRoot = new EntityHologramClass(VekHash("hologram").Get());
  }
  void TearDown() override {
    for (Entity* e : mBuilt) delete e;
    EntityClass::UnlinkAll();
    EntityHologramClass::Reset();
    Thread::Reset();
    EntityHologram::sCameraQuery = nullptr;
    EntityHologram::sCameraIdForView = nullptr;
    GameHooks::Reset();
    VuvModel::sRenderObserver = nullptr;
    VuvRenderer::SetCamera(nullptr);
    SKRenderer::sReflectionStandIn = nullptr;
    LightBeamEffect::sRenderObserver = nullptr;
    gRenderHolos = 1;
    VekRandom::_Global.SetState(mRandomState);
  }

  static EntityHologramClass* Derive(const std::string& type, const HologramKeys& keys) {
    LevelWriter w;
    w.ClassChunk("entc", "hologram", type, keys);
    const ExactBuffer bytes(w.Finish());
    VekMemChunk file(bytes.data(), bytes.size());
    while (file.HasNextChild()) {
      VekMemChunk child = file.ReadNextChild();
      EntityClass::Read(child);
    }
    return EntityHologramClass::Find(VekHash(type.c_str()).Get());
  }
  EntityHologram* Hologram(const std::string& type, const HologramKeys& keys) {
    EntityHologramClass* c = Derive(type, keys);
    if (!c) return nullptr;
    EntityDesc desc;
    desc.matrix.SetTranslation(VekVector3{1.0f, 2.0f, 3.0f});
    auto* h = static_cast<EntityHologram*>(c->Build(desc));
    if (h) mBuilt.push_back(h);
    return h;
  }
  // A hologram built while the name "holomodel" finds the given model.
  EntityHologram* HologramWith(VuvModel& model, const std::string& type, const HologramKeys& keys) {
    VuvModel::_HashTable.Add(VekHash("holomodel").Get(), &model);
    EntityHologram* h = Hologram(type, keys);
    VuvModel::_HashTable.Clear();
    return h;
  }
  static void Frame(float dt) { Thread::UpdateAll(dt, true, false); }
  // Sides 1 and 2 hostile to one another, with their slots, characters and colours; the viewer
  // is side 2's one character (null when the spawn manager fails).
  static Character* HostileSides(Team*& one, Team*& two) {
    SpawnManager::Create();
    if (SpawnManager::Instance() == nullptr) return nullptr;
    one = SpawnManager::Instance()->GetTeamPtr(1);
    two = SpawnManager::Instance()->GetTeamPtr(2);
    one->SetAffiliation(1, 1);
    one->SetAffiliation(2, -1);
    two->SetAffiliation(1, -1);
    two->SetUnitCount(1);
    SpawnManager::InitialUpdate();
    return two->GetCharacter(0);
  }

  EntityHologramClass* mRoot = nullptr;
  std::vector<Entity*> mBuilt;
  uint32_t mRandomState = 0;
};

// HologramKeys: colours of 2, 3 and 4 numbers; display modes by their first five letters; spin in
// turns per second; the root is not in the table.
TEST_F(PropsHologram, ClassKeysReadTheirValues) {
  struct Case {
    const char* name;
    HologramKeys keys;
    VuvColor color;
    int mode;
  };
  const Case cases[] = {
      {"two", {{H::kColor, "10 20"}}, VuvColor(0, 0, 0, 255), 0},
      {"three", {{H::kColor, "10 20 300"}}, VuvColor(10, 20, 44, 255), 0},
      {"four", {{H::kColor, "10 20 30 40"}}, VuvColor(10, 20, 30, 40), 0},
      {"aligned", {{H::kDisplayMode, "ALIGNED"}}, VuvColor(255, 255, 255, 255), 1},
      {"alignment", {{H::kDisplayMode, "Alignment"}}, VuvColor(255, 255, 255, 255), 1},
      {"builder", {{H::kDisplayMode, "builder"}}, VuvColor(255, 255, 255, 255), 2},
      {"al", {{H::kDisplayMode, "build"}, {H::kDisplayMode, "al"}}, VuvColor(255, 255, 255, 255),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EntityHologramClass* h = Derive(c.name, c.keys);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(VuvColor(h->color[0], h->color[1], h->color[2], h->color[3]), c.color);
    EXPECT_EQ(h->displayMode, c.mode);
  }
  const EntityHologramClass* spin = Derive("spin", {{H::kSpin, "0.25"}, {H::kHeight, "x"}});
  EXPECT_FLOAT_EQ(spin->spin, 6.2831855f * 0.25f);
  EXPECT_EQ(spin->height, 10.0f);
  EXPECT_EQ(EntityHologramClass::Find(VekHash("hologram").Get()), nullptr);

  EntityHologramClass::Reset();
  for (int i = 0; i < 32; ++i) ASSERT_NE(Derive("h" + std::to_string(i), {}), nullptr);
  EXPECT_EQ(EntityHologramClass::GetTableCount(), 32);
  LogCapture log;
  EXPECT_EQ(Derive("h32", {}), nullptr);  // the 33rd is not filed
  EXPECT_EQ(log.Count(), 1u);
  EntityHologramClass::Reset();
  EXPECT_EQ(EntityHologramClass::Find(VekHash("h0").Get()), nullptr);
}

// Beam alpha 0 with flare 0 builds no beam; light radius 0 (or light alpha 0) no omni light;
// the model is still drawn. A built hologram is on, fading in, with its parts active.
TEST_F(PropsHologram, PartsFollowTheClass) {
  VuvModel model;
  EntityHologram* bare = HologramWith(model, "bare", {{H::kBeamAlpha, "0"},
                                                      {H::kLightRadius, "0"},
                                                      {H::kModel, "holomodel"}});
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetBeam(), nullptr);
  EXPECT_EQ(bare->GetOmniLight(0), nullptr);
  EXPECT_EQ(bare->GetModel(), &model);
  EntityHologram* noAlpha = Hologram("noalpha", {{H::kLightAlpha, "0"}});
  EXPECT_EQ(noAlpha->GetOmniLight(0), nullptr);
  EXPECT_NE(noAlpha->GetBeam(), nullptr);

  EntityHologram* full = Hologram("full", {{H::kColor, "200 100 50"}});
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->IsOn());
  EXPECT_TRUE(full->IsActive());
  EXPECT_TRUE(full->GetBeam()->IsEffectActive());
  EXPECT_TRUE(full->GetOmniLight(0)->IsActive());
  EXPECT_EQ(full->GetOmniLight(0)->GetPosition(), (VekVector3{1.0f, 2.0f, 3.0f}));
  EXPECT_TRUE(full->GetTask().IsThreadActive());
  EXPECT_EQ(full->GetIntensityRequest(), 1.0f);
  // Half way into the 2 s fade: half the intensity, beam alpha and far width follow.
  full->Update(1.0f);
  EXPECT_FLOAT_EQ(full->GetFadeFactor(), 0.5f);
  EXPECT_EQ(full->GetBeam()->GetColor().a, 127);
  EXPECT_FLOAT_EQ(full->GetBeam()->GetFinalWidth(), full->GetWobble() * 0.5f * 2.0f * 0.8f);

  // A beam alpha beyond what an int holds gives the beam no alpha, without an undefined
  // conversion on the way.
  EntityHologram* glaring = Hologram("glaring", {{H::kBeamAlpha, "1e20"}});
  ASSERT_NE(glaring, nullptr);
  glaring->Update(1.0f);
  EXPECT_EQ(glaring->GetBeam()->GetColor().a, 0);
}

// TurnOff 0.5 s into a 2 s fade-in continues the fade-out from 0.25; TurnOn mirrors it back;
// TurnOffNow ends everything at the next update; dark after Init.
TEST_F(PropsHologram, FadesTurnAroundAtTheSameBrightness) {
  EntityHologram* h = Hologram("fade", {{H::kGlitchRate, "0"}, {H::kDropoutRate, "0"}});
  ASSERT_NE(h, nullptr);
  h->Update(0.5f);
  EXPECT_FLOAT_EQ(h->GetFadeFactor(), 0.25f);
  h->TurnOff();
  EXPECT_FLOAT_EQ(h->GetFadeTimer(), 1.5f);
  h->Update(0.0f);
  EXPECT_FLOAT_EQ(h->GetFadeFactor(), 0.25f);
  h->Update(0.5f);  // fading out: timer 2.0 reached, dark
  EXPECT_FALSE(h->IsActive());
  EXPECT_FALSE(h->GetTask().IsThreadActive());
  h->TurnOn();
  EXPECT_FLOAT_EQ(h->GetFadeTimer(), 0.0f);
  EXPECT_TRUE(h->IsActive());
  h->Update(1.5f);
  h->TurnOff();
  EXPECT_FLOAT_EQ(h->GetFadeTimer(), 0.5f);
  h->TurnOn();
  EXPECT_FLOAT_EQ(h->GetFadeTimer(), 1.5f);

  h->Update(1.0f);  // shown
  EXPECT_FLOAT_EQ(h->GetFadeFactor(), 1.0f);
  h->TurnOffNow();
  EXPECT_TRUE(h->IsActive());
  Frame(0.01f);
  EXPECT_FALSE(h->IsActive());
  EXPECT_FALSE(h->GetOmniLight(0)->IsActive());
  EXPECT_FALSE(h->GetBeam()->IsEffectActive());

  EntityHologram* placed = Hologram("placed", {});
  placed->Init();
  EXPECT_FALSE(placed->IsActive());
  EXPECT_EQ(placed->GetIntensity(), 0.0f);
  EXPECT_EQ(placed->GetModel(), nullptr);
  placed->TurnOn();  // still no intensity: stays dark
  EXPECT_FALSE(placed->IsActive());
}

// The model hovers at the class height over the placement, turned by its spin and scaled by its
// size. Seen from farther than nine tenths of the visible distance it fades out to that
// distance, and it fades within its size beyond the near plane; beyond either it is not drawn.
TEST_F(PropsHologram, TheModelFadesWithDistanceAndNearTheCamera) {
  VuvModel model;
  EntityHologram* h = HologramWith(model, "seen", {{H::kModel, "holomodel"},
                                                   {H::kVisibleDistance, "50"},
                                                   {H::kSpin, "0.25"},
                                                   {H::kGlitchRate, "0"},
                                                   {H::kDropoutRate, "0"}});
  ASSERT_NE(h, nullptr);
  Frame(2.0f);  // faded in, half a turn round
  ASSERT_FLOAT_EQ(h->GetIntensity(), 1.0f);

  struct Drawn {
    VekMatrix matrix;
    VuvColor colour;
    uint32_t flags;
  };
  static std::vector<Drawn>* sDrawn = nullptr;
  std::vector<Drawn> drawn;
  sDrawn = &drawn;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& m, VuvColor c, uint32_t flags) {
    sDrawn->push_back({m, c, flags});
  };
  VuvCamera camera;
  camera.SetPerspective(1.0f, 3000.0f, 1.5707964f, 1.0f);
  VuvRenderer::SetCamera(&camera);
  struct Case {
    float depth;  // of the placement (1, 2, 3) in front of the camera, which looks down -Z
    int alpha;    // of the model colour; -1: not drawn
  };
  const Case cases[] = {
      {20.0f, 127},  // model alpha 0.5
      {46.0f, 103},  // (1 - 0.8464) x 5.2631564 of it
      {47.5f, 65},   // (1 - 0.9025) x 5.2631564 of it
      {50.0f, -1},   // at the visible distance
      {2.0f, 63},    // 1 m beyond the near plane, half the size of 2: half of it
      {0.5f, -1},    // the model stands behind the near plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    VekMatrix eye = gMatrixIdentity;
    eye.SetTranslation(VekVector3{1.0f, 2.0f, 3.0f + c.depth});
    camera.SetMatrix(eye);
    drawn.clear();
    h->Render(0, 1.0f, 0);
    if (c.alpha < 0) {
      EXPECT_TRUE(drawn.empty());
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].colour, VuvColor(255, 255, 255, uint8_t(c.alpha)));
    EXPECT_EQ(drawn[0].flags, 0x10u);
    // Half a turn about Y, size 2, 10 m above the placement.
    const VekMatrix& m = drawn[0].matrix;
    EXPECT_NEAR(Length(VekVector3(m.GetXAxis()) - VekVector3{-2.0f, 0.0f, 0.0f}), 0.0f, 1e-5f);
    EXPECT_NEAR(Length(VekVector3(m.GetYAxis()) - VekVector3{0.0f, 2.0f, 0.0f}), 0.0f, 1e-5f);
    EXPECT_NEAR(Length(VekVector3(m.GetZAxis()) - VekVector3{0.0f, 0.0f, -2.0f}), 0.0f, 1e-5f);
    EXPECT_EQ(VekVector3(m.GetTranslation()), (VekVector3{1.0f, 12.0f, 3.0f}));
  }
}

// The scene sphere holds the beam and the model, half the height and size up, 1.1 times that
// round; in a reflection region it holds the image too: within twice that of its image the two
// together, farther away a sphere of twice the radius moved toward the image. A new stored
// matrix moves the sphere (every region asked), the lights and the beam with it.
TEST_F(PropsHologram, TheSceneSphereHoldsTheModelAndItsMirrorImage) {
  static float sMirror = 0.0f;  // height of the mirror plane; 0: no reflection region
  static bool sAllRegions = false;
  SKRenderer::sReflectionStandIn = [](const VekVector3&, float, VekMatrix* out, bool allRegions) {
    sAllRegions = allRegions;
    if (sMirror == 0.0f) return false;
    *out = VekMatrix(gVectorUnitX, VekVector3{0, -1, 0}, gVectorUnitZ, VekVector3{0, 2.0f * sMirror, 0});
    return true;
  };
  struct Case {
    float mirror;
    VekVector3 centre;
    float radius;
  };
  // Placed at (1, 2, 3) with height 10 and size 2: the middle (1, 8, 3), 6 from either end.
  const Case cases[] = {
      {0.0f, {1, 8, 3}, 6.6f},    // no reflection
      {5.0f, {1, 5, 3}, 9.0f},    // the image at (1, 2, 3), 6 away
      {-1.0f, {1, 2, 3}, 12.0f},  // the image at (1, -10, 3), 18 away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mirror);
    sMirror = c.mirror;
    sAllRegions = false;
    EntityHologram* h = Hologram("bounds" + std::to_string(int(c.mirror)), {});
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(sAllRegions);
    EXPECT_NEAR(Length(h->GetRenderPos() - c.centre), 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(h->GetRenderRadius(), c.radius);
  }
  sMirror = 0.0f;
  EntityHologram* h = Hologram("moved", {});
  ASSERT_NE(h, nullptr);
  VekMatrix there = gMatrixIdentity;
  there.SetTranslation(VekVector3{11.0f, 2.0f, 3.0f});
  h->SetStoredMatrix(there);
  EXPECT_NEAR(Length(h->GetRenderPos() - VekVector3{11, 8, 3}), 0.0f, 1e-5f);
  EXPECT_EQ(h->GetOmniLight(0)->GetPosition(), (VekVector3{11.0f, 2.0f, 3.0f}));
  EXPECT_EQ(VekVector3(h->GetBeam()->GetMatrix().GetTranslation()), (VekVector3{11.0f, 2.0f, 3.0f}));
}

// In a reflection region the beam and the model are drawn a second time through the region's
// mirror, the beam with the reflection flags added, the model with the stencil shadow flag
// cleared; the beam is back on its own matrix afterwards. The scene's no-reflection flag
// draws each once.
TEST_F(PropsHologram, AReflectedHologramIsDrawnAgainThroughTheMirror) {
  SKRenderer::sReflectionStandIn = [](const VekVector3&, float, VekMatrix* out, bool) {
    *out = VekMatrix(gVectorUnitX, VekVector3{0, -1, 0}, gVectorUnitZ, VekVector3{0, 10.0f, 0});  // y = 5
    return true;
  };
  VuvModel model;
  EntityHologram* h = HologramWith(model, "mirrored", {{H::kModel, "holomodel"},
                                                       {H::kSpin, "0.25"},
                                                       {H::kGlitchRate, "0"},
                                                       {H::kDropoutRate, "0"}});
  ASSERT_NE(h, nullptr);
  Frame(2.0f);
  struct Drawn {
    VekMatrix matrix;
    uint32_t flags;
  };
  static std::vector<Drawn>* sModels = nullptr;
  static std::vector<Drawn>* sBeams = nullptr;
  std::vector<Drawn> models, beams;
  sModels = &models;
  sBeams = &beams;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix& m, VuvColor, uint32_t flags) {
    sModels->push_back({m, flags});
  };
  LightBeamEffect::sRenderObserver = [](const LightBeam& beam, uint32_t flags) {
    sBeams->push_back({beam.GetMatrix(), flags});
  };
  VuvCamera camera;
  camera.SetPerspective(1.0f, 3000.0f, 1.5707964f, 1.0f);
  VekMatrix eye = gMatrixIdentity;
  eye.SetTranslation(VekVector3{1.0f, 2.0f, 23.0f});
  camera.SetMatrix(eye);
  VuvRenderer::SetCamera(&camera);

  h->Render(0, 1.0f, 0x10000);
  ASSERT_EQ(beams.size(), 2u);
  EXPECT_EQ(beams[0].flags, 0x10000u);
  EXPECT_EQ(VekVector3(beams[0].matrix.GetTranslation()), (VekVector3{1, 2, 3}));
  EXPECT_EQ(beams[1].flags, 0x10010100u);
  EXPECT_EQ(VekVector3(beams[1].matrix.GetTranslation()), (VekVector3{1, 8, 3}));
  EXPECT_EQ(VekVector3(h->GetBeam()->GetMatrix().GetTranslation()), (VekVector3{1, 2, 3}));
  ASSERT_EQ(models.size(), 2u);
  EXPECT_EQ(models[0].flags, 0x10010u);
  EXPECT_EQ(VekVector3(models[0].matrix.GetTranslation()), (VekVector3{1, 12, 3}));
  EXPECT_EQ(models[1].flags, 0x10000110u);
  EXPECT_EQ(VekVector3(models[1].matrix.GetTranslation()), (VekVector3{1, -2, 3}));
  EXPECT_NEAR(Length(VekVector3(models[1].matrix.GetYAxis()) - VekVector3{0, -2, 0}), 0.0f, 1e-5f);

  models.clear();
  beams.clear();
  h->Render(0, 1.0f, 0x200000);
  EXPECT_EQ(beams.size(), 1u);
  EXPECT_EQ(models.size(), 1u);
}

// "debugmenu.ToggleHolos" zeroes every intensity and stops drawing while updates go on.
TEST_F(PropsHologram, ConsoleSwitchHidesAllHolograms) {
  EntityHologram* h = Hologram("shown", {{H::kGlitchRate, "0"}, {H::kDropoutRate, "0"}});
  ASSERT_NE(h, nullptr);
  Frame(3.0f);
  EXPECT_FLOAT_EQ(h->GetIntensity(), 1.0f);
  int drawn = 0;
  static int* sDrawn = nullptr;
  sDrawn = &drawn;
  LightBeamEffect::sRenderObserver = [](const LightBeam&, uint32_t) { ++*sDrawn; };
  h->Render(0, 1.0f, 0);
  EXPECT_EQ(drawn, 1);

  EXPECT_EQ(VuvCommandConsole::Process(nullptr, "debugmenu.ToggleHolos"), 1);
  EXPECT_EQ(gRenderHolos, 0);
  const float spin = h->GetSpinTime();
  Frame(0.5f);
  EXPECT_EQ(h->GetIntensity(), 0.0f);
  EXPECT_GT(h->GetSpinTime(), spin);  // still updating
  EXPECT_TRUE(h->IsActive());
  h->Render(0, 1.0f, 0);
  EXPECT_EQ(drawn, 1);
  VuvCommandConsole::Process(nullptr, "debugmenu.ToggleHolos");
  Frame(0.5f);
  EXPECT_FLOAT_EQ(h->GetIntensity(), 1.0f);
  LightBeamEffect::sRenderObserver = nullptr;
}

// "build": views of cameras whose flag bit 0 is clear are hidden, set ones shown; the beam and
// light are hidden in both.
TEST_F(PropsHologram, BuildModeShowsOnlyFlaggedCameras) {
  EntityHologram* h = Hologram("build", {{H::kDisplayMode, "build"}});
  ASSERT_NE(h, nullptr);
  EntityHologram::sCameraQuery = [](int camera, EntityHologram::ViewCamera& out) {
    out.renderView = camera == 0 ? 0 : 2;
    out.flags = camera == 0 ? 1u : 0u;
    return true;
  };
  Frame(0.1f);
  EXPECT_EQ(h->GetHiddenViews(), 0x4);
  EXPECT_TRUE(h->GetBeam()->IsHiddenInView(0));
  EXPECT_TRUE(h->GetBeam()->IsHiddenInView(2));
  EXPECT_EQ(h->GetOmniLight(0)->GetViewMask(), 0x5);
  EntityHologram::sCameraQuery = [](int camera, EntityHologram::ViewCamera& out) {
    out.renderView = camera == 0 ? 0 : 2;
    out.flags = camera == 0 ? 0u : 1u;
    return true;
  };
  Frame(0.1f);
  EXPECT_EQ(h->GetHiddenViews(), 0x1);
}

// "aligned": each local view's light shows the hologram's team in the colour its own player's
// team sees it (team 1's view when the view has no player), each light in one view only.
TEST_F(PropsHologram, AlignedLightsShowEachViewersTeamColour) {
  Team* one = nullptr;
  Team* two = nullptr;
  static Character* sViewer = nullptr;
  sViewer = HostileSides(one, two);
  ASSERT_NE(sViewer, nullptr);
  GameHooks::localCharacter = [](int view) { return view == 1 ? sViewer : nullptr; };

  EntityHologram* h = Hologram("aligned", {{H::kDisplayMode, "aligned"},
                                           {H::kColor, "1 2 3"},
                                           {H::kGlitchRate, "0"},
                                           {H::kDropoutRate, "0"}});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetColor(), VuvColor(1, 2, 3, 255));  // the class colour, not unset
  h->SetTeam(1);
  Frame(3.0f);
  const VuvOmniLight* light0 = h->GetOmniLight(0);
  const VuvOmniLight* light1 = h->GetOmniLight(1);
  ASSERT_NE(light1, nullptr);
  EXPECT_EQ(light0->GetViewMask(), 0x2);
  EXPECT_EQ(light1->GetViewMask(), 0x1);
  const VuvColor friendly = one->GetColor(1), hostile = two->GetColor(1);
  ASSERT_NE(friendly, hostile);
  EXPECT_EQ(light0->GetColor().g, float(friendly.g) / 255.0f);
  EXPECT_EQ(light1->GetColor().r, float(hostile.r) / 255.0f);
  EXPECT_EQ(light1->GetColor().g, float(hostile.g) / 255.0f);
  SpawnManager::Destroy();
}

// Drawn in "aligned" mode, the beam and the model take the hologram's team colour as the player
// of the view being drawn sees it (team 1's view for a view without a player), with the
// intensity and the class's alphas on top.
TEST_F(PropsHologram, AnAlignedHologramIsDrawnInTheColourEachViewsPlayerSeesIt) {
  Team* one = nullptr;
  Team* two = nullptr;
  static Character* sViewer = nullptr;
  sViewer = HostileSides(one, two);
  ASSERT_NE(sViewer, nullptr);
  // View 0 shows camera slot 1, whose player is on team 2; view 1 shows slot 0, without one.
  GameHooks::localCharacter = [](int slot) { return slot == 1 ? sViewer : nullptr; };
  EntityHologram::sCameraIdForView = [](uint32_t view) { return view == 0 ? 1 : 0; };

  VuvModel model;
  EntityHologram* h = HologramWith(model, "alignedseen", {{H::kDisplayMode, "aligned"},
                                                          {H::kModel, "holomodel"},
                                                          {H::kColor, "1 2 3"},
                                                          {H::kGlitchRate, "0"},
                                                          {H::kDropoutRate, "0"}});
  ASSERT_NE(h, nullptr);
  h->SetTeam(1);
  Frame(3.0f);
  static VuvColor sModel, sBeam;
  VuvModel::sRenderObserver = [](const VuvModel&, const VekMatrix&, VuvColor c, uint32_t) { sModel = c; };
  LightBeamEffect::sRenderObserver = [](const LightBeam& beam, uint32_t) { sBeam = beam.GetColor(); };
  VuvCamera camera;
  camera.SetPerspective(1.0f, 3000.0f, 1.5707964f, 1.0f);
  VekMatrix eye = gMatrixIdentity;
  eye.SetTranslation(VekVector3{1.0f, 2.0f, 23.0f});
  camera.SetMatrix(eye);
  VuvRenderer::SetCamera(&camera);
  const VuvColor hostile = two->GetColor(1), friendly = one->GetColor(1);
  ASSERT_NE(hostile, friendly);
  struct Case {
    uint32_t view;
    VuvColor seen;
  };
  for (const Case& c : {Case{0, hostile}, Case{1, friendly}}) {
    SCOPED_TRACE(c.view);
    SKRenderer::SetCurrentViewport(c.view);
    sModel = sBeam = VuvColor(0, 0, 0, 0);
    h->Render(0, 1.0f, 0);
    EXPECT_EQ(sModel, VuvColor(c.seen, uint8_t(int32_t(float(c.seen.a) * 0.5f))));
    EXPECT_EQ(sBeam, VuvColor(c.seen, c.seen.a));
  }
  SKRenderer::SetCurrentViewport(0);
  SpawnManager::Destroy();
}

// Glitch and dropout draw from the global generator in a fixed order: r1 glitch test, r2 kind,
// r3 stretch, r4 skew, r5 angle, then r6 dropout test and r7 dropout depth.
TEST_F(PropsHologram, GlitchAndDropoutFollowTheSeededDraws) {
  EntityHologram* h = Hologram("glitchy", {{H::kGlitchRate, "1000"},
                                           {H::kDropoutRate, "1000"},
                                           {H::kFadeTime, "0"}});
  ASSERT_NE(h, nullptr);
  VekRandom::_Global.SetState(12345);
  VekRandom expect(12345);
  for (int frame = 0; frame < 5; ++frame) {
    h->Update(0.1f);
    float wobble = 1.0f + 0.0f;  // checked only when a stretch was drawn
    float r = expect.GetFloat();  // r1: below 0.1 x 1000 x 0.5, always a glitch
    (void)r;
    const float r2 = expect.GetFloat();
    bool stretched = false;
    if (r2 < 0.8f) {
      const float r3 = expect.GetFloat();
      wobble = r3 >= 0.5f ? 2.0f * r3 : 0.5f + r3;
      stretched = true;
    }
    if (r2 > 0.7f) {
      const float r4 = expect.GetFloat();
      EXPECT_FLOAT_EQ(h->GetSkew(), r4 * r4 * 0.017453292f * 30.0f);
      expect.GetFloat();  // r5
    }
    expect.GetFloat();  // r6: always a dropout
    const float r7 = expect.GetFloat();
    if (stretched) {
      EXPECT_FLOAT_EQ(h->GetWobble(), wobble);
    }
    EXPECT_FLOAT_EQ(h->GetIntensity(), 0.4f + 0.4f * r7);
  }
  EXPECT_EQ(VekRandom::_Global.GetState(), expect.GetState());
}

}  // namespace
