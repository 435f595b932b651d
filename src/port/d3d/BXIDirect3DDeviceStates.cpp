// The device's render, sampler and texture-stage states with their GL translation,
// transforms, lights, material and the deferred per-draw state: texture combiners, colour
// material, texture units with their sampler parameters and texture matrices.

#include <algorithm>
#include <bit>
#include <cstring>

#include "port/d3d/BXD3DStates.h"
#include "port/d3d/BXGL.h"
#include "port/d3d/BXGLBackBuffer.h"
#include "port/d3d/BXGLExtensions.h"
#include "port/d3d/BXIDirect3DBaseTexture.h"
#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "port/d3d/BXVertexProgramARBManager.h"

namespace {

using namespace BXD3DStates;

// Direct3D hands over float-valued states as raw 32-bit words, so the bits are reinterpreted, not
// converted: 0x3F800000 becomes 1.0, where a cast would give 1065353216.0.
float AsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

BXMatrix44 IdentityMatrix() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

void EnableIf(GLenum cap, bool on) {
  if (on) {
    gGL.Enable(cap);
  } else {
    gGL.Disable(cap);
  }
}

// Asks for the entry point as well as the extension name, since ApplyStencil calls through the
// pointer. SeparateStencilAti answers false whenever this holds, so the two roads exclude each
// other.
bool TwoSidedStencilExt() {
  return BXGLExtensions::IsExtensionAvailable(BXGL_EXT_stencil_two_side) &&
         gGL.ActiveStencilFaceEXT;
}

// The other road to two-sided stencil: separate front and back states, always in force (the
// regular calls set both faces alike), taken where the face-switching extension is missing.
bool SeparateStencilAti() {
  return !TwoSidedStencilExt() &&
         BXGLExtensions::IsExtensionAvailable(BXGL_ATI_separate_stencil) &&
         gGL.StencilOpSeparateATI && gGL.StencilFuncSeparateATI;
}

// Hands GL the address of r as an array of four floats, which relies on D3DCOLORVALUE holding r,
// g, b and a next to each other in that order.
const GLfloat* AsGL(const D3DCOLORVALUE& c) { return &c.r; }

}  // namespace

// ---- render states ----

HRESULT BXIDirect3DDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= kD3DRenderStateCount) return BXERR_INVALIDCALL;
  // A repeated value ends here, as it counts as already sent to GL or flagged for the next draw.
  if (mRenderStates[state] == value) return D3D_OK;
  mRenderStates[state] = value;
  if (!IsValidRenderState(state)) return BXERR_INVALIDCALL;
  ApplyRenderState(state);
  return D3D_OK;
}

// GL takes stencil function, reference and mask in one call and the operations in another, while
// Direct3D sets them one by one. ApplyRenderState therefore just raises mDraw.stencilChanged, and
// several changes between draws cost one pass here. The flag is not lowered in this method; that
// is left to the caller.
void BXIDirect3DDevice::ApplyStencil() {
  const uint32_t* rs = mRenderStates;
  // Direct3D keeps the reference's low bits (a sign-extended byte such as 0xFFFFFFC8 writes
  // 0xC8 into the 8-bit stencil buffer); GL would clamp it to 0.
  const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFFu);
  const GLuint mask = rs[D3DRS_STENCILMASK];
  const bool ext = TwoSidedStencilExt();
  // This road sets both faces in full and returns. With two-sided mode off, control falls to the
  // regular calls at the end, which set both faces alike and so replace the separate states.
  if (rs[D3DRS_TWOSIDEDSTENCILMODE] != 0 && SeparateStencilAti()) {
    // Front faces take the counter-clockwise states, back faces the regular ones, as below.
    gGL.StencilFuncSeparateATI(CmpFuncToGL(rs[D3DRS_CCW_STENCILFUNC]),
                               CmpFuncToGL(rs[D3DRS_STENCILFUNC]), ref, mask);
    gGL.StencilOpSeparateATI(GL_FRONT, StencilOpToGL(rs[D3DRS_CCW_STENCILFAIL]),
                             StencilOpToGL(rs[D3DRS_CCW_STENCILZFAIL]),
                             StencilOpToGL(rs[D3DRS_CCW_STENCILPASS]));
    gGL.StencilOpSeparateATI(GL_BACK, StencilOpToGL(rs[D3DRS_STENCILFAIL]),
                             StencilOpToGL(rs[D3DRS_STENCILZFAIL]),
                             StencilOpToGL(rs[D3DRS_STENCILPASS]));
    return;
  }
  if (ext && rs[D3DRS_TWOSIDEDSTENCILMODE] != 0) {
    // Direct3D's counter-clockwise states drive GL's front faces, its regular ones the back
    // faces (glFrontFace(GL_CW) under the culling translation).
    gGL.ActiveStencilFaceEXT(GL_FRONT);
    gGL.StencilFunc(CmpFuncToGL(rs[D3DRS_CCW_STENCILFUNC]), ref, mask);
    gGL.StencilOp(StencilOpToGL(rs[D3DRS_CCW_STENCILFAIL]),
                  StencilOpToGL(rs[D3DRS_CCW_STENCILZFAIL]),
                  StencilOpToGL(rs[D3DRS_CCW_STENCILPASS]));
    // Leaves the back face selected for the shared calls at the end, which give it the regular
    // states. The selection outlasts this method, which is why the one-sided branch has to choose
    // the front face again.
    gGL.ActiveStencilFaceEXT(GL_BACK);
  } else if (ext) {
    // One-sided: the front set is the one GL uses; it gets the regular states.
    gGL.ActiveStencilFaceEXT(GL_FRONT);
  }
  gGL.StencilFunc(CmpFuncToGL(rs[D3DRS_STENCILFUNC]), ref, mask);
  gGL.StencilOp(StencilOpToGL(rs[D3DRS_STENCILFAIL]), StencilOpToGL(rs[D3DRS_STENCILZFAIL]),
                StencilOpToGL(rs[D3DRS_STENCILPASS]));
}

void BXIDirect3DDevice::RestoreBlendStates() {
  // The flag has to drop first: ApplyRenderState tests it for D3DRS_SRCBLEND and would call back
  // here without end if it were still set. Applying the source factor is enough, as that case
  // sends the destination factor in the same GL call.
  mUnblendedBlendInGL = false;
  EnableIf(GL_BLEND, mRenderStates[D3DRS_ALPHABLENDENABLE] != 0);
  ApplyRenderState(D3DRS_SRCBLEND);
}

