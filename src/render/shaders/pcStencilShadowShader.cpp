/*
 * Draws shadow volumes by setting stencil, depth and culling states around the draw call, once for
 * fixed function and once for programs. Begin sets what the volumes of a group share, through
 * BeginCommon; Render then sets what depends on the item, taken from a VolumeRule, and draws.
 * _StaticInit must run first on the device, because its choice between one two-sided draw and two
 * one-sided draws steers both paths. A volume whose DrawFormat is null is skipped.
 */
#include "render/shaders/pcStencilShadowShader.h"

#include "core/VekError.h"
#include "render/RenderItem.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/detail/EffectKindRules.h"
#include "render/shaders/detail/LitMaterialRules.h"

#include "port/d3d/BXGLExtensions.h"

using namespace fx;
using lit::Rs;

pcVuvShaderDef pcStencilShadowShader::s_shaderDef("stencilshadow_shader.xml");
pcStencilShadowShader* pcStencilShadowShader::s_Factory = nullptr;
pcVuvShader::PipelineTables pcStencilShadowShader::s_tables;
bool pcStencilShadowShader::s_bTwoSidedStencilTest = false;
float pcStencilShadowShader::s_fShadowVolumeLitOffset = 0.0f;
const pcVuvVertexFormat* pcStencilShadowShader::s_pSkinnedInputFormat[4] = {};
bool pcStencilShadowShader::s_warnedMode[4] = {};

namespace {

// The one-pass, two-sided stencil operations and the depth function of a volume.
struct VolumeRule {
  // The depth function differs between the two rules, so it is set for each item in Render and not
  // in Begin.
  uint32_t zFunc;
  uint32_t cwPass, ccwPass;           // two-sided
  pcVuvCullT firstCull, secondCull;   // one-sided: first draw increments, second decrements
};
constexpr VolumeRule kZPass{kCmpLessEqual, kStencilDecr, kStencilIncr, pcVuvCull_Front,
                            pcVuvCull_Back};
// The exact mirror of kZPass: comparison, operations and cull order swap together. A scene point
// inside a volume has one face before it and one behind. Z-pass counts the near face as +1 and
// z-fail counts the far one as +1, so both rules agree on the stencil value. The inverted
// comparison lets hidden faces pass, which is why the depth-fail operation can stay at keep.
constexpr VolumeRule kZFail{kCmpGreaterEqual, kStencilIncr, kStencilDecr, pcVuvCull_Back,
                            pcVuvCull_Front};

const VolumeRule& RuleOf(const RenderItem* item) {
  return (item->m_uiFlags & RENDERITEM_ZFAIL) ? kZFail : kZPass;
}

// An item without a primitive draws nothing, though its states have been set by then.
void Draw(const RenderItem* item) {
  if (item->m_pPrim) item->m_pPrim->Draw();
}

}  // namespace

void pcStencilShadowShader::_RegisterKind() {
  shader_detail::KindRegistration::Register(s_Factory, s_tables);
}

void pcStencilShadowShader::Bind() { _BindPipeline(s_tables); }

pcVuvShader* pcStencilShadowShader::_Create(uint32_t f, const uint32_t*, uint32_t, uint32_t,
                                            const VuvColor&, const VuvColor&) const {
  auto* shader = new pcStencilShadowShader();
  shader->Bind();
  // The 0x800 bit selects skinning and starts in mode 1, whose format may still be null; SetMode
  // switches to the other modes.
  if (f & 0x800) {
    shader->m_pFormat = s_pSkinnedInputFormat[0];
    shader->m_eMode = kSkinned1;
  } else {
    shader->m_pFormat = pcVuvVertexFormat::Create(f, f);
    shader->m_eMode = kGPU;
  }
  return shader;
}

void pcStencilShadowShader::_StaticInit() {
  // Clearing the flags lets each mode warn once more after a new start.
  for (bool& warned : s_warnedMode) warned = false;
  // Either extension is enough, since each gives separate operations for the two faces.
  s_bTwoSidedStencilTest = BXGLExtensions::IsExtensionAvailable(BXGL_ATI_separate_stencil) ||
                           BXGLExtensions::IsExtensionAvailable(BXGL_EXT_stencil_two_side);
}

void pcStencilShadowShader::InitFixedFunctionShaderDef() {
  static const pcVuvShaderDef::FixedFunctionStateT kStates[1] = {{2, {0x21, 0, 0, 0}}};
  s_shaderDef.InitFixedFunction(0, 1, kStates);
}

void pcStencilShadowShader::SetMode(uint32_t mode) {
  m_eMode = mode;
  if (mode >= kSkinned1 && mode <= kSkinned4) m_pFormat = s_pSkinnedInputFormat[mode - 1];
}

// Modes 1-4 use entry mode - 1 of the warning flags, so mode 3 sets s_warnedMode[2]. Other modes
// return the format as it is, and the callers skip the draw on null.
const pcVuvVertexFormat* pcStencilShadowShader::DrawFormat() const {
  if (m_eMode >= kSkinned1 && m_eMode <= kSkinned4 && !m_pFormat) {
    if (!s_warnedMode[m_eMode - 1]) {
      s_warnedMode[m_eMode - 1] = true;
      VEK_WARN("stencil shadow mode %u has no input format: its volumes are not drawn", m_eMode);
    }
    return nullptr;
  }
  return m_pFormat;
}

