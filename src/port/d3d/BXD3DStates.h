#pragma once
// The device's state vocabulary and its fixed translation tables: render, sampler and
// texture-stage state numbers, the construction defaults of the 210 render states and which
// of them reach GL, and the maps from Direct3D blend, compare, stencil, fog, address, filter
// and texture-argument values to GL enumerants. Also the pieces of texture-unit state that
// are pure arithmetic: the minification filter from MINFILTER and MIPFILTER, the texture
// transform's count selectors and the GL texture matrix built from them.
//
// Constant tables and plain functions; no GL calls.

#include <cstdint>

#include "core/BXMatrix.h"
#include "port/d3d/BXD3DTypes.h"

// Render states (D3DRENDERSTATETYPE) the device handles or reads.
inline constexpr uint32_t D3DRS_ZENABLE = 7;
inline constexpr uint32_t D3DRS_FILLMODE = 8;
inline constexpr uint32_t D3DRS_SHADEMODE = 9;
inline constexpr uint32_t D3DRS_ALPHATESTENABLE = 15;
inline constexpr uint32_t D3DRS_LASTPIXEL = 16;
inline constexpr uint32_t D3DRS_SRCBLEND = 19;
inline constexpr uint32_t D3DRS_DESTBLEND = 20;
inline constexpr uint32_t D3DRS_CULLMODE = 22;
inline constexpr uint32_t D3DRS_ZFUNC = 23;
inline constexpr uint32_t D3DRS_ALPHAREF = 24;
inline constexpr uint32_t D3DRS_ALPHAFUNC = 25;
inline constexpr uint32_t D3DRS_DITHERENABLE = 26;
inline constexpr uint32_t D3DRS_ALPHABLENDENABLE = 27;
inline constexpr uint32_t D3DRS_FOGENABLE = 28;
inline constexpr uint32_t D3DRS_SPECULARENABLE = 29;
inline constexpr uint32_t D3DRS_FOGCOLOR = 34;
inline constexpr uint32_t D3DRS_FOGTABLEMODE = 35;
inline constexpr uint32_t D3DRS_FOGSTART = 36;
inline constexpr uint32_t D3DRS_FOGEND = 37;
inline constexpr uint32_t D3DRS_FOGDENSITY = 38;
inline constexpr uint32_t D3DRS_RANGEFOGENABLE = 48;
inline constexpr uint32_t D3DRS_STENCILENABLE = 52;
inline constexpr uint32_t D3DRS_STENCILFAIL = 53;
inline constexpr uint32_t D3DRS_STENCILZFAIL = 54;
inline constexpr uint32_t D3DRS_STENCILPASS = 55;
inline constexpr uint32_t D3DRS_STENCILFUNC = 56;
inline constexpr uint32_t D3DRS_STENCILREF = 57;
inline constexpr uint32_t D3DRS_STENCILMASK = 58;
inline constexpr uint32_t D3DRS_TEXTUREFACTOR = 60;
inline constexpr uint32_t D3DRS_CLIPPING = 136;
inline constexpr uint32_t D3DRS_LIGHTING = 137;
inline constexpr uint32_t D3DRS_AMBIENT = 139;
inline constexpr uint32_t D3DRS_FOGVERTEXMODE = 140;
inline constexpr uint32_t D3DRS_COLORVERTEX = 141;
inline constexpr uint32_t D3DRS_LOCALVIEWER = 142;
inline constexpr uint32_t D3DRS_NORMALIZENORMALS = 143;
inline constexpr uint32_t D3DRS_DIFFUSEMATERIALSOURCE = 145;
inline constexpr uint32_t D3DRS_SPECULARMATERIALSOURCE = 146;
inline constexpr uint32_t D3DRS_AMBIENTMATERIALSOURCE = 147;
inline constexpr uint32_t D3DRS_EMISSIVEMATERIALSOURCE = 148;
inline constexpr uint32_t D3DRS_VERTEXBLEND = 151;
inline constexpr uint32_t D3DRS_CLIPPLANEENABLE = 152;
inline constexpr uint32_t D3DRS_BLENDOP = 171;
inline constexpr uint32_t D3DRS_SLOPESCALEDEPTHBIAS = 175;
inline constexpr uint32_t D3DRS_ANTIALIASEDLINEENABLE = 176;
inline constexpr uint32_t D3DRS_TWOSIDEDSTENCILMODE = 185;
inline constexpr uint32_t D3DRS_CCW_STENCILFAIL = 186;
inline constexpr uint32_t D3DRS_CCW_STENCILZFAIL = 187;
inline constexpr uint32_t D3DRS_CCW_STENCILPASS = 188;
inline constexpr uint32_t D3DRS_CCW_STENCILFUNC = 189;
inline constexpr uint32_t D3DRS_DEPTHBIAS = 195;