// Puts GL into source-alpha blending for draws whose own blending is off, when mBlendUnblended
// asks for it and all four channels are writable. mUnblendedBlendInGL records that GL then differs
// from the device's states, so a call with the same outcome does nothing. A pixel with alpha 1
// comes out as without blending, while alpha 0.25 keeps three quarters of the old colour.
void BXIDirect3DDevice::ApplyUnblendedBlend() {
  const uint32_t* rs = mRenderStates;
  const bool wanted = mBlendUnblended && rs[D3DRS_ALPHABLENDENABLE] == 0 && (rs[D3DRS_COLORWRITEENABLE] & 15u) == 15u;
  if (wanted == mUnblendedBlendInGL) return;
  if (!wanted) {
    RestoreBlendStates();
    return;
  }
  mUnblendedBlendInGL = true;
  gGL.Enable(GL_BLEND);
  if (gGL.BlendFuncSeparate) {
    // The alpha factors ONE and ZERO store the source alpha unchanged, as an unblended draw would.
    // Without this entry point alpha is blended by the colour factors too: 0.5 over a stored 1.0
    // gives 0.75.
    gGL.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
  } else {
    gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
}

// Translates one recorded state to GL. It reads mRenderStates rather than taking a value, so that
// states GL sets in pairs, such as the blend factors, can fetch their partner. Several cases act
// on the values they know and otherwise leave GL as it was; others just raise an mDraw flag for
// the next draw.
void BXIDirect3DDevice::ApplyRenderState(uint32_t state) {
  const uint32_t* rs = mRenderStates;
  const uint32_t v = rs[state];
  float colour[4];
  // A blend state set while GL blends in its place: GL takes the device's blending back whole.
  if (mUnblendedBlendInGL &&
      (state == D3DRS_ALPHABLENDENABLE || state == D3DRS_SRCBLEND || state == D3DRS_DESTBLEND)) {
    // RestoreBlendStates sends the source and destination factors itself, so a source change is
    // finished here. The other two states go on to the switch, which at most repeats a call with
    // the same values.
    RestoreBlendStates();
    if (state == D3DRS_SRCBLEND) return;
  }
  switch (state) {
    case D3DRS_ZENABLE:
      if (v <= 1) EnableIf(GL_DEPTH_TEST, v == 1);
      break;
    case D3DRS_FILLMODE:
      if (v >= 1 && v <= 3)
        gGL.PolygonMode(GL_FRONT_AND_BACK, v == 1 ? GL_POINT : v == 2 ? GL_LINE : GL_FILL);
      break;
    case D3DRS_SHADEMODE:
      if (v == 1 || v == 2) gGL.ShadeModel(v == 1 ? GL_FLAT : GL_SMOOTH);
      break;
    case D3DRS_ZWRITEENABLE:
      if (v <= 1) gGL.DepthMask(v == 1);
      break;
    case D3DRS_ALPHATESTENABLE:
      if (v <= 1) EnableIf(GL_ALPHA_TEST, v == 1);
      break;
    case D3DRS_SRCBLEND:
      // Values 12 and 13 stand for a whole pair, so the recorded destination factor is passed
      // over. Once the source takes another value, the last branch picks that destination up
      // again, even if it was set in the meantime.
      if (v == 12) {
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      } else if (v == 13) {
        gGL.BlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA);
      } else {
        gGL.BlendFunc(BlendToGL(v), BlendToGL(rs[D3DRS_DESTBLEND]));
      }
      break;
    case D3DRS_DESTBLEND:
      // BOTHSRCALPHA and BOTHINVSRCALPHA name both factors: the pair stays.
      if (rs[D3DRS_SRCBLEND] != 12 && rs[D3DRS_SRCBLEND] != 13) {
        gGL.BlendFunc(BlendToGL(rs[D3DRS_SRCBLEND]), BlendToGL(v));
      }
      break;
    case D3DRS_CULLMODE:
      // InitStates sets glFrontFace(GL_CW); under it value 2 drops GL's back faces and 3 its front
      // faces. ApplyStencil pairs its face states by the same convention, so the winding, this
      // mapping and the stencil faces must change together.
      if (v == 1) {
        gGL.Disable(GL_CULL_FACE);
      } else if (v == 2 || v == 3) {
        gGL.CullFace(v == 2 ? GL_BACK : GL_FRONT);
        gGL.Enable(GL_CULL_FACE);
      }
      break;
    case D3DRS_ZFUNC: gGL.DepthFunc(CmpFuncToGL(v)); break;
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
      // GL takes function and reference in one call, so either state sends both. The reference is
      // scaled from 0..255 to 0..1: 128 becomes about 0.502.
      gGL.AlphaFunc(CmpFuncToGL(rs[D3DRS_ALPHAFUNC]),
                    static_cast<float>(rs[D3DRS_ALPHAREF]) / 255.0f);
      break;
    case D3DRS_DITHERENABLE: EnableIf(GL_DITHER, v == 1); break;
    case D3DRS_ALPHABLENDENABLE: EnableIf(GL_BLEND, v != 0); break;
    case D3DRS_FOGENABLE: EnableIf(GL_FOG, v != 0); break;
    case D3DRS_SPECULARENABLE:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    // These states feed FlushColorMaterial, which settles colour tracking and material together,
    // so a run of changes before a draw is worked out once.
    case D3DRS_EMISSIVEMATERIALSOURCE: mDraw.colorMaterialChanged = true; break;
    case D3DRS_FOGCOLOR:
      ColorToFloats(v, colour);
      gGL.Fogfv(GL_FOG_COLOR, colour);
      break;
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE:
      // Table and vertex fog share GL's single fog mode, so a zero in one of them is skipped and
      // the mode set by the other survives. When both are nonzero, the one applied last decides
      // mode and hint.
      if (v != 0) {
        gGL.Fogi(GL_FOG_MODE, static_cast<GLint>(FogModeToGL(v)));
        gGL.Hint(GL_FOG_HINT, state == D3DRS_FOGTABLEMODE ? GL_NICEST : GL_FASTEST);
      }
      break;
    case D3DRS_FOGSTART: gGL.Fogf(GL_FOG_START, AsFloat(v)); break;
    case D3DRS_FOGEND: gGL.Fogf(GL_FOG_END, AsFloat(v)); break;
    case D3DRS_FOGDENSITY: gGL.Fogf(GL_FOG_DENSITY, AsFloat(v)); break;
    case D3DRS_STENCILENABLE:
      if (v <= 1) EnableIf(GL_STENCIL_TEST, v == 1);
      break;
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC: mDraw.stencilChanged = true; break;
    case D3DRS_TWOSIDEDSTENCILMODE:
      // The EXT road has its own switch in GL. The ATI road has none: its two-sidedness comes from
      // which calls ApplyStencil makes, so the flag alone is raised. With neither extension the
      // state is recorded and nothing is queued.
      if (TwoSidedStencilExt()) {
        EnableIf(GL_STENCIL_TEST_TWO_SIDE_EXT, v != 0);
      } else if (!SeparateStencilAti()) {
        break;
      }
      mDraw.stencilChanged = true;
      break;
    case D3DRS_STENCILWRITEMASK: gGL.StencilMask(v); break;
    case D3DRS_TEXTUREFACTOR:
      ColorToFloats(v, colour);
      // GL keeps the constant colour per texture unit, so the device-wide factor is copied to each
      // unit in use. D3DTSS_CONSTANT writes the same GL colour for its own stage, so the later of
      // the two calls holds.
      for (uint32_t unit = 0; unit < mNumTextureUnits; ++unit) {
        SelectUnit(unit);
        gGL.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      }
      break;
    case D3DRS_LIGHTING:
      if (v <= 1) EnableIf(GL_LIGHTING, v == 1);
      break;
    case D3DRS_AMBIENT:
      ColorToFloats(v, colour);
      gGL.LightModelfv(GL_LIGHT_MODEL_AMBIENT, colour);
      break;
    case D3DRS_LOCALVIEWER: gGL.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, v == 1 ? 1 : 0); break;
    case D3DRS_NORMALIZENORMALS: EnableIf(GL_NORMALIZE, v == 1); break;
    case D3DRS_CLIPPLANEENABLE:
      EnableIf(GL_CLIP_PLANE0, (v & 1) != 0);
      mDraw.transformsChanged = true;  // the next draw gives GL the plane
      break;
    case D3DRS_COLORWRITEENABLE:
      // Bits 0 to 3 are red, green, blue and alpha: 7 writes colour and keeps the stored alpha, 8
      // writes alpha alone.
      gGL.ColorMask((v & 1) != 0, (v & 2) != 0, (v & 4) != 0, (v & 8) != 0);
      break;
    case D3DRS_BLENDOP: gGL.BlendEquation(BlendOpToGL(v)); break;
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_DEPTHBIAS:
      gGL.Enable(GL_POLYGON_OFFSET_FILL);
      gGL.PolygonOffset(-AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]),
                        -static_cast<float>(rs[D3DRS_DEPTHBIAS]));
      break;
    case D3DRS_ANTIALIASEDLINEENABLE: EnableIf(GL_LINE_SMOOTH, v == 1); break;
    // Accepted without a GL call: range fog, the clip-volume hint (no such extension here)
    // and one-weight vertex blending (no ARB vertex blend here; the engine never uses it).
    case D3DRS_RANGEFOGENABLE:
    case D3DRS_CLIPPING:
    case D3DRS_VERTEXBLEND:
    default: break;
  }
}

