#pragma once
// PropGenerator: scattered props. The "prp_" chunk fills four prop layers; the terrain's foliage
// map says which layers grow in each 16 m layer cell of an 8192 m square around the origin. A
// frame task hands a pool of 66 clusters to the 32 m cluster cells in front of the cameras; a
// cluster makes its cell's objects from a fixed table of 256 fractions, seeded by cell and
// layer, so a cell always holds the same props. Collidable models become static collision
// objects for the whole map when the chunk is read, placed by the same draws.
//
// Map coordinates (x, z) stand in the world at (x, y, -z). One chunk per state: a second is
// refused with a warning. Everything the generator makes (models, records, clusters, collision
// models and objects) lives until Cleanup. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Thread.h"
#include "core/VekList.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "world/PropLayer.h"

class CollisionModel;
class PropCluster;
class PropCollisionObject;
class PropModel;
class PropObject;
class VekFileChunk;
class VekMemChunk;
class VuvCamera;
struct VuvLodData;

// The record of one cluster cell.
struct PropClusterInfo {
  static constexpr uint8_t kNoLayers = 255;
  uint8_t mLayerMask = 0;  // bit l: layer l grows somewhere in the cell
  uint8_t mClusterId = 0;  // 0 none; 1..254 the cluster's id; 255 never
  void Setup(int cx, int cz);
};

class PropGenerator {
 public:
  static constexpr int kNumLayers = 4;
  static constexpr int kMaxViews = 2;
  static constexpr int kMaxClusters = 254;
  static constexpr float kCutDistanceSquared = 40000.0f;  // a camera moving 200 m in a frame
  static constexpr float kCutDot = 0.7f;                  // or turning this far has cut
  // Samples across one face of the scan at most: four per cluster cell of the map's width, far
  // more than a view of any sane field of view needs (about 16 at 90 degrees).
  static constexpr int kMaxFaceSamples = 1024;

  // Reads a "prp_" chunk, then builds the cluster map and the collision objects.
  static void Read(VekFileChunk& chunk);
  static void Read(VekMemChunk& chunk);
  // Per state: Init before the level is read (starts the frame task), Cleanup at its end.
  static void Init();
  static void Cleanup();
  static void SetupClusters();
  // The frame task's work: camera cuts, the pool's order, the scan for cells in view.
  static void Update();
  static void SortClusters();
  // The next entry of the placement table.
  static float GetRand();
  static void AddObjectsFromClusterIndex(int index, int layer, VekList<PropObject>& list);
  // Releases the objects of every cluster that no view drew since the last update.
  static void FlushClusterObjects();
  static const VuvLodData* GetLodData(int index);
  static float GetLayerMaxDist(int layer);
  // Ground queries at world x, z.
  static void GetTerrainY(float x, float z, float& y);
  static void GetTerrainYAndNormal(float x, float z, float& y, VekVector3& normal);
  // The foliage bits (bit l: layer l) of layer cell (lx, lz); 0 outside the map or the bytes.
  static uint8_t GetFoliageLayers(int lx, int lz);
  // The prop whose shape holds the world position, searched in clusters whose render position
  // lies closer than radius; null when none.
  static const PropObject* FindPropObject(const VekVector3& position, float radius);
  // Plays the prop model's collision sound once at the position.
  static void PlayCollisionSound(const PropObject* prop, const VekVector3& position);

  // Ownership of what the read makes; kept until Cleanup.
  static PropModel* AdoptModel(std::unique_ptr<PropModel> model);
  static const VuvLodData* AdoptLodData(std::unique_ptr<VuvLodData> record);
  static void AdoptCollisionObject(std::unique_ptr<PropCollisionObject> object);
  static int32_t CollisionObjectCount() { return int32_t(sCollisionObjects.size()); }
  static const PropCollisionObject* GetCollisionObject(int i) { return sCollisionObjects[size_t(i)].get(); }

  static PropLayer mPropLayers[kNumLayers];
  static bool mLoaded;
  static float mLayerCellWidth;
  static int32_t mLayerMapWidth;
  static float mClusterCellWidth;
  static float mClusterCellWidthAspect;
  static int32_t mClusterMapWidth;
  static std::vector<PropClusterInfo> mClusterMap;  // empty until SetupClusters
  static int32_t mNumClusterObjects;
  static std::vector<PropCluster*> mClusterObjectArray;  // the pool, in SortClusters' order
  static VekMatrix m_amCamera[kMaxViews];
  static int32_t mSeed;
  static const float mRandValues[256];
  static float sFrameTime;  // seconds: the frame time the task was last given
  // The views the scan follows: the camera manager's, unless a test places its own.
  struct Views {
    int count = 0;
    const VuvCamera* camera[kMaxViews] = {};
  };
  static inline const Views* sViewOverride = nullptr;

 private:
  class PropGeneratorThread : public Thread {
   public:
    bool Update(float dt) override;
  };
  static PropGeneratorThread mThread;
  static bool sChunkRead;
  static std::vector<std::unique_ptr<PropModel>> sModels;
  static std::vector<std::unique_ptr<VuvLodData>> sLodRecords;
  static std::vector<std::unique_ptr<PropCluster>> sClusters;
  static std::vector<std::unique_ptr<PropCollisionObject>> sCollisionObjects;

  // One run of a layer's placements in cluster cell (cx, cz), drawn or for collision.
  static void Run(int layer, int cx, int cz, VekList<PropObject>* list);
  static void Scan(const Views& views);
  static Views CurrentViews();
};
