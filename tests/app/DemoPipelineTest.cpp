// The demo mission drawn in process on each pipeline the capability file names: the fixed
// function pipeline lights the floor's vertices, the programmable one (the demo's shader
// definitions and programs, read from its core level) lights every pixel.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "DemoCapabilityFolder.h"
#include "DemoMissionFixture.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekSphere.h"
#include "port/d3d/BXGL.h"
#include "render/VuvLight.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "render/pcShadowQuadRenderable.h"
#include "render/pcVuvShaderProgram.h"
#include "render/shaders/pcTerrainShader.h"
#include "support/LogCapture.h"
#include "tests/platform/ScopedEnvironment.h"

namespace {

// While it lives, every program the driver compiles is counted, and whatever the driver says
// about one (a program that compiles cleanly leaves its message empty) is kept.
class CompilerMessages {
 public:
  CompilerMessages() {
    sCompile = gGL.ProgramStringARB;
    sMessages.clear();
    sCount = 0;
    gGL.ProgramStringARB = &Compile;
  }
  ~CompilerMessages() { gGL.ProgramStringARB = sCompile; }
  CompilerMessages(const CompilerMessages&) = delete;
  CompilerMessages& operator=(const CompilerMessages&) = delete;

  static inline int sCount = 0;
  static inline std::vector<std::string> sMessages;

 private:
  static void Compile(GLenum target, GLenum format, GLsizei length, const void* text) {
    sCompile(target, format, length, text);
    ++sCount;
    const GLubyte* message = gGL.GetString(GL_PROGRAM_ERROR_STRING_ARB);
    if (message && message[0]) sMessages.emplace_back(reinterpret_cast<const char*>(message));
  }
  static inline decltype(gGL.ProgramStringARB) sCompile = nullptr;
};

class AppDemoPipelinesDrawn : public DrawnDemo<DemoMissionTest> {
 protected:
  // The player waits out a respawn delay: his spawn screen stays closed over the view.
  void SetUp() override {
    mEnv.Set("KORVALEN_PLAYER_WAITS", "1");
    DrawnDemo<DemoMissionTest>::SetUp();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(33333);
      GameState::Update();
    }
  }
  void Leave() {
    GameState::SetState(0);
    GameState::Update();
  }

  ScopedEnvironment mEnv;
};

