#pragma once
// GotoHelper: the abstract movement helper every AI unit agent owns; it turns a wanted
// destination into path requests, path following and slides on the unit's controllable. Only
// the operations the driving code calls exist until the ground and flyer helpers are built.

#include "ai/HelperFsm.h"
#include "core/VekVector3.h"

class GameObject;

class GotoHelper : public HelperFsm {
 public:
  GotoHelper() : HelperFsm(0, 1) {}
  virtual ~GotoHelper() = default;

  // Plans a path to the target.
  virtual void HELPERSetDest(const VekVector3& target) = 0;
  // Slides toward an object, keeping the distance from it (with useLastSeen, from where it
  // was last seen); the base does nothing.
  virtual void HELPERSetSlide(const GameObject*, float, bool) {}
  virtual bool HELPERIsAtDest() const = 0;
};
