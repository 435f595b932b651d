#pragma once
// FlyRegionManager: the region factory of the "danger" regions that AI flyers keep out of. The
// level's box regions of that type are kept (up to kMaxRegions; further ones are refused with a
// warning), each reaching 1000 m further up and down than the level gives it, so that a flyer is
// inside at any height. The flyer steering and the interrupt helper ask whether a point or a
// segment meets one, with a margin that widens every region in X and Z. Reset (the AI's state
// end) deletes them. Main thread only.

#include "core/VekVector3.h"
#include "render/VuvRegionFactory.h"

class FlyRegionManager : public VuvRegionFactory {
 public:
  static constexpr int kMaxRegions = 5;
  static constexpr float kReach = 1000.0f;  // m added to a region's vertical half size

  static FlyRegionManager& Instance();
  // Keeps a box region (answers 1); other shapes and a full list make nothing (0).
  int Create(const VuvRegionDesc& desc, const char* type) override;
  // Whether the point lies in a danger region widened by margin in X and Z.
  static bool IsInside(const VekVector3& point, float margin);
  // Whether the segment from start to end meets a danger region widened by margin.
  static bool RayTest(const VekVector3& start, const VekVector3& end, float margin);
  // Deletes the regions.
  static void Reset();
  static int GetCount();

 private:
  FlyRegionManager() : VuvRegionFactory("danger") {}
};