// ---- sampler states ----

HRESULT BXIDirect3DDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= mNumTextureUnits || type >= kD3DSamplerStateCount) return BXERR_INVALIDCALL;
  uint32_t& slot = mDraw.samplers[sampler][type];
  if (slot == value) return D3D_OK;
  mDraw.units[sampler].samplerChanged = true;
  slot = value;
  switch (type) {
    case 0:
    case 9:
    case 11:
    case 12:
    case 13: return BXERR_INVALIDCALL;
    default: ApplySampler(sampler, type); return D3D_OK;
  }
}

HRESULT BXIDirect3DDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value) const {
  if (sampler >= mNumTextureUnits || type >= kD3DSamplerStateCount || !value)
    return BXERR_INVALIDCALL;
  *value = mDraw.samplers[sampler][type];
  return D3D_OK;
}

// Translates a sampler state into the unit's record. GL keeps wrap modes, filters, border and
// anisotropy in the texture object, so they wait for SetupTextures, which knows the texture. The
// level-of-detail bias sent here belongs to the texture unit instead and can go out at once.
void BXIDirect3DDevice::ApplySampler(uint32_t unit, uint32_t type) {
  const uint32_t* s = mDraw.samplers[unit];
  BXD3DTextureUnit& u = mDraw.units[unit];
  switch (type) {
    case D3DSAMP_ADDRESSU: u.wrapS = TextureAddressToGL(s[type]); break;
    case D3DSAMP_ADDRESSV: u.wrapT = TextureAddressToGL(s[type]); break;
    case D3DSAMP_ADDRESSW: u.wrapR = TextureAddressToGL(s[type]); break;
    case D3DSAMP_BORDERCOLOR: ColorToFloats(s[type], u.border); break;
    case D3DSAMP_MAGFILTER: u.magFilter = TextureFilterToGL(s[type]); break;
    case D3DSAMP_MINFILTER:
    case D3DSAMP_MIPFILTER:
      // GL folds minification and mipmap filter into one value, so a change to either recomputes
      // it from both recorded states.
      u.minFilter = MinificationFilter(s[D3DSAMP_MINFILTER], s[D3DSAMP_MIPFILTER]);
      break;
    case D3DSAMP_MIPMAPLODBIAS:
      u.lodBias = AsFloat(s[type]);
      SelectUnit(unit);
      gGL.TexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, u.lodBias);
      break;
    case D3DSAMP_MAXANISOTROPY: u.maxAnisotropy = std::min(s[type], mMaxAnisotropy); break;
    default: break;
  }
}

// ---- texture-stage states ----

HRESULT BXIDirect3DDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= mNumTextureUnits || type >= kD3DTextureStageStateCount) return BXERR_INVALIDCALL;
  uint32_t& slot = mDraw.stages[stage][type];
  if (slot == value) return D3D_OK;
  const uint32_t previous = slot;
  slot = value;
  switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAOP:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    // An operation and its arguments are translated together, so they wait for ApplyTextureStages
    // instead of reaching GL one at a time.
    case D3DTSS_ALPHAARG0: mDraw.stagesChanged = true; return D3D_OK;
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11: {
      const uint32_t* t = mDraw.stages[stage];
      // A stage owns two pixel constants from register 8 on, one for each matrix row, with the
      // row's entries in the first and last components. Setting BUMPENVMAT11 on stage 1 rewrites
      // register 8 + 2 + 1 = 11 as (m10, 0, 0, m11), taking m10 from the recorded states.
      // SetPixelShaderConstantF can write the same registers, so the later call holds.
      const bool row0 = type <= D3DTSS_BUMPENVMAT01;
      float* reg = mDraw.pixelConstants[8 + 2 * stage + (row0 ? 0 : 1)];
      reg[0] = AsFloat(t[row0 ? D3DTSS_BUMPENVMAT00 : D3DTSS_BUMPENVMAT10]);
      reg[1] = 0.0f;
      reg[2] = 0.0f;
      reg[3] = AsFloat(t[row0 ? D3DTSS_BUMPENVMAT01 : D3DTSS_BUMPENVMAT11]);
      mDraw.pixelConstantsChanged = true;
      return D3D_OK;
    }
    case D3DTSS_TEXCOORDINDEX: SetTexCoordIndex(stage, value); return D3D_OK;
    case D3DTSS_TEXTURETRANSFORMFLAGS:
      mDraw.units[stage].transformEnabled = value != 0;
      mDraw.units[stage].transformDirty = true;
      // A projected unit needs the pixel shader's instance that divides by q.
      if ((previous ^ value) & D3DTTFF_PROJECTED) mDraw.pixelShaderReselect = true;
      return D3D_OK;
    case D3DTSS_CONSTANT: {
      float colour[4];
      ColorToFloats(value, colour);
      SelectUnit(stage);
      gGL.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
      return D3D_OK;
    }
    default: return BXERR_INVALIDCALL;
  }
}

