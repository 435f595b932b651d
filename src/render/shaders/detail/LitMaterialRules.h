#pragma once
// The rules the lit model materials share (normal, bump, specular-map, detail, foliage and
// scroll shaders): the derived terms of the material flags, the material colour of an item,
// the diffuse texture choice with its shading-state parameters, the blend and alpha-test
// rules, the fixed-function vertex-colour states, the fade ramp stage, the fade-only pass, the
// shadow-map stage, the texture constants c30-c32 and the sun frame of the specular kinds.
// Each kind keeps its own members and statics and calls these with them; where a kind differs
// it says so in its own file. Everything sets states through the renderer's cache, except the
// device material, which goes to the device directly. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/RenderItem.h"
#include "render/pcVuvSegment.h"
#include "render/shaders/detail/KindRegistration.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class VuvTexture;
class pcVuvVertexFormat;
struct pcVuvVertexShaderConstantRegister;

namespace lit {

// Render states (D3DRS_ numbers) the lit kinds set.
inline constexpr uint32_t kZWrite = 14;
inline constexpr uint32_t kAlphaTest = 15;
inline constexpr uint32_t kSrcBlend = 19;
inline constexpr uint32_t kDestBlend = 20;
inline constexpr uint32_t kZFunc = 23;
inline constexpr uint32_t kAlphaRef = 24;
inline constexpr uint32_t kAlphaFunc = 25;
inline constexpr uint32_t kAlphaBlend = 27;
inline constexpr uint32_t kFogEnable = 28;
inline constexpr uint32_t kSpecularEnable = 29;
inline constexpr uint32_t kTextureFactor = 60;
inline constexpr uint32_t kAmbient = 139;
inline constexpr uint32_t kColorVertex = 141;
inline constexpr uint32_t kNormalizeNormals = 143;
inline constexpr uint32_t kDiffuseSource = 145;
inline constexpr uint32_t kSpecularSource = 146;
inline constexpr uint32_t kAmbientSource = 147;
inline constexpr uint32_t kEmissiveSource = 148;
inline constexpr uint32_t kColorWrite = 168;
// Values.
inline constexpr uint32_t kCmpEqual = 3;
inline constexpr uint32_t kCmpGreater = 5;
inline constexpr uint32_t kBlendZero = 1;
inline constexpr uint32_t kBlendOne = 2;
inline constexpr uint32_t kBlendSrcColor = 3;
inline constexpr uint32_t kBlendSrcAlpha = 5;
inline constexpr uint32_t kBlendInvSrcAlpha = 6;
inline constexpr uint32_t kBlendDestAlpha = 7;
inline constexpr uint32_t kBlendInvDestAlpha = 8;
inline constexpr uint32_t kBlendDestColor = 9;
inline constexpr uint32_t kAddressWrap = 1;
inline constexpr uint32_t kAddressClamp = 3;
inline constexpr uint32_t kTexFilterNone = 0;

inline constexpr float kInv255 = 1.0f / 255.0f;
inline constexpr VuvColor kWhite{255, 255, 255, 255};
// Textures several kinds bind by name.
inline constexpr uint32_t kLinearRamp = VekHash("linear_ramp").Get();
inline constexpr uint32_t kSpecularSpotMap = VekHash("specularspot").Get();

// Material flag 0x8: the bump material has a specular highlight (the specular-map kind adds it
// to every material).
inline constexpr uint32_t MATERIAL_SPECULAR = 0x8;
// Items that never receive the world shadow map: sort-last, post-shadow and vertex-lit ones.
inline constexpr uint32_t kNoShadowItemFlags =
    RENDERITEM_SORTLAST | RENDERITEM_POSTSHADOW | RENDERITEM_VERTEXLIT;

// ---- derived terms of the material flags ----
inline bool IsTransparent(uint32_t flags) { return (flags & 0x84) != 0; }
inline bool IsAnyAlpha(uint32_t flags) { return (flags & 0x86) != 0; }
inline bool IsHardEdged(uint32_t flags) { return (flags & MATERIAL_HARDEDGED) != 0; }
inline bool IsAdditive(uint32_t flags) { return (flags & MATERIAL_ADDITIVE) != 0; }
// A hard-edged material that is not additive is not transparent.
uint32_t KeepFlags(uint32_t flags);
// The material colour of an item: per channel trunc(m * (i * 1/255) + 0.5).
VuvColor MaterialColor(const VuvColor& material, const VuvColor& item);
D3DCOLORVALUE ColorValue(const VuvColor& c);
// Blended item: transparent material, a material colour alpha below 255, or a z-writing
// transparent item.
bool IsBlendedItem(uint32_t flags, uint8_t materialAlpha, const RenderItem* item);
// The item takes the world shadow map: shadow maps on, the item lit, none of the exempt flags.
bool IsShadowed(const RenderItem* item);
inline bool ZPrepassed(const RenderItem* item) {
  return (item->m_uiFlags & RENDERITEM_ZPREPASSED) != 0;
}

// ---- creation ----
// The two data values a level's segment hands to SetData: true when both are finite numbers;
// otherwise a warning naming the kind, and the kind keeps the values it had.
bool MaterialDataIsFinite(const char* kind, float a, float b);
// The requested vertex format: base plus the source's blend weights, texture coordinates
// (withTex: when the source has them) and its lighting colour, else its colour.
uint32_t RequestedFormat(uint32_t base, uint32_t source, bool withTex);
// The drawing format and the z-prepass format (none for a transparent material; the hard
// mask for a hard-edged material, the other mask otherwise).
void MakeFormats(uint32_t source, uint32_t requested, uint32_t flags, uint32_t hardMask,
                 uint32_t otherMask, const pcVuvVertexFormat** format,
                 const pcVuvVertexFormat** zFormat);
// The second texture of a list: only a list of two or more holds one.
inline uint32_t SecondTexture(const uint32_t* textures, uint32_t count) {
  return (textures && count >= 2) ? textures[1] : 0;
}

// ---- states through the renderer's cache ----
void Rs(uint32_t state, uint32_t value);
void Tss(uint32_t stage, uint32_t type, uint32_t value);
void Samp(uint32_t sampler, uint32_t type, uint32_t value);
void LinearFilters(uint32_t sampler);
void Address(uint32_t sampler, uint32_t mode);
// Wrapped addressing and linear filters on a sampler.
void WrapLinear(uint32_t sampler);
void DisableStage(uint32_t stage);
void ColorOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2 = 0);
void AlphaOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2 = 0);
// Stage 0: diffuse x texture, texture coordinates 0, wrapped addressing.
void DiffuseTimesTexture();
void BindTexture(uint32_t stage, uint32_t nameHash);

