#include "render/VuvAutoSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "port/BXWindow.h"
#include "port/d3d/BXGLExtensions.h"
#include "render/VuvRenderCapOverrides.h"
#include "render/VuvVideoConfig.h"
#include "render/detail/DeviceDefReader.h"
#include "render/pcVuvDeviceEnumerator.h"
#include "support/XvfbServer.h"

namespace {

using vuv::detail::axtoi;

// Key texts that hash to the readers' keys.
constexpr uint32_t kShadowKey = 0x590F9CD2;  // "shadowquality"

// The settings a file gives the adapter (vendor, device), as "key=value" with the key's hash.
std::vector<std::pair<uint32_t, std::string>> Read(const std::string& text, uint32_t vendor = 0,
                                                   uint32_t device = 0) {
  std::vector<std::pair<uint32_t, std::string>> got;
  vuv::detail::ReadDeviceDef(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), vendor,
      device, [&](uint32_t key, std::string_view value) { got.emplace_back(key, value); });
  return got;
}

bool Applies(const std::string& text, uint32_t vendor, uint32_t device) {
  const auto got = Read(text, vendor, device);
  return got.size() == 1 && got[0].second == "low";
}

// A capability file in a temporary folder, read through the file path the readers use.
class DeviceDefFile {
 public:
  explicit DeviceDefFile(const std::string& text) {
    mPath = std::filesystem::temp_directory_path() /
            ("korvalen_device_def_" + std::to_string(::getpid()) + ".def");
    std::ofstream(mPath, std::ios::binary) << text;
    vuv::detail::SetDeviceDefPath(mPath.c_str());
  }
  ~DeviceDefFile() {
    vuv::detail::SetDeviceDefPath(nullptr);
    std::filesystem::remove(mPath);
  }

 private:
  std::filesystem::path mPath;
};

TEST(RenderDeviceDef, HexIdentifiers) {
  const struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"10de", 0x10DE}, {"0x10de", 0x10DE}, {" 10de", 0},    {"10DE", 0x10DE},
      {"12345", 0x1234}, {"0x", 0},         {"nv", 0},       {"1g", 1},
      {"*", 0xA},       {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(axtoi(c.text, 4), c.value) << c.text;
}

TEST(RenderDeviceDef, Sections) {
  const struct Case {
    const char* text;
    uint32_t vendor, device;
    bool applies;
  } cases[] = {
      {"vendor: 10de\nshadowquality:low\n", 0x10DE, 0, false},  // the blank reads 0
      {"vendor:10de\nshadowquality:low\n", 0x10DE, 0, true},
      {"vendor:0x10de\nshadowquality:low\n", 0x10DE, 0, true},
      {"vendor: 10de\nshadowquality:low\n", 0, 0, true},  // 0 matches the port layer's id
      {"vendor:nvidia\nshadowquality:low\n", 0, 0, true},
      {"shadowquality:low\n", 0x1234, 0x5678, true},  // no sections: every adapter
      // A label word, then the identifiers; the first word is never compared.
      {"device:label 0110 0111\nshadowquality:low\n", 0, 0x0110, true},
      {"device:label 0110 0111\nshadowquality:low\n", 0, 0x0111, true},
      {"device:0110 0111\nshadowquality:low\n", 0, 0x0110, false},
      {"device:0110 0111\nshadowquality:low\n", 0, 0x0111, true},
      // A vendor that does not match skips to the next vendor line.
      {"vendor:1002\nshadowquality:high\nvendor:10de\nshadowquality:low\n", 0x10DE, 0, true},
      // Another vendor after the matching section ends the reading; the same one goes on.
      {"vendor:10de\nshadowquality:low\nvendor:1002\nshadowquality:high\n", 0x10DE, 0, true},
      // A second device line after a matching one ends the reading, even when it matches.
      {"device:a 1\nshadowquality:low\ndevice:a 1\nshadowquality:high\n", 0, 1, true},
      // A device that does not match skips to the next device line.
      {"device:a 2\nshadowquality:high\ndevice:a 1\nshadowquality:low\n", 0, 1, true},
      // Comments: on a line of their own harmless; after a value they cancel it.
      {"// comment\nshadowquality:low\n", 0, 0, true},
      {"shadowquality:low // cancelled\n", 0, 0, false},
      // Carriage returns and tabs vanish; case folds; '=' separates too.
      {"Shadow\tQuality=LOW\r\n", 0, 0, true},
      // A value without its line end is not acted on.
      {"shadowquality:low", 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Applies(c.text, c.vendor, c.device), c.applies) << c.text;
  }
  // Both values of a same-vendor section apply.
  EXPECT_EQ(Read("vendor:10de\nshadowquality:low\nvendor:10de\nwaterquality:low\n", 0x10DE).size(),
            2u);
}

