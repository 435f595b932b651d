#pragma once
// VuvModel: a render model.
// Placeholder until the renderer is built: level data for it is passed over.

#include <cstdint>

#include "core/VekMatrix.h"

class VekFileChunk;

class VuvModel {
 public:
  // Reads a "modl" chunk.
  static void Read(VekFileChunk& chunk);
  // The hierarchical matrix of the bone with that key (VekTEMPHash of its name) and the key of
  // its parent bone; false when the model has no such bone (no model has bones yet).
  bool FindBone(uint32_t bone, VekMatrix* matrix, uint32_t* parent) const;
};
