#pragma once
// ChunkClusterManager: the destruction debris of one world, eight clusters of ten pieces, and
// the turn task (priority -10, the main turn list) that moves them. The host world and the
// client world each have a manager; one static pointer names the current one, and the network
// game's world switch moves it (EnterClient, LeaveClient). The host manager lives for one game
// state (Create, Destroy); the client manager while the client world does.
//
// Debris is decided on the host: the network game learns of new clusters and of pieces that
// came to rest through two hooks that the layer above installs (none: nothing is sent).
// Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "entity/ChunkCluster.h"

class EntityGeometryClass;

class ChunkClusterManager : public Thread {
 public:
  static constexpr int kClusterCount = 8;
  static constexpr int kUpdatePriority = -10;

  // Where the network game takes the debris events (to every player).
  struct NetHooks {
    void (*createCluster)(ChunkCluster* cluster, EntityGeometryClass* definition) = nullptr;
    void (*correctCluster)(ChunkCluster* cluster, EntityGeometryClass* definition,
                           int piece) = nullptr;
  };
  static NetHooks sNetHooks;

  // Makes the host manager and makes it current; false when a current manager exists.
  static bool Create();
  // Deletes the host manager; false when there was no current one.
  static bool Destroy();
  // Makes the client manager; with deactivate its task is stopped at once.
  static bool CreateClient(bool deactivate);
  static void DestroyClient();
  static void EnterClient();
  static void LeaveClient();
  static ChunkClusterManager* GetInstance() { return sInstance; }
  static ChunkClusterManager* GetHostInstance() { return sHostInstance; }
  static ChunkClusterManager* GetClientInstance() { return sClientInstance; }

  // A free cluster, or the one reused; never null. With wantId it takes its index as its id.
  ChunkCluster* GetFreeCluster(bool wantId);
  // The cluster with that id; with claim, a free one given the id when none has it. Null for
  // ids 8 and above.
  ChunkCluster* GetClusterByID(uint8_t id, bool claim);
  // Moves every piece; always true.
  bool Update(float dt) override;

  ChunkCluster& GetCluster(int i) { return mClusters[i]; }
  uint8_t GetRotationIndex() const { return mRotationIndex; }

  // The create-debris event and one correction per piece that is not moving.
  static void SendCreateEvents(ChunkCluster* cluster, EntityGeometryClass* definition);
  // The correction event of one piece.
  static void SendCorrectEvent(ChunkCluster* cluster, EntityGeometryClass* definition, int piece);

 private:
  ChunkClusterManager();
  ~ChunkClusterManager() override;

  uint8_t mRotationIndex = 0;
  ChunkCluster mClusters[kClusterCount];

  static ChunkClusterManager* sInstance;
  static ChunkClusterManager* sHostInstance;
  static ChunkClusterManager* sClientInstance;
};