TEST(RenderDeviceDef, SpoiledKeysAndLongTokens) {
  // A line of two blanks becomes the start of the next key, which then matches nothing.
  auto got = Read("  \nshadowquality:low\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, VekHash("  shadowquality").Get());
  EXPECT_NE(got[0].first, kShadowKey);
  // A comment after a key keeps it pending: its value comes from the next line.
  got = Read("shadowquality: // later\nlow\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, kShadowKey);
  EXPECT_EQ(got[0].second, "low");
  // Tokens keep 251 characters; a search for the next section stops at the end of the data.
  got = Read("shadowquality:" + std::string(1000, 'x') + "\n");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second.size(), 251u);
  EXPECT_TRUE(Read("vendor:1002\nshadowquality:low\nvendor").empty());
  EXPECT_TRUE(Read("device:a 2\nshadowquality:low\ndevice:").empty());
}

TEST(RenderDeviceDef, CapabilityOverrides) {
  const DeviceDefFile file(
      "shadowvolumes:mixed\nbackbuffercopy:none\ncubemaps:0\npipeline:2.0\n"
      "nonpow2textures:conditional\ngeometrymode:compressed\n");
  RenderCapsT caps{};
  caps.cubemaps = true;
  caps.skinning = 1;
  caps.volumemaps = true;
  VuvVideoConfig::VidMode_ApplyRenderCapOverrides(caps);
  EXPECT_EQ(caps.shadowVolume, 1u);
  EXPECT_EQ(caps.backBufferCopy, 2u);
  EXPECT_FALSE(caps.cubemaps);  // 0 is still an override
  EXPECT_TRUE(VuvRenderCapOverrides::_bOverride_cubemaps);
  EXPECT_EQ(caps.pipeline, 2u);
  EXPECT_EQ(caps.nonpow2textures, 1u);
  EXPECT_EQ(caps.geometry, 1u);
  EXPECT_EQ(caps.skinning, 1u);  // not named: the default stays
  EXPECT_TRUE(caps.volumemaps);
  EXPECT_FALSE(VuvRenderCapOverrides::_bOverride_skinning);
}

TEST(RenderDeviceDef, NoFileNoOverrides) {
  vuv::detail::SetDeviceDefPath("/nonexistent/device.def");
  VuvRenderCapOverrides::_bOverride_pipeline = true;
  RenderCapsT caps{};
  caps.pipeline = 2;
  VuvVideoConfig::VidMode_ApplyRenderCapOverrides(caps);
  EXPECT_FALSE(VuvRenderCapOverrides::_bOverride_pipeline);
  EXPECT_EQ(caps.pipeline, 2u);
  vuv::detail::SetDeviceDefPath(nullptr);
}

// The extension table with GL_ARB_fragment_program and s3tc compression found or not, for a
// device with that renderer string.
void SetExtensions(bool fragmentProgram, bool s3tc, const char* renderer = "") {
  std::string list;
  if (fragmentProgram) list += "GL_ARB_fragment_program ";
  if (s3tc) list += "GL_EXT_texture_compression_s3tc ";
  BXGLExtensions::InitFromStrings("2.1", list.c_str(), "", renderer);
}

uint32_t gClock = 0;
uint32_t TestClock() { return gClock; }

class RenderAutoSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    VuvAutoSettings::SetClockFunction(&TestClock);
    vuv::detail::SetDeviceDefPath("/nonexistent/device.def");
  }
  void TearDown() override {
    VuvAutoSettings::SetClockFunction(nullptr);
    vuv::detail::SetDeviceDefPath(nullptr);
  }
  static const RenderOptionsT& Options() { return VuvAutoSettings::GetRenderOptions(); }
};

