#pragma once
// VisionManager: the AI's budgeted sight. Each controller's perception step (no rays) fills its
// heap of potentially visible enemies from the team registry and the view cone; its vision
// helper turns the best of them into ray requests queued here; after the frame's controllers
// have run, RayTests serves the highest-priority requests up to the frame's ray budget and hands
// each controller that sees its object that object and where it was seen.
//
// The queue holds at most kCapacity requests; a full queue takes a new request only in place of
// a weaker one. Requests come from the "RayRequest" pool (kPoolBlocks: a full queue and the one
// that displaces its weakest) and go back to it when served, dropped or displaced. A request
// names its controller by pointer: a controller that goes away takes its requests with it
// (Forget). Main thread only; nothing on a network client.

#include <cstdint>

#include "core/VekHandle.h"

class GameObject;
class MemoryPool;
class UnitController;

class VisionManager {
 public:
  static constexpr int kCapacity = 200;
  static constexpr uint32_t kPoolBlocks = kCapacity + 1;
  static constexpr int kCandidates = 175;
  static constexpr float kMinRadius = 75.0f;
  static constexpr float kMaxRadius = 350.0f;

  struct RayRequest {
    UnitController* controller = nullptr;
    VekHandle<GameObject> object;
    int32_t priority = 0;
  };

  static void InitPool();
  static void ResetPool();
  static MemoryPool& Pool();

  static void Initialize();
  // Gives every queued request back to the pool.
  static void Reset();
  static void Clear() {}
  // The perception step of one controller: its potentially visible enemies.
  static void UpdatePotentiallyVisible(UnitController* controller);
  // Drops the controller's own requests, and every answered or stale one.
  static void RemoveRequests(UnitController* controller);
  // Drops every request of a controller that is going away.
  static void Forget(const UnitController* controller);
  // Queues a ray (a better priority is a larger number); false when the full queue refused it.
  static bool AddRayRequest(UnitController* controller, GameObject* object, int32_t priority);
  // Casts at most limit rays, best first; true when at least one was cast.
  static bool RayTests(int32_t limit);
  // How far the viewer may see the target: 20 x its bounding radius + 30, doubled for a flyer.
  static float MaxVisibleDist(const GameObject* viewer, const GameObject* target);

  static int GetRequestCount() { return sCount; }
  static int GetRefusedCount() { return sRefused; }
  // The queue's records 1..count (record 1 is the best).
  static const RayRequest& GetRequest(int index) { return *sHeap[index].request; }

 private:
  // A record of the queue: the request's priority beside it, so that sifting reads no block.
  struct Entry {
    int32_t priority = 0;
    RayRequest* request = nullptr;
  };
  static bool Applies(RayRequest& request, UnitController** controller, GameObject** object);
  static void Push(const Entry& entry);
  static Entry Pop();
  // Takes every request out of the queue and queues again those the filter keeps; the others
  // go back to the pool.
  template <class Keep>
  static void Filter(Keep keep);

  static Entry sHeap[kCapacity + 1];
  static inline int sCount = 0;
  static inline int sRefused = 0;
};

// AudibleManager: lets the enemies of a unit hear it within its sound radius (30 m at most;
// from steeply above or below only within 3.5 m).
class AudibleManager {
 public:
  static constexpr float kMaxRadius = 30.0f;
  static constexpr float kSteepCos = 0.87f;
  static constexpr float kSteepRange2 = 12.25f;
  static constexpr int kObjects = 175;
  static void Initialize() {}
  static void Reset() {}
  static void UpdateAudience(const class Controller* controller);
};
