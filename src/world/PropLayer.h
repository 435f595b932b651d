#pragma once
// PropLayer: one of the four prop layers of the "prp_" chunk: up to 32 weighted models, a
// density (a stride between the layer cells that grow objects, or several objects per cell)
// and the layer's reach with its level-of-detail record, which the clusters hand to the scene
// manager. Places one object of a layer cell from the generator's seeded draws. Main thread.

#include <cstdint>

class PropModel;
class PropObject;
class VekMemChunk;
struct VuvLodData;

class PropLayer {
 public:
  static constexpr int kMaxModels = 32;
  // The densest and sparsest spacings a layer may ask for: 16 objects a layer cell (a
  // spacing of 1/16), and one cell in 512 along each axis (the layer map's width).
  static constexpr int kMaxObjectsPerCell = 16;
  static constexpr int kMaxCellStride = 512;
  // The half diagonal of a 32 m cluster cell, added to the reach of the layer's record.
  static constexpr float kClusterHalfDiagonal = 22.624f;

  // Forgets the models (the generator keeps their memory until the state ends).
  void Clear() { mNumModels = 0; }
  // Fills the layer from a layer block.
  void Read(VekMemChunk& block);
  // One placement in layer cell (lx, lz): 0 draws (the stride rejects the cell), 1 (no model
  // chosen) or 4. The drawn object (null when none) or, for the second, collision objects.
  PropObject* CreateObject(int lx, int lz, int half, float cellWidth) const;
  void CreateCollisionObjects(int lx, int lz, int half, float cellWidth) const;

  PropModel* mModels[kMaxModels] = {};
  int32_t mNumModels = 0;
  int32_t mCellStride = 1;
  int32_t mObjectsPerCell = 1;
  float mMaxDist = 1.0f;
  const VuvLodData* mLodData = nullptr;

 private:
  // Draws the model and placement; null when the cell gets nothing.
  PropModel* Place(int lx, int lz, int half, float cellWidth, float& x, float& z, float& rotation) const;
};