TEST_F(RenderAutoSettings, SpeedRules) {
  const struct Case {
    uint32_t mhz;
    bool generation3;
    float nearRange, farRange;
    uint32_t shadows, water, particles;
    bool bump;
  } cases[] = {
      // 1000 MHz, generation 2: t = 2/7.
      {1000, false, 0.2f + 0.2f * (200.0f / 700.0f), 0.25f * (200.0f / 700.0f), 1, 1, 1, false},
      {1000, true, 0.25f + 0.25f * (200.0f / 700.0f), 0.25f * (200.0f / 700.0f), 1, 1, 1, false},
      {600, false, 0.2f + 0.2f * (-200.0f / 700.0f), 0.0f, 1, 1, 1, false},
      // Exactly 1500: the middle band with t = 0.
      {1500, false, 0.4f, 0.25f, 1, 1, 1, false},
      {1500, true, 0.5f, 0.25f, 2, 2, 2, true},
      // 2500: nothing lowered.
      {2500, false, 0.5f, 0.5f, 1, 1, 1, false},
      {2500, true, 0.7f, 0.7f, 2, 2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mhz << " MHz, generation " << (c.generation3 ? 3 : 2));
    SetExtensions(c.generation3, false);
    gClock = c.mhz;
    VuvAutoSettings::DoAutoDetection();
    EXPECT_EQ(VuvAutoSettings::GetProcessorSpeed(), int(c.mhz));
    EXPECT_FLOAT_EQ(Options().levels[2], c.nearRange);
    EXPECT_FLOAT_EQ(Options().levels[3], c.farRange);
    EXPECT_EQ(Options().values[5], c.shadows);
    EXPECT_EQ(Options().values[3], c.water);
    EXPECT_EQ(Options().values[4], c.particles);
    EXPECT_EQ(Options().flags[0] != 0, c.bump);
  }
}

TEST_F(RenderAutoSettings, GenerationsAndExtensions) {
  gClock = 3000;
  SetExtensions(true, true);
  VuvAutoSettings::DoAutoDetection();
  EXPECT_EQ(Options().values[0], 2u);  // compressed textures
  EXPECT_EQ(Options().values[1], 2u);
  EXPECT_EQ(Options().flags[1], 1);
  int width = 0, height = 0;
  VuvAutoSettings::GetIdealResolution(width, height);
  EXPECT_EQ(width, 1280);  // no known configuration restricts the sizes
  EXPECT_EQ(height, 1024);

  SetExtensions(false, false);
  VuvAutoSettings::DoAutoDetection();
  EXPECT_EQ(Options().values[0], 2u);  // generation 2 presets compressed textures too
  EXPECT_EQ(Options().values[1], 1u);
  EXPECT_EQ(Options().values[6], 2u);
  EXPECT_FLOAT_EQ(Options().levels[0], 0.5f);  // colour levels untouched
  VuvAutoSettings::GetIdealResolution(width, height);
  EXPECT_EQ(width, 800);

  VuvAutoSettings::_SetGeneration(1);
  EXPECT_EQ(Options().values[1], 0u);
  EXPECT_FLOAT_EQ(Options().levels[2], 0.35f);
  VuvAutoSettings::_SetGeneration(7);  // changes nothing
  EXPECT_EQ(Options().values[1], 0u);
}

