#pragma once
// The stencil shadow set-up of a modelled object's draw: how long the shadow volume reaches
// (a ray along the sunlight from above the object's render sphere to terrain and static
// objects, at least long enough to clear the sphere) and whether the camera's near plane may
// cut into it (z-fail drawing). Render phase, main thread.

class GameObject;
struct VekVector3;

namespace props_detail {

// centre and radius: the object's render sphere; ignore: the object the ray passes through
// (may be null).
void SetupStencilShadow(const VekVector3& centre, float radius, const GameObject* ignore);

}  // namespace props_detail