// The near-scene fade looked up in "linear_ramp" by view depth on a stage (the fade-only pass
// sets only the address modes, not the filters).
void FadeRampStage(uint32_t stage, bool filters = true);
// A pass that writes only the fade into the frame buffer's alpha where the depth is equal.
void FadeOnlyPass();
// The current camera's world matrix with its Z axis negated.
VekMatrix CameraZNegated();
// The world shadow map on a stage, projected from camera-space positions.
void ShadowMapStage(uint32_t stage);

// ---- per item ----
// Cull mode: none for a double-sided material, else back faces.
void SetCullMode(uint32_t flags);
// The blend rule of an item: blended items blend (with their source factor when
// blendEnable), write depth only without any-alpha flag and without a z-prepass, and take
// the destination factor and fog of the additive flag; others do not blend and write depth
// unless z-prepassed.
void SetBlendRules(uint32_t flags, const RenderItem* item, bool blended, bool blendEnable);
// The destination factor and fog of a blended material (invSrc: the non-additive factor).
void SetDestBlend(uint32_t flags, uint32_t invSrc = kBlendInvSrcAlpha);
// The z-write rule of an opaque pass.
void ZWriteUnlessPrepassed(const RenderItem* item);
// Any-alpha materials alpha-test at the reference, others do not.
void SetAlphaTest(uint32_t flags, uint8_t alphaRef);
// The device material (set on the device directly, not through the cache).
void SetDeviceMaterial(const D3DMATERIAL9& material);
// The material sources by the item's vertex format: a lighting colour is emissive, a plain
// colour diffuse and ambient, neither switches vertex colours off. Returns the format flags.
uint32_t SetVertexColorSources(const RenderItem* item);
// Vertex-colour states by the item's vertex format; with plain colours, no lights and a
// material colour other than white, the ambient is that colour.
void SetVertexColorStates(const RenderItem* item, const VuvColor& c);

