#pragma once
// CollisionMeshCache: a soldier's memory of the mesh leaves it met recently, so that a soldier
// moving slowly past a building does not walk the mesh's tree every turn. Three entries, each
// the leaves of one mesh gathered in a sphere of 1.65 query radii around a centre; an entry is
// served again while the query centre stays within 0.65 radii of it (CollisionMesh::GetTriHits).
//
// Leaves are kept as record indices together with the mesh generation, so an entry filled
// before CollisionMesh::ClearAll is never served afterwards, even to a new mesh that happens
// to occupy the old one's address.

#include <cstdint>

#include "core/VekVector3.h"

class CollisionMesh;

class CollisionMeshCache {
 public:
  static constexpr int kEntries = 3;
  static constexpr int kMaxLeaves = 70;

  struct Entry {
    VekVector3 centre{0.0f, 0.0f, 0.0f};  // mesh space, where the leaves were gathered
    const CollisionMesh* mesh = nullptr;
    uint32_t generation = 0;
    uint8_t count = 0;
    uint32_t leaves[kMaxLeaves] = {};  // record indices into the mesh's tree
  };

  void Clear() {
    for (Entry& e : mEntries) e = Entry();
  }

  Entry mEntries[kEntries];
};
