#pragma once
// pcRefractionShader: transparent geometry that shows the scene behind it distorted (the
// heat shimmer). The back-buffer copy in buffer slot 2, or a given refraction texture, is
// projected onto the geometry in screen space, its coordinates perturbed by a scrolling bump
// texture under a rotating bump matrix, and tinted by the diffuse texture and the colours.
//
// Fixed and Prog1. The distorted Fixed state runs the kind's own program files (bound on the
// device directly, unbound after the group); without ARB fragment programs, or when a file is
// missing or rejected (one warning, no program), distortion stays off. A distorted pass with
// neither a refraction map nor buffer slot 2 draws nothing. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "render/RenderItem.h"
#include "render/shaders/WaterTexturePair.h"
#include "render/shaders/pcVuvShader.h"

#include "port/d3d/BXD3DStates.h"

class BXIDirect3DPixelShader;
class BXIDirect3DVertexShader;
class VuvTexture;
class pcVuvVertexFormat;
namespace shader_detail {
struct KindRegistration;
}  // namespace shader_detail

class pcRefractionShader : public pcVuvShader {
 public:
  // Fixed-function states.
  enum FixedState : uint32_t {
    kFixedFarScene = 0,
    kFixedUnused = 1,  // defined, never chosen
    kFixedNear = 2,    // the diffuse texture with the near-scene fade
    kFixedDistortedWithoutDiffuse = 3,  // the bump-distorted refraction alone
    kFixedDistortedPrograms = 4,        // near, distorted, by the kind's own programs
    kFixedStateCount = 5,
  };
  // Prog1 states.
  enum Prog1State : uint32_t {
    kProg1FarScene = 0,
    kProg1Distorted = 1,
    kProg1Near = 2,
    kProg1DistortedWithoutDiffuse = 3,
  };
  // The programs' vertex constants: c2-c5 the view-projection and c7 the fade (the own
  // programs' state), c30 the colour, c31-c32 the diffuse transform, c33-c34 the bump
  // transform, c35 the projection's scale and offset, c36 the bump's projection switch, c38-c39
  // the bump matrix.
  static constexpr uint32_t kViewProjectionRegister = 2;
  static constexpr uint32_t kFadeRegister = 7;
  static constexpr uint32_t kColorRegister = 30;
  static constexpr uint32_t kDiffuseTransformRegister = 31;
  static constexpr uint32_t kBumpTransformRegister = 33;
  static constexpr uint32_t kProjectionRegister = 35;
  static constexpr uint32_t kProjectedBumpRegister = 36;
  static constexpr uint32_t kBumpMatrixRegister = 38;
  static constexpr uint32_t s_uiRenderTypeHash = VekHash("Refraction").Get();
  static constexpr uint32_t kuiLinearRamp = VekHash("linear_ramp").Get();
  static constexpr uint32_t kProgramId = 0xFEFFFF01u;
  static constexpr uint32_t kFlagTwoSided = 0x10000;

  // Submitting an item without its own map asks for the frame's copy of the screen behind it.
  uint32_t GetRenderPhase(const VuvColor&, const VuvShadingState*) const override;
  uint32_t GetRenderTypeHash() const override { return s_uiRenderTypeHash; }
  void Bind() override;
  pcVuvShader* _Create(uint32_t vertexFormat, const uint32_t* textureHashes, uint32_t numTextures,
                       uint32_t flags, const VuvColor& color0,
                       const VuvColor& color1) const override;
  void _StaticInit() override;
  pcVuvShaderDef* GetShaderDef() const override { return &s_shaderDef; }
  void InitFixedFunctionShaderDef() override;

  static void _RegisterKind();

  // Texture hashes (0: none) with their transforms; a null transform clears its flag.
  virtual void SetDiffuseMap(uint32_t textureHash, VuvTextureTransform* transform);
  virtual void SetBumpMap(uint32_t textureHash, VuvTextureTransform* transform);
  // Null: buffer slot 2, the back-buffer copy, which holds the view over the whole texture. A
  // map laid out as the screen (a buffer drawn into at the view's own place, as the far
  // scene's is) is read at the view's place by the fixed-function distortion; the program
  // states read every map over the view as a whole.
  virtual void SetRefractionMap(VuvTexture* texture, bool atViewPlace = false) {
    m_pRefractionMap = texture;
    m_bMapAtViewPlace = atViewPlace;
  }
  virtual void SetDistortionScale(float scale) { m_fDistortionScale = scale; }

  const pcVuvVertexFormat* m_pVertexFormat = nullptr;
  uint32_t m_uiFlags = 0;
  VuvColor m_color{255, 255, 255, 255};
  VuvTextureTransform m_diffuseTransform{};
  VuvTextureTransform m_bumpTransform{};
  float m_fDistortionScale = 0.015f;
  uint32_t m_uiDiffuseTextureHash = 0;
  uint32_t m_uiBumpTextureHash = 0;
  VuvTexture* m_pRefractionMap = nullptr;
  bool m_bMapAtViewPlace = false;

  static BXIDirect3DVertexShader* s_pVertexShader;
  static BXIDirect3DPixelShader* s_pPixelShader;
  static bool s_projectedBump;
  static bool s_bumpEnable;
  static D3DMATERIAL9 s_d3dMat;
  static VekMatrix s_bumpMat;
  static VekMatrix s_refractionTexMat;
  static pcVuvShaderDef s_shaderDef;

 private:
  friend struct shader_detail::KindRegistration;

  // Fixed distortion: ARB fragment programs with both files loaded, and the distortion switch.
  static bool Distort();

  uint32_t GetState_Fixed(const RenderItem* item) const;
  void Begin_Fixed(uint32_t state, uint32_t pass) const;
  void End_Fixed(uint32_t state, uint32_t pass) const;
  void Render_Fixed(const RenderItem* item, uint32_t pass) const;
  uint32_t GetState_Prog1(const RenderItem* item) const;
  void Begin_Prog1(uint32_t state, uint32_t pass) const;
  void End_Prog1(uint32_t, uint32_t) const {}
  void Render_Prog1(const RenderItem* item, uint32_t pass) const;

  // The item colour: the creation colour times the item's.
  VuvColor ItemColor(const RenderItem* item) const { return m_color * item->m_color; }
  void SetCull() const;
  // The texture refracted: the given map, else buffer slot 2; null when neither exists.
  const VuvTexture* RefractedTexture() const;
  // c30-c36 and the bump stages of a distorted pass; false when there is nothing to refract.
  bool SetDistortedPass(const RenderItem* item) const;

  static pcRefractionShader* s_Factory;
  static PipelineTables s_tables;
};
