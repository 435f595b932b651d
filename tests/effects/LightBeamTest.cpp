// Light beams: the definition scope, the mode switches of the setters, and what one view's
// drawing decides (rejection, body or halo, the source flare) with the vertex bytes it writes.

#include "effects/LightBeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/EffectKeys.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"

namespace light_beam_test {

constexpr uint32_t kInitialWidth = 0x1414bf95;
constexpr uint32_t kFinalWidth = 0xaa671039;
constexpr uint32_t kLength = 0x83d03615;
constexpr uint32_t kFlareConeAngle = 0x5ae03a9e;
constexpr uint32_t kFlareIntensity = 0x633ed9d4;

std::vector<LightBeamEffect::Outcome> sOutcomes;
std::vector<std::vector<uint8_t>> sBytes;

class EffectLightBeams : public testing::Test {
 protected:
  void SetUp() override {
    LensFlareEffect::Create();
    LightBeamEffect::Create();
    camera.SetPerspective(1.0f, 1000.0f, 1.5f, 1.0f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    sOutcomes.clear();
    sBytes.clear();
    LightBeamEffect::sOutcomeObserver = [](const LightBeam&, const LightBeamEffect::Outcome& o) {
      sOutcomes.push_back(o);
      const uint32_t stride = o.format == BeamVertex::kFormat ? 16 : 12;
      sBytes.emplace_back(o.vertices, o.vertices + (o.vertices ? o.vertexCount * stride : 0));
    };
  }
  void TearDown() override {
    LightBeamEffect::sOutcomeObserver = nullptr;
    Thread::Reset();
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    LightBeamEffect::Destroy();
    LensFlareEffect::Destroy();
    VuvRenderer::SetCamera(nullptr);
    VuvRenderer::pcSetRenderCaps(RenderCapsT{});
  }
  static LightBeam* Define(const std::string& name, const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("beams", [&](EffectWriter& fx) {
      fx.BeginClass(effect_keys::kLightBeam, name);
      items(fx);
      fx.EndScope();
    });
    return static_cast<LightBeam*>(SKEffect::FindEffectClass(VekHash(name.c_str()).Get()));
  }
  // The camera at the point, looking down its -Z (world axes).
  void CameraAt(const VekVector3& at) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(at);
    camera.SetMatrix(m);
  }
  // One view's drawing of the beam placed at the origin.
  static const LightBeamEffect::Outcome& Draw(LightBeam& beam) {
    beam.AttachEffectToMatrix(gMatrixIdentity, false);
    sOutcomes.clear();
    sBytes.clear();
    LightBeamEffect::RenderLightBeam(beam, 0);
    return sOutcomes.at(0);
  }
  VuvCamera camera;
};

using Drawn = LightBeamEffect::Drawn;

// The scope: omni by default, colours clamped, the cone as a cosine, short items skipped.
TEST_F(EffectLightBeams, DefinitionsReadTheirScope) {
  LightBeam* omni = Define("omni", [](EffectWriter& fx) {
    fx.Item(effect_keys::kPosition, {1.0f, 2.0f, 3.0f});
    fx.Item(kInitialWidth, {2.0f});
    fx.Item(effect_keys::kColor, {100.0f, 200.0f, 300.0f});
    fx.Item(kFlareConeAngle, {90.0f});
  });
  ASSERT_NE(omni, nullptr);
  EXPECT_EQ(omni->GetLength(), 0.0f);
  EXPECT_EQ(omni->GetDirection(), VekVector3(0.0f, 1.0f, 0.0f));
  EXPECT_EQ(omni->GetPosition(), VekVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(omni->GetFinalHalfWidth()[0], 1.0f);  // the default: a halo of radius 1 to 1 + fade
  EXPECT_TRUE(omni->IsBeamMode());
  EXPECT_EQ(omni->GetColor(), VuvColor(100, 200, 255, 255));
  EXPECT_NEAR(omni->GetFlareConeCos(), 0.0f, 1e-3f);
  EXPECT_FALSE(omni->IsEffectActive());  // a definition is never drawn itself

  LogCapture log;
  LightBeam* odd = Define("odd", [](EffectWriter& fx) {
    fx.Item(effect_keys::kColor, {-4.0f, 127.9f, 20.0f, 128.0f});
    fx.Item(kFlareIntensity, {0.5f});
    fx.Item(effect_keys::kColor, {1.0f, 2.0f});  // too few values: skipped
    fx.Item(kLength, {4.0f});
  });
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->GetColor(), VuvColor(0, 127, 20, 128));
  EXPECT_EQ(odd->GetFlareColor(), VuvColor(0, 127, 20, 64));
  EXPECT_EQ(odd->GetLength(), 4.0f);
  EXPECT_TRUE(log.Contains("light beam"));
}

// Items holding a value that is no number (a damaged file) are passed over with a warning: the
// beam keeps its place, length and widths, and its flare its place and size.
TEST_F(EffectLightBeams, ItemsThatAreNoNumberArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  LightBeam* beam = Define("damaged", [&](EffectWriter& fx) {
    fx.Item(effect_keys::kPosition, {1.0f, 2.0f, 3.0f});
    fx.Item(effect_keys::kPosition, {nan, 0.0f, 0.0f});
    fx.Item(kLength, {4.0f});
    fx.Item(kLength, {inf});
    fx.Item(kInitialWidth, {nan});
    fx.Item(kFinalWidth, {2.0f, -inf});
    fx.Item(kFlareIntensity, {nan});
  });
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->GetPosition(), VekVector3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(beam->GetLength(), 4.0f);
  EXPECT_EQ(beam->GetInitialHalfWidth()[0], 1.0f);
  EXPECT_EQ(beam->GetFinalHalfWidth()[1], 1.0f);
  EXPECT_EQ(beam->GetFlareColor(), VuvColor(255, 255, 255, 255));
  EXPECT_TRUE(log.Contains("not a number"));
}

// Setters: lengths clamp, equal end points, the mode switches of an active beam, hiding.
TEST_F(EffectLightBeams, SettersKeepTheModeOfAnActiveBeam) {
  ManagedLightBeam beam;
  beam.SetPosition(VekVector3(1, 1, 1), VekVector3(1, 1, 1));
  EXPECT_EQ(beam.GetLength(), 0.0f);
  EXPECT_EQ(beam.GetDirection(), VekVector3(0.0f, 0.0f, 1.0f));

  beam.SetInitialWidth(2.0f, 4.0f);
  beam.SetColor(VuvColor(10, 20, 30, 200));
  beam.SetFlareIntensity(0.5f);
  beam.ActivateEffect();
  beam.ActivateEffect();
  EXPECT_TRUE(beam.IsEffectActive());
  EXPECT_EQ(LensFlareEffect::s_pInstance->GetList().GetCount(), 1);
  EXPECT_TRUE(beam.IsSceneActive());  // length 0 with final widths: the halo

  beam.SetLength(-3.0f);
  EXPECT_EQ(beam.GetLength(), 0.0f);
  EXPECT_TRUE(beam.IsSceneActive());

  beam.SetFinalWidth(0.0f);
  EXPECT_FALSE(beam.IsSceneActive());
  EXPECT_EQ(beam.GetFlareColor(), VuvColor(10, 20, 30, 100));
  EXPECT_FLOAT_EQ(beam.GetLensFlare().GetSize(), 1.5f);  // the mean initial half width
  beam.SetFinalWidth(2.0f);
  EXPECT_TRUE(beam.IsSceneActive());
  EXPECT_EQ(beam.GetFinalHalfWidth()[0], 1.0f);

  beam.HideInView(2, true);
  EXPECT_TRUE(beam.IsHiddenInView(2));
  EXPECT_FALSE(beam.IsHiddenInView(1));
  EXPECT_EQ(beam.GetLensFlare().GetHiddenViews(), 4u);
  beam.Unhide();
  EXPECT_FALSE(beam.IsHiddenInView(2));
  EXPECT_EQ(beam.GetLensFlare().GetHiddenViews(), 0u);

  beam.DeactivateEffect();
  beam.DeactivateEffect();
  EXPECT_FALSE(beam.IsEffectActive());
  EXPECT_FALSE(beam.IsSceneActive());
  EXPECT_EQ(LensFlareEffect::s_pInstance->GetList().GetCount(), 0);
}

// A built beam is a managed copy, active at once, whose scene sphere follows its matrix.
TEST_F(EffectLightBeams, BuiltBeamsEnterTheScene) {
  LightBeam* def = Define("lamp", [](EffectWriter& fx) {
    fx.Item(kLength, {6.0f});
    fx.Item(kInitialWidth, {2.0f});
    fx.Item(kFinalWidth, {2.0f});
  });
  ASSERT_NE(def, nullptr);
  auto* beam = static_cast<ManagedLightBeam*>(static_cast<LightBeam*>(def->BuildEffect()));
  EXPECT_TRUE(beam->IsEffectActive());
  EXPECT_TRUE(beam->IsSceneActive());
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(VekVector3(10, 0, 0));
  beam->AttachEffectToMatrix(m, false);
  VekVector3 centre;
  float radius;
  beam->GetLocalBoundingSphere(centre, radius);
  EXPECT_NEAR(beam->GetRenderPos().x, 10.0f, 1e-5f);
  EXPECT_NEAR(beam->GetRenderPos().y, centre.y, 1e-5f);
  EXPECT_GT(radius, 3.5f);
  delete beam;
  EXPECT_EQ(LensFlareEffect::s_pInstance->GetList().GetCount(), 0);
}

// The view's drawing: rejections leave the flare; along the axis the flare is full and the
// body gone; from the side the body is full and the flare gone; the distance fade; the halo
// close to the near plane; a beam without direction.
TEST_F(EffectLightBeams, DrawingDecidesBodyHaloAndFlare) {
  struct Case {
    const char* name;
    VekVector3 direction;
    float length;
    VekVector3 eye;
    uint8_t alpha;
    float maxDistance;
    Drawn drawn;
    int flareAlpha;  // -1: left as it was
  };
  const Case cases[] = {
      {"alpha0", {0, 1, 0}, 10, {0, 0, 20}, 0, 0, Drawn::kRejected, -1},
      {"along", {0, 0, 1}, 10, {0, 0, 20}, 255, 0, Drawn::kNothing, 255},
      {"side", {0, 1, 0}, 10, {0, 0, 20}, 255, 0, Drawn::kBody, 0},
      {"fade", {0, 1, 0}, 10, {0, 0, 95}, 255, 100, Drawn::kBody, 0},
      {"beyond", {0, 1, 0}, 10, {0, 0, 100}, 255, 100, Drawn::kRejected, -1},
      {"haloNear", {0, 1, 0}, 0, {0, 0, 1.5f}, 255, 0, Drawn::kNothing, -1},
      {"haloFar", {0, 1, 0}, 0, {0, 0, 20}, 255, 0, Drawn::kHalo, 255},
      {"noDirection", {0, 0, 0}, 10, {0, 0, 20}, 255, 0, Drawn::kNothing, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagedLightBeam beam;
    beam.SetDirection(c.direction);
    beam.SetLength(c.length);
    beam.SetFinalWidth(2.0f);
    beam.SetInitialWidth(2.0f);
    beam.SetColor(VuvColor(10, 20, 30, c.alpha));
    beam.SetBeamDistanceLimit(c.maxDistance);
    beam.SetFlareColor(VuvColor(1, 2, 3, 77));
    CameraAt(c.eye);
    const LightBeamEffect::Outcome& o = Draw(beam);
    EXPECT_EQ(o.drawn, c.drawn);
    EXPECT_EQ(beam.GetFlareColor().a, c.flareAlpha < 0 ? 77 : c.flareAlpha);
    const uint32_t vertices = c.drawn == Drawn::kBody ? 22 : c.drawn == Drawn::kHalo ? 33 : 0;
    EXPECT_EQ(o.vertexCount, vertices);
  }
  // The fade over the last tenth of the distance: 95 units of 100 keep (1 - 0.9025) x 5.26.
  ManagedLightBeam beam;
  beam.SetFinalWidth(2.0f);
  beam.SetInitialWidth(2.0f);
  CameraAt({0, 0, 95});
  beam.SetBeamDistanceLimit(100.0f);
  Draw(beam);
  const std::vector<uint8_t> faded = sBytes.at(0);
  beam.SetBeamDistanceLimit(0.0f);
  Draw(beam);
  const std::vector<uint8_t> full = sBytes.at(0);
  // Row 1's second vertex: alpha 255 x 0.8 without the fade.
  EXPECT_EQ(full[4 * 16 + 15], 204);
  EXPECT_NEAR(faded[4 * 16 + 15], int(255 * 0.8f * 5.263156f * (1 - 0.9025f)), 1);
}

// A camera inside a widening beam sees the flare grow towards the far width.
TEST_F(EffectLightBeams, FlareGrowsInsideAWideningCone) {
  ManagedLightBeam beam;
  beam.SetDirection(VekVector3(0, 0, 1));
  beam.SetLength(20.0f);
  beam.SetInitialWidth(2.0f);
  beam.SetFinalWidth(10.0f);
  CameraAt({0, 0, 30});
  Draw(beam);
  const float onAxis = beam.GetLensFlare().GetSize();
  EXPECT_FLOAT_EQ(onAxis, 0.5f * 1.0f + 0.5f * (5.0f - 1.0f));
  CameraAt({2, 0, 30});
  Draw(beam);
  EXPECT_LT(beam.GetLensFlare().GetSize(), onAxis);
  EXPECT_GT(beam.GetLensFlare().GetSize(), 0.5f);
}

// Vertex bytes of the body seen from the side, in both flavours, and the colour order of the
// reversing device.
TEST_F(EffectLightBeams, BodyVertexBytesInBothFlavours) {
  ManagedLightBeam beam;
  beam.SetLength(10.0f);
  beam.SetInitialWidth(2.0f);
  beam.SetFinalWidth(4.0f);
  beam.SetColor(VuvColor(10, 20, 30, 255));
  CameraAt({0, 0, 20});
  const LightBeamEffect::Outcome& plain = Draw(beam);
  ASSERT_EQ(plain.format, 0x82u);
  // Row 1, i = 1: x = -0.6 w0, y = 0.2 w0; alpha 255 x 0.8.
  float xyz[3];
  std::memcpy(xyz, sBytes[0].data() + 4 * 16, 12);
  EXPECT_FLOAT_EQ(xyz[0], -0.6f);
  EXPECT_FLOAT_EQ(xyz[1], 0.2f);
  EXPECT_EQ(std::vector<int>(sBytes[0].begin() + 4 * 16 + 12, sBytes[0].begin() + 4 * 16 + 16),
            (std::vector<int>{30, 20, 10, 204}));
  // Row 2, i = 3: x = 0, y = L; alpha 255 x 0.2 (end alpha).
  std::memcpy(xyz, sBytes[0].data() + 12 * 16, 12);
  EXPECT_FLOAT_EQ(xyz[1], 10.0f);
  EXPECT_EQ(sBytes[0][12 * 16 + 15], 51);
  // The frame faces the camera: its X axis across the view, Y along the beam.
  EXPECT_NEAR(plain.matrix.GetXAxis().x, 1.0f, 1e-5f);

  RenderCapsT caps;
  caps.geometry = 1;
  VuvRenderer::pcSetRenderCaps(caps);
  BXGLExtensions::Record& ati = BXGLExtensions::sGLExtensionTable[BXGL_ATI_array_rev_comps_in_4_bytes];
  const uint8_t found = ati.found;
  ati.found = 1;
  const LightBeamEffect::Outcome& packed = Draw(beam);
  ati.found = found;
  ASSERT_EQ(packed.format, 0x1082u);
  // Box x from -1.01 x 2 to 1.01 x 2; y from -0.01 to 1.01 (L + T), T = fade + (w1 - fade) x 0.
  const float tip = 1.0f;
  auto step = [](float p, float lo, float hi) { return int16_t(std::trunc((p - lo) * (65535.0f / (hi - lo)) - 32767.5f)); };
  int16_t q[3];
  std::memcpy(q, sBytes[0].data() + 4 * 12, 6);
  EXPECT_NEAR(q[0], step(-0.6f, -2.02f, 2.02f), 1);
  EXPECT_NEAR(q[1], step(0.2f, -0.01f, 1.01f * (10.0f + tip)), 1);
  EXPECT_EQ(std::vector<int>(sBytes[0].begin() + 4 * 12 + 8, sBytes[0].begin() + 4 * 12 + 12),
            (std::vector<int>{204, 10, 20, 30}));
}

// The Part's tables as it lists them: the beam alpha table, the tip's half circle and the
// halo's rings at k pi/8 and (k + 0.5) pi/8.
constexpr float kTableBeamAlpha[13] = {0.0f,      0.0f, 0.745356f, 0.8f,      0.942809f, 0.979796f, 1.0f,
                                       0.979796f, 0.942809f, 0.8f, 0.745356f, 0.0f,      0.0f};
constexpr float kTableTipX[6] = {-0.888889f, -0.555556f, -0.222222f, 0.222222f, 0.555556f, 0.888889f};
constexpr float kTableTipY[6] = {0.458123f, 0.831479f, 0.974996f, 0.974996f, 0.831479f, 0.458123f};

struct TableVertex {
  VekVector3 p;
  float alpha;  // before truncation to a byte
};

// The body's 22 vertices in the beam's frame, from the tables, for half widths w0 and w1,
// length l, tip length tip and the body's alpha factor g2 (the far row at g2 x end alpha).
std::vector<TableVertex> BodyFromTables(float w0, float w1, float l, float tip, float g2, float endAlpha) {
  std::vector<TableVertex> v;
  for (int i = 0; i < 3; ++i) v.push_back({{(-0.6f + 0.6f * float(i)) * w0, 0.0f, 0.0f}, 0.0f});
  for (int i = 0; i < 6; ++i) v.push_back({{(0.4f * float(i) - 1.0f) * w0, 0.2f * w0, 0.0f}, 255.0f * g2 * kTableBeamAlpha[2 * i + 1]});
  for (int i = 0; i < 7; ++i) {
    v.push_back({{(float(i) / 3.0f - 1.0f) * w1, l, 0.0f}, 255.0f * g2 * endAlpha * kTableBeamAlpha[2 * i]});
  }
  for (int i = 0; i < 6; ++i) v.push_back({{w1 * kTableTipX[i], l + tip * kTableTipY[i], 0.0f}, 0.0f});
  return v;
}

// The halo's 33 vertices in its camera-facing frame: the centre and the inner ring lifted fw
// towards the viewer, the outer ring at fw + fade; centre alpha ac, inner ring ac x end alpha.
std::vector<TableVertex> HaloFromTables(float fw, float fade, float ac, float endAlpha) {
  std::vector<TableVertex> v;
  v.push_back({{0.0f, 0.0f, fw}, ac});
  for (int k = 0; k < 16; ++k) {
    const double a = double(k) * 3.14159265358979 / 8.0;
    v.push_back({{float(-std::sin(a)) * fw, float(std::cos(a)) * fw, fw}, std::trunc(ac * endAlpha)});
  }
  for (int k = 0; k < 16; ++k) {
    const double a = (double(k) + 0.5) * 3.14159265358979 / 8.0;
    v.push_back({{float(-std::sin(a)) * (fw + fade), float(std::cos(a)) * (fw + fade), 0.0f}, 0.0f});
  }
  return v;
}

// The written bytes against the table's vertices: plain floats within 1e-5 (the tables are
// given to six places) or compressed steps of the box within one step; colour bytes in the
// device's order (blue, green, red, alpha), alphas truncated (one off where a product lands
// on a whole number).
void ExpectVertices(const std::vector<uint8_t>& bytes, bool compressed, const std::vector<TableVertex>& want,
                    const VekBox& box, const uint8_t rgb[3]) {
  const size_t stride = compressed ? 12 : 16;
  ASSERT_EQ(bytes.size(), want.size() * stride);
  auto step = [&](float p, int axis) {
    const float lo = box.min[axis], hi = box.max[axis];
    return float(std::trunc((p - lo) * (65535.0f / (hi - lo)) - 32767.5f));
  };
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "vertex " << i);
    const uint8_t* at = bytes.data() + i * stride;
    for (int axis = 0; axis < 3; ++axis) {
      if (compressed) {
        int16_t q;
        std::memcpy(&q, at + 2 * axis, 2);
        EXPECT_NEAR(float(q), step(want[i].p[axis], axis), 1.0f) << "axis " << axis;
      } else {
        float f;
        std::memcpy(&f, at + 4 * axis, 4);
        EXPECT_NEAR(f, want[i].p[axis], 1e-5f * std::max(1.0f, std::fabs(want[i].p[axis]))) << "axis " << axis;
      }
    }
    const uint8_t* c = at + (compressed ? 8 : 12);
    EXPECT_EQ(c[0], rgb[2]);
    EXPECT_EQ(c[1], rgb[1]);
    EXPECT_EQ(c[2], rgb[0]);
    EXPECT_NEAR(int(c[3]), int(std::trunc(want[i].alpha)), 1);
  }
}

