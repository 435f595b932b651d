#pragma once
// ControllerManager: the registry of every controller of the current world and the owner of
// the AI's frame. Each turn it runs every human player's controller, then a budgeted slice of
// the AI controllers (a cycle of CYCLE_COUNT frames gives every one of them one turn, run or
// skipped) in two passes around its perception step, then the path planner and the vision rays.
//
// A controller released while the AI list is walked (an agent destroying its own unit) is only
// marked: it is not run again, and it is unlinked, killed and deleted once the walk is over.

#include <cstdint>

#include "core/VekList.h"

class Controller;
class PerformanceTimer;
class UnitController;

// False during an AI controller's first (post-vision) pass, true during its second
// (pre-vision) pass. Valid only inside ControllerManager::Update.
extern bool gPreVision;
// Toggled once per ControllerManager::Update (true at program start).
extern bool gCtrlMgrIsEven;

class ControllerManager {
 public:
  // Frames in one AI cycle.
  static inline int32_t CYCLE_COUNT = 15;
  // AI updates of one unit per second.
  static inline int32_t UPDATES_PER_SECOND = 30 / 15;
  // Vision rays per frame.
  static inline int32_t IDEAL_MAX_RAYCASTS_PER_UPDATE = 12;
  // The friendly-fire pass: allies within this range of a human player, at most this many.
  static constexpr float kFriendlyFireRadius = 50.0f;
  static constexpr int kFriendlyFireObjects = 20;

  // Where the frame asks the perception system (the vision and audible managers) for its work:
  // a null hook does nothing and casts no ray.
  struct PerceptionHooks {
    // A new cycle begins (the vision manager forgets the last cycle's requests).
    void (*newCycle)() = nullptr;
    // One controller's perception, between its two passes.
    void (*perceive)(UnitController* controller) = nullptr;
    // A human's unit is heard by the enemy bots around it: each player controller once a cycle.
    void (*audience)(const Controller* controller) = nullptr;
    // Casts at most this many of the waiting vision rays; whether any was cast.
    bool (*rayTests)(int32_t rays) = nullptr;
  };
  static void SetPerceptionHooks(const PerceptionHooks& hooks);
  static const PerceptionHooks& GetPerceptionHooks();

  // The mission frame's "AI" timer, which Update runs around everything but the human players'
  // controllers (none: unmeasured). Installed by the application.
  static void SetFrameTimer(PerformanceTimer* timer);

  // Files a controller by its kind (player or AI; others are ignored).
  static void AddController(Controller* controller);
  // Takes it out again; during the AI walk the release is deferred (see ReleaseController).
  static void RemoveController(Controller* controller);
  // Unlinks, kills and deletes the controller; during Update's walk of the AI list only marks
  // it, and the release happens after the walk.
  static void ReleaseController(Controller* controller);
  // The frame; dt: turn time in seconds.
  static void Update(float dt);
  // The friendly-fire pass of a new cycle.
  static void sUpdateFriendlyFire();
  // Per state: the lists are forgotten, then built with the difficulty's budget.
  static void Reset();
  static void Init();
  // The AI frame parity even and the client world's cycle at its start (a state reset).
  static void ResetCycles();
  // Switch to the client world's lists and back.
  static void EnterClient();
  static void LeaveClient();

  // The budget of AI controllers for a frame of the cycle.
  static int32_t GetBudget(int32_t controllers, int32_t frame, int32_t cycle);
  static int32_t GetFrameCount() { return sFrameCount; }
  static int32_t GetAICount();
  static int32_t GetPlayerCount();
  static bool IsWalking() { return sWalking; }

 private:
  static void Release(Controller* controller);

  static inline VekList<Controller>* sPlayerCtrls = nullptr;
  static inline VekList<Controller>* sAICtrls = nullptr;
  static inline int32_t sFrameCount = 0;
  static inline int32_t sHostFrameCount = 0;
  static inline int32_t sClientFrameCount = 0;
  static inline bool sWalking = false;
  static inline bool sInClient = false;
};