// Sampler states (D3DSAMPLERSTATETYPE); index 0 is no state.
inline constexpr uint32_t D3DSAMP_ADDRESSU = 1;
inline constexpr uint32_t D3DSAMP_ADDRESSV = 2;
inline constexpr uint32_t D3DSAMP_ADDRESSW = 3;
inline constexpr uint32_t D3DSAMP_BORDERCOLOR = 4;
inline constexpr uint32_t D3DSAMP_MAGFILTER = 5;
inline constexpr uint32_t D3DSAMP_MINFILTER = 6;
inline constexpr uint32_t D3DSAMP_MIPFILTER = 7;
inline constexpr uint32_t D3DSAMP_MIPMAPLODBIAS = 8;
inline constexpr uint32_t D3DSAMP_MAXANISOTROPY = 10;
inline constexpr uint32_t kD3DSamplerStateCount = 14;

// Texture-stage states (D3DTEXTURESTAGESTATETYPE); index 0 is no state.
inline constexpr uint32_t D3DTSS_COLOROP = 1;
inline constexpr uint32_t D3DTSS_COLORARG1 = 2;
inline constexpr uint32_t D3DTSS_COLORARG2 = 3;
inline constexpr uint32_t D3DTSS_ALPHAOP = 4;
inline constexpr uint32_t D3DTSS_ALPHAARG1 = 5;
inline constexpr uint32_t D3DTSS_ALPHAARG2 = 6;
inline constexpr uint32_t D3DTSS_BUMPENVMAT00 = 7;
inline constexpr uint32_t D3DTSS_BUMPENVMAT01 = 8;
inline constexpr uint32_t D3DTSS_BUMPENVMAT10 = 9;
inline constexpr uint32_t D3DTSS_BUMPENVMAT11 = 10;
inline constexpr uint32_t D3DTSS_TEXCOORDINDEX = 11;
inline constexpr uint32_t D3DTSS_TEXTURETRANSFORMFLAGS = 24;
inline constexpr uint32_t D3DTSS_COLORARG0 = 26;
inline constexpr uint32_t D3DTSS_ALPHAARG0 = 27;
inline constexpr uint32_t D3DTSS_RESULTARG = 28;
inline constexpr uint32_t D3DTSS_CONSTANT = 32;
inline constexpr uint32_t kD3DTextureStageStateCount = 33;

// Texture operations (D3DTEXTUREOP) with their own rows in the combiner translation.
inline constexpr uint32_t D3DTOP_DISABLE = 1;
inline constexpr uint32_t D3DTOP_SELECTARG1 = 2;
inline constexpr uint32_t D3DTOP_SELECTARG2 = 3;
inline constexpr uint32_t D3DTOP_MODULATE = 4;
inline constexpr uint32_t D3DTOP_MODULATE2X = 5;
inline constexpr uint32_t D3DTOP_MODULATE4X = 6;
inline constexpr uint32_t D3DTOP_ADD = 7;
inline constexpr uint32_t D3DTOP_ADDSIGNED = 8;
inline constexpr uint32_t D3DTOP_ADDSIGNED2X = 9;
inline constexpr uint32_t D3DTOP_SUBTRACT = 10;
inline constexpr uint32_t D3DTOP_ADDSMOOTH = 11;
inline constexpr uint32_t D3DTOP_BLENDDIFFUSEALPHA = 12;
inline constexpr uint32_t D3DTOP_BLENDTEXTUREALPHA = 13;
inline constexpr uint32_t D3DTOP_BLENDFACTORALPHA = 14;
inline constexpr uint32_t D3DTOP_BLENDCURRENTALPHA = 16;
inline constexpr uint32_t D3DTOP_MODULATEALPHA_ADDCOLOR = 18;
inline constexpr uint32_t D3DTOP_MODULATECOLOR_ADDALPHA = 19;
inline constexpr uint32_t D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20;
inline constexpr uint32_t D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21;
inline constexpr uint32_t D3DTOP_MULTIPLYADD = 25;
inline constexpr uint32_t D3DTOP_LERP = 26;

// Texture arguments (D3DTA): a source in the low four bits, modifiers above.
inline constexpr uint32_t D3DTA_DIFFUSE = 0;
inline constexpr uint32_t D3DTA_CURRENT = 1;
inline constexpr uint32_t D3DTA_TEXTURE = 2;
inline constexpr uint32_t D3DTA_TFACTOR = 3;
inline constexpr uint32_t D3DTA_SPECULAR = 4;
inline constexpr uint32_t D3DTA_COMPLEMENT = 0x10;
inline constexpr uint32_t D3DTA_ALPHAREPLICATE = 0x20;

// TEXTURETRANSFORMFLAGS: a component count in the low bits, projection in bit 8.
inline constexpr uint32_t D3DTTFF_DISABLE = 0;
inline constexpr uint32_t D3DTTFF_COUNT1 = 1;
inline constexpr uint32_t D3DTTFF_COUNT2 = 2;
inline constexpr uint32_t D3DTTFF_COUNT3 = 3;
inline constexpr uint32_t D3DTTFF_PROJECTED = 0x100;

// TEXCOORDINDEX's generation modes in its upper half.
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
inline constexpr uint32_t D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