// The item's diffuse texture: its shading state's texture and transform (t1..t6, when its
// enable word is set), else the shader's own and none. Returns whether a transform was taken.
bool ChooseDiffuseTexture(const RenderItem* item, uint32_t own, uint32_t* texture,
                          float transform[6]);
// Binds the chosen texture on stage 0; returns whether a transform was taken.
bool BindDiffuseTexture(const RenderItem* item, uint32_t own, float transform[6]);
// Stage 0's fixed-function texture transform (null: disabled).
void SetFixedTextureTransform(const float* transform);
// The vertex-shader constants of the lit kinds' programs: the material colour, then the two
// rows of the texture transform.
inline constexpr uint32_t kMaterialColorRegister = 30;
inline constexpr uint32_t kTextureTransformRegister = 31;  // and the next
inline constexpr uint32_t kTextureConstantCount = 3;
// c30 = colour, c31 and c32 the transform rows (identity rows for null), into locked
// registers (indexed by register number) or locked and unlocked here.
void FillTextureConstants(pcVuvVertexShaderConstantRegister* r, const VuvColor& c,
                          const float* transform);
void WriteTextureConstants(const VuvColor& c, const float* transform);
// The format loaded and the item's primitive drawn.
void DrawWith(const RenderItem* item, const pcVuvVertexFormat* format);
// The z-prepass of the normal, bump and scroll kinds: the cull mode; for a hard-edged
// material its colour, texture (stage 0, wrapped), alpha reference a >> 1 and constants
// c30-c32 (the given transform, else the texture choice's); then the reduced format's draw.
void RenderZPrepass(const RenderItem* item, uint32_t flags, const VuvColor& color,
                    uint32_t texture, const pcVuvVertexFormat* zFormat,
                    const float* fixedTransform = nullptr);

// ---- registration ----
// The shared registration under the lit rules' name, for kinds that use the namespace.
using KindRegistration = shader_detail::KindRegistration;

