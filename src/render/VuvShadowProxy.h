#pragma once
// VuvShadowProxy: a scene object that draws an object's precomputed shadow.
// Placeholder until the renderer is built: BuildData keeps only where the shadow belongs and
// marks the proxy active; nothing is traced or drawn. Proxies live in the current heap.

#include "core/VekMatrix.h"
#include "core/VuvHeapObject.h"
#include "core/VekVector3.h"

class VuvModel;

class VuvShadowProxy : public VuvHeapObject {
 public:
  VuvShadowProxy() = default;
  ~VuvShadowProxy() { Deactivate(); }
  VuvShadowProxy(const VuvShadowProxy&) = delete;
  VuvShadowProxy& operator=(const VuvShadowProxy&) = delete;

  // Builds the shadow of model at world, for a sphere of radius around centre (world space).
  void BuildData(const VuvModel* model, const VekMatrix& world, float radius,
                 const VekVector3& centre);
  void Deactivate() { mActive = false; }
  bool IsActive() const { return mActive; }

  // Per state: the proxies' shared state is set up again.
  static void Reset();

 private:
  bool mActive = false;
};
