#pragma once
// ChunkCluster: ten debris pieces drawn as one scene object, with the network id (0..7, -1:
// none) by which a client rebuilds the same debris, and the geometry definition that made them
// (null when none did). Its render position and radius follow the live pieces.

#include <cstdint>

#include "entity/Chunk.h"
#include "render/VuvSceneObject.h"

class EntityGeometryClass;

class ChunkCluster : public VuvSceneObject {
 public:
  static constexpr int kChunkCount = 10;
  // A piece farther than this from the cluster's centre (plus its radius and 1) is cleared.
  static constexpr float kMaxReach = 128.0f;
  // The draw flag of a stencil shadow volume.
  static constexpr uint32_t kFlagStencilShadow = 0x10000;

  ChunkCluster();
  ~ChunkCluster() override;

  // Starts the first free piece; nothing when all ten are live.
  void AddChunk(const ChunkDescriptor& d);
  // Leaves the scene and frees the ten pieces.
  void ClearChunks();
  // Centre and radius of the live pieces (clearing those beyond kMaxReach); nothing without
  // a live piece.
  void RecalculateCenterAndRadius();
  // Draws the live pieces, fading each in the last two seconds of its rest lifetime.
  void Render(uint8_t level, float alpha, uint32_t flags) override;

  bool HasLiveChunk() const;
  bool HasLiveStaticChunk() const;
  Chunk& GetChunk(int i) { return mChunks[i]; }
  const Chunk& GetChunk(int i) const { return mChunks[i]; }
  int32_t GetID() const { return mId; }
  void SetID(int32_t id) { mId = id; }
  EntityGeometryClass* GetGeometryClass() const { return mClass; }
  void SetGeometryClass(EntityGeometryClass* definition) { mClass = definition; }

 private:
  Chunk mChunks[kChunkCount];
  int32_t mId = -1;
  EntityGeometryClass* mClass = nullptr;
};