// A device that rasterises on the processor draws no depth pre-pass or shadow map (shadows at
// 1), reflects only the sky (water at 1) and takes no screen copy (motion blur and distortion
// off); a hardware chip keeps its generation's settings, and so does everything the scene
// itself draws on either. The capability file has the last word before the speed rules: a
// "generation" line presets the generation's settings again, a single key raises only itself.
TEST_F(RenderAutoSettings, SoftwareRasterizersDrawNoExtraPasses) {
  constexpr const char* kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  constexpr const char* kChip = "NVIDIA GeForce GTX 1080/PCIe/SSE2";
  const struct Case {
    const char* renderer;
    bool fragmentProgram;
    uint32_t mhz;
    const char* deviceDef;  // null: no capability file
    uint32_t shadows, water;
    bool blur, distortion, bump;
    uint32_t terrain;
    float nearRange;
  } cases[] = {
      {kLlvmpipe, true, 3000, nullptr, 1, 1, false, false, true, 2, 0.7f},
      {kChip, true, 3000, nullptr, 2, 2, true, true, true, 2, 0.7f},
      // Generation 2 already draws shadows and water at 1; the copies still go.
      {"softpipe", false, 3000, nullptr, 1, 1, false, false, false, 1, 0.5f},
      {kChip, false, 3000, nullptr, 1, 1, true, true, false, 1, 0.5f},
      {kLlvmpipe, true, 3000, "pipeline:2.0\ngeneration:3\n", 2, 2, true, true, true, 2, 0.7f},
      {kLlvmpipe, true, 3000, "shadowquality:high\n", 2, 1, false, false, true, 2, 0.7f},
      {kChip, true, 3000, "generation:3\n", 2, 2, true, true, true, 2, 0.7f},
      // The slow processor's rules come on top (near range 0.25 + 0.25 * 2/7).
      {kLlvmpipe, true, 1000, nullptr, 1, 1, false, false, false, 2, 0.25f + 0.25f * (200.0f / 700.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.renderer << ", " << c.mhz << " MHz, file "
                                    << (c.deviceDef ? c.deviceDef : "(none)"));
    std::unique_ptr<DeviceDefFile> file;
    if (c.deviceDef) file = std::make_unique<DeviceDefFile>(c.deviceDef);
    SetExtensions(c.fragmentProgram, true, c.renderer);
    gClock = c.mhz;
    VuvAutoSettings::DoAutoDetection();
    file.reset();
    vuv::detail::SetDeviceDefPath("/nonexistent/device.def");
    EXPECT_EQ(Options().values[5], c.shadows);
    EXPECT_EQ(Options().values[3], c.water);
    EXPECT_EQ(Options().flags[1] != 0, c.blur);
    EXPECT_EQ(Options().flags[2] != 0, c.distortion);
    EXPECT_EQ(Options().flags[0] != 0, c.bump);
    EXPECT_EQ(Options().values[2], c.terrain);
    EXPECT_EQ(Options().values[0], 2u);
    EXPECT_FLOAT_EQ(Options().levels[2], c.nearRange);
  }
  BXGLExtensions::Reset();
}

TEST_F(RenderAutoSettings, TheMachinesExtensionsGiveGeneration3) {
  // The renderer's initialisation detects the settings from the device's own extension table:
  // this machine's Mesa driver has GL_ARB_fragment_program.
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  ASSERT_TRUE(XvfbServer::Shared().Running()) << XvfbServer::Shared().Error();
  auto window = std::make_unique<BXWindow>(800, 600, true);
  VuvRenderer::pcSetMainWindow(window.get(), true);
  VuvRenderer::InitStatic();
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  gClock = 3000;
  VuvRenderer::Init();
  EXPECT_TRUE(BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program));
  EXPECT_EQ(Options().values[2], 2u);  // generation 3 terrain detail
  EXPECT_EQ(Options().flags[0], 1);
  // The tests' display draws with Mesa's software rasteriser: no extra passes.
  EXPECT_TRUE(BXGLExtensions::IsSoftwareRasterizer());
  EXPECT_EQ(Options().values[5], 1u);
  EXPECT_EQ(Options().flags[1], 0);
  EXPECT_EQ(Options().flags[2], 0);
  EXPECT_FALSE(VuvAutoSettings::IsAthlonProcessor());
  EXPECT_EQ(VuvAutoSettings::GetEffectiveProcessorSpeed(), 3000);
  // The inventory was taken from the same device.
  ASSERT_EQ(pcVuvDeviceEnumerator::GetAdapters().size(), 1u);
  const auto& caps = pcVuvDeviceEnumerator::GetAdapters()[0].devices[0].caps;
  EXPECT_GE(caps.maxSimultaneousTextures, 1u);
  EXPECT_GE(caps.maxTextureWidth, 1024u);  // what every desktop context takes at least
  EXPECT_EQ(caps.maxTextureHeight, caps.maxTextureWidth);
  VuvRenderer::Cleanup();
  VuvRenderer::pcSetMainWindow(nullptr, true);
}

