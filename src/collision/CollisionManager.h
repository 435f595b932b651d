#pragma once
// CollisionManager: the collision world of a mission. Placeholder until the collision world is
// built: Create makes the one (host) manager over the world box with its spatial grid, Destroy
// drops it. No object is registered and no collision step runs yet.
//
// Main thread only.

#include <memory>

#include "core/VekVector3.h"

class TreeGrid;

class CollisionManager {
 public:
  // False when a current manager exists; otherwise builds the host manager for the bounds,
  // makes it current.
  static bool Create(const VekVector3& min, const VekVector3& max);
  // Drops the current manager and its grid; nothing when none exists.
  static void Destroy();

  static CollisionManager* sInstance;  // the current manager, null outside a mission

  const TreeGrid* GetGrid() const { return mGrid.get(); }

  CollisionManager(const VekVector3& min, const VekVector3& max);
  ~CollisionManager();
  CollisionManager(const CollisionManager&) = delete;
  CollisionManager& operator=(const CollisionManager&) = delete;

 private:
  std::unique_ptr<TreeGrid> mGrid;
};