HRESULT BXIDirect3DDevice::GetTextureStageState(uint32_t stage, uint32_t type,
                                                uint32_t* value) const {
  if (stage >= mNumTextureUnits || type >= kD3DTextureStageStateCount || !value)
    return BXERR_INVALIDCALL;
  *value = mDraw.stages[stage][type];
  return D3D_OK;
}

// Splits the value in two: the low three bits choose the coordinate set, the high half a GL
// generation mode. 0x00020001 gives set 1 and camera-space position, hence GL_EYE_LINEAR. A high
// half of zero, or one not listed, turns generation off for S, T and R. The matrix is marked dirty
// because GLTextureMatrix takes this index as an input.
void BXIDirect3DDevice::SetTexCoordIndex(uint32_t stage, uint32_t value) {
  mDraw.texCoordSet[stage] = static_cast<uint8_t>(value & 7);
  SelectUnit(stage);
  GLint mode = 0;
  switch (value & 0xFFFF0000u) {
    case D3DTSS_TCI_CAMERASPACENORMAL: mode = GL_NORMAL_MAP; break;
    case D3DTSS_TCI_CAMERASPACEPOSITION: mode = GL_EYE_LINEAR; break;
    case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR: mode = GL_REFLECTION_MAP; break;
    default: break;
  }
  for (GLenum coord : {GL_S, GL_T, GL_R}) {
    const GLenum cap = coord == GL_S   ? GL_TEXTURE_GEN_S
                       : coord == GL_T ? GL_TEXTURE_GEN_T
                                       : GL_TEXTURE_GEN_R;
    if (mode != 0) {
      gGL.TexGeni(coord, GL_TEXTURE_GEN_MODE, mode);
      gGL.Enable(cap);
    } else {
      gGL.Disable(cap);
    }
  }
  mDraw.units[stage].transformDirty = true;
}

// ---- transforms, lights, material ----

HRESULT BXIDirect3DDevice::SetTransform(uint32_t state, const BXMatrix44* matrix) {
  if (!matrix) return BXERR_INVALIDCALL;
  switch (state) {
    case D3DTS_PROJECTION:
      // The projection goes to GL at once, while view and world are recorded and flagged, since GL
      // has a single modelview matrix for the two. The matrix mode is left on GL_PROJECTION, so
      // code that loads another matrix must select its own mode first, as the texture matrix code
      // does.
      mDraw.projection = *matrix;
      gGL.MatrixMode(GL_PROJECTION);
      gGL.LoadMatrixf(&matrix->m[0][0]);
      return D3D_OK;
    case D3DTS_VIEW:
      // An unchanged view ends here, which also spares the lights from being placed again.
      if (std::memcmp(&mDraw.view, matrix, sizeof *matrix) == 0) return D3D_OK;
      mDraw.view = *matrix;
      // The lights' eye-space placements change with the view, not with the world.
      for (BXD3DLightRecord& r : mDraw.lights) r.placementDue = true;
      mDraw.lightPositionsDue = true;
      break;
    case D3DTS_WORLD:
      if (std::memcmp(&mDraw.world, matrix, sizeof *matrix) == 0) return D3D_OK;
      mDraw.world = *matrix;
      break;
    case D3DTS_WORLD1: mDraw.world1 = *matrix; break;
    default:
      if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + BXD3DDrawState::kUnits) {
        BXD3DTextureUnit& unit = mDraw.units[state - D3DTS_TEXTURE0];
        // Kept in Direct3D's form; UpdateGLTextureTransform derives the GL matrix when a
        // fixed-function draw next uses the unit.
        unit.d3dMatrix = *matrix;
        unit.transformDirty = true;
      }
      return D3D_OK;
  }
  mDraw.transformsChanged = true;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::GetTransform(uint32_t state, BXMatrix44* matrix) const {
  if (!matrix) return BXERR_INVALIDCALL;
  switch (state) {
    case D3DTS_PROJECTION: *matrix = mDraw.projection; return D3D_OK;
    case D3DTS_VIEW: *matrix = mDraw.view; return D3D_OK;
    case D3DTS_WORLD: *matrix = mDraw.world; return D3D_OK;
    case D3DTS_WORLD1: *matrix = mDraw.world1; return D3D_OK;
    default:
      if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + BXD3DDrawState::kUnits) {
        *matrix = mDraw.units[state - D3DTS_TEXTURE0].d3dMatrix;
        return D3D_OK;
      }
      return BXERR_INVALIDCALL;
  }
}

