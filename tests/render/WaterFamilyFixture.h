#pragma once
// The water family's tests: the draw fixture of the lit kinds with the test's own data folder
// as the current folder holding the demo's eleven program texts under "shaders/", the port
// layer's ARB-fragment-program record and the front end's near-scene range kept around each
// test, and the programs the kinds loaded released at the end (each test has its own device).

#include <filesystem>
#include <memory>

#include "LitShaderFixture.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/SKRenderer.h"
#include "render/shaders/detail/WaterKindRules.h"
#include "render/shaders/pcNormalMapAdderShader.h"
#include "render/shaders/pcRefractionShader.h"
#include "render/shaders/pcWaterShader.h"

namespace lit_test {

// The demo's program texts copied into a data folder's "shaders/".
inline void CopyDemoPrograms(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "shaders");
  for (const char* file : water::kProgramFiles) {
    std::filesystem::copy_file(std::filesystem::path(KORVALEN_DEMO_DATA) / file, folder / file,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

inline void ReleaseWaterFamilyPrograms() {
  water::ReleaseProgram(pcWaterShader::s_pVertexShader01);
  water::ReleaseProgram(pcWaterShader::s_pVertexShader23);
  water::ReleaseProgram(pcWaterShader::s_pPixelShader0);
  water::ReleaseProgram(pcWaterShader::s_pPixelShader1);
  water::ReleaseProgram(pcWaterShader::s_pPixelShader2);
  water::ReleaseProgram(pcRefractionShader::s_pVertexShader);
  water::ReleaseProgram(pcRefractionShader::s_pPixelShader);
  water::ReleaseProgram(pcNormalMapAdderShader::s_pVertexShader0);
  water::ReleaseProgram(pcNormalMapAdderShader::s_pVertexShader1);
  water::ReleaseProgram(pcNormalMapAdderShader::s_pPixelShader0);
  water::ReleaseProgram(pcNormalMapAdderShader::s_pPixelShader1);
}

class WaterFamilyDraws : public LitShaderDraws {
 protected:
  void SetUp() override {
    LitShaderDraws::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    data = std::make_unique<InDataFolder>();
    CopyDemoPrograms(data->folder.Path());
    mArb = BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found;
    AtLevel(0);
  }
  void TearDown() override {
    ReleaseWaterFamilyPrograms();
    BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = mArb;
    SKRenderer::SetNearSceneRange(72.0f, 300.0f, 120.0f, 500.0f);  // the front end's defaults
    data.reset();
    LitShaderDraws::TearDown();
  }
  static void SetArb(bool on) {
    BXGLExtensions::sGLExtensionTable[BXGL_ARB_fragment_program].found = on ? 1 : 0;
  }
  // Whether the driver runs ARB vertex and fragment programs.
  static bool HasPrograms() {
    const BXIDirect3DDevice* device = VuvRenderer::pcGetDevice();
    return device && device->GetVertexProgramManager() &&
           device->GetPixelShaderManager(kBXPSTypeARB) &&
           BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program);
  }
  template <class Kind>
  static Kind* Make(uint32_t format, std::vector<uint32_t> textures = {}, uint32_t flags = 0,
                    VuvColor color = kWhite) {
    return static_cast<Kind*>(pcVuvShader::Create(Kind::s_uiRenderTypeHash, format,
                                                  textures.data(),
                                                  static_cast<uint32_t>(textures.size()), flags,
                                                  color, VuvColor{0, 0, 0, 255}));
  }

  std::unique_ptr<InDataFolder> data;

 private:
  uint8_t mArb = 0;
};

}  // namespace lit_test
