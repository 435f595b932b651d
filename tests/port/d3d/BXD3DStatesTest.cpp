/*
 * Checks the tables and small functions that turn Direct3D render states, texture stages and
 * texture matrices into their OpenGL fixed-function counterparts. They take plain values and
 * return plain values, so no GL context is needed and the tests can run in any order. A value
 * without a counterpart comes back as 0, or as a combiner row whose set flag is false, and is not
 * an error.
 */
#include "port/d3d/BXD3DStates.h"

#include <gtest/gtest.h>

#include <bit>

#include "port/d3d/BXGL.h"

TEST(D3DStates, DefaultsAndValidStates) {
  EXPECT_EQ(BXD3DStates::ValidRenderStateCount(), 53u);
  struct Case {
    uint32_t state;
    uint32_t value;
    bool valid;
  };
  // Default and validity are separate answers: D3DRS_LASTPIXEL has a default of 1 and is still not
  // valid. States that hold a float keep its bit pattern in the 32-bit value, hence the bit_cast.
  const Case cases[] = {
      {D3DRS_ZENABLE, 1, true},
      {D3DRS_FILLMODE, 3, true},
      {D3DRS_SRCBLEND, 2, true},
      {D3DRS_ALPHAFUNC, 8, true},
      {D3DRS_FOGEND, std::bit_cast<uint32_t>(1.0f), true},
      {D3DRS_STENCILMASK, 0xFFFFFFFFu, true},
      {D3DRS_COLORWRITEENABLE, 0xF, true},
      {D3DRS_CCW_STENCILFUNC, 8, true},
      {D3DRS_DEPTHBIAS, 0, true},
      {D3DRS_LASTPIXEL, 1, false},
      {75, 0xFFFFFFFFu, false},
      {166, std::bit_cast<uint32_t>(64.0f), false},
      {172, 3, false},
      {207, 2, false},
      {209, 1, false},
      {0, 0, false},
      {174, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BXD3DStates::RenderStateDefault(c.state), c.value) << c.state;
    EXPECT_EQ(BXD3DStates::IsValidRenderState(c.state), c.valid) << c.state;
  }
  // The count is the first number past the table, so both lookups must check the bound before they
  // index.
  EXPECT_FALSE(BXD3DStates::IsValidRenderState(kD3DRenderStateCount));
  EXPECT_EQ(BXD3DStates::RenderStateDefault(kD3DRenderStateCount), 0u);
}

TEST(D3DStates, TranslationTablesAndOutOfRangeValues) {
  EXPECT_EQ(BXD3DStates::BlendToGL(5), GLenum(GL_SRC_ALPHA));
  EXPECT_EQ(BXD3DStates::BlendToGL(12), 0u);  // BOTHSRCALPHA is a pair, not a factor
  EXPECT_EQ(BXD3DStates::BlendToGL(17), GLenum(GL_ONE_MINUS_CONSTANT_ALPHA));
  // Past the last factor. GL_ZERO is itself 0 in OpenGL, so for blend factors a result of 0 does
  // not by itself mean that the translation failed.
  EXPECT_EQ(BXD3DStates::BlendToGL(18), 0u);
  EXPECT_EQ(BXD3DStates::BlendOpToGL(3), GLenum(GL_FUNC_REVERSE_SUBTRACT));
  EXPECT_EQ(BXD3DStates::CmpFuncToGL(4), GLenum(GL_LEQUAL));
  EXPECT_EQ(BXD3DStates::CmpFuncToGL(9), 0u);
  // The names cross over: Direct3D's 4 increments and saturates, which OpenGL calls GL_INCR, while
  // its plain increment, 7, wraps around.
  EXPECT_EQ(BXD3DStates::StencilOpToGL(4), GLenum(GL_INCR));
  EXPECT_EQ(BXD3DStates::StencilOpToGL(7), GLenum(GL_INCR_WRAP));
  // Mode 0 is "no fog" in Direct3D. OpenGL has no such mode, so the table gives a usable one
  // instead of 0.
  EXPECT_EQ(BXD3DStates::FogModeToGL(0), GLenum(GL_LINEAR));
  EXPECT_EQ(BXD3DStates::FogModeToGL(2), GLenum(GL_EXP2));
  EXPECT_EQ(BXD3DStates::TextureAddressToGL(5), GLenum(GL_CLAMP));
  EXPECT_EQ(BXD3DStates::TextureFilterToGL(3), 0u);
  // The complement bit is ignored here because GetOperand turns the modifier bits into the
  // operand. The two results together describe one argument.
  EXPECT_EQ(BXD3DStates::TexArgToGL(D3DTA_SPECULAR | D3DTA_COMPLEMENT), GLenum(GL_PRIMARY_COLOR));
  EXPECT_EQ(BXD3DStates::TexArgToGL(D3DTA_TFACTOR), GLenum(GL_CONSTANT));
  EXPECT_EQ(BXD3DStates::TexArgToGL(7), 0u);
}