TEST_F(RenderAutoSettings, FileSettings) {
  const DeviceDefFile file(
      "shadowquality:medium\nwaterquality:low\nspecularquality:off\nbumpmapping:on\n"
      "nonmaskable:Quincunx, 4x Smooth,8x\ntexturequality:16\n");
  SetExtensions(false, false);
  gClock = 3000;
  VuvAutoSettings::DoAutoDetection();
  EXPECT_EQ(Options().values[5], 2u);
  EXPECT_EQ(Options().values[3], 0u);
  EXPECT_EQ(Options().values[6], 0u);
  EXPECT_EQ(Options().values[0], 0u);
  EXPECT_EQ(Options().flags[0], 1);
  ASSERT_EQ(VuvAutoSettings::GetNonMaskableCount(), 3);
  EXPECT_STREQ(VuvAutoSettings::GetNonMaskableName(1), " 4x smooth");  // blanks kept, lowered
  EXPECT_EQ(VuvVideoConfig::VidMode_GetNumMultiSampleQualityModes(), 3);
  EXPECT_STREQ(VuvVideoConfig::VidMode_GetMultiSampleDescription(1, 2), "8x");
  EXPECT_STREQ(VuvVideoConfig::VidMode_GetMultiSampleDescription(1, 3), "Unsupported");

  // The speed rules lower what the file raised.
  gClock = 1000;
  VuvAutoSettings::DoAutoDetection();
  EXPECT_EQ(Options().values[5], 1u);
  EXPECT_EQ(Options().flags[0], 0);
}

// Decimal values beyond an int read as no number, not as their low 32 bits (4294967297 would
// wrap to generation 1, 4294967297 cube maps to "on").
TEST_F(RenderAutoSettings, NumbersBeyondAnIntReadAsNone) {
  const DeviceDefFile file("generation:4294967297\ncubemaps:4294967297\n");
  SetExtensions(true, false);
  gClock = 3000;
  VuvAutoSettings::DoAutoDetection();
  EXPECT_EQ(Options().values[1], 2u);  // generation 3 from the extensions stays
  EXPECT_EQ(Options().values[6], 2u);
  EXPECT_EQ(Options().flags[1], 1);
  RenderCapsT caps{};
  caps.cubemaps = true;
  VuvVideoConfig::VidMode_ApplyRenderCapOverrides(caps);
  EXPECT_TRUE(VuvRenderCapOverrides::_bOverride_cubemaps);
  EXPECT_FALSE(caps.cubemaps);
}

TEST(RenderVideoConfig, EmptyConfigurationTable) {
  EXPECT_TRUE(VuvVideoConfig::VidMode_Usable(12345, 7, 3, 1));
  EXPECT_TRUE(VuvVideoConfig::VidMode_MultisamplingModeUseable(4, 0));
  uint32_t width = 77, height = 88;
  EXPECT_TRUE(VuvVideoConfig::VidMode_GetMaxScreenSizeForMultisamplingMode(2, 0, width, height));
  EXPECT_EQ(width, 77u);
  EXPECT_EQ(height, 88u);
  uint32_t type = 5, quality = 6;
  EXPECT_TRUE(VuvVideoConfig::VidMode_GetMaxMultisamplingModeForScreenSize(640, 480, type, quality));
  EXPECT_EQ(type, 5u);
  EXPECT_STREQ(VuvVideoConfig::VidMode_GetMultiSampleDescription(0, 0), "None");
  EXPECT_STREQ(VuvVideoConfig::VidMode_GetMultiSampleDescription(4, 0), "4x");
  EXPECT_STREQ(VuvVideoConfig::VidMode_GetMultiSampleDescription(16, 0), "16x");
  EXPECT_STREQ(VuvVideoConfig::VidMode_GetMultiSampleDescription(17, 0), "Unsupported");
  EXPECT_FALSE(VuvVideoConfig::VidMode_IsDriverMultisampling());
}

