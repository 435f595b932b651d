/*
 * Hands out debris clusters from a fixed pool and moves their pieces once a turn. A caller takes a
 * cluster with GetFreeCluster or GetClusterByID and fills it; Update then runs the pieces and
 * takes the id back once none is live. A cluster counts as free by its pieces alone, so it must
 * get a piece before the next request or Update, or it is handed out again or loses its id.
 */
#include "entity/ChunkClusterManager.h"

#include "core/PerformanceTimer.h"
#include "core/VekValues.h"
#include "entity/EntityGeometryClass.h"

// The current pointer only aliases one of the two below, which own their managers.
ChunkClusterManager* ChunkClusterManager::sInstance = nullptr;
ChunkClusterManager* ChunkClusterManager::sHostInstance = nullptr;
ChunkClusterManager* ChunkClusterManager::sClientInstance = nullptr;
ChunkClusterManager::NetHooks ChunkClusterManager::sNetHooks;

namespace {
PerformanceTimer gChunkTimer("Chunk");
}  // namespace

ChunkClusterManager::ChunkClusterManager() { ActivateThread(kUpdatePriority, kThreadTurnMain); }

ChunkClusterManager::~ChunkClusterManager() {
  // The clusters go first (their pieces leave the collision world), then the task.
  for (ChunkCluster& cluster : mClusters) cluster.ClearChunks();
}

bool ChunkClusterManager::Create() {
  if (sInstance) return false;
  sHostInstance = new ChunkClusterManager();
  sInstance = sHostInstance;
  return true;
}

bool ChunkClusterManager::Destroy() {
  if (!sInstance) return false;
  // Dropped before the delete, so GetInstance gives null while the host manager is being
  // destroyed.
  if (sInstance == sHostInstance) sInstance = nullptr;
  delete sHostInstance;
  sHostInstance = nullptr;
  sInstance = nullptr;
  return true;
}

bool ChunkClusterManager::CreateClient(bool deactivate) {
  delete sClientInstance;
  sClientInstance = new ChunkClusterManager();
  // The constructor has already started the task, so it has to be stopped here.
  if (deactivate) sClientInstance->DeactivateThread();
  return true;
}

void ChunkClusterManager::DestroyClient() {
  // The current pointer falls back to the host first, so it does not dangle after the delete.
  if (sInstance == sClientInstance) sInstance = sHostInstance;
  delete sClientInstance;
  sClientInstance = nullptr;
}

void ChunkClusterManager::EnterClient() { sInstance = sClientInstance; }
void ChunkClusterManager::LeaveClient() { sInstance = sHostInstance; }

ChunkCluster* ChunkClusterManager::GetFreeCluster(bool wantId) {
  for (int i = 0; i < kClusterCount; ++i) {
    ChunkCluster& cluster = mClusters[i];
    if (cluster.HasLiveChunk()) continue;
    cluster.SetID(wantId ? i : -1);
    cluster.Activate();
    return &cluster;
  }
  // Every cluster is busy: reuse the first one from the rotation index on that holds no
  // resting static piece, or the one at the rotation index when all do.
  int chosen = mRotationIndex;
  for (int k = 0; k < kClusterCount; ++k) {
    const int i = (mRotationIndex + k) % kClusterCount;
    if (!mClusters[i].HasLiveStaticChunk()) {
      chosen = i;
      break;
    }
  }
  ChunkCluster& cluster = mClusters[chosen];
  cluster.ClearChunks();
  // The rotation moves on by one from its old value, not from the chosen cluster: at index 3, with
  // static pieces in 3 and 4, cluster 5 is reused and the index becomes 4.
  mRotationIndex = static_cast<uint8_t>((mRotationIndex + 1) % kClusterCount);
  cluster.SetID(wantId ? chosen : -1);
  cluster.Activate();
  return &cluster;
}

ChunkCluster* ChunkClusterManager::GetClusterByID(uint8_t id, bool claim) {
  if (id >= kClusterCount) return nullptr;
  for (ChunkCluster& cluster : mClusters) {
    if (cluster.GetID() == id) return &cluster;
  }
  if (!claim) return nullptr;
  ChunkCluster* cluster = GetFreeCluster(true);
  // Replaces the index that GetFreeCluster gave as the id. A cluster's id can therefore differ
  // from its place in the array, which is why the lookup above compares ids instead of indexing.
  cluster->SetID(id);
  return cluster;
}

bool ChunkClusterManager::Update(float dt) {
  gChunkTimer.Start();
  // With no piece live anywhere (the usual turn) no cluster has one to look for.
  const bool anyLive = Chunk::LiveCount() > 0;
  for (int i = 0; i < kClusterCount; ++i) {
    VekValues::Check(kValuesHigh, static_cast<uint8_t>(i));
    ChunkCluster& cluster = mClusters[i];
    // A cluster without a live chunk has nothing to update (a chunk that is not live stays so).
    if (!anyLive || !cluster.HasLiveChunk()) {
      cluster.SetID(-1);
      continue;
    }
    bool anyMoving = false;
    for (int c = 0; c < ChunkCluster::kChunkCount; ++c) {
      Chunk& chunk = cluster.GetChunk(c);
      // Read before the piece is updated, so the turn in which the last piece comes to rest still
      // refits the sphere to its final place.
      anyMoving = anyMoving || (chunk.IsLive() && chunk.IsMoving());
      chunk.Update(dt);
    }
    if (anyMoving) cluster.RecalculateCenterAndRadius();
    if (!cluster.HasLiveChunk()) cluster.SetID(-1);
  }
  gChunkTimer.Stop();
  return true;
}

void ChunkClusterManager::SendCreateEvents(ChunkCluster* cluster,
                                           EntityGeometryClass* definition) {
  // The creation goes out first because the corrections refer to pieces of that cluster.
  if (sNetHooks.createCluster) sNetHooks.createCluster(cluster, definition);
  for (int i = 0; i < ChunkCluster::kChunkCount; ++i) {
    const Chunk& chunk = cluster->GetChunk(i);
    // Empty slots are corrected too: with three live pieces, one of them resting, 7 + 1 = 8
    // corrections follow.
    if (!chunk.IsLive() || !chunk.IsMoving()) SendCorrectEvent(cluster, definition, i);
  }
}

void ChunkClusterManager::SendCorrectEvent(ChunkCluster* cluster, EntityGeometryClass* definition,
                                           int piece) {
  if (sNetHooks.correctCluster) sNetHooks.correctCluster(cluster, definition, piece);
}