TEST(D3DStates, MinificationFilterRows) {
  struct Case {
    uint32_t min, mip;
    GLenum expected;
  };
  // OpenGL folds Direct3D's separate minification and mipmap filters into one value. With
  // D3DTEXF_NONE the result must be a filter without mipmaps.
  const Case cases[] = {
      {D3DTEXF_POINT, D3DTEXF_NONE, GL_NEAREST},
      {D3DTEXF_LINEAR, D3DTEXF_NONE, GL_LINEAR},
      {D3DTEXF_POINT, D3DTEXF_POINT, GL_NEAREST_MIPMAP_NEAREST},
      {D3DTEXF_LINEAR, D3DTEXF_POINT, GL_LINEAR_MIPMAP_NEAREST},
      {D3DTEXF_POINT, D3DTEXF_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
      {D3DTEXF_LINEAR, D3DTEXF_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
      {3, D3DTEXF_NONE, 0},  // anisotropic has no GL filter
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BXD3DStates::MinificationFilter(c.min, c.mip), c.expected) << c.min << " " << c.mip;
  }
}

TEST(D3DStates, GetOperandModifiers) {
  struct Case {
    uint32_t argument;
    GLenum colour, alpha;
  };
  // The complement bit 0x10 and the alpha replicate bit 0x20 combine, so 0x30 gives one minus
  // alpha. Alpha arguments read alpha anyway, so replication changes nothing in that column. A
  // modifier bit outside these two, such as 0x40, gives 0 and is not silently dropped.
  const Case cases[] = {
      {D3DTA_TEXTURE, GL_SRC_COLOR, GL_SRC_ALPHA},
      {D3DTA_TEXTURE | D3DTA_COMPLEMENT, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA},
      {D3DTA_DIFFUSE | D3DTA_ALPHAREPLICATE, GL_SRC_ALPHA, GL_SRC_ALPHA},
      {D3DTA_CURRENT | 0x30, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
      {D3DTA_TEXTURE | 0x40, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetOperand(c.argument, false), c.colour) << c.argument;
    EXPECT_EQ(GetOperand(c.argument, true), c.alpha) << c.argument;
  }
}

namespace {

BXMatrix44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

}  // namespace

TEST(D3DStates, TextureMatrixCountTwoMovesTheTranslationOnSetZeroOnly) {
  // A Direct3D texture matrix shifting two-component coordinates by (0.25, 0.5): the
  // shift sits in the third row.
  BXMatrix44 shift = Identity();
  // Direct3D extends two coordinates to (u, v, 1, 0), so row 2 acts as the translation. OpenGL
  // extends them to (u, v, 0, 1), where row 3 does. Unless the row is moved, the shift would be
  // multiplied by 0 and vanish.
  shift.m[2][0] = 0.25f;
  shift.m[2][1] = 0.5f;

  const BXMatrix44 set0 = BXD3DStates::GLTextureMatrix(shift, D3DTTFF_COUNT2, 0);
  EXPECT_FLOAT_EQ(set0.m[3][0], 0.25f);
  EXPECT_FLOAT_EQ(set0.m[3][1], 0.5f);
  EXPECT_FLOAT_EQ(set0.m[2][0], 0.0f);
  EXPECT_FLOAT_EQ(set0.m[2][1], 0.0f);
  // The corner must stay 1 so that q remains 1 and the division by q changes nothing.
  EXPECT_FLOAT_EQ(set0.m[3][3], 1.0f);

  // On any set but 0 the matrix is expected to come through as it was, with the shift still in row
  // 2.
  const BXMatrix44 set1 = BXD3DStates::GLTextureMatrix(shift, D3DTTFF_COUNT2, 1);
  EXPECT_FLOAT_EQ(set1.m[2][0], 0.25f);
  EXPECT_FLOAT_EQ(set1.m[2][1], 0.5f);
  EXPECT_FLOAT_EQ(set1.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(set1.m[3][1], 0.0f);
}

TEST(D3DStates, TextureMatrixSelectorsAndProjection) {
  // COUNT4 and PROJECTED alone select COUNT3's identity.
  EXPECT_EQ(&BXD3DStates::TextureCountMatrix(4), &BXD3DStates::TextureCountMatrix(D3DTTFF_COUNT3));
  // The addresses are compared, so the selectors must share one matrix and not merely hold equal
  // ones.
  EXPECT_EQ(&BXD3DStates::TextureCountMatrix(D3DTTFF_PROJECTED),
            &BXD3DStates::TextureCountMatrix(D3DTTFF_COUNT3));
  // COUNT1 on set 0: the translation of one-component coordinates moves from row 1 to row 3.
  BXMatrix44 shift = Identity();
  // A single coordinate is extended to (u, 1, 0, 0), so its translation sits in row 1.
  shift.m[1][0] = 0.75f;
  const BXMatrix44 one = BXD3DStates::GLTextureMatrix(shift, D3DTTFF_COUNT1, 0);
  EXPECT_FLOAT_EQ(one.m[3][0], 0.75f);
  EXPECT_FLOAT_EQ(one.m[1][0], 0.0f);
  // COUNT3 | PROJECTED puts the third component into q and keeps that column.
  const BXMatrix44 projected =
      BXD3DStates::GLTextureMatrix(Identity(), D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, 1);
  // For a row vector (s, t, r, 1) the new q is r * 1 + 1 * 0 = r, and OpenGL then divides by it.
  // Had m[3][3] stayed 1, the divisor would be r + 1.
  EXPECT_FLOAT_EQ(projected.m[2][3], 1.0f);
  EXPECT_FLOAT_EQ(projected.m[3][3], 0.0f);
  EXPECT_FLOAT_EQ(projected.m[2][2], 0.0f);
}

TEST(D3DStates, SpotCutoffIsHalfTheConeInDegrees) {
  // Direct3D gives the whole cone in radians and OpenGL wants half of it in degrees: pi / 2 is 90
  // degrees, half is 45.
  EXPECT_FLOAT_EQ(BXD3DStates::SpotCutoff(3.14159265f / 2.0f), 45.0f);
  float rgba[4];
  // The packed colour has alpha in its top byte, then red, green and blue, while the floats run
  // red, green, blue, alpha. So 0x80 ends up last.
  BXD3DStates::ColorToFloats(0x80FF0033u, rgba);
  EXPECT_FLOAT_EQ(rgba[0], 1.0f);
  EXPECT_FLOAT_EQ(rgba[1], 0.0f);
  EXPECT_FLOAT_EQ(rgba[2], 0x33 / 255.0f);
  EXPECT_FLOAT_EQ(rgba[3], 0x80 / 255.0f);
}

TEST(D3DStates, CombinerRows) {
  using BXD3DStates::TranslateStageOp;
  // The arguments are passed as a1, a2 and a0 in that order, and the final flag picks the alpha
  // half of the stage instead of the colour half.
  const uint32_t tex = D3DTA_TEXTURE, diffuse = D3DTA_DIFFUSE, current = D3DTA_CURRENT;
  // DISABLE: colour ends the stages; alpha replaces with the previous alpha.
  EXPECT_FALSE(TranslateStageOp(D3DTOP_DISABLE, tex, diffuse, current, false).set);
  const auto disabled = TranslateStageOp(D3DTOP_DISABLE, tex, diffuse, current, true);
  EXPECT_EQ(disabled.combine, GLenum(GL_REPLACE));
  EXPECT_EQ(disabled.source[0], GLenum(GL_PREVIOUS));
  EXPECT_EQ(disabled.operand[0], GLenum(GL_SRC_ALPHA));

  // ADDSMOOTH: (1 - a1) x a2 + a1.
  const auto smooth = TranslateStageOp(D3DTOP_ADDSMOOTH, tex, diffuse, current, false);
  // GL_MODULATE_ADD_ATI computes source 0 x source 2 + source 1. The added term therefore sits in
  // the middle: a1 appears as source 0, inverted, and again as source 1, with a2 as source 2.
  EXPECT_EQ(smooth.combine, GLenum(GL_MODULATE_ADD_ATI));
  EXPECT_EQ(smooth.operand[0], GLenum(GL_ONE_MINUS_SRC_COLOR));
  EXPECT_EQ(smooth.source[1], GLenum(GL_TEXTURE));
  EXPECT_EQ(smooth.source[2], GLenum(GL_PRIMARY_COLOR));

  // MODULATEALPHA_ADDCOLOR: a1.alpha x a2 + a1; the alpha environment is left alone.
  const auto alphaAdd =
      TranslateStageOp(D3DTOP_MODULATEALPHA_ADDCOLOR, tex, diffuse, current, false);
  EXPECT_EQ(alphaAdd.operand[0], GLenum(GL_SRC_ALPHA));
  EXPECT_EQ(alphaAdd.operand[1], GLenum(GL_SRC_COLOR));
  // These operations act on colour only. A false set flag tells the caller to leave the alpha
  // environment as it is.
  for (uint32_t op = 17; op <= 24; ++op) {
    EXPECT_FALSE(TranslateStageOp(op, tex, diffuse, current, true).set) << op;
  }
  EXPECT_FALSE(TranslateStageOp(15, tex, diffuse, current, false).set);

  // MULTIPLYADD: a1 x a2 + a0; LERP: a1 x a0 + a2 x (1 - a0).
  const auto madd = TranslateStageOp(D3DTOP_MULTIPLYADD, tex, diffuse, D3DTA_TFACTOR, true);
  // The same ATI order again: the added a0 goes to source 1 and the factor a2 to source 2.
  EXPECT_EQ(madd.source[1], GLenum(GL_CONSTANT));
  EXPECT_EQ(madd.source[2], GLenum(GL_PRIMARY_COLOR));
  const auto lerp = TranslateStageOp(D3DTOP_LERP, tex, diffuse, D3DTA_TFACTOR, false);
  EXPECT_EQ(lerp.combine, GLenum(GL_INTERPOLATE));
  // GL_INTERPOLATE takes its weight from source 2, so a0 moves from first place in Direct3D's
  // formula to last.
  EXPECT_EQ(lerp.source[2], GLenum(GL_CONSTANT));
  EXPECT_EQ(TranslateStageOp(D3DTOP_MODULATE4X, tex, diffuse, current, false).scale, 4.0f);
  EXPECT_EQ(TranslateStageOp(D3DTOP_SELECTARG2, tex, diffuse, current, false).sourceCount, 1u);

  // The specular colour counts only unmodified, and a0 only for the rows that read it.
  const uint32_t specular = D3DTA_SPECULAR;
  EXPECT_TRUE(TranslateStageOp(D3DTOP_MODULATE, tex, specular, current, false).readsSpecular);
  EXPECT_FALSE(TranslateStageOp(D3DTOP_MODULATE, tex, specular | D3DTA_COMPLEMENT, current, false)
                   .readsSpecular);
  // Being passed is not enough: SELECTARG1 never reads a2, so the specular colour in it does not
  // count.
  EXPECT_FALSE(TranslateStageOp(D3DTOP_SELECTARG1, tex, specular, current, false).readsSpecular);
  EXPECT_TRUE(TranslateStageOp(D3DTOP_LERP, tex, diffuse, specular, false).readsSpecular);
  EXPECT_FALSE(TranslateStageOp(D3DTOP_ADD, tex, diffuse, specular, false).readsSpecular);
}