TEST(RenderVideoConfig, KnownConfigurationRestricts) {
  VuvVideoConfig::sConfigs.push_back(
      {0, 0, 0, {{1024, 768, true, 2, 0}, {1024, 768, true, 4, 1}, {1280, 1024, false, 4, 1},
                 {800, 600, true, 4, 1}}});
  EXPECT_TRUE(VuvVideoConfig::VidMode_Usable(1024, 768, 4, 1));
  EXPECT_FALSE(VuvVideoConfig::VidMode_Usable(1280, 1024, 4, 1));
  EXPECT_FALSE(VuvVideoConfig::VidMode_Usable(640, 480, 0, 0));
  uint32_t type = 9, quality = 9;
  EXPECT_TRUE(VuvVideoConfig::VidMode_GetMaxMultisamplingModeForScreenSize(1024, 768, type, quality));
  EXPECT_EQ(type, 4u);
  EXPECT_EQ(quality, 1u);
  uint32_t width = 0, height = 0;
  EXPECT_TRUE(VuvVideoConfig::VidMode_GetMaxScreenSizeForMultisamplingMode(4, 1, width, height));
  EXPECT_EQ(width, 1024u);
  EXPECT_FALSE(VuvVideoConfig::VidMode_GetMaxScreenSizeForMultisamplingMode(8, 0, width, height));
  EXPECT_EQ(width, 0u);
  VuvVideoConfig::sConfigs.clear();
}

TEST(RenderDeviceEnumerator, Minimums) {
  using E = pcVuvDeviceEnumerator;
  E::Init(nullptr);
  E::Enumerate(8, 8, 24, 8);
  ASSERT_EQ(E::GetAdapters().size(), 1u);
  const auto& adapter = E::GetAdapters()[0];
  EXPECT_EQ(adapter.vendorId, 0u);
  ASSERT_EQ(adapter.displayModes.size(), 1u);
  EXPECT_EQ(adapter.displayModes[0].Width, 640u);
  ASSERT_EQ(adapter.devices.size(), 1u);
  const auto& combos = adapter.devices[0].combos;
  ASSERT_EQ(combos.size(), 2u);
  EXPECT_FALSE(combos[0].windowed);
  EXPECT_TRUE(combos[1].windowed);
  for (const auto& combo : combos) {
    EXPECT_EQ(combo.backBufferFormat, D3DFMT_A8R8G8B8);
    EXPECT_EQ(combo.depthStencilFormats, std::vector<D3DFORMAT>{D3DFMT_D24S8});
    EXPECT_EQ(combo.textureFormats.size(), 28u);
    EXPECT_EQ(combo.multisampleTypes, std::vector<uint32_t>{0});
    EXPECT_TRUE(combo.conflicts.empty());
    EXPECT_EQ(combo.vertexProcessingTypes, (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(combo.presentIntervals, std::vector<uint32_t>{0});
  }

  E::Enumerate(5, 1, 15, 1);
  std::vector<D3DFORMAT> backBuffers;
  for (const auto& combo : E::GetAdapters()[0].devices[0].combos) {
    if (!combo.windowed) backBuffers.push_back(combo.backBufferFormat);
    EXPECT_EQ(combo.depthStencilFormats, std::vector<D3DFORMAT>{D3DFMT_D24S8});
  }
  EXPECT_EQ(backBuffers,
            (std::vector<D3DFORMAT>{D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_A1R5G5B5}));

  // Nothing meets 32-bit colour channels: no adapter at all.
  E::Enumerate(32, 0, 0, 0);
  EXPECT_TRUE(E::GetAdapters().empty());
  E::Enumerate(8, 8, 24, 8);
}

}  // namespace