void pcStencilShadowShader::BeginCommon(bool fixed) const {
  Rs(lit::kZWrite, 0);
  Rs(D3DRS_STENCILENABLE, 1);
  Rs(D3DRS_TWOSIDEDSTENCILMODE, s_bTwoSidedStencilTest ? 1 : 0);
  // The stencil test passes everywhere, so only the depth test decides whether a face is counted.
  Rs(D3DRS_STENCILFUNC, kCmpAlways);
  Rs(D3DRS_STENCILZFAIL, kStencilKeep);
  // The counter-clockwise states have an effect only in two-sided mode.
  if (s_bTwoSidedStencilTest) {
    Rs(D3DRS_CCW_STENCILZFAIL, kStencilKeep);
    Rs(D3DRS_CCW_STENCILFUNC, kCmpAlways);
  }
  Rs(D3DRS_STENCILREF, 1);
  Rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
  Rs(kStencilWriteMask, 0xFFFFFFFFu);
  Rs(lit::kAlphaBlend, 0);
  Rs(lit::kColorWrite, 0);
  // Without programs the stages still need a valid setup; their colour is not written because the
  // colour mask is 0.
  if (fixed) {
    lit::ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
    lit::AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
    lit::DisableStage(1);
  }
}

// ---- Fixed ----

uint32_t pcStencilShadowShader::GetState_Fixed(const RenderItem*) const { return 0; }

void pcStencilShadowShader::Begin_Fixed(uint32_t, uint32_t) const { BeginCommon(true); }

void pcStencilShadowShader::Render_Fixed(const RenderItem* item, uint32_t pass) const {
  // With two-sided stencil the first pass has counted both faces, and a second draw would count
  // the volume twice.
  if (s_bTwoSidedStencilTest && pass == kSecondPass) return;
  const pcVuvVertexFormat* format = DrawFormat();
  if (!format) return;
  const VolumeRule& rule = RuleOf(item);
  // The one-sided operation; the two-sided branch below overwrites it, so it has to stay after
  // this line.
  Rs(D3DRS_STENCILPASS, pass == kFirstPass ? kStencilIncr : kStencilDecr);
  Rs(lit::kZFunc, rule.zFunc);
  if (s_bTwoSidedStencilTest) {
    Rs(D3DRS_STENCILPASS, rule.cwPass);
    Rs(D3DRS_CCW_STENCILPASS, rule.ccwPass);
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
  } else {
    VuvRenderer::pcSetCullMode(pass == kFirstPass ? rule.firstCull : rule.secondCull);
  }
  VuvRenderer::pcLoadFormat(format);
  Draw(item);
}

// ---- Prog1 ----

uint32_t pcStencilShadowShader::GetState_Prog1(const RenderItem*) const { return m_eMode; }

void pcStencilShadowShader::Begin_Prog1(uint32_t, uint32_t) const { BeginCommon(false); }

void pcStencilShadowShader::Render_Prog1(const RenderItem* item, uint32_t) const {
  const pcVuvVertexFormat* format = DrawFormat();
  if (!format) return;
  // The locked pointer is indexed by absolute register number, 31 and 32, not from 0. If the lock
  // gives null, the draw goes on with the constants set before.
  if (pcVuvVertexShaderConstantRegister* r =
          VuvRenderer::pcLockVertexShaderConstants(kSunDirectionRegister, 2)) {
    const VekVector3 sun = VuvRenderer::GetSunlightDirection();
    r[kSunDirectionRegister].v[0] = sun.x;
    r[kSunDirectionRegister].v[1] = sun.y;
    r[kSunDirectionRegister].v[2] = sun.z;
    r[kExtrusionRegister].v[0] = item->m_fStencilShadowLength;
    r[kExtrusionRegister].v[1] = s_fShadowVolumeLitOffset;
    r[kExtrusionRegister].v[2] = 0.0f;
    VuvRenderer::pcUnlockVertexShaderConstants(r);
  }
  VuvRenderer::pcLoadFormat(format);
  const VolumeRule& rule = RuleOf(item);
  Rs(lit::kZFunc, rule.zFunc);
  if (s_bTwoSidedStencilTest) {
    Rs(D3DRS_STENCILPASS, rule.cwPass);
    Rs(D3DRS_CCW_STENCILPASS, rule.ccwPass);
    VuvRenderer::pcSetCullMode(pcVuvCull_None);
    Draw(item);
    return;
  }
  // One-sided: the increasing draw comes first, so the decreasing one works on counts already
  // raised. Both happen in one call, whatever the pass.
  Rs(D3DRS_STENCILPASS, kStencilIncr);
  VuvRenderer::pcSetCullMode(rule.firstCull);
  Draw(item);
  Rs(D3DRS_STENCILPASS, kStencilDecr);
  VuvRenderer::pcSetCullMode(rule.secondCull);
  Draw(item);
}
