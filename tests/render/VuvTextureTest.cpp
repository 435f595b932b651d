#include "render/VuvTexture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ResourcePixelFixture.h"
#include "tools/chunk/ChunkWriter.h"
#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekMemChunk.h"
#include "port/BXWindow.h"
#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/IDirect3DVolumeTexture.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tools/render/TextureWriter.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "support/ExactBuffer.h"
#include "support/LogCapture.h"

namespace {

constexpr uint32_t kDxt1 = D3DFMT_DXT1;

// Reads the "tex_" chunk the writer made.
VuvTexture* ReadTexture(const TextureDesc& desc) {
  ChunkWriter w;
  WriteTexture(w, desc);
  ExactBuffer bytes(w.Data());
  VekMemChunk chunk(bytes.data(), bytes.size());
  return VuvTexture::Read(chunk);
}

// Each test starts and ends a texture state; without a device nothing is made on a card.
class RenderTexture : public ::testing::Test {
 protected:
  void SetUp() override { VuvTexture::Init(); }
  void TearDown() override { VuvTexture::Cleanup(); }
};

TEST_F(RenderTexture, FormatChoiceByCapsAndOption) {
  const uint32_t three[] = {kDxt1, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
  const uint32_t withLuminance[] = {D3DFMT_A8R8G8B8, D3DFMT_L8, kDxt1};
  const uint32_t wide[] = {D3DFMT_A16B16G16R16, D3DFMT_V8U8};
  struct Case {
    const char* what;
    const uint32_t* formats;
    uint32_t n, caps, option, expected;
  };
  const Case cases[] = {
      {"compressed with DXT caps", three, 3, 1, 2, kDxt1},
      {"compressed without DXT caps", three, 3, 0, 2, D3DFMT_R5G6B5},
      {"32-bit", three, 3, 1, 1, D3DFMT_A8R8G8B8},
      {"16-bit", three, 3, 1, 0, D3DFMT_R5G6B5},
      {"luminance first", withLuminance, 3, 1, 2, D3DFMT_L8},
      {"one candidate is taken as it is", wide, 1, 0, 7, D3DFMT_A16B16G16R16},
      {"8-byte texels join no class; V8U8 is small", wide, 2, 0, 1, D3DFMT_V8U8},
      {"option out of range", three, 3, 1, 3, 0},
      {"nothing", three, 0, 1, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VuvTexture::pcChooseFormat(c.formats, c.n, c.caps, c.option), c.expected) << c.what;
  }
}

TEST_F(RenderTexture, LevelsKeptAndSkippedByDetail) {
  struct Case {
    const char* what;
    uint32_t width, height, format, stored, bias, detail;
    uint32_t levels, skip;
  };
  const Case cases[] = {
      {"DXT1 256: small levels go, fits detail 0", 256, 256, kDxt1, 9, 0, 0, 7, 0},
      {"A8R8G8B8 512 at detail 0", 512, 512, D3DFMT_A8R8G8B8, 10, 0, 0, 5, 3},
      {"A8R8G8B8 512 at detail 1", 512, 512, D3DFMT_A8R8G8B8, 10, 0, 1, 6, 2},
      {"A8R8G8B8 512 at detail 2", 512, 512, D3DFMT_A8R8G8B8, 10, 0, 2, 8, 0},
      {"A8R8G8B8 128 at detail 0", 128, 128, D3DFMT_A8R8G8B8, 8, 0, 0, 5, 1},
      {"bias 1 halves the estimate", 128, 128, D3DFMT_A8R8G8B8, 8, 1, 0, 6, 0},
      {"1x1", 1, 1, D3DFMT_A8R8G8B8, 1, 0, 0, 1, 0},
      {"2x64 keeps one level", 2, 64, D3DFMT_A8R8G8B8, 7, 0, 0, 1, 0},
      {"the skip leaves one level", 4096, 4, D3DFMT_A8R8G8B8, 2, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    const VuvTexture::LevelChoice got =
        VuvTexture::pcChooseLevels(c.width, c.height, 1, c.format, c.stored, c.bias, c.detail);
    EXPECT_EQ(got.levels, c.levels) << c.what;
    EXPECT_EQ(got.skip, c.skip) << c.what;
  }
}

// A texture read under a name already taken: the table finds the second, the first lives on
// unnamed until the state ends.
TEST_F(RenderTexture, ASecondTextureOfOneNameReplacesTheEntry) {
  TextureDesc desc{"rock", {}, {MakeEncoding(D3DFMT_A8R8G8B8, 4, 4, 1, 1)}};
  VuvTexture* first = ReadTexture(desc);
  VuvTexture* second = ReadTexture(desc);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(VuvTexture::Find(VekHash("rock").Get()), second);
  EXPECT_EQ(first->GetName(), 0u);
  EXPECT_EQ(second->GetWidth(), 4u);
  EXPECT_EQ(second->GetFormat(), uint32_t(D3DFMT_A8R8G8B8));
  // A created texture that takes the name does not make the table forget it when the older
  // one dies, and is not destroyed by Cleanup.
  delete first;
  EXPECT_EQ(VuvTexture::Find(VekHash("rock").Get()), second);
  auto created = std::make_unique<VuvTexture>(8, 8, D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED,
                                              VekHash("rock").Get());
  EXPECT_EQ(VuvTexture::Find(VekHash("rock").Get()), created.get());
  VuvTexture::Cleanup();
  EXPECT_EQ(VuvTexture::Find(VekHash("rock").Get()), nullptr);
  EXPECT_EQ(created->GetWidth(), 8u);
}

// A texture something draws with but no level loaded is warned about once a game state, by
// its text when a reader noted it, else by its key; a loaded one and the empty name are not.
TEST_F(RenderTexture, MissingTextureWarnedOncePerNameAndState) {
  TextureDesc desc{"present", {}, {MakeEncoding(D3DFMT_A8R8G8B8, 4, 4, 1, 1)}};
  ASSERT_NE(ReadTexture(desc), nullptr);
  VuvTexture::NoteName(VekHash("shadow_blot").Get(), "shadow_blot");
  LogCapture log;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(VuvTexture::FindOrWarn(VekHash("present").Get()), nullptr);
    EXPECT_EQ(VuvTexture::FindOrWarn(0), nullptr);
    EXPECT_EQ(VuvTexture::FindOrWarn(VekHash("shadow_blot").Get()), nullptr);
    EXPECT_EQ(VuvTexture::FindOrWarn(0x12345678u), nullptr);
  }
  ASSERT_EQ(log.Count(), 2u);
  EXPECT_TRUE(log.Contains("texture \"shadow_blot\" is not loaded"));
  EXPECT_TRUE(log.Contains("texture 0x12345678 is not loaded"));
  // The next game state warns again.
  VuvTexture::Cleanup();
  VuvTexture::Init();
  EXPECT_EQ(VuvTexture::FindOrWarn(0x12345678u), nullptr);
  EXPECT_EQ(log.Count(), 3u);
}

// Malformed textures: each is refused in part with one warning, never read past its data.
TEST_F(RenderTexture, MalformedTexturesWarnAndSkip) {
  auto base = [] { return TextureDesc{"bad", {}, {MakeEncoding(D3DFMT_A8R8G8B8, 8, 8, 1, 2)}}; };
  struct Case {
    const char* what;
    TextureDesc desc;
    const char* warning;
  };
  std::vector<Case> cases;
  {
    TextureDesc d = base();
    d.candidates.assign(11, D3DFMT_A8R8G8B8);
    cases.push_back({"more than 10 candidates", d, "encodings"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].width = -8;
    cases.push_back({"negative width", d, "size"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].levels = 0;
    cases.push_back({"no levels", d, "levels"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].type = 9;
    cases.push_back({"unknown type", d, "type"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].faces.push_back(d.encodings[0].faces[0]);
    cases.push_back({"a second face of a 2D texture", d, "face 1"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].faces[0][0].statedSize = 1 << 30;
    cases.push_back({"a level larger than its real size", d, "holds"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].faces[0][1].texels.resize(3);
    d.encodings[0].faces[0][1].statedSize = 4 * 4 * 4;
    cases.push_back({"a body shorter than its size", d, "short"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].faces[0][1].statedSize = 4;
    d.encodings[0].faces[0][1].texels.resize(4);
    cases.push_back({"a level smaller than its real size", d, "holds"});
  }
  {
    // A header claiming 30000 x 30000 texels in a chunk of a few bytes: refused at once, before
    // any device could be asked for gigabytes.
    TextureDesc d = base();
    d.encodings[0].width = d.encodings[0].height = 30000;
    d.encodings[0].faces.clear();
    cases.push_back({"a size beyond the device's limits", d, "beyond the device's limits"});
  }
  {
    TextureDesc d = base();
    d.encodings[0].width = d.encodings[0].height = 512;
    d.encodings[0].faces.clear();
    cases.push_back({"a top level its chunk does not hold", d, "is not in its"});
  }
  for (const Case& c : cases) {
    LogCapture log;
    VuvTexture* texture = ReadTexture(c.desc);
    EXPECT_NE(texture, nullptr) << c.what;
    EXPECT_EQ(log.Count(), 1u) << c.what;
    EXPECT_TRUE(log.Contains(c.warning))
        << c.what << ": " << (log.Count() ? log.Entries()[0].line : "");
  }
}

// ---- On the device ----

// Pre-transformed position and one texture coordinate.
struct TexturedVertex {
  float x, y, z, rhw, u, v;
};
constexpr uint32_t kTexturedFormat = 0x3 | RVF_TEX1;

class RenderTexturePixels : public ResourcePixels {
 protected:
  // Draws the texture over the whole back buffer and reads the four quadrants' centres.
  std::array<Rgba, 4> DrawQuadrants(const VuvTexture* texture) {
    pcVuvShader* shader = kind.Make(kTexturedFormat);
    ResourceDrawShader::texture = texture;
    VuvRenderer::pcSetClearColor(VuvColor{1, 2, 3, 255});
    VuvRenderer::BeginFrame();
    pcVuvPrimitive* prim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kTexturedFormat,
                                                  sizeof(TexturedVertex), 4, 0, false);
    auto* v = static_cast<TexturedVertex*>(prim->BeginVertexData());
    const float s = static_cast<float>(kSize);
    v[0] = {0, 0, 0.5f, 1, 0, 0};
    v[1] = {s, 0, 0.5f, 1, 1, 0};
    v[2] = {0, s, 0.5f, 1, 0, 1};
    v[3] = {s, s, 0.5f, 1, 1, 1};
    prim->EndVertexData();
    VuvRenderer::pcRenderPrimitive(prim, shader, gMatrixIdentity, VuvColor::WHITE,
                                   RENDERITEM_STATICMATRIX, nullptr, 0, nullptr);
    VuvRenderer::pcFlush(63);
    std::array<Rgba, 4> got = {Pixel(16, 16), Pixel(48, 16), Pixel(16, 48), Pixel(48, 48)};
    prim->Release();
    VuvRenderer::EndFrame();
    shader->Release();
    ResourceDrawShader::texture = nullptr;
    return got;
  }
};

// Every format's 2x2 texture read from "tex_" shows its four texels exactly: the texels are
// copied in Direct3D's layouts and the device reads them so.
TEST_F(RenderTexturePixels, TwoByTwoOfEachFormatShowsItsTexels) {
  using Bytes = std::vector<uint8_t>;
  // Texels top-left, top-right, bottom-left, bottom-right: red, green, blue, white.
  struct Case {
    const char* what;
    uint32_t format;
    Bytes texels;
    std::array<Rgba, 4> expected;
  };
  const std::array<Rgba, 4> rgbw = {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255},
                                    Rgba{0, 0, 255, 255}, Rgba{255, 255, 255, 255}};
  std::vector<Case> cases = {
      {"A8R8G8B8",
       D3DFMT_A8R8G8B8,
       {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255},
       rgbw},
      {"X8R8G8B8",
       D3DFMT_X8R8G8B8,
       {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0},
       rgbw},
      {"R5G6B5", D3DFMT_R5G6B5, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF}, rgbw},
      {"A1R5G5B5", D3DFMT_A1R5G5B5, {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0xFF, 0xFF}, rgbw},
      {"A4R4G4B4", D3DFMT_A4R4G4B4, {0x00, 0xFF, 0xF0, 0xF0, 0x0F, 0xF0, 0xFF, 0xFF}, rgbw},
      {"L8",
       D3DFMT_L8,
       {0, 85, 170, 255},
       {Rgba{0, 0, 0, 255}, Rgba{85, 85, 85, 255}, Rgba{170, 170, 170, 255},
        Rgba{255, 255, 255, 255}}},
  };
  if (BXGLExtensions::IsExtensionAvailable(BXGL_EXT_texture_compression_s3tc)) {
    // One block: colour 0 red, colour 1 blue (565); the top-left 2x2 texels take indices 0, 1
    // (row 0) and 1, 0 (row 1), two bits a texel from the lowest.
    const Bytes block = Dxt1Block(0xF800, 0x001F, 0x0104);
    cases.push_back(
        {"DXT1",
         kDxt1,
         block,
         {Rgba{255, 0, 0, 255}, Rgba{0, 0, 255, 255}, Rgba{0, 0, 255, 255}, Rgba{255, 0, 0, 255}}});
  }
  RenderCapsT caps = VuvRenderer::pcGetRenderCaps();
  caps.textureCaps = 1;
  VuvRenderer::pcSetRenderCaps(caps);
  for (const Case& c : cases) {
    TextureEncodingDesc e = MakeEncoding(c.format, 2, 2, 1, 1);
    e.faces[0][0].texels = c.texels;
    VuvTexture* texture = ReadTexture({c.what, {}, {e}});
    ASSERT_NE(texture->GetDeviceTexture(), nullptr) << c.what;
    EXPECT_EQ(texture->GetLoadedBytes(), c.texels.size()) << c.what;
    const std::array<Rgba, 4> got = DrawQuadrants(texture);
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(got[size_t(i)][size_t(k)], c.expected[size_t(i)][size_t(k)])
            << c.what << " texel " << i;
    }
  }
}

// Level skipping on the device: at detail 0 a 128x128 A8R8G8B8 texture drops its top level;
// a "LVL_" below the skip is ignored and the next ones land one index lower.
TEST_F(RenderTexturePixels, SkippedLevelsShiftTheRest) {
  RenderOptionsT options = VuvRenderer::pcGetRenderOptions();
  options.values[0] = 1;  // 32-bit
  options.values[1] = 0;  // low detail
  VuvRenderer::pcSetRenderOptions(options);
  TextureEncodingDesc e =
      MakeEncoding(D3DFMT_A8R8G8B8, 128, 128, 1, 6, 1, 1,
                   [](uint32_t level, size_t) { return uint8_t(0x10 * (level + 1)); });
  VuvTexture* texture = ReadTexture({"chain", {}, {e}});
  ASSERT_NE(texture->GetDeviceTexture(), nullptr);
  EXPECT_EQ(texture->GetWidth(), 64u);
  EXPECT_EQ(texture->GetLevelCount(), 5u);
  auto* device = static_cast<IDirect3DTexture9*>(texture->GetDeviceTexture());
  for (uint32_t level = 0; level < 5; ++level) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(device->LockRect(level, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[0], 0x10 * (level + 2)) << level;
    device->UnlockRect(level);
  }
  // The bytes of the five kept levels, not of the dropped one.
  EXPECT_EQ(texture->GetLoadedBytes(), (64u * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4) * 4);
}

#ifdef KORVALEN_DEMO_DATA
// The demo's common level, as the demo_data target built it, read from its file: its texture
// is found by name as a device texture.
// A volume render texture of the default pool gives its device texture up before a device
// reset and gets an empty one of its own size, format and pool after it, as 2D and cube
// textures do.
TEST_F(RenderTexturePixels, DefaultPoolVolumeMadeAgainAfterReset) {
  IDirect3DVolumeTexture9* made =
      IDirect3DVolumeTexture::Create(4, 2, 8, 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  ASSERT_NE(made, nullptr);
  VuvTexture texture(made, VekHash("volume_target").Get());
  made->Release();
  ASSERT_EQ(texture.GetType(), uint32_t(VuvTexture::kTypeVolume));
  VuvTexture::pcReset(1);
  EXPECT_EQ(texture.GetDeviceTexture(), nullptr);
  VuvTexture::pcReset(2);
  ASSERT_NE(texture.GetDeviceTexture(), nullptr);
  ASSERT_EQ(texture.GetDeviceTexture()->GetType(), D3DRTYPE_VOLUMETEXTURE);
  const auto* again = static_cast<IDirect3DVolumeTexture9*>(texture.GetDeviceTexture());
  EXPECT_EQ(again->GetPool(), D3DPOOL_DEFAULT);
  const IDirect3DVolume* level = again->GetLevel(0);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetWidth(), 4u);
  EXPECT_EQ(level->GetHeight(), 2u);
  EXPECT_EQ(level->GetDepth(), 8u);
  EXPECT_EQ(level->GetFormat(), D3DFMT_A8R8G8B8);
}

TEST_F(RenderTexturePixels, DemoCommonLevelTextureIsADeviceTexture) {
  VekFile file;
  ASSERT_TRUE(file.Open(KORVALEN_DEMO_DATA "/data/_lvl_pc/common/eng/common.lvl"));
  VekFileChunk root(&file);
  ASSERT_TRUE(root.IsValid());
  while (root.HasNextChild()) {
    VekFileChunk child = root.ReadNextChild();
    if (child.GetId() == vek::chunk::MakeTag("tex_")) VuvTexture::Read(child);
  }
  const VuvTexture* texture = VuvTexture::Find(VekHash("demo_grid").Get());
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->GetDeviceTexture(), nullptr);
  EXPECT_EQ(texture->GetType(), uint32_t(VuvTexture::kType2D));
  EXPECT_GT(texture->GetLoadedBytes(), 0u);
  // The water family's two normalisation maps.
  const VuvTexture* cube = VuvTexture::Find(VekHash("cube_normalizationmap").Get());
  ASSERT_NE(cube, nullptr);
  EXPECT_NE(cube->GetDeviceTexture(), nullptr);
  EXPECT_EQ(cube->GetType(), uint32_t(VuvTexture::kTypeCube));
  const VuvTexture* hemisphere = VuvTexture::Find(VekHash("hemisphere_normalizationmap").Get());
  ASSERT_NE(hemisphere, nullptr);
  EXPECT_NE(hemisphere->GetDeviceTexture(), nullptr);
}
#endif

}  // namespace
