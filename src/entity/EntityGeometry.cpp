/*
 * Keeps a modelled object's matrix, collision sphere and box, and render position in step, and
 * answers targeting queries from them. SetMatrix and SetPosition store the placement and run
 * Place, which moves the collision and then hands the resulting centre to the scene object;
 * PlaceCollision stops before that last step. Debris creation reads the same matrix and the
 * current pose to throw the definition's pieces outward.
 */
#include "entity/EntityGeometry.h"

#include <algorithm>

#include "collision/CollisionBodyPrimitive.h"
#include "collision/CollisionModel.h"
#include "core/VekRandom.h"
#include "entity/ChunkCluster.h"
#include "entity/ChunkClusterManager.h"
#include "entity/EntityGeometryClass.h"
#include "entity/GameHooks.h"
#include "entity/GameModel.h"
#include "render/VuvModel.h"
#include "render/VuvPose.h"

namespace {

const VuvModel* RenderModelOf(const GameModel* model) {
  return model ? model->GetVuvModel() : nullptr;
}

}  // namespace

EntityGeometry::EntityGeometry(EntityGeometryClass* definition, const EntityDesc& desc,
                               CollisionObjectType type, const VuvLodData* lodData)
    : GameObject(definition, desc),
      CollisionObject(type, &definition->GetCollisionModel(),
                      definition->GetFoleyColliderClass(), definition->GetFoleyCollideeClass()),
      VuvSceneObject(lodData),
      mMatrix(desc.matrix),
      mModel(definition->GetModel()),
      mDefinition(definition) {
  const VuvModel* render = RenderModelOf(mModel);
  const VekVector3 centre = mMatrix.ApplyTransform(ModelSphereCentre());
  // A definition radius of 2 and a model sphere of 3 give 3; without a render model the
  // definition's radius stands against 0.
  const float radius =
      std::max(definition->GetCollisionRadius(), render ? render->GetSphereRadius() : 0.0f);
  GetGridEntry().SetCollisionCenter(centre);
  GetGridEntry().SetCollisionRadius(radius);
  RecalculateAABB();
  const VekVector3 extent = render ? render->GetBoxMax() - render->GetBoxMin() : gVectorZero;
  // A box of 2 by 3 by 4 gives 24.0001; without a render model the extent is zero and the volume
  // is 0.0001 instead of 0.
  mVolume = extent.x * extent.y * extent.z + 0.0001f;
  SetRenderPos(centre);
  SetRenderRadius(radius);
  // The generator is given the address of mMatrix, a member that placements overwrite in place, so
  // the address holds for the object's whole life.
  mEffects.Init(this, render, &mMatrix);
  mEffects.InitLights(definition->GetEffectOwner());
  mEffects.Activate();
  mSmallestDim = std::min({extent.x, extent.y, extent.z});
}

EntityGeometry::~EntityGeometry() = default;  // the generator leaves the frame list and frees its lights

const VekVector3& EntityGeometry::ModelSphereCentre() const {
  const VuvModel* render = RenderModelOf(mModel);
  return render ? render->GetSphereCentre() : gVectorZero;
}

// Radii, volume and smallest extent are left as they are; the sphere centre follows the new model
// at the next placement.
void EntityGeometry::SetModel(const GameModel* model) {
  mModel = model;
  SetLodData(model ? &model->GetLodData() : nullptr);
}

VekVector3 EntityGeometry::GetCurrentSphereCentre() const {
  if (mPoseSpheres) {
    const VekVector4& s = mPoseSpheres[mPoseIndex];
    return VekVector3{s.x, s.y, s.z};
  }
  return GetGridEntry().GetCollisionCenter();
}

// The collision goes first because GetCurrentSphereCentre reads the centre that MoveCollision
// writes; in the other order the scene object would stay one placement behind.
void EntityGeometry::Place() {
  MoveCollision();
  SetRenderPos(GetCurrentSphereCentre());
}

void EntityGeometry::PlaceCollision(const VekMatrix& matrix) {
  mMatrix = matrix;
  MoveCollision();
}

void EntityGeometry::MoveCollision() {
  // The model's sphere centre is in model space: (0, 1, 0) under a pure translation of (10, 0, 0)
  // becomes (10, 1, 0).
  const VekVector3 centre = mMatrix.ApplyTransform(ModelSphereCentre());
  if (mPoseSpheres) {
    // mPoseIndex must lie inside the table given to SetPoseSpheres. Only x, y and z are written,
    // so the radius in w survives.
    VekVector4& s = mPoseSpheres[mPoseIndex];
    s.x = centre.x;
    s.y = centre.y;
    s.z = centre.z;
  }
  GetGridEntry().SetCollisionCenter(centre);
  RecalculateAABB();
}

void EntityGeometry::SetMatrix(const VekMatrix& matrix) {
  mMatrix = matrix;
  Place();
}

void EntityGeometry::SetPosition(const VekVector3& position) {
  mMatrix.SetTranslation(position);
  Place();
}

float EntityGeometry::GetSmallestCollisionDim() const {
  // Without a render model there is no box to measure, so the sphere's diameter stands in: a
  // radius of 1.5 gives 3.
  if (!RenderModelOf(mModel)) return 2.0f * GetGridEntry().GetCollisionRadius();
  return mSmallestDim;
}

void EntityGeometry::SetupPose(VuvPose& pose) const {
  if (const VuvModel* render = RenderModelOf(mModel)) render->SetupPose(pose);
}

float EntityGeometry::GetDamageMultiplier(int body) const {
  return mDefinition->GetDamageMultiplier(body);
}

