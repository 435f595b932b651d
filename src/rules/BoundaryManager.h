#pragma once
// BoundaryManager: the out-of-bounds polygons of a level. Placeholder until the match rules are
// built: no boundaries exist.

class BoundaryManager {
 public:
  static void Create();
  static void Destroy();
};