// ---- the normal shader's states, which the scroll kind takes over ----
// Fixed-function states.
enum NormalFixedState : uint32_t {
  kNormalFixedFarScene = 0,   // not the near scene
  kNormalFixedOpaque = 1,
  kNormalFixedHardEdged = 2,  // opaque hard-edged: colour, then the fade-only pass
  kNormalFixedBlended = 3,
  kNormalFixedShadowed = 4,   // opaque, receives the world shadow map; then the fade-only pass
  kNormalFixedStateCount = 5,
};
// Prog1 states: the first five, then states 1 to 4 again receiving the world shadow map.
enum NormalProg1State : uint32_t {
  kNormalProg1FarScene = 0,
  kNormalProg1Opaque = 1,
  kNormalProg1HardEdged = 2,
  kNormalProg1Blended = 3,
  kNormalProg1BlendedHardEdged = 4,
  kNormalProg1ShadowedOpaque = 5,
  kNormalProg1ShadowedBlendedHardEdged = 8,
};
// What a Prog1 state adds to take the world shadow map.
inline constexpr uint32_t kNormalProg1Shadowed = kNormalProg1ShadowedOpaque - kNormalProg1Opaque;
// The Prog1 state without its shadow map.
inline uint32_t NormalProg1Unshadowed(uint32_t state) {
  return state > kNormalProg1BlendedHardEdged ? state - kNormalProg1Shadowed : state;
}
// A Prog1 state that receives the world shadow map.
inline bool IsNormalProg1Shadowed(uint32_t state) {
  return state >= kNormalProg1ShadowedOpaque && state <= kNormalProg1ShadowedBlendedHardEdged;
}
// The passes of a two-pass state: the hard-edged and shadowed fixed-function states draw the
// colour first and the fade-only pass second.
inline constexpr uint32_t kFirstPass = 0;
inline constexpr uint32_t kSecondPass = 1;
inline constexpr pcVuvShaderDef::FixedFunctionStateT kNormalFixedStates[kNormalFixedStateCount] = {
    {1, {0x42, 0, 0, 0}}, {1, {0x42, 0, 0, 0}},    {2, {0x42, 0x21, 0, 0}},
    {1, {0x42, 0, 0, 0}}, {2, {0x42, 0x21, 0, 0}},
};
uint32_t NormalFixedState(uint32_t flags, uint8_t materialAlpha, const RenderItem* item);
uint32_t NormalProg1State(uint32_t flags, uint8_t materialAlpha, const RenderItem* item);
// The fixed-function group set-up (scrolled: stage 0 takes a 2-D texture transform).
void BeginNormalFixed(uint32_t state, uint32_t pass, bool scrolled);
// The per-item vertex colours, cull mode, blending, depth writes and alpha test of the
// fixed-function states; returns whether the pass draws the diffuse texture.
bool NormalFixedItemStates(const RenderItem* item, uint32_t pass, uint32_t flags,
                           const VuvColor& c);
// Cull mode, blending and alpha test of a Prog1 item (a >> 1 only in the far scene).
void NormalProg1ItemStates(const RenderItem* item, uint32_t flags, const VuvColor& c);

// The sun's frame of the specular kinds: its direction and two axes across it, rebuilt only
// when the sun direction changes.
struct SunFrame {
  VekVector3 dir{0.0f, 0.0f, 0.0f};
  VekVector3 x{0.0f, 0.0f, 0.0f};
  VekVector3 y{0.0f, 0.0f, 0.0f};
  // Follows the renderer's sun direction; true when it was rebuilt.
  bool Refresh();
};
// The stage-1 transform that maps camera-space reflection vectors onto the "specularspot"
// texture centred on the sun, scaled by k.
VekMatrix SpecularSpotTransform(const SunFrame& sun, float k);
// Stage 1 with "specularspot" looked up by the reflection vector.
void SpecularSpotStage(uint32_t spotHash);
// The additive specular pass of the fixed-function pipelines: the specular colour weighted by
// the diffuse texture's alpha (the gloss), times the spot (normalize: normals renormalised).
void SpecularSpotPass(uint32_t spotHash, bool normalize);
// Stage 1 passes the colour on and takes the fade into alpha (alphaOp SELECTARG1) or
// multiplies it in (MODULATE; textureFirst: with the texture as the first argument); stage 2
// off.
void FadeOnStage1(uint32_t alphaOp, bool textureFirst = false);
// Stage 1 multiplies the colour by the world shadow map and passes the alpha on; stage 2 off.
void ShadowOnStage1();
// A pass writing colour and alpha, neither blended nor alpha-tested.
void OpaquePassStates();
// The lit texture's colour with the fade into alpha from stage 1 (stage 0 diffuse x texture).
void OpaqueColorAndFadePass();
// The far scene of the specular kinds: diffuse x texture with the diffuse alpha, stage 1 off.
void FarSceneSpecularPass();
// A pass blending by source alpha, alpha-tested above the reference, colour writes only.
void BlendedPassStates();

}  // namespace lit