HRESULT BXIDirect3DDevice::SetLight(uint32_t index, const D3DLIGHT9* light) {
  if (index >= BXD3DDrawState::kLights || !light) return BXERR_INVALIDCALL;
  InlSetLight(index, *light);
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::GetLight(uint32_t index, D3DLIGHT9* light) const {
  if (index >= BXD3DDrawState::kLights || !light) return BXERR_INVALIDCALL;
  *light = mDraw.lights[index].light;
  return D3D_OK;
}

// Compares colours and attenuation bit by bit with the record and sends what differs. Position and
// direction are stored but held back for PlaceLights, because GL transforms them by the modelview
// matrix current at the call, which need not be the view when a light is set.
void BXIDirect3DDevice::InlSetLight(uint32_t index, const D3DLIGHT9& light) {
  BXD3DLightRecord& r = mDraw.lights[index];
  const GLenum gl = GL_LIGHT0 + index;
  auto colour = [&](D3DCOLORVALUE& stored, const D3DCOLORVALUE& value, GLenum name) {
    if (std::memcmp(&stored, &value, sizeof value) == 0) return;
    stored = value;
    gGL.Lightfv(gl, name, AsGL(value));
  };
  colour(r.light.Ambient, light.Ambient, GL_AMBIENT);
  colour(r.light.Diffuse, light.Diffuse, GL_DIFFUSE);
  colour(r.light.Specular, light.Specular, GL_SPECULAR);
  auto scalar = [&](float& stored, float value, GLenum name) {
    if (std::memcmp(&stored, &value, sizeof value) == 0) return;
    stored = value;
    gGL.Lightf(gl, name, value);
  };
  scalar(r.light.Attenuation0, light.Attenuation0, GL_CONSTANT_ATTENUATION);
  scalar(r.light.Attenuation1, light.Attenuation1, GL_LINEAR_ATTENUATION);
  scalar(r.light.Attenuation2, light.Attenuation2, GL_QUADRATIC_ATTENUATION);
  const bool typeChanged = r.light.Type != light.Type;
  // The type counts as well, because PlaceLights places a directional light by its direction and
  // the others by their position.
  if (typeChanged ||
      std::memcmp(&r.light.Position, &light.Position, sizeof light.Position) != 0 ||
      std::memcmp(&r.light.Direction, &light.Direction, sizeof light.Direction) != 0) {
    // Kept until the light is placed: a light set while off is placed once it is on.
    r.placementDue = true;
    mDraw.lightPositionsDue = true;
  }
  r.light.Position = light.Position;
  r.light.Type = light.Type;
  r.light.Direction = light.Direction;
  if (light.Type == D3DLIGHT_SPOT) {
    if (std::memcmp(&r.light.Phi, &light.Phi, sizeof light.Phi) != 0) {
      r.light.Phi = light.Phi;
      gGL.Lightf(gl, GL_SPOT_CUTOFF, SpotCutoff(light.Phi));
    }
    if (std::memcmp(&r.light.Falloff, &light.Falloff, sizeof light.Falloff) != 0) {
      r.light.Falloff = light.Falloff;
      gGL.Lightf(gl, GL_SPOT_EXPONENT, light.Falloff);
    }
  } else if (typeChanged) {
    gGL.Lightf(gl, GL_SPOT_CUTOFF, 180.0f);
  }
}

HRESULT BXIDirect3DDevice::LightEnable(uint32_t index, bool enable) {
  if (index >= BXD3DDrawState::kLights) return BXERR_INVALIDCALL;
  // GL gets it at the next draw: a light switched off and on again between two draws, as a
  // lit item's set-up does, costs GL nothing.
  mDraw.lights[index].enabled = enable;
  mDraw.lightEnablesDue = true;
  return D3D_OK;
}

// Brings GL's light switches in line with the record. It has to run before PlaceLights in a draw:
// a light moved while off still has placementDue set, and switching it on raises lightPositionsDue
// again, which PlaceLights may have cleared after passing that light over.
void BXIDirect3DDevice::ApplyLightEnables() {
  for (uint32_t i = 0; i < BXD3DDrawState::kLights; ++i) {
    BXD3DLightRecord& r = mDraw.lights[i];
    if (r.enabled == r.glEnabled) continue;
    EnableIf(GL_LIGHT0 + i, r.enabled);
    r.glEnabled = r.enabled;
    if (r.enabled && r.placementDue) mDraw.lightPositionsDue = true;
  }
  mDraw.lightEnablesDue = false;
}

// GL multiplies a light's position and spot direction by the modelview matrix in force at the
// call, so the caller must have the view matrix loaded there, without the world. Lights that are
// off keep placementDue until they are switched on.
void BXIDirect3DDevice::PlaceLights() {
  for (uint32_t i = 0; i < BXD3DDrawState::kLights; ++i) {
    BXD3DLightRecord& r = mDraw.lights[i];
    if (!r.enabled || !r.placementDue) continue;
    r.placementDue = false;
    const GLenum gl = GL_LIGHT0 + i;
    const D3DLIGHT9& l = r.light;
    if (l.Type == D3DLIGHT_DIRECTIONAL) {
      // Direct3D stores the way the light travels, GL wants the way toward it, so the direction is
      // negated; w = 0 marks a light at infinity. Direction (0, 0, 1) becomes position (0, 0, -1,
      // 0).
      const GLfloat position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
      gGL.Lightfv(gl, GL_POSITION, position);
      continue;
    }
    if (l.Type == D3DLIGHT_SPOT) gGL.Lightfv(gl, GL_SPOT_DIRECTION, &l.Direction.x);
    const GLfloat position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
    gGL.Lightfv(gl, GL_POSITION, position);
  }
  mDraw.lightPositionsDue = false;
}

HRESULT BXIDirect3DDevice::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return BXERR_INVALIDCALL;
  mDraw.material = *material;
  // Nothing goes to GL here, because the render states and the texture stages also decide which
  // material terms FlushColorMaterial sends.
  mDraw.colorMaterialChanged = true;
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetClipPlane(uint32_t index, const float* plane) {
  if (index != 0 || !plane) return BXERR_INVALIDCALL;
  for (int i = 0; i < 4; ++i) mDraw.clipPlane[i] = plane[i];
  mDraw.transformsChanged = true;  // BeginDraw gives GL the plane with the transforms
  return D3D_OK;
}

HRESULT BXIDirect3DDevice::SetPixelShaderConstantF(uint32_t first, const float* values,
                                                   uint32_t count) {
  // The count is compared with the room left after first, because first + count could wrap: 1 +
  // 0xFFFFFFFF is 0 and would pass. A count of zero is accepted and just marks the constants as
  // changed.
  if (!values || first >= BXD3DDrawState::kPixelConstants ||
      count > BXD3DDrawState::kPixelConstants - first) {
    return BXERR_INVALIDCALL;
  }
  std::memcpy(mDraw.pixelConstants[first], values, count * 4 * sizeof(float));
  mDraw.pixelConstantsChanged = true;
  return D3D_OK;
}

const float* BXIDirect3DDevice::GetPixelShaderConstant(uint32_t reg) const {
  return reg < BXD3DDrawState::kPixelConstants ? mDraw.pixelConstants[reg] : nullptr;
}

HRESULT BXIDirect3DDevice::SetVertexShaderConstantF(uint32_t first, const float* values,
                                                    uint32_t count) {
  // The constants live in the manager, so without one the call fails. SetupTextures writes two
  // registers per unit from 80 up through the same manager method, so values a caller puts there
  // are replaced when a draw uses a vertex program.
  if (!values || !mVertexProgramManager) return BXERR_INVALIDCALL;
  mVertexProgramManager->SetGlobalConstants(first, values, count);
  return D3D_OK;
}

// ---- the default state ----

void BXIDirect3DDevice::InitStates() {
  // The method brings GL, the draw record and the caches into agreement, since later calls skip
  // what they believe GL already holds. It reads mRenderStates, mNumTextureUnits and mDummyTexture
  // without setting them, so they must be ready beforehand.
  mActiveUnit = mClientActiveUnit = ~0u;  // whatever the context holds: select afresh
  gGL.ClearColor(0, 0, 0, 1);
  gGL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gGL.Color4f(1, 1, 1, 1);
  // The window shows the cleared frame at once, not the last one stretched to a new size.
  if (mBackBuffer) mBackBuffer->Present();

  BXD3DDrawState& d = mDraw;
  d.world = d.view = d.projection = d.worldView = d.world1 = IdentityMatrix();
  d.transformsChanged = true;
  // The identity modelview matrix matters to the eye planes set further down: GL transforms
  // GL_EYE_PLANE by the inverse of the modelview matrix current at the call, so with identity the
  // generated coordinates are plain eye-space ones.
  for (GLenum mode : {GL_MODELVIEW, GL_PROJECTION}) {
    gGL.MatrixMode(mode);
    gGL.LoadIdentity();
  }

  for (uint32_t s = 0; s < BXD3DDrawState::kUnits; ++s) {
    uint32_t* sampler = d.samplers[s];
    std::fill(sampler, sampler + kD3DSamplerStateCount, 0u);
    // The value 1 means wrapping for the addresses, point sampling for the filters and no
    // anisotropy; D3DSAMP_MIPFILTER stays 0, no mipmapping. The GL values put into the unit below
    // are the matching translations and must change along with these.
    for (uint32_t type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW, D3DSAMP_MAGFILTER,
                          D3DSAMP_MINFILTER, D3DSAMP_MAXANISOTROPY}) {
      sampler[type] = 1;
    }
    uint32_t* stage = d.stages[s];
    std::fill(stage, stage + kD3DTextureStageStateCount, 0u);
    // Stage 0 starts disabled like the rest, so fixed-function draws are untextured until a stage
    // is given a colour operation.
    stage[D3DTSS_COLOROP] = stage[D3DTSS_ALPHAOP] = D3DTOP_DISABLE;
    stage[D3DTSS_COLORARG1] = stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stage[D3DTSS_COLORARG2] = stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    stage[D3DTSS_COLORARG0] = stage[D3DTSS_ALPHAARG0] = stage[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    stage[D3DTSS_TEXCOORDINDEX] = s;
    stage[D3DTSS_CONSTANT] = 0xFFFFFFFFu;

    // The units give their textures back before they are emptied.
    if (s < kMaxTextureUnits) BXSafeRelease(mUnits[s]);
    BXD3DTextureUnit& unit = d.units[s];
    unit = BXD3DTextureUnit{};
    unit.minFilter = unit.magFilter = GL_NEAREST;
    unit.wrapS = unit.wrapT = unit.wrapR = GL_REPEAT;
    unit.d3dMatrix = unit.glMatrix = IdentityMatrix();
    d.texCoordSet[s] = static_cast<uint8_t>(s);
  }
  d.stagesChanged = true;
  // The environments are given their defaults below, by calls that bypass the record.
  for (uint32_t* unit : mTexEnv) std::fill(unit, unit + kTexEnvSlots, kTexEnvUnknown);

  for (uint32_t state = 0; state < kD3DRenderStateCount; ++state) {
    // Called directly because the recorded values are the ones to send, and SetRenderState would
    // take them for unchanged. Stencil and material sources are merely flagged here and reach GL
    // at a draw.
    if (IsValidRenderState(state)) ApplyRenderState(state);
  }
  gGL.FrontFace(GL_CW);

  static const GLfloat kPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  static const GLfloat kWhite[4] = {1, 1, 1, 1};
  for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
    SelectUnit(u);
    gGL.MatrixMode(GL_TEXTURE);
    gGL.LoadIdentity();
    // The dummy texture is bound, but no target is enabled until a draw's stages use the
    // unit: GL draws made outside the device's draws (fills, copies) stay untextured.
    d.enabledTarget[u] = 0;
    gGL.BindTexture(mDummyTexture->GetTarget(), mDummyTexture->GetID());
    // Recording the bind lets SetupTextures skip it while the unit still uses the dummy texture.
    mBound[u] = {mDummyTexture->GetSerial(), mDummyTexture->GetTarget(), mDummyTexture->GetID()};
    for (GLenum target :
         {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP}) {
      gGL.Disable(target);
    }
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
    const GLenum sources[3][2] = {
        {GL_SRC0_RGB, GL_SRC0_ALPHA}, {GL_SRC1_RGB, GL_SRC1_ALPHA}, {GL_SRC2_RGB, GL_SRC2_ALPHA}};
    const GLenum operands[3][2] = {{GL_OPERAND0_RGB, GL_OPERAND0_ALPHA},
                                   {GL_OPERAND1_RGB, GL_OPERAND1_ALPHA},
                                   {GL_OPERAND2_RGB, GL_OPERAND2_ALPHA}};
    for (int i = 0; i < 3; ++i) {
      // Argument 0 reads the unit's own texture and the other two the previous unit's result. With
      // the modes set above, a unit multiplies its texture into the running colour and replaces
      // alpha by the texture's.
      const GLint source = i == 0 ? GL_TEXTURE : GL_PREVIOUS;
      gGL.TexEnvi(GL_TEXTURE_ENV, sources[i][0], source);
      gGL.TexEnvi(GL_TEXTURE_ENV, sources[i][1], source);
      gGL.TexEnvi(GL_TEXTURE_ENV, operands[i][0], GL_SRC_COLOR);
      gGL.TexEnvi(GL_TEXTURE_ENV, operands[i][1], GL_SRC_ALPHA);
    }
    gGL.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
    gGL.TexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0f);
    gGL.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kWhite);
    const GLenum coords[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum gens[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
      gGL.TexGenfv(coords[i], GL_EYE_PLANE, kPlanes[i]);
      gGL.Disable(gens[i]);
    }
  }
  SelectUnit(0);
  SelectClientUnit(0);

  d.material = D3DMATERIAL9{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, 0.0f};
  d.colorMaterialChanged = true;

  // Every parameter of the stored lights differs from what the default light sets, so it
  // all reaches GL.
  for (uint32_t i = 0; i < BXD3DDrawState::kLights; ++i) {
    BXD3DLightRecord& r = d.lights[i];
    r.enabled = r.glEnabled = r.placementDue = false;
    // Bytes of 0xFF turn the type into 0xFFFFFFFF and the floats into NaN patterns, so the bitwise
    // comparisons in InlSetLight see even an ambient of 0 as new, and the type change sends the
    // 180-degree cutoff. Placement becomes due too but waits, as the lights start switched off.
    std::memset(&r.light, 0xFF, sizeof r.light);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Direction = {0, 0, 1};
    InlSetLight(i, light);
    gGL.Disable(GL_LIGHT0 + i);
  }

  std::memset(d.pixelConstants, 0, sizeof d.pixelConstants);
  d.pixelConstantsChanged = true;
  d.pixelShaderReselect = true;
}

