/*
 * Places one leaf patch, draws it through its type and keeps its falling leaves topped up. Render
 * queues the patch during the scene walk and draws it in the transparent pass; if the type reports
 * it visible, missing leaves are taken from the shared manager. Each leaf is counted in
 * mActiveLeaves and given back through DeactivateLeaf. RayTest is a cheap sphere check, while
 * RayHit works on the dome's real half-axes.
 */
#include "world/entities/LeafPatch.h"

#include "collision/CollisionManager.h"
#include "collision/CollisionUtil.h"
#include "core/VekRandom.h"
#include "entity/LodData.h"
#include "entity/PropertyValue.h"
#include "render/SKRenderer.h"
#include "render/VuvSceneManager.h"
#include "world/FallingLeafParticle.h"
#include "world/LeafParticleManager.h"
#include "world/entities/GrassPatch.h"
#include "world/entities/LeafPatchClass.h"

LeafPatch::LeafPatch(LeafPatchClass* type, const VekMatrix& placement)
    : VuvSceneObject(&noloddata),
      CollisionObject(kCollisionLeafPatch, nullptr),
      mMatrix(GrassPatch::UprightMatrix(placement)),
      mClass(type),
      mRenderDistance(type->mRenderDistance) {
  auto& entry = GetGridEntry();
  entry.SetCollisionCenter(mMatrix.GetTranslation());
  entry.SetCollisionRadius(type->mDomeRadius);
  // The type's centre and radius must be ready by now, because they are copied into the render
  // sphere once.
  SetRenderPos(mMatrix.ApplyTransform(type->mCenter));
  SetRenderRadius(type->mRadius);
  Activate();
  // One roll shared by the three channels varies the brightness, and a smaller one for each varies
  // the hue. A base of 0.1 puts every channel between 0.8 and 0.9.
  const float base = 0.2f * VekRandom::GetGlobalFloat();
  mTint.b = 0.7f + base + 0.1f * VekRandom::GetGlobalFloat();
  mTint.g = 0.7f + base + 0.1f * VekRandom::GetGlobalFloat();
  mTint.r = 0.7f + base + 0.1f * VekRandom::GetGlobalFloat();
  mTint.a = 1.0f;
  // Vines, and types that drop no leaves, get no body in the collision manager.
  if (type->mShape != LeafPatchClass::kVine && type->mFallingLeaves != 0) {
    CollisionManager::AddLeafPatchBody(this);
  }
  LeafPatchClass::GetObjects().Add(&mObjectNode, this);
}

EntityClass* LeafPatch::GetEntityClass() { return mClass; }
const EntityClass* LeafPatch::GetEntityClass() const { return mClass; }

void LeafPatch::SetProperty(uint32_t hash, const char* value) {
  if (hash == kRenderDistanceKey) entity_detail::SetFloat(value, mRenderDistance);
}

void LeafPatch::Render(uint8_t, float, uint32_t flags) {
  VuvSceneManager* scene = VuvSceneManager::sInstance;
  if (scene != nullptr && !scene->IsInTransparentPass()) {
    scene->AddTransparentObject(this);
    return;
  }
  float unused = 0.0f;
  const bool visible =
      mClass->RenderMaxDist(mMatrix, unused, flags, SKRenderer::GetNearSceneFadeEnd(), mTint);
  if (!visible || mActiveLeaves >= mClass->mFallingLeaves) return;
  // Fixed before the loop, because mActiveLeaves changes inside it. With 8 leaves allowed and 5
  // active, three are requested.
  const int missing = mClass->mFallingLeaves - mActiveLeaves;
  for (int n = 0; n < missing; ++n) {
    FallingLeafParticle* leaf = LeafParticleManager::GetFreeLeaf();
    // No free leaf is not an error: the shortfall remains and is tried again at the next visible
    // draw.
    if (leaf == nullptr) continue;
    const float r1 = VekRandom::GetGlobalFloat();
    const float r2 = VekRandom::GetGlobalFloat();
    const float r3 = VekRandom::GetGlobalFloat();
    // A random point in a box around the patch position, along the world axes. With a dome radius
    // of 4, a roll of 0.75 gives an offset of 2.
    const VekVector3 at =
        mMatrix.GetTranslation() +
        VekVector3(mClass->mDomeRadius * (2.0f * r3 - 1.0f),
                   mClass->mDomeHeight * mClass->mVerticalScale * (2.0f * r2 - 1.0f),
                   mClass->mDomeRadius * (2.0f * r1 - 1.0f));
    // Count first: a leaf taken over from this very patch tells it at the restart.
    ++mActiveLeaves;
    leaf->RespawnLeaf(at, this, FallingLeafParticle::kRandom);
  }
}

void LeafPatch::DeactivateLeaf() {
  // Held at zero, since a negative count would make Render ask for more leaves than the type
  // allows.
  if (mActiveLeaves > 0) --mActiveLeaves;
}

bool LeafPatch::RayTest(const VekVector3& origin, const VekVector3& direction,
                        float length) const {
  const auto& entry = GetGridEntry();
  const VekVector3 c = entry.GetCollisionCenter();
  const float r2 = entry.GetCollisionRadius() * entry.GetCollisionRadius();
  const VekVector3 end = origin + direction * length;
  // True only for a segment that starts on or outside the sphere and ends in it. With radius 5,
  // going from 8 away to 3 away passes; a start at 4 away does not.
  return SquaredLength(end - c) <= r2 && SquaredLength(origin - c) >= r2;
}

float LeafPatch::RayHit(const VekVector3& origin, const VekVector3& direction, float length,
                        VekVector3* normal, int* body, bool) const {
  const float a = mClass->mDomeRadius;
  const float h = mClass->mDomeHeight;
  if (a <= 0.0f || h <= 0.0f) return 1.0f;
  const VekMatrix inverse = mMatrix.GetInverseFast();
  const VekVector3 o = inverse.ApplyTransform(origin);
  const VekVector3 d = inverse.ApplyRotation(direction);
  const VekVector3 axes(a, h, a);
  // Dividing by the half-axes turns the dome into a unit sphere at the origin, so a plain sphere
  // test will do. The early return above keeps the divisors positive.
  const VekVector3 so(o.x / a, o.y / h, o.z / a);
  VekVector3 sd(d.x / a, d.y / h, d.z / a);
  const float k = Length(sd);
  if (k <= 0.0f) return 1.0f;
  sd = sd * (1.0f / k);
  VekVector3 unitNormal(0.0f, 0.0f, 0.0f);
  // The division also changed the ray's length, so the length is scaled by k. With h = 2, a ray
  // straight down has k = 0.5, and a length of 10 becomes 5.
  const float hit = CollisionUtil::RayHitSphere(so, sd, k * length, VekVector3(0.0f, 0.0f, 0.0f),
                                                1.0f, &unitNormal);
  if (body != nullptr) *body = 0;
  if (normal != nullptr) {
    // Back through the half-axes, then into the world: callers expect world normals.
    const VekVector3 local = Normalize(unitNormal * axes);
    *normal = mMatrix.ApplyRotation(local);
  }
  return hit;
}
