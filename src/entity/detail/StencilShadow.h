#pragma once
// The renderer's stencil shadow settings for one modelled object's draw, which every kind that
// casts a shadow volume shares: how far the volume reaches, and whether the current camera's
// near plane may lie inside it (then the volume is drawn z-fail). Render phase, main thread.

struct VekVector3;

namespace entity_detail {

// A shadow volume of the given length cast from a sphere (centre, radius): the renderer's
// shadow length, and its z-fail test when the camera's near plane (with a margin of 1.33 of its
// width) may lie within the volume's reach.
void SetStencilShadow(const VekVector3& centre, float radius, float length);

}  // namespace entity_detail
