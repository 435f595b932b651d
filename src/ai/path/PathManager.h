#pragma once
// PathManager: queues the units' path requests by small priorities (0 first, above 10 not
// served), feeds them one after another to the path finder within a per-call work budget and
// hands each result to the requesting unit controller. A request whose straight line is free is
// answered at once with a two-point path. Requests come from the pool "PathRequest" (75); one
// request per controller at most. Static, main thread, host world only.

#include <cstdint>

#include "core/VekVector3.h"

class UnitController;
struct ConnectivityArc;

class PathManager {
 public:
  static constexpr uint32_t kRequestBlocks = 75;
  static constexpr uint8_t kLowestServed = 10;

  struct PathRequest {
    PathRequest* next = nullptr;
    PathRequest* prev = nullptr;
    UnitController* controller = nullptr;  // a controller withdraws its request as it dies
    VekVector3 from{0, 0, 0};
    VekVector3 to{0, 0, 0};
    float radius = 0.0f;
    uint32_t cls = 0;
    uint8_t priority = 0;
  };

  static void Initialize();
  // Forgets the requests and resets the request and path pools (their blocks go with the
  // state's heaps).
  static void Reset();

  // Answers at once (free line, queue depth at most 10) or queues; false when the request pool
  // is full (the controller's previous request is withdrawn all the same).
  static bool RequestPath(UnitController* controller, const VekVector3& from, const VekVector3& to,
                          float radius, uint32_t cls, uint8_t basePriority,
                          const ConnectivityArc* arc = nullptr);
  // Withdraws the controller's running and queued request and clears its result.
  static void RemovePathRequest(UnitController* controller);
  // Serves the controller's queued request one step earlier.
  static void LowerRequestPriority(UnitController* controller);
  // Unlinks the next request to serve: lowest priority value, then oldest. Null when none of
  // priority 0..10 is left.
  static PathRequest* GetNextPathRequest();
  // Runs searches until the path finder's work reaches budget x 10 and delivers results.
  static void Update(float budget);
  // The work limit of budget (1.0 gives 10 obstacle tests), as Update sets it.
  static void SetBudget(float budget);
  static bool IsDone();
  static bool IsWithinTimeConstraint();
  // 0 for points under 50 m apart in XZ, else 1.
  static unsigned GetPathPriority(const VekVector3& a, const VekVector3& b);

  // Queued requests (not counting the running one).
  static int GetQueuedCount();
  static uint32_t GetRequestsInUse();
};
