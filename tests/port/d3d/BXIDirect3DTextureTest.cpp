/*
 * Creates 2D, rectangle, cube and volume textures and compares what they report with the state GL
 * holds for them. Two limits run through the tests: the number of levels stored, cut to the length
 * of the full chain, and the highest level GL may sample, which can be lower. TexParameter reads
 * the second one back from GL. Levels belong to their texture, so the tests release the textures
 * alone.
 */
#include <gtest/gtest.h>

#include "port/d3d/BXIDirect3DSurface.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "port/d3d/IDirect3DVolumeTexture.h"
#include "support/LogCapture.h"

namespace {

using PortTexture = D3DDeviceFixture;

// GL reads parameters from the texture bound to the target, so this binds the texture, reads, and
// puts the former binding back. Without the last step, later drawing could use the wrong texture.
GLint TexParameter(const BXIDirect3DBaseTexture& texture, GLenum name) {
  // If GL rejects the query it writes nothing, and -1 cannot be mistaken for level 0.
  GLint previous = 0, value = -1;
  const GLenum target = texture.GetTarget();
  // GetIntegerv takes the name of the binding, which is a different constant from the target
  // itself.
  const GLenum binding = target == GL_TEXTURE_RECTANGLE  ? GL_TEXTURE_BINDING_RECTANGLE
                         : target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP
                         : target == GL_TEXTURE_3D       ? GL_TEXTURE_BINDING_3D
                                                         : GL_TEXTURE_BINDING_2D;
  gGL.GetIntegerv(binding, &previous);
  gGL.BindTexture(target, texture.GetID());
  gGL.GetTexParameteriv(target, name, &value);
  gGL.BindTexture(target, static_cast<GLuint>(previous));
  return value;
}

TEST_F(PortTexture, LevelCountsTargetsAndHighestSampledLevel) {
  struct Case {
    uint32_t width, height, levels;
    D3DFORMAT format;
    uint32_t levelCount;
    // This is an index, not a count: nine levels without a lower limit give 8.
    GLint maxLevel;
    GLenum target;
  };
  // A 64x64 chain could have seven levels, but the six asked for are kept. The 256x256 DXT1
  // texture stores nine levels and samples up to index 5, as 256 >> 5 is 8; a single 2x2 level is
  // still sampled. Sizes that are not powers of two, such as 300x200, get the rectangle target.
  const Case cases[] = {
      {256, 64, 12, D3DFMT_A8R8G8B8, 9, 8, GL_TEXTURE_2D},  // clamped to log2(256) + 1
      {256, 64, 0, D3DFMT_A8R8G8B8, 9, 8, GL_TEXTURE_2D},   // 0 asks for the whole chain
      {64, 64, 6, D3DFMT_A8R8G8B8, 6, 5, GL_TEXTURE_2D},
      {256, 256, 9, D3DFMT_DXT1, 9, 5, GL_TEXTURE_2D},  // the 8x8 level is the smallest sampled
      {2, 2, 1, D3DFMT_DXT1, 1, 0, GL_TEXTURE_2D},
      {256, 128, 1, D3DFMT_A8R8G8B8, 1, 0, GL_TEXTURE_2D},
      {300, 200, 0, D3DFMT_A8R8G8B8, 1, 0, GL_TEXTURE_RECTANGLE},  // rectangles have one level
      {300, 200, 5, D3DFMT_R5G6B5, 1, 0, GL_TEXTURE_RECTANGLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " asking " << c.levels);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        device->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture),
        D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), c.levelCount);
    EXPECT_EQ(texture->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_EQ(texture->GetTarget(), c.target);
    EXPECT_EQ(TexParameter(*texture, GL_TEXTURE_MAX_LEVEL), c.maxLevel);
    // The count is one past the last index, so this level does not exist.
    EXPECT_EQ(texture->GetLevel(c.levelCount), nullptr);
    texture->Release();
  }
}

