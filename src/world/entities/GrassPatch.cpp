/*
 * Places one patch of a grass type in the scene. The constructor reduces the placement to an
 * upright matrix and takes the render sphere from the type's generated centre and radius. Render
 * works in two steps: the scene walk queues the patch, and the transparent pass draws it through
 * the type.
 */
#include "world/entities/GrassPatch.h"

#include "entity/LodData.h"
#include "render/VuvSceneManager.h"
#include "world/entities/GrassPatchClass.h"

VekMatrix GrassPatch::UprightMatrix(const VekMatrix& placement) {
  VekMatrix m;
  m.Reset();
  const VekVector3 y = placement.GetYAxis();
  // An up axis of (0, 1, 0) gives x = (1, 0, 0) and z = (0, 0, 1), so a turn about the up axis is
  // dropped.
  const VekVector3 x = Normalize(CrossProduct(VekVector3(0.0f, 0.0f, -1.0f), y));
  m.SetXAxis(x);
  m.SetYAxis(y);
  m.SetZAxis(Normalize(CrossProduct(x, y)));
  m.SetTranslation(placement.GetTranslation());
  return m;
}

GrassPatch::GrassPatch(GrassPatchClass* type, const VekMatrix& placement)
    : VuvSceneObject(&noloddata), mMatrix(UprightMatrix(placement)), mClass(type) {
  SetRenderPos(mMatrix.ApplyTransform(type->mCenter));
  SetRenderRadius(type->mRadius);
  Activate();
  GrassPatchClass::GetObjects().Add(&mObjectNode, this);
}

EntityClass* GrassPatch::GetEntityClass() { return mClass; }
const EntityClass* GrassPatch::GetEntityClass() const { return mClass; }

void GrassPatch::Render(uint8_t, float, uint32_t flags) {
  VuvSceneManager* scene = VuvSceneManager::sInstance;
  if (scene != nullptr && !scene->IsInTransparentPass()) {
    scene->AddTransparentObject(this);
    return;
  }
  mClass->RenderMaxDist(mMatrix, mClass->mRenderDistance, VuvColorValue{1.0f, 1.0f, 1.0f, 1.0f},
                        flags);
}
