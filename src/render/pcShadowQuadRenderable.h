#pragma once
// pcShadowQuadRenderable: turns the stencil marks of the near scene's shadow volumes into
// shadow. Right after the opaque and shadow flush (front-end list 4, first in it) it draws a
// whole-screen quad with the "ShadowQuad" render type, which darkens every pixel whose
// stencil value is not 0, and then the frame's drop shadows; with stencil shadows off it
// draws only the drop shadows.
//
// The front end makes the one instance at state entry (not without rendering) and destroys
// it at state exit. The screen-space shadow mask of the programmable pipeline is not made:
// every pipeline draws the quad as the fixed-function one does. Main thread only.

#include <cstdint>

#include "render/Renderable.h"

class pcVuvPrimitive;
class pcVuvShader;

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

  // Made by the front end's Init (unless rendering is off), destroyed by its Cleanup.
  static void Create();
  static void Destroy();
  static inline pcShadowQuadRenderable* s_pInstance = nullptr;
  static const uint32_t kuiShadowQuadShader;  // "ShadowQuad"
  static const uint32_t kuiClearShader;       // "Clear"

 private:
  pcVuvPrimitive* mQuad = nullptr;
  pcVuvShader* mShadowShader = nullptr;
  pcVuvShader* mClearShader = nullptr;
};