TEST_F(PortTexture, RectangleTexturesScaleTheirCoordinatesToTexels) {
  IDirect3DTexture9* rectangle = nullptr;
  ASSERT_EQ(device->CreateTexture(300, 200, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &rectangle),
            D3D_OK);
  const float* matrix = rectangle->GetTransform();
  ASSERT_NE(matrix, nullptr);
  // GL addresses rectangle textures in texels, so the diagonal scales by the size: (0.5, 0.5)
  // becomes (150, 100).
  const float expected[16] = {300, 0, 0, 0, 0, 200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], expected[i]) << i;
  // GL does not allow repeating on rectangle targets.
  EXPECT_EQ(TexParameter(*rectangle, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  IDirect3DTexture9* square = nullptr;
  ASSERT_EQ(device->CreateTexture(256, 128, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &square),
            D3D_OK);
  // Null means that the coordinates need no scaling, so callers must test for it.
  EXPECT_EQ(square->GetTransform(), nullptr);
  EXPECT_EQ(TexParameter(*square, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(TexParameter(*square, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  rectangle->Release();
  square->Release();
}

TEST_F(PortTexture, LevelsHalveDownToOneTexel) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(256, 64, 12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
            D3D_OK);
  EXPECT_EQ(texture->GetLevel(2)->GetWidth(), 64u);
  EXPECT_EQ(texture->GetLevel(2)->GetHeight(), 16u);
  // The height of 64 reaches 1 at level 6 and stays there instead of falling to 0.
  EXPECT_EQ(texture->GetLevel(8)->GetWidth(), 1u);
  EXPECT_EQ(texture->GetLevel(8)->GetHeight(), 1u);
  EXPECT_EQ(texture->GetLevel(8)->GetLevelIndex(), 8u);
  // The inner cast chooses the base class whose address is compared; once both are void pointers,
  // the compiler can no longer adjust them.
  EXPECT_EQ(texture->GetLevel(8)->GetContainer(),
            static_cast<void*>(static_cast<BXIDirect3DTexture*>(texture)));
  texture->Release();
}

TEST_F(PortTexture, SetLODLowersTheRequestToTheLastLevel) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(256, 256, 9, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
            D3D_OK);
  EXPECT_EQ(texture->GetLOD(), 0u);
  EXPECT_EQ(texture->SetLOD(20), 8u);
  EXPECT_EQ(texture->GetLOD(), 8u);
  // The result is the level now set, not the former one, which was 8.
  EXPECT_EQ(texture->SetLOD(3), 3u);
  EXPECT_EQ(texture->GetLOD(), 3u);
  texture->Release();
}

TEST_F(PortTexture, CubeTexturesSampleOneLevelFewerThanTheyStore) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(32, 6, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  EXPECT_EQ(cube->GetLevelCount(), 6u);
  EXPECT_EQ(cube->GetType(), D3DRTYPE_CUBETEXTURE);
  EXPECT_EQ(cube->GetTarget(), static_cast<uint32_t>(GL_TEXTURE_CUBE_MAP));
  EXPECT_EQ(cube->GetTransform(), nullptr);
  // The six levels have indices 0 to 5, so the 1x1 level is stored but not sampled.
  EXPECT_EQ(TexParameter(*cube, GL_TEXTURE_MAX_LEVEL), 4);
  for (uint32_t face = 0; face < 6; ++face) {
    // The six face constants of GL are consecutive, so the face number can be added to the first.
    EXPECT_EQ(cube->GetLevel(face, 0)->GetGLTexture()->imageTarget,
              GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
    EXPECT_EQ(cube->GetLevel(face, 5)->GetWidth(), 1u);
  }
  EXPECT_EQ(cube->GetLevel(6, 0), nullptr);
  // More levels than the chain has would make levels of no size.
  IDirect3DCubeTexture9* clamped = nullptr;
  // An edge of 4 gives levels of 4, 2 and 1, so the request for 10 is cut to 3.
  ASSERT_EQ(device->CreateCubeTexture(4, 10, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &clamped),
            D3D_OK);
  EXPECT_EQ(clamped->GetLevelCount(), 3u);
  clamped->Release();
  cube->Release();
}

TEST_F(PortTexture, VolumeTexturesCountTheirLevelsAndRefuseBlockCompression) {
  IDirect3DVolumeTexture9* volume =
      IDirect3DVolumeTexture::Create(16, 8, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_NE(volume, nullptr);
  // The count is asked through both pointer types, as the two must agree.
  IDirect3DVolumeTexture* base = volume;
  EXPECT_EQ(base->GetLevelCount(), 3u);
  EXPECT_EQ(volume->GetLevelCount(), 3u);
  EXPECT_EQ(volume->GetType(), D3DRTYPE_VOLUMETEXTURE);
  const IDirect3DVolume* level = volume->GetLevel(1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetWidth(), 8u);
  EXPECT_EQ(level->GetDepth(), 2u);
  // Level 1 is 8x4x2: 8 texels of 4 bytes make a row of 32, four rows make a slice of 128, and two
  // slices make 256.
  EXPECT_EQ(level->GetRowPitch(), 32u);
  EXPECT_EQ(level->GetSlicePitch(), 32u * 4);
  EXPECT_EQ(level->GetSize(), 32u * 4 * 2);
  // As with cubes, the last of the three levels is stored but not sampled.
  EXPECT_EQ(TexParameter(*volume, GL_TEXTURE_MAX_LEVEL), 1);
  volume->Release();

  LogCapture log;
  EXPECT_EQ(IDirect3DVolumeTexture::Create(16, 16, 16, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED),
            nullptr);
  EXPECT_EQ(IDirect3DVolumeTexture::Create(16, 16, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED),
            nullptr);
  EXPECT_EQ(log.Count(), 2u);  // one warning each
}

}  // namespace
