/*
 * Translates Direct3D render states, primitive types, texture matrices and texture stage
 * operations into fixed-function OpenGL terms. It keeps no mutable state: the functions read
 * constant tables and their arguments, so they can be called in any order. Most enum translations
 * index a small table by the Direct3D value, with 0 where there is no equivalent. TranslateStageOp
 * does the most work, filling a Combiner whose sources come from TexArgToGL and whose operands
 * come from GetOperand.
 */
#include "port/d3d/BXD3DStates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <initializer_list>

#include "port/d3d/BXGL.h"

namespace {

// Render states share one uint32_t array, so float states are held as their bit pattern: 1.0f is
// 0x3F800000.
constexpr uint32_t FloatBits(float value) { return std::bit_cast<uint32_t>(value); }

// Both arrays are indexed by state number. A state can have a nonzero default and still be
// refused.
struct StateTables {
  std::array<uint32_t, kD3DRenderStateCount> defaults{};
  std::array<bool, kD3DRenderStateCount> valid{};
};

// One row per translated state with its default; then the defaults of the refused states
// that are not 0.
constexpr StateTables MakeStateTables() {
  // Zeroed at the start, so a state named in neither list is refused and defaults to 0.
  StateTables t{};
  struct Row {
    uint32_t state;
    uint32_t value;
  };
  // The values are raw Direct3D numbers that the tables below translate: ZFUNC 4 becomes
  // GL_LEQUAL, and SRCBLEND 2 with DESTBLEND 1 becomes GL_ONE with GL_ZERO, which is opaque
  // drawing.
  constexpr Row kHandled[] = {
      {D3DRS_ZENABLE, 1},
      {D3DRS_FILLMODE, 3},
      {D3DRS_SHADEMODE, 2},
      {D3DRS_ZWRITEENABLE, 1},
      {D3DRS_ALPHATESTENABLE, 0},
      {D3DRS_SRCBLEND, 2},
      {D3DRS_DESTBLEND, 1},
      {D3DRS_CULLMODE, 3},
      {D3DRS_ZFUNC, 4},
      {D3DRS_ALPHAREF, 0},
      {D3DRS_ALPHAFUNC, 8},
      {D3DRS_DITHERENABLE, 0},
      {D3DRS_ALPHABLENDENABLE, 0},
      {D3DRS_FOGENABLE, 0},
      {D3DRS_SPECULARENABLE, 0},
      {D3DRS_FOGCOLOR, 0},
      {D3DRS_FOGTABLEMODE, 0},
      {D3DRS_FOGSTART, FloatBits(0.0f)},
      {D3DRS_FOGEND, FloatBits(1.0f)},
      {D3DRS_FOGDENSITY, FloatBits(1.0f)},
      {D3DRS_RANGEFOGENABLE, 0},
      {D3DRS_STENCILENABLE, 0},
      {D3DRS_STENCILFAIL, 1},
      {D3DRS_STENCILZFAIL, 1},
      {D3DRS_STENCILPASS, 1},
      {D3DRS_STENCILFUNC, 8},
      {D3DRS_STENCILREF, 0},
      {D3DRS_STENCILMASK, 0xFFFFFFFFu},
      {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
      {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
      {D3DRS_CLIPPING, 1},
      {D3DRS_LIGHTING, 1},
      {D3DRS_AMBIENT, 0},
      {D3DRS_FOGVERTEXMODE, 0},
      {D3DRS_COLORVERTEX, 1},
      {D3DRS_LOCALVIEWER, 1},
      {D3DRS_NORMALIZENORMALS, 0},
      {D3DRS_DIFFUSEMATERIALSOURCE, 1},
      {D3DRS_SPECULARMATERIALSOURCE, 0},
      {D3DRS_AMBIENTMATERIALSOURCE, 0},
      {D3DRS_EMISSIVEMATERIALSOURCE, 0},
      {D3DRS_VERTEXBLEND, 0},
      {D3DRS_CLIPPLANEENABLE, 0},
      {D3DRS_COLORWRITEENABLE, 0xF},
      {D3DRS_BLENDOP, 1},
      {D3DRS_SLOPESCALEDEPTHBIAS, 0},
      {D3DRS_ANTIALIASEDLINEENABLE, 0},
      {D3DRS_TWOSIDEDSTENCILMODE, 0},
      {D3DRS_CCW_STENCILFAIL, 1},
      {D3DRS_CCW_STENCILZFAIL, 1},
      {D3DRS_CCW_STENCILPASS, 1},
      {D3DRS_CCW_STENCILFUNC, 8},
      {D3DRS_DEPTHBIAS, 0},
  };
  // Catches a row lost or added by accident; change the number together with the list.
  static_assert(std::size(kHandled) == 53);
  constexpr Row kRefused[] = {
      {D3DRS_LASTPIXEL, 1},
      {75, 0xFFFFFFFFu},
      {154, FloatBits(1.0f)},
      {155, FloatBits(1.0f)},
      {158, FloatBits(1.0f)},
      {161, 1},
      {162, 0xFFFFFFFFu},
      {166, FloatBits(64.0f)},
      {172, 3},
      {173, 1},
      {178, FloatBits(1.0f)},
      {179, FloatBits(1.0f)},
      {182, FloatBits(1.0f)},
      {190, 0xF},
      {191, 0xF},
      {192, 0xF},
      {193, 0xFFFFFFFFu},
      {207, 2},
      {208, 1},
      {209, 1},
  };
  for (const Row& row : kHandled) {
    t.defaults[row.state] = row.value;
    t.valid[row.state] = true;
  }
  // Only the default is filled in; valid stays false for these.
  for (const Row& row : kRefused) t.defaults[row.state] = row.value;
  return t;
}

// Built at compile time, so a row whose state number lies outside the arrays stops the build.
constexpr StateTables kStates = MakeStateTables();

// Values past the end of the table give 0, like the empty entries inside it.
template <size_t N>
uint32_t Lookup(const uint32_t (&table)[N], uint32_t index) {
  return index < N ? table[index] : 0;
}

// GL_ZERO is itself 0, so the result for blend value 1 cannot be told from that for an
// untranslated one such as 12 or 13.
constexpr uint32_t kBlend[] = {0,
                               GL_ZERO,
                               GL_ONE,
                               GL_SRC_COLOR,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA_SATURATE,
                               0,
                               0,
                               GL_CONSTANT_COLOR,
                               GL_ONE_MINUS_CONSTANT_COLOR,
                               GL_CONSTANT_ALPHA,
                               GL_ONE_MINUS_CONSTANT_ALPHA};
constexpr uint32_t kBlendOp[] = {0,      GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                 GL_MIN, GL_MAX};
constexpr uint32_t kCmpFunc[] = {0,          GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Direct3D's saturating increment and decrement (4 and 5) match GL_INCR and GL_DECR, which clamp;
// the wrapping ones (7 and 8) need the WRAP forms.
constexpr uint32_t kStencilOp[] = {0,       GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                   GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Mode 0, no fog in Direct3D, also gives GL_LINEAR, so the result cannot tell a caller that fog is
// off.
constexpr uint32_t kFogMode[] = {GL_LINEAR, GL_EXP, GL_EXP2, GL_LINEAR};
constexpr uint32_t kAddress[] = {
    0, GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_BORDER, GL_CLAMP};
// Only point (1) and linear (2) translate; anisotropic filtering (3) gives 0.
constexpr uint32_t kFilter[] = {0, GL_NEAREST, GL_LINEAR, 0, 0, 0};
// Specular (4) shares GL_PRIMARY_COLOR with diffuse (0), so the GL source alone does not tell them
// apart; Combiner::readsSpecular records the difference.
constexpr uint32_t kTexArg[] = {GL_PRIMARY_COLOR, GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT,
                                GL_PRIMARY_COLOR, 0,           GL_CONSTANT};

// Written for row vectors: a row is an input component, a column an output. The projected forms
// send the last counted component to the fourth column, the one GL divides by, so COUNT3 turns (x,
// y, z, w) into (x, y, 0, z).
constexpr BXMatrix44 kCountMatrices[6] = {
    {{{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},  // COUNT1
    {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}},  // COUNT2
    {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},  // COUNT3
    {{{0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},  // COUNT1 | PROJECTED
    {{{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}},  // COUNT2 | PROJECTED
    {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}},  // COUNT3 | PROJECTED
};

}  // namespace

namespace BXD3DStates {

// Answers for refused states as well; use IsValidRenderState to tell whether a state is
// translated.
uint32_t RenderStateDefault(uint32_t state) {
  return state < kD3DRenderStateCount ? kStates.defaults[state] : 0;
}

bool IsValidRenderState(uint32_t state) {
  return state < kD3DRenderStateCount && kStates.valid[state];
}

uint32_t ValidRenderStateCount() {
  uint32_t count = 0;
  for (bool valid : kStates.valid) count += valid ? 1 : 0;
  return count;
}

// Converts a primitive count to a vertex count: 10 triangles need 30 vertices as a list but 12 as
// a strip or fan. A count of 0 is not special, so a strip of none still gives 2.
bool PrimitiveToGL(uint32_t type, uint32_t count, uint32_t* vertices, uint32_t* glPrimitive) {
  // Counted in 64 bits so that the multiplications cannot wrap before the range check.
  uint64_t n = count;
  switch (type) {
    case D3DPT_POINTLIST: *glPrimitive = GL_POINTS; break;
    case D3DPT_LINELIST:
      *glPrimitive = GL_LINES;
      n = 2 * n;
      break;
    case D3DPT_LINESTRIP:
      *glPrimitive = GL_LINE_STRIP;
      n = n + 1;
      break;
    case D3DPT_TRIANGLELIST:
      *glPrimitive = GL_TRIANGLES;
      n = 3 * n;
      break;
    case D3DPT_TRIANGLESTRIP:
      *glPrimitive = GL_TRIANGLE_STRIP;
      n = n + 2;
      break;
    case D3DPT_TRIANGLEFAN:
      *glPrimitive = GL_TRIANGLE_FAN;
      n = n + 2;
      break;
    case D3DPT_QUADLIST:
      *glPrimitive = GL_QUADS;
      n = 4 * n;
      break;
    default: return false;
  }
  // 0x60000000 listed triangles would need 0x120000000 vertices and are refused. By then
  // *glPrimitive has been written, but *vertices has not.
  if (n > 0xFFFFFFFFu) return false;
  *vertices = static_cast<uint32_t>(n);
  return true;
}

uint32_t BlendToGL(uint32_t blend) { return Lookup(kBlend, blend); }
uint32_t BlendOpToGL(uint32_t op) { return Lookup(kBlendOp, op); }
uint32_t CmpFuncToGL(uint32_t func) { return Lookup(kCmpFunc, func); }
uint32_t StencilOpToGL(uint32_t op) { return Lookup(kStencilOp, op); }
uint32_t FogModeToGL(uint32_t mode) { return Lookup(kFogMode, mode); }
uint32_t TextureAddressToGL(uint32_t address) { return Lookup(kAddress, address); }
uint32_t TextureFilterToGL(uint32_t filter) { return Lookup(kFilter, filter); }
// The low four bits name the source; the modifier bits above them are left to GetOperand.
uint32_t TexArgToGL(uint32_t argument) { return Lookup(kTexArg, argument & 0xF); }

// GL has a single minification setting for what Direct3D splits into a min and a mip filter, so
// the pair is merged.
uint32_t MinificationFilter(uint32_t minFilter, uint32_t mipFilter) {
  const bool point = minFilter == D3DTEXF_POINT;
  switch (mipFilter) {
    // Without a mip filter a plain GL filter is chosen, which samples the base level only.
    case D3DTEXF_NONE: return TextureFilterToGL(minFilter);
    case D3DTEXF_POINT: return point ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
    // Other mip filters count as linear, just as a min filter other than point does in both
    // mipmapped cases.
    default: return point ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
  }
}

// The colour is packed as ARGB but written out as RGBA: 0x80FF4000 gives about 1.0, 0.25, 0.0 and
// 0.5.
void ColorToFloats(D3DCOLOR color, float out[4]) {
  out[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(color & 0xFF) / 255.0f;
  out[3] = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
}

const BXMatrix44& TextureCountMatrix(uint32_t flags) {
  switch (flags) {
    case D3DTTFF_COUNT1: return kCountMatrices[0];
    case D3DTTFF_COUNT2: return kCountMatrices[1];
    case D3DTTFF_COUNT1 | D3DTTFF_PROJECTED: return kCountMatrices[3];
    case D3DTTFF_COUNT2 | D3DTTFF_PROJECTED: return kCountMatrices[4];
    case D3DTTFF_COUNT3 | D3DTTFF_PROJECTED: return kCountMatrices[5];
    // COUNT3, COUNT4, disabled and unlisted flags get the COUNT3 matrix, which is the identity.
    default: return kCountMatrices[2];
  }
}

BXMatrix44 GLTextureMatrix(const BXMatrix44& d3dMatrix, uint32_t flags, uint32_t texCoordIndex) {
  const BXMatrix44& selector = TextureCountMatrix(flags);
  BXMatrix44 gl;
  bxMatrixMultiply44(&gl, &d3dMatrix, &selector);
  // Without projection the fourth column is reset to 0, 0, 0, 1. Values the Direct3D matrix holds
  // there would otherwise change q, and GL would divide the coordinates by it.
  if (!(flags & D3DTTFF_PROJECTED)) {
    for (int row = 0; row < 4; ++row) gl.m[row][3] = selector.m[row][3];
  }
  // A nonzero index, such as one carrying a coordinate generation flag, keeps the matrix as it is.
  if (texCoordIndex == 0) {
    // Direct3D takes the translation of two-component coordinates from the third row and of
    // one-component ones from the second; GL takes it from the fourth.
    const uint32_t count = flags & ~D3DTTFF_PROJECTED;
    // A scroll of 0.25 in m[2][0] moves to m[3][0], on top of what is there. The third row is then
    // cleared so that a third coordinate cannot add it again.
    if (count == D3DTTFF_COUNT2) {
      for (int column = 0; column < 2; ++column) {
        gl.m[3][column] += gl.m[2][column];
        gl.m[2][column] = 0.0f;
      }
    } else if (count == D3DTTFF_COUNT1) {
      // Here the fourth-row value is replaced rather than added to.
      gl.m[3][0] = gl.m[1][0];
      gl.m[1][0] = 0.0f;
    }
  }
  return gl;
}

// Builds the GL combiner for one stage, for the alpha environment when alpha is true and for
// colour otherwise. Operations it cannot express return an empty Combiner.
Combiner TranslateStageOp(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, bool alpha) {
  Combiner c;
  auto source = [&](uint32_t i, uint32_t argument, uint32_t operand) {
    c.source[i] = TexArgToGL(argument);
    c.operand[i] = operand;
    // Keeps the highest slot used plus one, whatever order the slots are filled in.
    c.sourceCount = std::max(c.sourceCount, i + 1);
  };
  auto plain = [&](uint32_t i, uint32_t argument) {
    source(i, argument, GetOperand(argument, alpha));
  };
  // Reads the alpha of a GL source directly, for blend factors and for passing the previous alpha
  // on.
  auto fixed = [&](uint32_t i, uint32_t glSource) {
    c.source[i] = glSource;
    c.operand[i] = GL_SRC_ALPHA;
    c.sourceCount = std::max(c.sourceCount, i + 1);
  };
  auto use = [&](std::initializer_list<uint32_t> arguments) {
    for (uint32_t argument : arguments)
      c.readsSpecular = c.readsSpecular || argument == D3DTA_SPECULAR;
  };
  c.set = true;
  switch (op) {
    case D3DTOP_DISABLE:
      // A disabled colour stage gives an empty Combiner, while a disabled alpha stage passes the
      // previous alpha through.
      if (!alpha) return Combiner{};
      c.combine = GL_REPLACE;
      fixed(0, GL_PREVIOUS);
      return c;
    case D3DTOP_SELECTARG1:
      c.combine = GL_REPLACE;
      plain(0, a1);
      use({a1});
      return c;
    case D3DTOP_SELECTARG2:
      c.combine = GL_REPLACE;
      plain(0, a2);
      use({a2});
      return c;
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
      c.combine = GL_MODULATE;
      c.scale = op == D3DTOP_MODULATE ? 1.0f : op == D3DTOP_MODULATE2X ? 2.0f : 4.0f;
      break;
    case D3DTOP_ADD: c.combine = GL_ADD; break;
    case D3DTOP_ADDSIGNED:
    case D3DTOP_ADDSIGNED2X:
      c.combine = GL_ADD_SIGNED;
      c.scale = op == D3DTOP_ADDSIGNED ? 1.0f : 2.0f;
      break;
    case D3DTOP_SUBTRACT: c.combine = GL_SUBTRACT; break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
      // GL computes source 0 x source 2 + source 1 x (1 - source 2), so a factor of 0.25 takes a
      // quarter of a1 and three quarters of a2.
      c.combine = GL_INTERPOLATE;
      plain(0, a1);
      plain(1, a2);
      const uint32_t factor = op == D3DTOP_BLENDDIFFUSEALPHA   ? GL_PRIMARY_COLOR
                              : op == D3DTOP_BLENDTEXTUREALPHA ? GL_TEXTURE
                              : op == D3DTOP_BLENDFACTORALPHA  ? GL_CONSTANT
                                                               : GL_PREVIOUS;
      fixed(2, factor);
      use({a1, a2});
      return c;
    }
    case D3DTOP_LERP:
      c.combine = GL_INTERPOLATE;
      plain(0, a1);
      plain(1, a2);
      // The third argument is the weight here, so it goes in slot 2.
      plain(2, a0);
      use({a1, a2, a0});
      return c;
    case D3DTOP_ADDSMOOTH:
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
    case D3DTOP_MODULATECOLOR_ADDALPHA:
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
    case D3DTOP_MULTIPLYADD: {
      // source 0 x source 2 + source 1. The rows that only make sense for colour leave the
      // alpha environment alone.
      if (alpha && op != D3DTOP_ADDSMOOTH && op != D3DTOP_MULTIPLYADD) return Combiner{};
      c.combine = GL_MODULATE_ADD_ATI;
      switch (op) {
        case D3DTOP_ADDSMOOTH:
          // Gives a1 + (1 - a1) x a2: two inputs of 0.5 make 0.75. The exclusive or toggles the
          // complement bit, so an argument that is already complemented becomes plain again.
          source(0, a1, GetOperand(a1 ^ D3DTA_COMPLEMENT, alpha));
          plain(1, a1);
          break;
        case D3DTOP_MODULATEALPHA_ADDCOLOR:
          // Passing true takes the alpha of a1 even though this is the colour environment.
          source(0, a1, GetOperand(a1, true));
          plain(1, a1);
          break;
        case D3DTOP_MODULATECOLOR_ADDALPHA:
          plain(0, a1);
          source(1, a1, GetOperand(a1, true));
          break;
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
          source(0, a1, GetOperand(a1 ^ D3DTA_COMPLEMENT, true));
          plain(1, a1);
          break;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
          source(0, a1, GetOperand(a1 ^ D3DTA_COMPLEMENT, false));
          source(1, a1, GetOperand(a1, true));
          break;
        default:  // MULTIPLYADD
          plain(0, a1);
          plain(1, a0);
          break;
      }
      plain(2, a2);
      const bool withA0 = op == D3DTOP_MULTIPLYADD || op == D3DTOP_MODULATEALPHA_ADDCOLOR ||
                          op == D3DTOP_MODULATECOLOR_ADDALPHA;
      use({a1, a2});
      if (withA0) use({a0});
      return c;
    }
    default: return Combiner{};
  }
  // Shared by the two-argument operations that left the switch. The order matters for GL_SUBTRACT,
  // which computes a1 - a2.
  plain(0, a1);
  plain(1, a2);
  use({a1, a2});
  return c;
}

// Direct3D gives the full cone angle in radians, GL wants half of it in degrees: pi / 2 becomes
// 45.
float SpotCutoff(float phi) { return phi * 90.0f / 3.14159265358979323846f; }

}  // namespace BXD3DStates

// Picks the GL operand from the modifier bits of an argument. Alpha replication reads alpha even
// for colour, so the alpha parameter matters only without it; other modifier bits give 0.
uint32_t GetOperand(uint32_t argument, bool alpha) {
  switch (argument & 0xF0) {
    case 0x00: return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
    case D3DTA_COMPLEMENT: return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
    case D3DTA_ALPHAREPLICATE: return GL_SRC_ALPHA;
    case D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE: return GL_ONE_MINUS_SRC_ALPHA;
    default: return 0;
  }
}