// ---- deferred state of the draws ----

void BXIDirect3DDevice::SelectUnit(uint32_t u) {
  // The cached number stands in for GL's active unit. A glActiveTexture call made past this method
  // must be followed by a reset of mActiveUnit, as InitStates does with ~0u, or later binds could
  // land on the wrong unit.
  if (u == mActiveUnit) return;
  gGL.ActiveTexture(GL_TEXTURE0 + u);
  mActiveUnit = u;
}

void BXIDirect3DDevice::SelectClientUnit(uint32_t u) {
  // GL keeps the unit for texture coordinate arrays apart from the one for binds and matrices,
  // hence a second cache that SelectUnit does not touch.
  if (u == mClientActiveUnit) return;
  gGL.ClientActiveTexture(GL_TEXTURE0 + u);
  mClientActiveUnit = u;
}

void BXIDirect3DDevice::DisableTargetsFrom(uint32_t first) {
  for (uint32_t unit = first; unit < mNumTextureUnits; ++unit) {
    // Zero stands for no enabled target, so such a unit costs neither a switch nor a GL call.
    if (mDraw.enabledTarget[unit] == 0) continue;
    SelectUnit(unit);
    gGL.Disable(mDraw.enabledTarget[unit]);
    mDraw.enabledTarget[unit] = 0;
  }
}

