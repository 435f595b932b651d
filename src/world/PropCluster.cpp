/*
 * Gives a map cell its prop objects on demand and draws them. Init prepares a pooled cluster,
 * Setup puts it on a cell and into the scene, and the objects are made when Render finds a layer
 * within reach with mNeedsObjects set. ReleaseAll is the common way back: it empties a layer and
 * sets that flag again, whether the layer went out of range or DeleteObjects frees the whole
 * cluster.
 */
#include "world/PropCluster.h"

#include <algorithm>
#include <cmath>

#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvLodData.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "view/CameraManager.h"
#include "world/PropGenerator.h"
#include "world/PropModel.h"
#include "world/PropObject.h"
#include "world/PropPatchType.h"

namespace {

// The record of a cluster that holds no cell: no levels of detail.
const VuvLodData kClusterNoLodData = [] {
  VuvLodData record;
  record.costs[0] = record.costs[1] = record.costs[2] = record.costs[3] = 0;
  record.mask = 7;
  record.lodClass = -1;
  record.flags = 0;
  return record;
}();

constexpr float kReleaseFactor = 1.05f;  // objects go when drawn beyond this multiple of the reach

void ReleaseAll(PropCluster::Layer& layer) {
  while (PropObject* object = layer.mObjects.First()) {
    object->Release();
    layer.mObjects.Remove(&object->mNode);
  }
  layer.mNeedsObjects = true;
}

}  // namespace

PropCluster::PropCluster() : VuvSceneObject(&kClusterNoLodData) {}

PropCluster::~PropCluster() {
  Deactivate();
  for (Layer& layer : mLayers) ReleaseAll(layer);
  mIndex = -1;
}

void PropCluster::Init(uint8_t id, float radius) {
  mId = id;
  mViewMask = 0;
  mIndex = -1;
  mRadius = radius;
  for (Layer& layer : mLayers) {
    while (PropObject* object = layer.mObjects.First()) layer.mObjects.Remove(&object->mNode);
  }
}

void PropCluster::Setup(int index, float x, float z) {
  mIndex = index;
  const float r = mRadius;
  const float h = r / 2.0f;
  float y = 0.0f;
  // Map z is world z negated, hence the sign here and in SetRenderPos. The lowest of the centre
  // and the four points around it becomes the base height.
  PropGenerator::GetTerrainY(x, -z, y);
  const float corners[4][2] = {{x - h, z - h}, {x + h, z - h}, {x - h, z + h}, {x + h, z + h}};
  for (const auto& c : corners) {
    float cy = 0.0f;
    PropGenerator::GetTerrainY(c[0], -c[1], cy);
    y = std::min(y, cy);
  }
  const VuvLodData* record = PropGenerator::GetLodData(index);
  if (record == nullptr) return;  // a layer bit with no layer: the cell draws nothing
  SetLodData(record);
  SetRenderPos(VekVector3(x, y + 0.4f * r, -z));
  SetRenderRadius(r);
  Activate();
  for (Layer& layer : mLayers) layer.mNeedsObjects = true;
}

void PropCluster::DeleteObjects() {
  // A cluster whose Setup found no record can have an index without being in the scene.
  if (IsSceneActive()) Deactivate();
  for (Layer& layer : mLayers) ReleaseAll(layer);
  mIndex = -1;
}

void PropCluster::UncreateObjects(int layer) {
  if (layer >= 0 && layer < kNumLayers) ReleaseAll(mLayers[layer]);
}

void PropCluster::Render(uint8_t, float, uint32_t flags) {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr || mIndex < 0) return;
  const VekMatrix& cm = camera->GetMatrix();
  const VekVector3 f = -cm.GetZAxis();
  VekVector3 v = GetRenderPos() - cm.GetTranslation();
  v.y = 0.0f;
  // Distance along the view direction with the height difference left out, not the straight
  // distance; at -r or less the cell counts as behind the camera.
  const float d = DotProduct(f, v);
  const float r = mRadius;
  if (d <= -r) return;
  for (int l = 0; l < kNumLayers; ++l) {
    Layer& layer = mLayers[l];
    const float reach = PropGenerator::GetLayerMaxDist(l);
    // Reach 100 and r = 22.624 give a gap: drawing stops at 122.624, release comes only beyond
    // 127.624. In between the objects are kept, so a camera hovering at the edge does not rebuild
    // them again and again.
    if (d >= reach + r) {
      if (d > kReleaseFactor * reach + r) ReleaseAll(layer);
      continue;
    }
    if (layer.mNeedsObjects) {
      PropGenerator::AddObjectsFromClusterIndex(mIndex, l, layer.mObjects);
      // A cell that yielded nothing keeps the flag and is asked again at the next draw within
      // reach.
      if (!layer.mObjects.IsEmpty()) layer.mNeedsObjects = false;
    }
    if (layer.mObjects.IsEmpty()) continue;
    const int slot = CameraManager::Instance().GetCameraIdForView(SKRenderer::GetCurrentViewport());
    // Shifting a 32-bit value by 32 or more is undefined, hence the bound.
    if (slot >= 0 && slot < 32) mViewMask |= 1u << slot;
    for (PropObject* object : layer.mObjects) object->Render(camera, d - r, flags);
  }
}

const PropObject* PropCluster::FindPropObject(const VekVector3& q) const {
  for (const Layer& layer : mLayers) {
    for (const PropObject* object : layer.mObjects) {
      const auto* mesh = static_cast<const PropObjectMesh*>(object);
      const PropModelMesh* model = mesh->mModel;
      const VekVector3 t = object->GetMatrix()->GetTranslation();
      switch (model->mKind) {
        case kPropKindMesh: {
          if (model->mModel == nullptr) break;
          const VuvModel& vm = *model->mModel;
          // Only half the sphere radius counts: with radius 4 the point must be within 2 of the
          // centre.
          if (Length(q - (t + vm.GetSphereCentre())) < 0.5f * vm.GetSphereRadius()) return object;
          break;
        }
        case kPropKindGrass:
        case kPropKindLeaf: {
          const PropPatchType* type = model->mPatch;
          // The patch radius is a coarse first test that spares the particle loop; a miss leaves
          // the switch and the search goes on with the next object.
          if (type == nullptr || !(Length(q - t) < type->PatchRadius())) break;
          const int32_t n = type->PatchParticleCount();
          for (int32_t i = 0; i < n; ++i) {
            VekVector3 position;
            float size = 0.0f;
            type->PatchParticle(i, position, size);
            if (Length(q - (t + position)) < size) return object;
          }
          break;
        }
        default:
          break;
      }
    }
  }
  return nullptr;
}
