#include "render/Renderable.h"

#include "render/SKRenderer.h"

Renderable::~Renderable() {
  // Taken out here rather than by each derived destructor: a forgotten Deactivate would
  // leave the front end walking a destroyed object.
  SKRenderer::RemoveRenderable(this);
}

void Renderable::Activate(int order) { SKRenderer::AddRenderable(this, mPhase, order); }
void Renderable::Deactivate() { SKRenderer::RemoveRenderable(this); }
bool Renderable::IsActive() const { return SKRenderer::IsRenderableActive(this, mPhase); }