VekVector3 EntityGeometry::GetTargetPoint(const VekVector3& eye, const VekVector3& direction,
                                          int body) const {
  const CollisionModel* model = GetCollisionModel();
  // A body given by the caller is used without asking whether it is targetable; a negative body
  // leaves the choice to the collision model.
  if (model && body >= 0) return model->GetWorldMatrix(body, mMatrix, GetPose()).GetTranslation();
  if (model && model->GetNumBodies() > 0 &&
      !model->GetCollisionMask(kCollisionTargetable).IsEmpty()) {
    return model->GetTargetPoint(eye, direction, mMatrix, GetPose());
  }
  return GetGridEntry().GetCollisionCenter();
}

int EntityGeometry::GetTargetBodyID(const VekVector3& eye, const VekVector3& direction) const {
  const CollisionModel* model = GetCollisionModel();
  if (model && model->GetNumBodies() > 0 &&
      !model->GetCollisionMask(kCollisionTargetable).IsEmpty()) {
    return model->GetTargetBodyID(eye, direction, mMatrix, GetPose());
  }
  // GetTargetPoint reads this -1 as no particular body.
  return -1;
}

// Works in two passes over the slots that have a model: the first averages their positions into a
// centre, the second throws each piece away from it. Nothing is thrown without a manager, a used
// slot or a free cluster.
void EntityGeometry::CreateChunkCluster(float impulseScale) {
  if (GameHooks::ClientWorld()) return;
  ChunkClusterManager* manager = ChunkClusterManager::GetInstance();
  if (!manager) return;
  EntityGeometryClass& def = *mDefinition;

  // Declared at function level because pose may point to it and the lambdas below use pose until
  // the last piece is added.
  VuvPose temporary;
  const VuvPose* pose = GetPose();
  if (!pose) {
    SetupPose(temporary);
    pose = &temporary;
  }
  // Where each slot's piece starts: at the object, or at its start joint.
  auto startMatrix = [&](int slot) {
    const uint32_t joint = def.GetChunkStartJoint(slot);
    // Joint 0 means none; a joint the pose does not have also falls back to the object's matrix.
    const VekMatrix* jointMatrix = joint ? pose->FindJointMatrix(joint) : nullptr;
    return jointMatrix ? *jointMatrix * mMatrix : mMatrix;
  };
  auto primitivePosition = [&](int slot) {
    const CollisionBodyPrimitive* primitive = def.GetChunk(slot).primitive;
    return primitive ? primitive->GetWorldMatrix(mMatrix, pose).GetTranslation()
                     : mMatrix.GetTranslation();
  };

  VekVector3 sum{0.0f, 0.0f, 0.0f};
  int counted = 0;
  for (int slot = 0; slot < EntityGeometryClass::kChunkSlots; ++slot) {
    if (!def.GetChunk(slot).model) continue;
    sum += primitivePosition(slot);
    ++counted;
  }
  // Leaving here avoids a division by zero and takes no cluster from the manager.
  if (counted == 0) return;
  VekVector3 centre = sum / static_cast<float>(counted);
  // With the object's own height in the centre, d.y below measures how far a piece sits above the
  // object's position.
  centre.y = GetPosition().y;

  ChunkCluster* cluster = manager->GetFreeCluster(true);
  if (!cluster) return;
  cluster->SetGeometryClass(&def);
  const float radius = GetGridEntry().GetCollisionRadius();
  for (int slot = 0; slot < EntityGeometryClass::kChunkSlots; ++slot) {
    if (!def.GetChunk(slot).model) continue;
    // The piece is a copy, so the matrix and velocity set here do not alter the definition's
    // descriptor.
    ChunkDescriptor piece = def.GetChunk(slot);
    CollisionModel& slotModel = def.GetChunkCollisionModel(slot);
    piece.chunkCollisionModel = slotModel.GetNumBodies() > 0 ? &slotModel : nullptr;
    piece.matrix = startMatrix(slot);
    piece.velocity = GetVelocity() * def.GetChunkInheritVelocity(slot);

    const VekVector3 d = primitivePosition(slot) - centre;
    // The bias lifts the direction in proportion to distance: d of (3, 0, 4) has length 5, so a
    // bias of 0.5 gives (3, 2.5, 4) before normalizing.
    const VekVector3 dir =
        Normalize(d + VekVector3{0.0f, def.GetChunkUpwardBias(slot) * Length(d), 0.0f});
    const float speed = def.GetChunkSpeed(slot);
    // A speed of 0 or more is used as given; a negative one selects the computed launch below.
    if (speed >= 0.0f) {
      piece.velocity += dir * speed;
    } else {
      if (SquaredLength(d) > 1.0f && radius > 0.0001f) {
        const float r = VekRandom::_Sim.GetFloat();
        // With radius 3 and r at 0.5 this adds 22.5 / 3 = 7.5 along dir, so larger objects throw
        // their pieces more slowly.
        piece.velocity += dir * (15.0f + 15.0f * r) / radius;
      }
      // The leaf factor comes before the minimum test: a leaf at 16 drops to 4, falls under 5 and
      // gets a fresh velocity along dir, 5 for r at 0.5, which also discards the inherited part.
      if (piece.kind == ChunkDescriptor::kLeaf) piece.velocity *= 0.25f;
      if (Length(piece.velocity) < 5.0f) {
        const float r = VekRandom::_Sim.GetFloat();
        piece.velocity = dir * (4.0f + 2.0f * r);
        if (piece.velocity.y < 2.0f) piece.velocity.y = 2.0f + VekRandom::_Sim.GetFloat();
      }
    }
    // Scaling comes last, so it also covers the inherited velocity and the minimums: a scale of
    // 0.5 turns 5 into 2.5.
    piece.velocity *= impulseScale;
    cluster->AddChunk(piece);
  }
  // Sent after the loop, once the cluster has been given all its pieces.
  if (GameHooks::NetworkPlay()) ChunkClusterManager::SendCreateEvents(cluster, &def);
}
