/*
 * Draws one quad per material case through a z-prepass shader and compares the recorded device
 * state with a table. The whole table runs twice, at level 0 and then at level 1, where the
 * program is read before any shader is made. Each pass creates its own shader, asks it for its
 * state, draws, checks the single recorded draw and releases the shader.
 */
#include "render/shaders/pcZPrepassShader.h"

#include <gtest/gtest.h>

#include <string>

#include "LitShaderFixture.h"
#include "render/pcVuvSegment.h"

namespace {

using namespace lit_test;

pcZPrepassShader* MakePrepass(uint32_t format, uint32_t flags, uint32_t texture) {
  return static_cast<pcZPrepassShader*>(pcVuvShader::Create(
      pcZPrepassShader::s_uiRenderTypeHash, format, &texture, 1, flags, kWhite, VuvColor::BLACK));
}

class RenderZPrepassShaderDraws : public LitShaderDraws {};

// Cull 0 for double-sided or alpha-tested materials, else 2; state 1 only alpha-tested with a
// texture; no colour, depth written, the reference 127; c30-c32 in Prog1.
TEST_F(RenderZPrepassShaderDraws, CullStatesAndConstants) {
  struct Case {
    const char* what;
    uint32_t flags;
    uint32_t texture;
    uint32_t cull;  // the device's D3DCULL: 1 none, else culled
    uint32_t state;
  };
  const uint32_t tex = VekHash("diffuse").Get();
  // The double-sided row has no texture and is still unculled, while the last row shows that the
  // alpha-tested flag without a texture gives the plain result, culling included.
  const Case cases[] = {
      {"plain", 0, tex, 0, 0},
      {"double-sided", MATERIAL_DOUBLESIDED, 0, 1, 0},
      {"alpha-tested", MATERIAL_HARDEDGED, tex, 1, 1},
      {"alpha-tested without texture", MATERIAL_HARDEDGED, 0, 0, 0},
  };
  for (uint32_t level : {0u, 1u}) {
    AtLevel(level);
    if (level == 1) ReadProg1("zprepass", "zprepass_shader.xml", {1, 1});
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (level ? " prog1" : " fixed"));
      pcZPrepassShader* shader = MakePrepass(0x222, c.flags, c.texture);
      ASSERT_TRUE(shader->IsBound());
      RenderItem item{};
      EXPECT_EQ(shader->CallGetState(&item), c.state);
      // Of the format 0x222, bit 0x20 is read in neither state, and 0x200 joins 0x2 only in state
      // 1.
      EXPECT_EQ(shader->GetFormat()->GetReadMask(), c.state ? 0x202u : 0x2u);
      DrawQuad(shader);
      ASSERT_EQ(draws.size(), 1u);
      const DrawSnapshot& d = draws[0];
      EXPECT_EQ(d.rs[168], 0u);
      EXPECT_EQ(d.rs[14], 1u);
      EXPECT_EQ(d.rs[27], 0u);
      EXPECT_EQ(d.rs[15], c.state);
      if (c.cull == 1) {
        EXPECT_EQ(d.rs[22], 1u);
      } else {
        EXPECT_NE(d.rs[22], 1u);
      }
      if (c.state == 1) {
        EXPECT_EQ(d.rs[24], 127u);
        EXPECT_EQ(d.textures[0], Tex(diffuse));
        if (level == 1) {
          const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
          for (int i = 0; i < 4; ++i) EXPECT_EQ(d.vc[0][i], black[i]) << i;
          EXPECT_FLOAT_EQ(d.vc[1][0], 1.0f);
          EXPECT_FLOAT_EQ(d.vc[2][1], 1.0f);
        }
      } else {
        // The plain row passes a texture too, yet the slot must stay empty.
        EXPECT_EQ(d.textures[0], nullptr);
      }
      shader->Release();
    }
  }
}

}  // namespace
