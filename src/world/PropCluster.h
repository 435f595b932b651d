#pragma once
// PropCluster: one of the generator's pool of scene objects, standing for one 32 m cluster cell
// in front of a camera. Drawn within a layer's reach it makes that layer's objects of the cell
// (AddObjectsFromClusterIndex) and draws them; drawn beyond 1.05 times the reach it gives them
// back to the object cache. The pool's clusters live until the state's clean-up. Main thread.

#include <cstdint>

#include "core/VekList.h"
#include "core/VekVector3.h"
#include "render/VuvSceneObject.h"

class PropObject;

class PropCluster : public VuvSceneObject {
 public:
  static constexpr int kNumLayers = 4;
  struct Layer {
    bool mNeedsObjects = true;      // make the objects at the next draw within reach
    VekList<PropObject> mObjects;   // the layer's live objects, in the order made
  };

  PropCluster();
  ~PropCluster() override;

  void Init(uint8_t id, float radius);
  // Places the cluster on cluster cell index, whose centre is map (x, z).
  void Setup(int index, float x, float z);
  // Out of the scene, every object released, free again.
  void DeleteObjects();
  void UncreateObjects(int layer);
  void Render(uint8_t level, float fade, uint32_t flags) override;
  // The object of this cluster whose shape holds the world point; null when none.
  const PropObject* FindPropObject(const VekVector3& position) const;

  Layer mLayers[kNumLayers];
  uint8_t mId = 0;
  int32_t mIndex = -1;        // the cluster cell; -1 = free
  uint32_t mViewMask = 0;     // bit k: drawn for camera slot k since the last update
  float mRadius = 22.624f;
};