// At night (the sun's colour black), a small blue point light hangs 1.5 m over the middle of
// the demo's floor (a 40 m square of two triangles, its vertices at the corners), in the mission
// camera's view, clear of the standing soldiers, the panel row and the crate. The mission is
// entered once with a capability file naming the fixed-function pipeline and once with one
// naming the second programmable generation, which Mesa's software GL runs: the log names each,
// and the renderer takes it. The second also presets the full settings of the third hardware
// generation: the new profile the program starts with takes the settings detected for the
// device, which on a processor rasteriser leave the shadow map out. On the programmable pipeline the floor under the light is lit blue,
// well over the floor 5 m away (the light, 2.25 times its colour at 1.5 m, adds a fortieth of
// that there); on the fixed pipeline the floor's corners, 20 m and more from the light, get
// almost none of it, and the floor under the light is the floor beside it. Every program of the demo's data, the
// terrain's for every state among them, compiles without a word from the driver.
TEST_F(AppDemoPipelinesDrawn, TheProgrammablePipelineLightsTheFloorUnderAPointLightPerPixel) {
  const VekVector3 light{-4.0f, 1.5f, 2.0f};
  const VekVector3 under{-4.0f, 0.0f, 2.0f}, aside{-4.0f, 0.0f, -3.0f};
  struct Case {
    const char* deviceDef;
    uint32_t level;
    const char* logged;
  };
  const Case cases[] = {{"pipeline:fixed\n", 0, "renderer: pipeline 0 (fixed function)"},
                        {"pipeline:2.0\ngeneration:3\n", 2, "renderer: pipeline 2 (second programmable generation)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceDef);
    DemoCapabilityFolder caps(KORVALEN_DEMO_DATA, c.deviceDef);
    ASSERT_TRUE(caps.Ready());
    std::filesystem::current_path(caps.Folder());
    std::array<uint8_t, 3> lit{}, beside{};
    {
      LogCapture log;
      // The GL table is loaded with the first device, which the first case's entry makes.
      std::optional<CompilerMessages> compiler;
      if (c.level != 0) {
        ASSERT_NE(gGL.ProgramStringARB, nullptr);
        compiler.emplace();
      }
      ASSERT_NO_FATAL_FAILURE(EnterDemo());
      ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
      EXPECT_EQ(VuvRenderer::pcGetPipelineLevel(), c.level);
      EXPECT_TRUE(log.Contains(c.logged));
      // The terrain draws by its programs on the programmable pipeline: every state and pass of
      // its definition has both programs, made by the driver.
      EXPECT_EQ(pcTerrainShader::RunsPrograms(), c.level != 0);
      if (c.level != 0) {
        const pcVuvShaderDef& terrain = pcTerrainShader::s_shaderDef;
        ASSERT_GE(terrain.GetNumStates(), 34u);
        for (uint32_t state = 0; state < terrain.GetNumStates(); ++state) {
          ASSERT_GE(terrain.GetNumPasses(state), 1u) << "terrain state " << state;
          for (uint32_t pass = 0; pass < terrain.GetNumPasses(state); ++pass) {
            const pcVuvVertexShader* vs = terrain.GetVertexProgram(state, pass, 0);
            const pcVuvPixelShader* ps = terrain.GetPixelProgram(state, pass);
            EXPECT_TRUE(vs && vs->GetShader() && ps && ps->GetShader()) << "terrain state " << state << " pass " << pass;
          }
        }
      }
      // The shadowed states need the screen-space mask, which only the terrain's programs make.
      if (!pcTerrainShader::RunsPrograms()) {
        EXPECT_FALSE(VuvLight::_bShadowMapEnable);
      }
      // Night: the sun's light would fill the floor's colour to white before the lamp's blue
      // showed (the light is summed to at most white, then times the texture).
      VuvLight::SetSunlightColor(VuvColor(0, 0, 0, 255));
      VuvOmniLight lamp(VekSphere(light.x, light.y, light.z, 3.0f), VuvColor(0, 0, 255, 255));
      lamp.Activate();
      Frames(20);
      // The world shadow map stays on from frame to frame where the mask is made and read: the
      // shadow quad draws it into a target of its own and hands it to the light system.
      EXPECT_EQ(VuvLight::_bShadowMapEnable, c.level != 0);
      ASSERT_NE(pcShadowQuadRenderable::s_pInstance, nullptr);
      const VuvTexture* mask = pcShadowQuadRenderable::s_pInstance->GetMaskTexture();
      if (c.level != 0) {
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(VuvLight::_pShadowMapTexture, mask);
      } else {
        EXPECT_EQ(mask, nullptr);
      }
      EXPECT_TRUE(ColourAt(under, lit));
      EXPECT_TRUE(ColourAt(aside, beside));
      lamp.Deactivate();
      EXPECT_FALSE(log.Contains("rejects")) << "a program of the demo was refused";
      EXPECT_FALSE(log.Contains("does not parse"));
      if (c.level != 0) {
        EXPECT_GT(CompilerMessages::sCount, 0) << "no program of the demo was compiled";
      }
      for (const std::string& message : CompilerMessages::sMessages) ADD_FAILURE() << "the driver says: " << message;
      Leave();
    }
    std::filesystem::current_path(KORVALEN_DEMO_DATA);
    const std::string seen = "under the light " + demo_program::Describe(lit.data()) + ", 5 m beside it " +
                             demo_program::Describe(beside.data());
    // The floor's light grey beside the light on either pipeline.
    EXPECT_LT(std::abs(int(beside[2]) - int(beside[0])), 12) << seen;
    const int blueUnder = int(lit[2]) - int(lit[0]), blueBeside = int(beside[2]) - int(beside[0]);
    if (c.level == 0) {
      EXPECT_LT(std::abs(blueUnder - blueBeside), 12) << seen;
    } else {
      EXPECT_GT(blueUnder - blueBeside, 60) << seen;
    }
  }
}

}  // namespace