// Body and halo from three viewpoints each, in both vertex flavours, against the vertices the
// tables give. The body (initial width 2, final width 4, length 10, fade 1, end alpha 0.2) is
// seen from the side (cosA 0: full body, tip = fade), from below the source (cosA -0.7071:
// half the body's alpha, no flare) and from above it along another side (cosA 0.8321: a
// third of the alpha, flare 241); its frame's X axis lies across the view. The halo (final
// width 2, fade 1) is seen far off (h 1), obliquely, and from 1.5 units beyond the near plane
// (h 0.5); its frame is the camera's, at the source.
TEST_F(EffectLightBeams, BodyAndHaloVertexBytesFromThreeViewpoints) {
  const uint8_t rgb[3] = {10, 20, 30};
  // The camera at the eye looking at the origin, up along world Y.
  auto lookFromEye = [&](const VekVector3& eye) {
    const VekVector3 z = Normalize(eye);
    const VekVector3 x = Normalize(CrossProduct(std::fabs(z.y) > 0.99f ? VekVector3(0, 0, -1) : VekVector3(0, 1, 0), z));
    VekMatrix m = gMatrixIdentity;
    m.SetXAxis(x);
    m.SetYAxis(CrossProduct(z, x));
    m.SetZAxis(z);
    m.SetTranslation(eye);
    camera.SetMatrix(m);
  };
  struct BodyCase {
    const char* name;
    VekVector3 eye;
    float g2, tip;
    int flareAlpha;
    VekVector3 xAxis;
  } bodies[] = {
      {"side", {0, 0, 20}, 1.0f, 1.0f, 0, {1, 0, 0}},
      {"below", {0, -10, 10}, 0.5f, 1.0f + 0.70710678f, 0, {1, 0, 0}},
      {"above", {10, 15, 0}, 1.0f - 225.0f / 325.0f, 1.0f + 0.83205029f, 241, {0, 0, -1}},
  };
  struct HaloCase {
    const char* name;
    VekVector3 eye;
    float h;
  } halos[] = {{"far", {0, 0, 20}, 1.0f}, {"oblique", {8, 6, 12}, 1.0f}, {"near", {0, 0, 2.5f}, 0.5f}};
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    RenderCapsT caps;
    caps.geometry = compressed ? 1 : 0;
    VuvRenderer::pcSetRenderCaps(caps);
    for (const BodyCase& c : bodies) {
      SCOPED_TRACE(c.name);
      ManagedLightBeam beam;
      beam.SetLength(10.0f);
      beam.SetInitialWidth(2.0f);
      beam.SetFinalWidth(4.0f);
      beam.SetColor(VuvColor(10, 20, 30, 255));
      lookFromEye(c.eye);
      const LightBeamEffect::Outcome& o = Draw(beam);
      ASSERT_EQ(o.drawn, Drawn::kBody);
      EXPECT_EQ(o.format, compressed ? 0x1082u : 0x82u);
      EXPECT_NEAR(DotProduct(o.matrix.GetXAxis(), c.xAxis), 1.0f, 1e-5f);
      EXPECT_NEAR(DotProduct(o.matrix.GetYAxis(), VekVector3(0, 1, 0)), 1.0f, 1e-6f);
      EXPECT_EQ(beam.GetFlareColor().a, c.flareAlpha);
      const float wide = 1.01f * 2.0f;
      const VekBox box(-wide, -0.01f, -1.0f, wide, 1.01f * (10.0f + c.tip), 1.0f);
      ExpectVertices(sBytes.at(0), compressed, BodyFromTables(1.0f, 2.0f, 10.0f, c.tip, c.g2, 0.2f), box, rgb);
    }
    for (const HaloCase& c : halos) {
      SCOPED_TRACE(c.name);
      ManagedLightBeam beam;
      beam.SetLength(0.0f);
      beam.SetInitialWidth(2.0f);
      beam.SetFinalWidth(2.0f);
      beam.SetColor(VuvColor(10, 20, 30, 255));
      lookFromEye(c.eye);
      const LightBeamEffect::Outcome& o = Draw(beam);
      ASSERT_EQ(o.drawn, Drawn::kHalo);
      EXPECT_EQ(o.vertexCount, 33u);
      // The camera's own axes at the source.
      EXPECT_NEAR(DotProduct(o.matrix.GetZAxis(), camera.GetMatrix().GetZAxis()), 1.0f, 1e-6f);
      EXPECT_NEAR(Length(o.matrix.GetTranslation()), 0.0f, 1e-6f);
      const float ac = std::floor(0.5f + 255.0f * c.h);
      EXPECT_EQ(beam.GetFlareColor().a, int(ac));
      const VekBox box(-2.02f, -2.02f, -2.02f, 2.02f, 2.02f, 2.02f);
      ExpectVertices(sBytes.at(0), compressed, HaloFromTables(1.0f, 1.0f, ac, 0.2f), box, rgb);
    }
  }
  // Hidden in the view being drawn: nothing, and the flare is left as it was.
  ManagedLightBeam hidden;
  hidden.SetFlareColor(VuvColor(1, 2, 3, 77));
  hidden.HideInView(0, true);
  lookFromEye({0, 0, 20});
  EXPECT_EQ(Draw(hidden).drawn, Drawn::kRejected);
  EXPECT_EQ(hidden.GetFlareColor().a, 77);
}

}  // namespace light_beam_test
