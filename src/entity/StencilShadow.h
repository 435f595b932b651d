#pragma once
// The renderer's stencil shadow settings for one modelled object's draw, which every kind that
// casts a shadow volume shares: how far the volume reaches, and whether the current camera's
// near plane may lie inside it (then the volume is drawn z-fail). Render phase, main thread.

class GameObject;
struct VekVector3;

namespace entity_detail {

// A shadow volume of the given length cast from a sphere (centre, radius): the renderer's
// shadow length, and its z-fail test when the camera's near plane (with a margin of 1.33 of its
// width) may lie within the volume's reach.
void SetStencilShadow(const VekVector3& centre, float radius, float length);

// The shadow volume of a render sphere (centre, radius) under the sun: it reaches along the
// sunlight from the top of the sphere to the first static object or terrain within 50 m, but
// at least far enough to clear the sphere; ignore (may be null) is the object the ray passes
// through. Sets the renderer's shadow (SetStencilShadow) and returns the length.
float CastSunStencilShadow(const VekVector3& centre, float radius, const GameObject* ignore);

}  // namespace entity_detail
