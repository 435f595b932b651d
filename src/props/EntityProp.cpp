/*
 * Places a fixed model in the world as both a collision object and a scene object, and draws it
 * with a tint of its own. Construction works from the inside out: bounds in model space, then the
 * world sphere and box, then the grid and scene values taken from them, and last the shadow proxy
 * and the tint. Moving the prop goes through SetMatrix, which places the sphere and box again from
 * the stored model bounds. Render uses the stored matrix and tint, and draws a second, mirrored
 * copy for reflective classes.
 */
#include "props/EntityProp.h"

#include <algorithm>
#include <cmath>

#include "collision/CollisionBodyMesh.h"
#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionMesh.h"
#include "collision/CollisionModel.h"
#include "core/PerformanceTimer.h"
#include "core/VekMath.h"
#include "core/VekRandom.h"
#include "entity/GameModel.h"
#include "props/EntityPropClass.h"
#include "render/SKRenderer.h"
#include "render/VuvModel.h"
#include "render/VuvShadowProxy.h"
#include "world/VuvTerrain.h"

namespace {

// The shadow proxies of props and buildings trace their reach to the terrain.
[[maybe_unused]] const bool kProxiesSeeTheTerrain = (VuvShadowProxy::s_terrainRayHit = &VuvTerrain::RayHit, true);

PerformanceTimer sPropRenderTimer("PropRender", 0, -1.0f);

// The box must already hold a real point. Growing one that starts at zero would pull the origin
// in, so both callers seed it with their first point.
void Grow(VekVector3& min, VekVector3& max, const VekVector3& p) {
  min = VekVector3{std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
  max = VekVector3{std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

// The 8 corners of the box min..max, each through matrix.
template <class Visit>
void ForEachCorner(const VekVector3& min, const VekVector3& max, const VekMatrix& matrix,
                   Visit visit) {
  // Each bit of i picks min or max on one axis: i = 5 (binary 101) gives max.x, min.y, max.z.
  for (int i = 0; i < 8; ++i) {
    const VekVector3 corner{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y,
                            (i & 4) ? max.z : min.z};
    visit(matrix.ApplyTransform(corner));
  }
}

}  // namespace

EntityProp::EntityProp(EntityPropClass* propClass, const EntityDesc& desc)
    : CollisionObject(kCollisionStatic, &propClass->GetCollisionModel(),
                      propClass->GetFoleyColliderClass(), propClass->GetFoleyCollideeClass()),
      VuvSceneObject(&propClass->GetGameModel()->GetLodData()),
      mWorld(desc.matrix),
      mClass(propClass),
      mTint{255, 255, 255, 255} {
  const VuvModel* model = propClass->GetGameModel()->GetVuvModel();
  // The order matters: this fills the model box, sphere centre and radius, which the next two
  // calls carry into the world.
  ComputeModelBounds();
  PlaceSphere();
  RecalculateAABB();

  auto& grid = GetGridEntry();
  const VekVector3 centre = grid.GetCollisionCenter();
  const float radius = grid.GetCollisionRadius();
  const float dx = centre.x - mAABBMin.x;
  const float dz = centre.z - mAABBMin.z;
  // The filing radius is the horizontal distance from the sphere's centre to the box corner,
  // capped at the sphere's radius. A tall pole with radius 5, dx 0.3 and dz 0.4 is filed with 0.5,
  // so its height does not spread it over the grid.
  grid.SetFilingRadius(std::min(radius, std::sqrt(dx * dx + dz * dz)));

  SetRenderPos(centre);
  SetRenderRadius(radius);
  // A large prop is fitted into the scene tree by its turned box rather than its sphere.
  m_uiRenderFlags &= ~SCENEOBJECT_ORIENTEDBOX;
  // A radius of exactly 1 still uses the sphere.
  if (radius > 1.0f) m_uiRenderFlags |= SCENEOBJECT_ORIENTEDBOX;
  Activate();

  if (model != nullptr && model->HasStencilShadow()) {
    mShadowProxy = new VuvShadowProxy();
    mShadowProxy->BuildData(model, mWorld, radius, centre);
  }
  MakeTint();
}

EntityProp::~EntityProp() {
  delete mShadowProxy;
  // The scene object part deactivates itself and the collision object part leaves the
  // collision manager as the bases are destroyed.
}

void EntityProp::DeactivateShadowProxy() {
  if (mShadowProxy != nullptr) mShadowProxy->Deactivate();
}

const GameModel* EntityProp::GetModel() const { return mClass->GetGameModel(); }

void EntityProp::ComputeModelBounds() {
  // The model's own bounds win; the collision bodies are measured only when there is no model.
  if (const VuvModel* model = mClass->GetGameModel()->GetVuvModel()) {
    mBox.min = model->GetBoxMin();
    mBox.max = model->GetBoxMax();
    mSphereCentre = model->GetSphereCentre();
    GetGridEntry().SetCollisionRadius(model->GetSphereRadius());
    return;
  }
  const CollisionModel& collision = mClass->GetCollisionModel();
  bool any = false;
  VekVector3 min{0.0f, 0.0f, 0.0f}, max{0.0f, 0.0f, 0.0f};
  auto add = [&](const VekVector3& p) {
    if (!any) {
      min = max = p;
      any = true;
    }
    Grow(min, max, p);
  };
  for (int i = 0; i < collision.GetNumBodies(); ++i) {
    const CollisionBody* body = collision.GetBody(i);
    const VekMatrix local = body->GetLocalMatrix(nullptr);
    if (const auto* mesh = dynamic_cast<const CollisionBodyMesh*>(body)) {
      // A mesh body without a mesh adds nothing to the box.
      if (mesh->GetMesh() != nullptr) {
        ForEachCorner(mesh->GetMesh()->GetBoxMin(), mesh->GetMesh()->GetBoxMax(), local, add);
      }
    } else if (const auto* primitive = dynamic_cast<const CollisionBodyPrimitive*>(body)) {
      // Whatever its shape, a primitive is bounded by a cube of side 2r around its centre.
      const float r = primitive->GetRadius();
      const VekVector3 c = local.GetTranslation();
      add(c - VekVector3{r, r, r});
      add(c + VekVector3{r, r, r});
    }
  }
  mBox.min = min;
  mBox.max = max;
  mSphereCentre = (min + max) * 0.5f;
  // The sphere encloses the whole box: sides of 2, 3 and 6 have a diagonal of 7 and give a radius
  // of 3.5. Without any measured body, the box collapses to the origin and the radius is 0.
  GetGridEntry().SetCollisionRadius(any ? Length(max - min) * 0.5f : 0.0f);
}

void EntityProp::PlaceSphere() {
  GetGridEntry().SetCollisionCenter(mWorld.ApplyTransform(mSphereCentre));
}

void EntityProp::RecalculateAABB() {
  bool first = true;
  // All eight corners are needed because a rotation can make any of them the outermost. A box
  // reaching 1 each way, turned 45 degrees about the vertical, reaches about 1.41 in x and z.
  ForEachCorner(mBox.min, mBox.max, mWorld, [&](const VekVector3& p) {
    if (first) {
      mAABBMin = mAABBMax = p;
      first = false;
    }
    Grow(mAABBMin, mAABBMax, p);
  });
}

void EntityProp::SetMatrix(const VekMatrix& matrix) {
  // Stored first, since both calls below read mWorld.
  mWorld = matrix;
  PlaceSphere();
  RecalculateAABB();
  SetRenderPos(mWorld.GetTranslation());
}

void EntityProp::SetPosition(const VekVector3& position) {
  // Working on a copy keeps the rotation, and going through SetMatrix keeps the sphere and box in
  // step with the new position.
  VekMatrix matrix = mWorld;
  matrix.SetTranslation(position);
  SetMatrix(matrix);
}

// The prop leaves collision and the scene, but the object itself is not freed here.
void EntityProp::Kill() {
  RemoveFromCollisionManager();
  Deactivate();
}

void EntityProp::MakeTint() {
  const uint8_t* min = mClass->GetMinTint();
  const uint8_t* max = mClass->GetMaxTint();
  float channels[4];
  // Alpha first, then channels 3, 2 and 1: the order of the draws is part of the simulation.
  for (int c = 3; c >= 0; --c) {
    // A number is drawn for every channel even when min equals max, so each prop takes exactly
    // four from the global generator and later draws do not depend on the tint limits.
    const float number = VekRandom::_Global.GetFloat();  // (a number in [1, 2)) - 1
    const int range = static_cast<int>(max[c]) - static_cast<int>(min[c]);
    // Limits of 100 and 200 with a draw of 0.5 give 150. The subtraction is done in int, so a max
    // below min simply runs downward.
    channels[c] = static_cast<float>(range) * number + static_cast<float>(min[c]);
  }
  // The limits are then read as hue, saturation and value; alpha is left as drawn.
  if (mClass->IsHSVTint()) {
    // The channels hold 0..255; the conversion works on the unit range.
    float r = 0.0f, g = 0.0f, b = 0.0f;
    ConvertHSVtoRGB(&r, &g, &b, channels[0] / 255.0f, channels[1] / 255.0f,
                    channels[2] / 255.0f);
    channels[0] = r * 255.0f;
    channels[1] = g * 255.0f;
    channels[2] = b * 255.0f;
  }
  // The cast drops the fraction, so 149.9 becomes 149.
  auto byte = [](float v) { return static_cast<uint8_t>(static_cast<int>(v)); };
  mTint = VuvColor{byte(channels[0]), byte(channels[1]), byte(channels[2]), byte(channels[3])};
}

void EntityProp::ConvertHSVtoRGB(float* r, float* g, float* b, float h, float s, float v) {
  HSVtoRGB(r, g, b, h, s, v);
}

void EntityProp::Render(uint8_t level, float fade, uint32_t flags) {
  sPropRenderTimer.Start();
  // The class decides on static lighting and overrides whatever the caller passed in that bit.
  const uint32_t lit = mClass->IsDynamicLighting() ? flags & ~kFlagStaticLighting
                                                   : flags | kFlagStaticLighting;
  const GameModel* model = mClass->GetGameModel();
  model->Render(level, fade, mWorld, nullptr, mTint, lit | kFlagProp, nullptr);
  if (mClass->IsReflective() && (flags & kFlagNoReflection) == 0) {
    VekMatrix reflection;
    reflection.Reset();
    if (SKRenderer::IsReflected(GetRenderPos(), GetRenderRadius(), &reflection, false)) {
      // The mirror is applied after the world matrix, so the placed prop is reflected as a whole.
      // The draw keeps the level, fade and tint of the first one.
      model->Render(level, fade, mWorld * reflection, nullptr, mTint,
                    (lit & ~kFlagReflectedClear) | kFlagReflectedSet, nullptr);
    }
  }
  // No path returns early, so each Start meets its Stop and the time covers both draws.
  sPropRenderTimer.Stop();
}