// Translates the recorded stages into GL combiner settings in unit order and stops at the first
// stage whose colour operation is disabled, as Direct3D does. On the way it notes in
// stageReadsSpecular whether a stage reads the specular colour. FlushColorMaterial builds the
// material from that, so this must run first when both are due.
void BXIDirect3DDevice::ApplyTextureStages() {
  static const GLenum kSources[2][3] = {{GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB},
                                        {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA}};
  static const GLenum kOperands[2][3] = {{GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
                                         {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}};
  mDraw.stageReadsSpecular = false;
  for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
    const uint32_t* t = mDraw.stages[u];
    if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
      DisableTargetsFrom(u);
      break;
    }
    // Only values that differ from what the unit holds are sent; the unit is made active
    // for the first of them.
    uint32_t* held = mTexEnv[u];
    bool selected = false;
    auto send = [&](uint32_t slot, uint32_t value, auto call) {
      if (held[slot] == value) return;
      if (!selected) SelectUnit(u);
      selected = true;
      call();
      held[slot] = value;
    };
    auto apply = [&](const Combiner& c, int alpha) {
      if (!c.set) return;
      const uint32_t base = alpha ? 1 : 0;
      const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
      send(base, c.combine, [&] { gGL.TexEnvi(GL_TEXTURE_ENV, combine, GLint(c.combine)); });
      // Arguments beyond sourceCount are not sent, and their slots go on describing what GL still
      // holds.
      for (uint32_t i = 0; i < c.sourceCount; ++i) {
        send(2 + 3 * base + i, c.source[i], [&] {
          gGL.TexEnvi(GL_TEXTURE_ENV, kSources[alpha][i], GLint(c.source[i]));
        });
        send(8 + 3 * base + i, c.operand[i], [&] {
          gGL.TexEnvi(GL_TEXTURE_ENV, kOperands[alpha][i], GLint(c.operand[i]));
        });
      }
      const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
      // The scale is held as its bit pattern to fit the integer table: 2.0 is kept as 0x40000000.
      send(14 + base, std::bit_cast<uint32_t>(c.scale),
           [&] { gGL.TexEnvf(GL_TEXTURE_ENV, scale, c.scale); });
    };
    const Combiner colour = TranslateStageOp(t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1],
                                             t[D3DTSS_COLORARG2], t[D3DTSS_COLORARG0], false);
    apply(colour, 0);
    const Combiner alpha = TranslateStageOp(t[D3DTSS_ALPHAOP], t[D3DTSS_ALPHAARG1],
                                            t[D3DTSS_ALPHAARG2], t[D3DTSS_ALPHAARG0], true);
    apply(alpha, 1);
    mDraw.stageReadsSpecular =
        mDraw.stageReadsSpecular || colour.readsSpecular || alpha.readsSpecular;
  }
  mDraw.stagesChanged = false;
}

// Settles colour tracking and the material in one pass. Tracking comes first because a glMaterial
// call has no effect on a parameter that follows the vertex colour at that moment.
void BXIDirect3DDevice::FlushColorMaterial() {
  const uint32_t* rs = mRenderStates;
  const uint32_t diffuse = rs[D3DRS_DIFFUSEMATERIALSOURCE],
                 specular = rs[D3DRS_SPECULARMATERIALSOURCE];
  const uint32_t ambient = rs[D3DRS_AMBIENTMATERIALSOURCE],
                 emissive = rs[D3DRS_EMISSIVEMATERIALSOURCE];
  if (rs[D3DRS_COLORVERTEX] == 0 || (diffuse == D3DMCS_MATERIAL && specular == D3DMCS_MATERIAL &&
                                     ambient == D3DMCS_MATERIAL && emissive == D3DMCS_MATERIAL)) {
    gGL.Disable(GL_COLOR_MATERIAL);
    mDraw.colorMaterialMode = 0;
  } else {
    GLenum mode = 0;
    // GL tracks one parameter, or the ambient and diffuse pair, so the first match wins. With
    // emissive and diffuse both on COLOR1 and ambient on the material, the mode is GL_EMISSION and
    // diffuse comes from the material.
    if (ambient == D3DMCS_COLOR1 && diffuse == D3DMCS_COLOR1) {
      mode = GL_AMBIENT_AND_DIFFUSE;
    } else if (emissive == D3DMCS_COLOR1) {
      mode = GL_EMISSION;
    } else if (diffuse == D3DMCS_COLOR1) {
      mode = GL_DIFFUSE;
    } else if (ambient == D3DMCS_COLOR1) {
      mode = GL_AMBIENT;
    } else if (specular == D3DMCS_COLOR1) {
      mode = GL_SPECULAR;
    }
    if (mode != 0) {
      // The mode is set before tracking is enabled, because enabling copies the current colour at
      // once into whichever parameter the mode names.
      gGL.ColorMaterial(GL_FRONT_AND_BACK, mode);
      gGL.Enable(GL_COLOR_MATERIAL);
      mDraw.colorMaterialMode = mode;
    }
  }
  const D3DMATERIAL9& m = mDraw.material;
  static const GLfloat kZero[4] = {0, 0, 0, 0};
  if (!mDraw.stageReadsSpecular) {
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, AsGL(m.Ambient));
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, AsGL(m.Diffuse));
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, AsGL(m.Emissive));
  } else {
    // The lit primary colour then holds only the specular term the stage reads.
    gGL.Disable(GL_COLOR_MATERIAL);
    mDraw.colorMaterialMode = 0;
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kZero);
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kZero);
    gGL.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, kZero);
  }
  gGL.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR,
                 rs[D3DRS_SPECULARENABLE] == 1 ? AsGL(m.Specular) : kZero);
  // GL rejects a shininess above 128 with an error and would keep the old value, so a power of 200
  // is sent as 128.
  gGL.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::min(m.Power, 128.0f));
  mDraw.colorMaterialChanged = false;
}

