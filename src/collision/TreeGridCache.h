#pragma once
// TreeGridCache: the query front the collision manager goes through. On this platform it keeps
// no cache: every query goes straight to the given grid, and priming and flushing do nothing.

#include "collision/TreeGrid.h"
#include "collision/TreeGridCallbackData.h"
#include "core/VekVector3.h"

class TreeGridCache {
 public:
  static void CallbackOnSphere(TreeGrid* grid, const VekVector3& centre, float radius,
                               TreeGridCallback callback, TreeGridCallbackData* data) {
    grid->CallbackOnSphere(centre, radius, callback, data);
  }
  static void CallbackOnRect(TreeGrid* grid, const VekVector3& min, const VekVector3& max,
                             TreeGridCallback callback, TreeGridCallbackData* data) {
    grid->CallbackOnRect(min, max, callback, data);
  }
  static void CallbackOnLazyRay(TreeGrid* grid, const VekVector3& from, const VekVector3& to,
                                TreeGridCallback callback, TreeGridCallbackData* data) {
    grid->CallbackOnLazyRay(from, to, callback, data);
  }
  static void Flush() {}
  static void Prime(TreeGrid*, const VekVector3&, const VekVector3&) {}
};
