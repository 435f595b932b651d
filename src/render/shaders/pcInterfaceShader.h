#pragma once
// pcInterfaceShader: the menus' and the HUD's flat, already-transformed elements (bitmaps,
// masked bitmaps, glyph caches, vector shapes), drawn immediately over the frame without depth,
// blended (or additive), with an optional drop shadow: the element drawn first in black at half
// its alpha, offset by (+2, -2) in its own units, and only where the element itself does not
// cover at all (stencil bit 0x80 marks its pixels for the shadow's draw and is cleared by its
// own), so that a translucent element shows no shadow through itself, not even through the
// filtered edges of a thin stroke. The owning element sets the mode
// and the drop shadow before every draw.
//
// The coloured-bitmap mode draws a run of neighbouring bitmaps gathered into one primitive:
// each vertex carries its element's colour and is already placed by its element's matrix, so
// the world is the identity. Its drop shadow is drawn with the item's colour as the bitmap
// mode's is (black at half the alpha): a run with a shadow holds elements of one alpha.

#include <cstdint>

#include "core/VekHash.h"
#include "render/shaders/pcVuvShader.h"

class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcInterfaceShader : public pcVuvShader {
 public:
  // The states are the modes (Mode below), and one more: a bitmap with a texture.
  static constexpr uint32_t kStateTexturedBitmap = 3;
  static constexpr uint32_t kStateCount = 4;
  // The programs' constants: vertex c31 the drop shadow's offset, pixel c0 the colour.
  static constexpr uint32_t kShadowOffsetRegister = 31;
  static constexpr uint32_t kPixelColorRegister = 0;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Interface").Get();
  enum Mode : int32_t { kMasked = 0, kVector = 1, kBitmap = 2, kColouredBitmap = 3 };
  // The coloured-bitmap vertex: position, colour (blue, green, red, alpha), texture coordinates.
  static constexpr uint32_t kColouredBitmapFormat = 0x282;
  // Whether the kind draws without programs, the only way the coloured-bitmap mode is drawn.
  static bool DrawsColouredBitmaps();

  // No phase bit: the interface draws immediately, never through the queues.
  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override { return 32; }
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  bool m_bDropShadow = false;
  int32_t m_iMode = kBitmap;
  // The element's blend mode: additive, or alpha blending.
  void SetAdditive(bool on);
  bool IsAdditive() const;
  uint32_t GetTexture(int stage) const { return stage == 0 ? m_uiTexture0 : m_uiTexture1; }
  uint32_t GetFlags() const { return m_uiFlags; }
  void SetFlags(uint32_t flags) { m_uiFlags = flags; }
  void SetTexture(int stage, uint32_t nameHash) { (stage == 0 ? m_uiTexture0 : m_uiTexture1) = nameHash; }

  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  // 0 masked, 1 vector, 2 bitmap without texture, 3 bitmap with one (coloured bitmaps alike).
  uint32_t GetState_Fixed(const RenderItem*) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t, uint32_t) const {}
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const { return GetState_Fixed(item); }
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;
  static void BeginCommon();
  // The bitmap's texture stages, coloured by the factor or by the vertices.
  void BitmapStages(bool vertexColour) const;
  // Textures on stages 0 and 1 and the destination factor.
  void ItemTextures() const;
  // The format of the mode; null for an unknown mode.
  const pcVuvVertexFormat* ModeFormat() const;

  static pcInterfaceShader* s_Factory;
  static PipelineTables s_tables;
  static const pcVuvVertexFormat* s_pBitmapTexVertexFormat;
  static const pcVuvVertexFormat* s_pBitmapPosVertexFormat;
  static const pcVuvVertexFormat* s_pMaskedVertexFormat;
  static const pcVuvVertexFormat* s_pVectorVertexFormat;
  static const pcVuvVertexFormat* s_pColouredVertexFormat;

  uint32_t m_uiTexture0 = 0;
  uint32_t m_uiTexture1 = 0;
  uint32_t m_uiFlags = 0;
};