// The matrix depends on the Direct3D matrix, the transform flags and the coordinate index, so
// whatever changes one of these must raise transformDirty. The result stays in glMatrix without
// the texture's own scale, which SetupTextures applies on top.
void BXIDirect3DDevice::UpdateGLTextureTransform(uint32_t u) {
  BXD3DTextureUnit& unit = mDraw.units[u];
  SelectUnit(u);
  gGL.MatrixMode(GL_TEXTURE);
  if (!unit.transformEnabled) {
    if (!unit.glIdentity) {
      gGL.LoadIdentity();
      unit.glMatrix = IdentityMatrix();
      unit.glIdentity = true;
    }
  } else {
    unit.glMatrix = GLTextureMatrix(unit.d3dMatrix, mDraw.stages[u][D3DTSS_TEXTURETRANSFORMFLAGS],
                                    mDraw.stages[u][D3DTSS_TEXCOORDINDEX]);
    gGL.LoadMatrixf(&unit.glMatrix.m[0][0]);
    unit.glIdentity = false;
  }
  unit.transformDirty = false;
}

// Prepares the units for a draw: enabled target, bind, sampler parameters, then the texture matrix
// or the vertex program's constants. With a pixel program the stages' operations are not
// consulted, so all units in use are visited and empty ones get the dummy texture.
void BXIDirect3DDevice::SetupTextures() {
  const bool pixelProgram = PixelProgramManager() != nullptr;
  for (uint32_t u = 0; u < mNumTextureUnits; ++u) {
    // Switching the active unit is costly on some drivers: only a unit with work selects it.
    bool selected = false;
    auto select = [&] {
      if (!selected) SelectUnit(u);
      selected = true;
    };
    if (!pixelProgram && mDraw.stages[u][D3DTSS_COLOROP] == D3DTOP_DISABLE) {
      // This unit and the later ones go untextured. The targets are forgotten too, so that
      // a later draw enables them again (a pixel shader's draw may have left them on).
      DisableTargetsFrom(u);
      break;
    }
    BXD3DTextureUnit& unit = mDraw.units[u];
    IDirect3DBaseTexture9* texture = mUnits[u] ? mUnits[u] : mDummyTexture;
    const uint32_t target = texture->GetTarget();
    if (target != mDraw.enabledTarget[u]) {
      select();
      // The old target goes off because fixed-function GL follows a precedence among enabled
      // targets: a cube map left on would win over a 2D texture.
      if (mDraw.enabledTarget[u] != 0) gGL.Disable(mDraw.enabledTarget[u]);
      mDraw.enabledTarget[u] = target;
      gGL.Enable(target);
    }
    // The bind too is examined under this flag, so code that changes mUnits must raise it, or the
    // unit goes on sampling the earlier texture.
    if (unit.samplerChanged) {
      // The unit is made active only for a bind or a parameter the texture does not hold.
      const BoundTexture bound{texture->GetSerial(), target, texture->GetID()};
      // GL can give a deleted texture's name to a new one, so name and target alone would not
      // prove that the bind still fits; the serial is compared as well.
      if (mBound[u].serial != bound.serial || mBound[u].target != bound.target ||
          mBound[u].name != bound.name) {
        select();
        gGL.BindTexture(target, bound.name);
        mBound[u] = bound;
      }
      if (mUnits[u]) {
        using P = BXIDirect3DBaseTexture;
        auto set = [&](P::Parameter parameter, uint32_t value) {
          // Compared with what this texture holds, not with what the unit last sent, since GL
          // stores these parameters in the texture object.
          if (texture->GetCachedParameter(parameter) == value) return;
          select();
          texture->SetParameter(parameter, value);
        };
        // Rectangle textures cannot repeat: GL would refuse those modes.
        auto wrap = [&](uint32_t mode) {
          const bool repeats = mode == GL_REPEAT || mode == GL_MIRRORED_REPEAT;
          return target == GL_TEXTURE_RECTANGLE && repeats ? uint32_t{GL_CLAMP_TO_EDGE} : mode;
        };
        set(P::kWrapS, wrap(unit.wrapS));
        set(P::kWrapT, wrap(unit.wrapT));
        if (target != GL_TEXTURE_RECTANGLE) set(P::kWrapR, unit.wrapR);
        if (!texture->HasBorderColor(unit.border)) {
          select();
          texture->SetBorderColor(unit.border);
        }
        // A one-level texture has no chain for a mipmap filter to use, so it gets GL_LINEAR
        // whatever the sampler asks, and its anisotropy is left alone.
        if (texture->GetLevelCount() == 1) {
          set(P::kMinFilter, GL_LINEAR);
        } else {
          set(P::kMinFilter, unit.minFilter);
          set(P::kMaxAnisotropy, unit.maxAnisotropy);
        }
        set(P::kMagFilter, unit.magFilter);
        // Lowered once a real texture has taken the parameters. For the dummy the flag stays up,
        // so the settings reach the next texture placed in this unit.
        unit.samplerChanged = false;
      }
    }
    // The texture matrix: the unit's own transform, then the texture's own scale.
    const float* own = texture->GetTransform();
    // A vertex program bypasses GL's texture matrices, so transformDirty stays set through such
    // draws and the matrix is rebuilt at the next draw without one.
    if (!mDraw.vertexProgramUsed) {
      if (unit.transformDirty) UpdateGLTextureTransform(u);
      if (own) {
        select();
        gGL.MatrixMode(GL_TEXTURE);
        if (unit.glIdentity) {
          gGL.LoadMatrixf(own);
        } else {
          BXMatrix44 product;
          BXMatrix44 ownMatrix;
          std::memcpy(&ownMatrix, own, sizeof ownMatrix);
          // The product goes to GL but not into unit.glMatrix, so the texture's scale is not
          // multiplied in again at the next draw.
          bxMatrixMultiply44(&product, &unit.glMatrix, &ownMatrix);
          gGL.LoadMatrixf(&product.m[0][0]);
        }
      }
    } else if (mVertexProgramManager) {
      float vectors[8] = {1, 1, 1, 1, 0, 0, 0, 0};
      if (own) {
        const float m[4][4] = {{own[0], own[1], own[2], own[3]},
                               {own[4], own[5], own[6], own[7]},
                               {own[8], own[9], own[10], own[11]},
                               {own[12], own[13], own[14], own[15]}};
        // Takes the diagonal as the scale and the last four values, a GL matrix's translation, as
        // the offset; the remaining entries are dropped. A matrix halving s and t gives (0.5, 0.5,
        // 1, 1) and (0, 0, 0, 0).
        const float scale[8] = {m[0][0], m[1][1], m[2][2], m[3][3], m[3][0], m[3][1], m[3][2], 0};
        std::memcpy(vectors, scale, sizeof vectors);
      }
      // Unit 3, for instance, fills registers 86 and 87. A texture without its own transform still
      // sends ones and zeros, which clears the scale an earlier texture left there.
      mVertexProgramManager->SetGlobalConstants(80 + 2 * u, vectors, 2);
    }
  }
}
