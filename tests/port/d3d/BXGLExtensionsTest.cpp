#include <gtest/gtest.h>

#include <set>

#include "port/d3d/BXGLExtensions.h"
#include "tests/port/d3d/D3DDeviceFixture.h"

namespace {

std::set<int> FoundRecords() {
  std::set<int> found;
  for (int i = 0; i < static_cast<int>(BXGL_EXTENSION_COUNT); ++i) {
    if (BXGLExtensions::IsExtensionAvailable(static_cast<BXGLEXTENSION>(i))) found.insert(i);
  }
  return found;
}

TEST(PortGLExtensions, SubstringSearchFindsShorterNamesInsideLongerOnes) {
  BXGLExtensions::InitFromStrings("1.1", "GL_NV_texture_shader3", "", "");
  EXPECT_EQ(FoundRecords(), (std::set<int>{17, 19}));
  BXGLExtensions::InitFromStrings("1.1", "GL_EXT_texture_rectangle GL_ARB_vertex_program", "", "");
  EXPECT_EQ(FoundRecords(), (std::set<int>{4, 10}));
  BXGLExtensions::InitFromStrings("1.1", nullptr, nullptr, nullptr);
  EXPECT_TRUE(FoundRecords().empty());
}

TEST(PortGLExtensions, VersionAndChipMakerFromTheStrings) {
  struct Case {
    const char* version;
    const char* vendor;
    const char* renderer;
    int major;
    int minor;
    uint32_t maker;
  };
  const Case cases[] = {
      {"1.5 ATI-1.4.18", "", "", 1, 5, BXGLExtensions::kMakerATI},
      {"1.5 ATI-1.4.18", "ATI Technologies Inc.", "", 1, 5, BXGLExtensions::kMakerATI},
      // The renderer is consulted third.
      {"2.1", "Apple", "NVIDIA GeForce", 2, 1, BXGLExtensions::kMakerNVIDIA},
      // A plain substring test: CORPORATION contains ATI.
      {"2.1", "Some Corporation", "NVIDIA GeForce", 2, 1, BXGLExtensions::kMakerATI},
      // Mesa's compatibility profile names "COMPATIBILITY" in its version.
      {"4.5 (Compatibility Profile) Mesa 22.3.6", "Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 4, 5,
       BXGLExtensions::kMakerATI},
      {"3.0 Mesa", "Mesa/X.org", "llvmpipe", 3, 0, BXGLExtensions::kMakerNone},
      {"nvidia", "", "", 0, 0, BXGLExtensions::kMakerNVIDIA},
      {"", "", "", 0, 0, BXGLExtensions::kMakerNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    BXGLExtensions::InitFromStrings(c.version, "", c.vendor, c.renderer);
    EXPECT_EQ(BXGLExtensions::swOpenGLVersionMajor, c.major);
    EXPECT_EQ(BXGLExtensions::swOpenGLVersionMinor, c.minor);
    EXPECT_EQ(BXGLExtensions::GetChipMaker(), c.maker);
  }
}

// Drivers that rasterise on the processor are known by their renderer string, whatever its
// case; a hardware chip's string, a missing one, or a maker's name alone are not.
TEST(PortGLExtensions, SoftwareRasterizerFromTheRendererString) {
  struct Case {
    const char* vendor;
    const char* renderer;
    bool software;
  };
  const Case cases[] = {
      {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"Mesa/X.org", "LLVMPIPE", true},
      {"VMware, Inc.", "softpipe", true},
      {"Mesa Project", "Software Rasterizer", true},
      {"Google Inc.", "Google SwiftShader", true},
      {"Apple", "Apple Software Renderer", true},
      {"Microsoft Corporation", "GDI Generic", true},
      {"NVIDIA Corporation", "NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
      {"AMD", "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", false},
      {"Intel", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      // The vendor string is not consulted: Mesa's own name says nothing of the rasteriser.
      {"llvmpipe", "Mesa DRI Intel(R) HD Graphics", false},
      {"Mesa", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer ? c.renderer : "(no renderer string)");
    BXGLExtensions::InitFromStrings("4.5", "", c.vendor, c.renderer);
    EXPECT_EQ(BXGLExtensions::IsSoftwareRasterizer(), c.software);
  }
  BXGLExtensions::Reset();
  EXPECT_FALSE(BXGLExtensions::IsSoftwareRasterizer());
}

using PortGLExtensionsOnMesa = D3DDeviceFixture;

TEST_F(PortGLExtensionsOnMesa, DeviceCreationFindsMesasSet) {
  // Made by the device's creation on the software renderer.
  EXPECT_EQ(FoundRecords(), (std::set<int>{4, 5, 6, 7, 8, 9, 10, 11, 14}));
  EXPECT_GE(BXGLExtensions::swOpenGLVersionMajor, 3);
  EXPECT_EQ(BXGLExtensions::GetChipMaker(), BXGLExtensions::kMakerATI);
  EXPECT_TRUE(BXGLExtensions::IsSoftwareRasterizer());  // the tests' Xvfb runs llvmpipe
  EXPECT_EQ(std::string(BXGLExtensions::sGLExtensionTable[12].name),
            "GL_ATI_array_rev_comps_in_4_bytes");
}

// What the driver offered goes with the device: code that asks about the driver once the device
// has gone (a headless state after a drawn one) learns of no programs, as before any device.
TEST_F(PortGLExtensionsOnMesa, TheDevicesReleaseForgetsTheDriver) {
  ASSERT_TRUE(BXGLExtensions::IsExtensionAvailable(BXGL_ARB_fragment_program));
  EXPECT_EQ(device->Release(), 0u);
  device = nullptr;
  EXPECT_EQ(FoundRecords(), std::set<int>{});
  EXPECT_EQ(BXGLExtensions::swOpenGLVersionMajor, 1);
  EXPECT_EQ(BXGLExtensions::swOpenGLVersionMinor, 0);
  EXPECT_EQ(BXGLExtensions::GetChipMaker(), BXGLExtensions::kMakerNone);
  EXPECT_FALSE(BXGLExtensions::IsSoftwareRasterizer());
}

}  // namespace
