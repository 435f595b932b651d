/*
 * Checks how the light parameters depend on one another and where their values end up. A setter
 * call or console line changes static VuvLight state, and the tests then read that state back,
 * along with the copies in the Direct3D light and the renderer's shader constants. Colours start
 * out following a more general one and stop once set explicitly, so the order of the calls is part
 * of what is tested. The state is static, so the fixture initialises it before each test and takes
 * it down afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "support/LogCapture.h"

namespace {

// What a console line printed.
struct Lines : VuvConsoleOutput {
  std::vector<std::string> lines;
  // Each call adds one entry and copies the text, so comparing the whole vector also checks that a
  // command prints exactly once.
  void Print(const char* text) override { lines.emplace_back(text); }
};

// Runs one console line and returns what it printed.
std::vector<std::string> Console(const char* line) {
  Lines out;
  // The expectation is not fatal: if a line is not accepted, its output is still returned and
  // compared by the caller.
  EXPECT_EQ(VuvCommandConsole::Process(&out, line), 1) << line;
  return out.lines;
}

// Alpha is fixed at 1 because the setters are expected to store opaque colours whatever alpha they
// are given.
VuvColorValue Unit(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

// The components come from divisions and projections, so they are compared to within a few float
// steps. Near 0 those steps are tiny, so an expected 0 is practically exact.
void ExpectRow(const VekVector4& row, const VekVector4& expected) {
  EXPECT_FLOAT_EQ(row.x, expected.x);
  EXPECT_FLOAT_EQ(row.y, expected.y);
  EXPECT_FLOAT_EQ(row.z, expected.z);
  EXPECT_FLOAT_EQ(row.w, expected.w);
}

// The parameters as a new game state starts them.
class RenderLightParameters : public ::testing::Test {
 protected:
  // The renderer comes up first and goes down last, since light setters pass the sun direction and
  // shadow map rows on to it.
  void SetUp() override {
    VuvRenderer::Init();
    VuvLight::InitSys();
  }
  void TearDown() override {
    VuvLight::DeinitSys();
    VuvRenderer::Cleanup();
  }
};

}  // namespace

TEST_F(RenderLightParameters, AmbientColoursFollowUntilSetExplicitly) {
  // Everything follows the world ambient at first; alphas become opaque.
  VuvLight::SetAmbientColor({10, 20, 30, 0});
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{10, 20, 30, 255}));
  EXPECT_EQ(VuvLight::_colorAmbientCharacter, (VuvColor{10, 20, 30, 255}));
  EXPECT_EQ(VuvLight::_colorAmbientVehicle, (VuvColor{10, 20, 30, 255}));
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[0], Unit(10, 20, 30));
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[1], Unit(10, 20, 30));

  // A character ambient stays, and keeps the directional ambient it set.
  VuvLight::SetCharacterAmbientColor({40, 50, 60, 7});
  // The world ambient is set after the character's, so a setter that ignored the explicit choice
  // would overwrite 40 50 60 here. The vehicle colour, still unset, does move to 1 2 3.
  VuvLight::SetAmbientColor({1, 2, 3, 4});
  EXPECT_EQ(VuvLight::_colorAmbientCharacter, (VuvColor{40, 50, 60, 255}));
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[0], Unit(40, 50, 60));
  EXPECT_EQ(VuvLight::GetCharacterAmbientColor(), (VuvColor{40, 50, 60, 255}));
  EXPECT_EQ(VuvLight::_colorAmbientVehicle, (VuvColor{1, 2, 3, 255}));

  // Explicit directional and vehicle colours stay too.
  VuvLight::SetDirectionalAmbientColors({0.1f, 0.2f, 0.3f, 0.0f}, {0.4f, 0.5f, 0.6f, 0.5f});
  VuvLight::SetVehicleAmbientColor({7, 8, 9, 0});
  // Again the more general colours come last: neither the character's nor the world's ambient may
  // now reach the directional pair.
  VuvLight::SetCharacterAmbientColor({70, 80, 90, 0});
  VuvLight::SetAmbientColor({4, 5, 6, 0});
  VuvColorValue top, bottom;
  VuvLight::GetDirectionalAmbientColors(top, bottom);
  EXPECT_EQ(top, (VuvColorValue{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_EQ(bottom, (VuvColorValue{0.4f, 0.5f, 0.6f, 1.0f}));
  EXPECT_EQ(VuvLight::_colorAmbientVehicle, (VuvColor{7, 8, 9, 255}));
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{4, 5, 6, 255}));

  // Until the next state.
  VuvLight::InitSys();
  // Repeating the same world ambient is enough: the vehicle colour was 7 8 9 before, so it can
  // only match if InitSys dropped the explicit setting.
  VuvLight::SetAmbientColor({4, 5, 6, 0});
  EXPECT_EQ(VuvLight::_colorAmbientVehicle, (VuvColor{4, 5, 6, 255}));
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[1], Unit(4, 5, 6));
}

TEST_F(RenderLightParameters, SunAndShadowColours) {
  VuvLight::SetSunlightColor({255, 51, 0, 0});
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{255, 51, 0, 255}));
  EXPECT_EQ(VuvLight::_colorvalueSunlight, Unit(255, 51, 0));
  // 51 / 255 = 0.2.
  EXPECT_EQ(VuvLight::_d3dSunLight.Diffuse.g, 0.2f);
  EXPECT_EQ(VuvLight::_d3dSunLight.Specular.r, 1.0f);
  EXPECT_EQ(VuvLight::_d3dSunLight.Diffuse.a, 1.0f);
  EXPECT_EQ(VuvLight::_colorvalueShadow, Unit(255, 51, 0));  // follows the sun

  VuvLight::SetShadowColor({10, 20, 30, 40});
  // The sun changes after the shadow colour is set, which shows that the shadow no longer follows
  // it.
  VuvLight::SetSunlightColor({1, 2, 3, 4});
  EXPECT_EQ(VuvLight::_colorvalueShadow, Unit(10, 20, 30));
  EXPECT_EQ(VuvLight::_colorvalueSunlight, Unit(1, 2, 3));
}

TEST_F(RenderLightParameters, SunDirection) {
  const struct Case {
    VekVector3 given;
    VekVector3 stored;
  } cases[] = {
      {{0, 0, 2}, {0, 0, 1}},
      {{0, 0, 1.00004f}, {0, 0, 1.00004f}},  // within 0.0001 of unit length: as given
      {{3, 4, 0}, {0.6f, 0.8f, 0}},
  };
  // The last case must stay last: its result, (3, 4, 0) / 5 = (0.6, 0.8, 0), is the direction the
  // refused vectors below have to leave in place.
  for (const Case& c : cases) {
    VuvLight::SetSunlightDirection(c.given);
    EXPECT_EQ(VuvLight::_vSunlightDir, c.stored);
    EXPECT_EQ(VuvLight::_d3dSunLight.Direction.x, c.stored.x);
    EXPECT_EQ(VuvLight::_d3dSunLight.Direction.z, c.stored.z);
    EXPECT_EQ(VuvRenderer::GetSunlightDirection(), c.stored);
  }

  // A vector without a direction is refused; the sun stays where it was.
  LogCapture log;
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  for (const VekVector3& bad : {VekVector3(0, 0, 0), VekVector3(nan, 0, 1), VekVector3(0, INFINITY, 0)}) {
    VuvLight::SetSunlightDirection(bad);
    EXPECT_EQ(VuvLight::_vSunlightDir, VekVector3(0.6f, 0.8f, 0));
  }
  VuvLight::SetSunlightDirection(nan, 0.0f);
  EXPECT_EQ(VuvLight::_vSunlightDir, VekVector3(0.6f, 0.8f, 0));
  // Three vectors and one pair of angles were refused, with one log entry each.
  EXPECT_EQ(log.Count(), 4u);

  // By angles: 0 points up, pi straight down; the second turns about the vertical.
  VuvLight::SetSunlightDirection(0.0f, 1.0f);
  // At angle 0 the turn of 1.0 has no effect, as the vector lies on the vertical axis itself.
  EXPECT_EQ(VuvLight::_vSunlightDir, VekVector3(0, 1, 0));
  VuvLight::SetSunlightDirection(static_cast<float>(M_PI), 0.0f);
  EXPECT_NEAR(VuvLight::_vSunlightDir.x, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(VuvLight::_vSunlightDir.y, -1.0f);
  VuvLight::SetSunlightDirection(static_cast<float>(M_PI / 2), static_cast<float>(M_PI / 2));
  EXPECT_NEAR(VuvLight::_vSunlightDir.x, 0.0f, 1e-3f);
  EXPECT_NEAR(VuvLight::_vSunlightDir.z, -1.0f, 1e-3f);
}

TEST_F(RenderLightParameters, ShadowMapProjection) {
  // Without a selected map the sun direction leaves the projection alone.
  VuvLight::SetSunlightDirection(VekVector3(1, -1, 0));
  ExpectRow(VuvLight::_vShadowMapTransformU, {1, 0, 0, 0});
  ExpectRow(VuvLight::_vShadowMapTransformV, {0, 0, 1, 0});

  // Map size 100, sun straight down, offsets 0; the texture is not loaded.
  VuvLight::SetSunlightDirection(VekVector3(0, -1, 0));
  VuvLight::SetShadowMap(0xABCD, 100.0f);
  EXPECT_EQ(VuvLight::_uiShadowMapHash, 0xABCDu);
  EXPECT_EQ(VuvLight::_pShadowMapTexture, nullptr);
  ExpectRow(VuvLight::_vShadowMapTransformU, {0.01f, 0, 0, 0});
  ExpectRow(VuvLight::_vShadowMapTransformV, {0, 0, 0.01f, 0});
  ExpectRow(VuvLight::_vShadowMapTransformW, {0, 0, 0, 1});
  // The pointer is kept and read again after later setters, so it has to show the current
  // constants. Registers 8, 9 and 10 hold the U, V and W rows.
  const pcVuvVertexShaderConstantRegister* c = VuvRenderer::pcGetVertexShaderConstants();
  EXPECT_FLOAT_EQ(c[8].v[0], 0.01f);
  EXPECT_FLOAT_EQ(c[9].v[2], 0.01f);
  EXPECT_FLOAT_EQ(c[10].v[3], 1.0f);

  // Offsets and a slanted sun: P maps along the sun onto the plane through the origin.
  VuvLight::SetShadowMapOffset(50.0f, 20.0f);
  // Offsets are divided by the map size: 50 / 100 = 0.5 and 20 / 100 = 0.2.
  ExpectRow(VuvLight::_vShadowMapTransformU, {0.01f, 0, 0, 0.5f});
  ExpectRow(VuvLight::_vShadowMapTransformV, {0, 0, 0.01f, 0.2f});
  const float s = std::sqrt(0.5f);
  VuvLight::SetSunlightDirection(VekVector3(s, -s, 0));
  // The plane is perpendicular to the sun, so x becomes x - (P . d) d.x = (x + y) / 2, and
  // dividing by 100 gives 0.005 for each. The point (10, 20, 0) lands at 15 / 100 + 0.5 = 0.65. z
  // is unaffected, as the sun has no z part.
  ExpectRow(VuvLight::_vShadowMapTransformU, {0.005f, 0.005f, 0, 0.5f});
  ExpectRow(VuvLight::_vShadowMapTransformV, {0, 0, 0.01f, 0.2f});
  EXPECT_FLOAT_EQ(c[8].v[1], 0.005f);

  // A size that is not positive would divide by zero: refused, the rows stay.
  LogCapture log;
  VuvLight::SetShadowMap(0xABCD, 0.0f);
  EXPECT_EQ(log.Count(), 1u);
  ExpectRow(VuvLight::_vShadowMapTransformU, {0.005f, 0.005f, 0, 0.5f});

  // A screen-space map: columns 0, 1 and 3 of its projection.
  VekMatrix m(1, 2, 3, 4,  //
              5, 6, 7, 8,  //
              9, 10, 11, 12,  //
              13, 14, 15, 16);
  VuvLight::SetScreenSpaceShadowMap(nullptr, m);
  EXPECT_EQ(VuvLight::_uiShadowMapHash, 0u);
  // A point is multiplied as a row vector, so each output is a dot product with one matrix column.
  // Column 2, the depth, is not needed, while column 3 gives the W row for the perspective
  // division.
  ExpectRow(VuvLight::_vShadowMapTransformU, {1, 5, 9, 13});
  ExpectRow(VuvLight::_vShadowMapTransformV, {2, 6, 10, 14});
  ExpectRow(VuvLight::_vShadowMapTransformW, {4, 8, 12, 16});
  EXPECT_FLOAT_EQ(c[10].v[0], 4.0f);
}

TEST_F(RenderLightParameters, ConsoleCommands) {
  using Out = std::vector<std::string>;
  // No argument only prints.
  EXPECT_EQ(Console("Lighting.SunColor"), Out{"Lighting.SunColor = 128 128 128"});
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{128, 128, 128, 255}));

  const struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"Lighting.SunColor 10 20 30", "Lighting.SunColor = 10 20 30"},
      {"Lighting.SunColor = 11 21 31", "Lighting.SunColor = 11 21 31"},
      {"Lighting.SunColor =12", "Lighting.SunColor = 12 0 0"},  // numbers not given are 0
      {"Lighting.AmbientColor 300 0 -1", "Lighting.AmbientColor = 44 0 255"},  // low 8 bits
      {"Lighting.AmbientColor 99999999999999999999 1 1", "Lighting.AmbientColor = 255 1 1"},
      {"Lighting.ShadowColor 255 128 1", "Lighting.ShadowColor = 255 128 1"},
      {"Lighting.TopAmbientColor 1 2 3", "Lighting.TopAmbientColor = 1 2 3"},
      {"Lighting.BottomAmbientColor = 4 5 6", "Lighting.BottomAmbientColor = 4 5 6"},
      {"Lighting.ShadowColor red", "Lighting.ShadowColor = 0 0 0"},
      {"lighting.suncolor", "Lighting.SunColor = 12 0 0"},
  };
  // The cases share state and run in order: the last line prints the 12 0 0 left by an earlier
  // one, and its lower-case name still finds the command. 300 keeps 300 - 256 = 44, and -1 becomes
  // 255.
  for (const Case& c : cases) EXPECT_EQ(Console(c.line), Out{c.printed}) << c.line;
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{12, 0, 0, 255}));
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{255, 1, 1, 255}));
  EXPECT_EQ(VuvLight::_colorvalueShadow, Unit(0, 0, 0));
  // Top and bottom set separately, each keeping the other.
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[0], Unit(1, 2, 3));
  EXPECT_EQ(VuvLight::_colorvalueDirectionalAmbient[1], Unit(4, 5, 6));
  // Setting either half by command counts as an explicit choice, so ambient colours set later no
  // longer replace the pair.
  EXPECT_TRUE(VuvLight::_bColorDirectionalAmbientSet);

  // The sun direction in degrees, printed back as angles.
  EXPECT_EQ(Console("Lighting.SunDirection"), Out{"Lighting.SunDirection = 180.00 0.00"});
  EXPECT_EQ(Console("Lighting.SunDirection 30 45"), Out{"Lighting.SunDirection = 30.00 45.00"});
  EXPECT_EQ(Console("Lighting.SunDirection = 60.5 -90"), Out{"Lighting.SunDirection = 60.50 -90.00"});
  EXPECT_EQ(Console("Lighting.SunDirection 0"), Out{"Lighting.SunDirection = 0.00 0.00"});
  {
    LogCapture log;
    // The refused direction still gets a reply, which shows the angles that remain in force.
    EXPECT_EQ(Console("Lighting.SunDirection nan 1"), Out{"Lighting.SunDirection = 0.00 0.00"});
    EXPECT_EQ(log.Count(), 1u);
  }
  EXPECT_EQ(VuvLight::_vSunlightDir, VekVector3(0, 1, 0));
}
