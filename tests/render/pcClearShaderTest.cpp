/*
 * Draws quads with a pcClearShader and compares the Direct3D render, texture-stage and sampler
 * states captured at the draw with expected values. A fixture helper makes the shader from its
 * flags, the test may then set its blend mode or textures, and DrawQuad leaves one snapshot per
 * draw in draws, which the checks read.
 */
#include "render/shaders/pcClearShader.h"

#include <gtest/gtest.h>

#include <string>

#include "LitShaderFixture.h"

namespace {

using namespace lit_test;

class RenderClearShaderDraws : public LitShaderDraws {
 protected:
  // The shared factory chooses the class from the hash of "Clear", so the downcast holds only
  // while that name yields a pcClearShader. The caller must Release the result.
  pcClearShader* Make(uint32_t flags) {
    return static_cast<pcClearShader*>(pcVuvShader::Create(
        VekHash("Clear").Get(), 0x202, nullptr, 0, flags, kWhite, VuvColor::BLACK));
  }
};

// The five blend modes, the alpha-only write and the clamp, at the draw; the colour factor
// alone without textures; fixed function at every pipeline level (no "SHDR" data needed).
TEST_F(RenderClearShaderDraws, BlendModesWritesAndClamp) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t mode;  // -1: as created
    uint32_t blend, src, dest, alphaOp, colorWrite, address;
  };
  const Case cases[] = {
      {"opaque", 0, -1, 0, 0, 0, D3DTOP_SELECTARG1, 15, 1},
      {"transparent at creation", 0x04, -1, 1, 5, 6, D3DTOP_SELECTARG1, 15, 1},
      {"additive", 0, 2, 1, 5, 2, D3DTOP_SELECTARG1, 15, 1},
      {"multiply", 0, 3, 1, 9, 1, D3DTOP_SELECTARG1, 15, 1},
      {"factor alpha", 0, 4, 1, 5, 6, D3DTOP_SELECTARG1, 15, 1},
      {"alpha only, clamped", 0x280000, -1, 0, 0, 0, D3DTOP_SELECTARG1, 8, 3},
  };
  for (uint32_t level : {0u, 1u}) {
    AtLevel(level);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " level 1" : " level 0"));
      pcClearShader* shader = Make(c.flags);
      ASSERT_TRUE(shader->IsBound());
      // A mode of -1 keeps what creation derived from the flags, so the 0x04 row shows that the
      // flag alone gives blend factors 5 and 6.
      if (c.mode >= 0) shader->m_iBlendMode = c.mode;
      DrawQuad(shader, VuvColor{10, 20, 30, 40});
      ASSERT_EQ(draws.size(), 1u);
      const DrawSnapshot& d = draws[0];
      EXPECT_EQ(d.rs[27], c.blend);
      // With blending off the factors have no effect, so the zeros in those rows are not compared.
      if (c.blend) {
        EXPECT_EQ(d.rs[19], c.src);
        EXPECT_EQ(d.rs[20], c.dest);
      }
      // The factor is packed as ARGB: alpha 40 is 0x28, then 10, 20 and 30 are 0x0A, 0x14 and
      // 0x1E.
      EXPECT_EQ(d.rs[60], 0x280A141Eu);
      EXPECT_EQ(d.rs[7], 0u);
      EXPECT_EQ(d.tss[0][D3DTSS_COLOROP], D3DTOP_SELECTARG1);
      EXPECT_EQ(d.tss[0][D3DTSS_COLORARG1], D3DTA_TFACTOR);
      EXPECT_EQ(d.tss[0][D3DTSS_ALPHAOP], c.alphaOp);
      EXPECT_EQ(d.tss[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
      EXPECT_EQ(d.rs[168], c.colorWrite);
      EXPECT_EQ(d.samp[0][D3DSAMP_ADDRESSU], c.address);
      shader->Release();
    }
  }
  // With textures: stage 0 modulates, stage 1 takes the second texture's alpha; mode 4 takes
  // the factor's alpha alone.
  AtLevel(0);
  pcClearShader* shader = Make(0);
  shader->m_pTexture0 = diffuse;
  shader->m_pTexture1 = shadow;
  shader->m_iBlendMode = 4;
  DrawQuad(shader);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].textures[0], Tex(diffuse));
  EXPECT_EQ(draws[0].textures[1], Tex(shadow));
  EXPECT_EQ(draws[0].tss[0][D3DTSS_COLOROP], D3DTOP_MODULATE);
  EXPECT_EQ(draws[0].tss[0][D3DTSS_ALPHAOP], D3DTOP_SELECTARG1);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_ALPHAOP], D3DTOP_MODULATE);
  EXPECT_EQ(draws[0].tss[1][D3DTSS_TEXCOORDINDEX], 1u);
  shader->Release();
}

}  // namespace