// Material colour sources.
inline constexpr uint32_t D3DMCS_MATERIAL = 0;
inline constexpr uint32_t D3DMCS_COLOR1 = 1;

struct _D3DCOLORVALUE {
  float r, g, b, a;
};
using D3DCOLORVALUE = _D3DCOLORVALUE;

struct _D3DVECTOR {
  float x, y, z;
};
using D3DVECTOR = _D3DVECTOR;

inline constexpr uint32_t D3DLIGHT_POINT = 1;
inline constexpr uint32_t D3DLIGHT_SPOT = 2;
inline constexpr uint32_t D3DLIGHT_DIRECTIONAL = 3;

struct _D3DLIGHT9 {
  uint32_t Type;
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Ambient;
  D3DVECTOR Position;   // world space
  D3DVECTOR Direction;  // world space
  float Range;
  float Falloff;
  float Attenuation0;
  float Attenuation1;
  float Attenuation2;
  float Theta;  // inner cone, radians (not used)
  float Phi;    // outer cone, radians
};
using D3DLIGHT9 = _D3DLIGHT9;

struct _D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse;
  D3DCOLORVALUE Ambient;
  D3DCOLORVALUE Specular;
  D3DCOLORVALUE Emissive;
  float Power;
};
using D3DMATERIAL9 = _D3DMATERIAL9;

// Primitive types of the draw calls.
enum _D3DPRIMITIVETYPE : uint32_t {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
  D3DPT_QUADLIST = 7,  // four vertices a primitive
};
using D3DPRIMITIVETYPE = _D3DPRIMITIVETYPE;

namespace BXD3DStates {

// The vertices a draw of count primitives of a type reads and the GL primitive; false for
// types outside 1 to 7 (nothing is drawn).
bool PrimitiveToGL(uint32_t type, uint32_t count, uint32_t* vertices, uint32_t* glPrimitive);

// The value every render state has when the device is made (float states hold the float's
// bits), and whether the device translates it (the others are refused, value kept).
uint32_t RenderStateDefault(uint32_t state);
bool IsValidRenderState(uint32_t state);
// How many render states are translated.
uint32_t ValidRenderStateCount();

// Direct3D value -> GL enumerant; 0 where there is none (out-of-range values included).
uint32_t BlendToGL(uint32_t blend);
uint32_t BlendOpToGL(uint32_t op);
uint32_t CmpFuncToGL(uint32_t func);
uint32_t StencilOpToGL(uint32_t op);
uint32_t FogModeToGL(uint32_t mode);
uint32_t TextureAddressToGL(uint32_t address);
uint32_t TextureFilterToGL(uint32_t filter);
// The combiner source of a texture argument (its low four bits).
uint32_t TexArgToGL(uint32_t argument);

// The GL minification filter of a unit from its MINFILTER and MIPFILTER values.
uint32_t MinificationFilter(uint32_t minFilter, uint32_t mipFilter);

// The four floats red, green, blue, alpha of an ARGB colour, each byte / 255.
void ColorToFloats(D3DCOLOR color, float out[4]);

// The count selector of a non-zero TEXTURETRANSFORMFLAGS value: COUNT1 to COUNT3 with or
// without PROJECTED; every other value selects COUNT3's.
const BXMatrix44& TextureCountMatrix(uint32_t flags);

// The GL texture matrix of a unit whose transform is enabled: the Direct3D matrix times the
// count selector, the last column kept from the selector unless projected, and for
// coordinate set index exactly 0 the translation of one- and two-component coordinates moved
// to the row GL takes it from.
BXMatrix44 GLTextureMatrix(const BXMatrix44& d3dMatrix, uint32_t flags, uint32_t texCoordIndex);

// One texture-environment combiner (colour or alpha) of a stage: the GL combine function,
// up to three sources with their operands and the scale. `set` false: the operation has no
// translation and the environment is left as it was; sourceCount says how many sources the
// function sets (the others are left as they were).
struct Combiner {
  bool set = false;
  uint32_t combine = 0;
  uint32_t sourceCount = 0;
  uint32_t source[3] = {};
  uint32_t operand[3] = {};
  float scale = 1.0f;
  bool readsSpecular = false;  // an argument the operation uses is exactly D3DTA_SPECULAR
};
// The combiner of a texture operation with arguments a1, a2 and a0 (colour or alpha).
// DISABLE gives set false for colour (the caller ends its loop there) and "replace with the
// previous alpha" for alpha.
Combiner TranslateStageOp(uint32_t op, uint32_t a1, uint32_t a2, uint32_t a0, bool alpha);

// A spot light's GL cut-off in degrees from Direct3D's outer cone angle Phi (radians).
float SpotCutoff(float phi);

}  // namespace BXD3DStates

// The GL combiner operand of a texture argument from its modifier bits: colour or alpha
// operand, complemented, alpha replicated; 0 for modifiers it does not know.
uint32_t GetOperand(uint32_t argument, bool alpha);
