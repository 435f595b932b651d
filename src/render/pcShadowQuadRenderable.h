#pragma once
// pcShadowQuadRenderable: turns the stencil marks of the near scene's shadow volumes into
// shadow. Right after the opaque and shadow flush (front-end list 4, first in it) it draws a
// whole-screen quad with the "ShadowQuad" render type, which darkens every pixel whose
// stencil value is not 0, and then the frame's drop shadows; with stencil shadows off it
// draws only the drop shadows.
//
// With the programmable pipeline and the world shadow map on, the view is drawn as a
// screen-space shadow mask handed to the light system with its projection: straight into a
// target of buffer 1's size made at Init when that buffer matches the back buffer (size and
// multisampling), its colour the share of the light each pixel keeps (white, darkened by the
// quad and the drop shadows); else on the view made white (its colour kept in a texture of
// the back buffer's size and put back afterwards) and copied into a texture of buffer 1's size
// made at Init. Buffer 1 itself holds the far scene, brought into the frame later.
//
// The front end makes the one instance at state entry (not without rendering) and destroys
// it at state exit. Main thread only.

#include <cstdint>

#include "render/Renderable.h"

class pcVuvPrimitive;
class pcVuvShader;
class VuvTexture;

class pcShadowQuadRenderable : public Renderable {
 public:
  pcShadowQuadRenderable() : Renderable(RENDERABLE_PHASE_POST_SHADOW) {}
  ~pcShadowQuadRenderable() override;

  // The shaders and the quad; enters list 4 at -9997.
  void Init();
  // Leaves the list and releases everything.
  void Cleanup();
  void Render(uint32_t flags) const override;

  const pcVuvPrimitive* GetQuad() const { return mQuad; }
  // The texture the mask is copied into; null when it is drawn straight into its own target.
  const VuvTexture* GetCopyTexture() const { return mCopyTexture; }
  // The target the mask is drawn straight into; null when it is copied.
  const VuvTexture* GetMaskTexture() const { return mMaskTexture; }

  // Made by the front end's Init (unless rendering is off), destroyed by its Cleanup.
  static void Create();
  static void Destroy();
  static inline pcShadowQuadRenderable* s_pInstance = nullptr;
  static const uint32_t kuiShadowQuadShader;  // "ShadowQuad"
  static const uint32_t kuiClearShader;       // "Clear"

 private:
  // The programmable path; false (nothing drawn) without a mask target or copy texture to draw
  // the mask into (or, through a copy, a texture to keep the view's colour in), when the quad
  // darkens the view as without programs.
  bool RenderMask(uint32_t flags) const;

  pcVuvPrimitive* mQuad = nullptr;
  pcVuvShader* mShadowShader = nullptr;
  pcVuvShader* mClearShader = nullptr;
  VuvTexture* mCopyTexture = nullptr;  // owned
  VuvTexture* mViewTexture = nullptr;  // owned; the view's colour while the mask is drawn on it
  mutable VuvTexture* mMaskTexture = nullptr;  // owned; made at the first mask
};
