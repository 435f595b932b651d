#pragma once
// HudDisplay: what every in-game display shares. A display is a cooperative task (Thread) that
// owns its interface elements, hands its top-level group to the interface screen of one view
// and, each time it runs, shows the state of the local player of its viewport. It carries the
// three fields every per-viewport display starts with: the viewport whose player it shows, the
// viewport EnableViewport matches, and whether it is enabled.
//
// HudTask names a row of the activation table: the priority and task list each display runs in,
// which depend on whether a network game runs and, for the map, on the frame lock.
//
// PerViewportDisplay<T> gives a display class its static pair of instances (one per viewport)
// and the common static life cycle: Create, Destroy, Init of both, Bind per view and
// EnableViewport. Displays live in the current (state) heap; Destroy detaches their groups
// from the view screens, which outlive the state. A state that ends without its teardown
// (tests do) leaves instances and groups that went with its heap: Create forgets them, and the
// mission's first frame step empties the view screens without walking them. Main thread only.

#include "core/Thread.h"
#include "core/VuvHeapObject.h"
#include "ui/elements/VuvGroupElement.h"

enum class HudTask : int {
  kStatus,
  kStatIcon,
  kScope,
  kCapture,
  kTeam,
  kReticule,
  kBoot,
  kMessage,
  kMap,
  kChat,
  kToolTips,
  kName,
  kMine,
  kQOS,
  kEnd,
  kSpawn,
  kSpawnClient,
  kPauseMenu,
  kFlashyTextMission,
  kFlashyTextShell,
  kCount,
};

// Where a display's task runs: its priority (higher runs first) and list kind.
struct HudActivation {
  int priority;
  ThreadType kind;
};

class HudDisplay : public Thread, public VuvHeapObject {
 public:
  static constexpr int kViewports = 2;

  // The row of the activation table for the network state at activation time.
  static HudActivation ActivationOf(HudTask task, bool network, bool frameLock);
  // The same for the session as it stands (the frame lock comes from HudFrame).
  static HudActivation ActivationNow(HudTask task);
  // Activates the task by its row; an active task is left where it is.
  void Activate(HudTask task);

  ~HudDisplay() override;
  bool Update(float) override { return true; }

  // Records the viewport in both viewport fields, hands the group to the interface screen of
  // the viewport's view at (x, y) with the safe zone, and activates the task.
  void BindView(int viewport, HudTask task, float x, float y);
  // Enabled on or off; off hides the group.
  virtual void SetEnabled(bool on);

  int GetPlayerViewport() const { return mPlayerViewport; }
  int GetBoundViewport() const { return mBoundViewport; }
  bool IsEnabled() const { return mEnabled; }
  bool IsBound() const { return mBoundViewport >= 0; }
  VuvScreenGroupElement& GetGroup() { return mGroup; }
  // Moves the display's whole layout by (x, y) (the dedicated server's panel drifts over the
  // screen with its notice): the display adds it wherever it places its group.
  void SetPlacement(float x, float y) {
    mPlaceX = x;
    mPlaceY = y;
  }
  float GetPlacementX() const { return mPlaceX; }
  float GetPlacementY() const { return mPlaceY; }

 protected:
  int mPlayerViewport = -1;
  int mBoundViewport = -1;
  bool mEnabled = true;
  float mPlaceX = 0.0f;
  float mPlaceY = 0.0f;
  VuvScreenGroupElement mGroup;
};

// The static pair of a per-viewport display and its life cycle.
template <class T, HudTask kTask>
class PerViewportDisplay : public HudDisplay {
 public:
  static inline T* sInstance[kViewports] = {};

  static T* Instance(int viewport) {
    return viewport >= 0 && viewport < kViewports ? sInstance[viewport] : nullptr;
  }
  // Both instances, whether one or two viewports are in use. Instances a state left without
  // its teardown went with its heap: they are forgotten, not deleted.
  static void Create() {
    for (T*& instance : sInstance) instance = new T();
  }
  static void Destroy() {
    for (T*& instance : sInstance) {
      delete instance;
      instance = nullptr;
    }
  }
  static void InitBoth() {
    for (T* instance : sInstance) {
      if (instance) instance->Init();
    }
  }
  static void Bind(int viewport) {
    if (T* instance = Instance(viewport)) instance->BindView(viewport, kTask, 0.0f, 0.0f);
  }
  static void EnableViewport(int viewport, bool on) {
    for (T* instance : sInstance) {
      if (instance && instance->GetBoundViewport() == viewport) instance->SetEnabled(on);
    }
  }
  // Level data (fonts, textures, texts); nothing for a display that needs none. A display that
  // needs some hides it with its own (InitBoth calls T's).
  void Init() {}
};

// The single instance of a display that serves every view, and its life cycle.
template <class T>
class SingleDisplay : public HudDisplay {
 public:
  static inline T* sInstance = nullptr;

  static T* Instance() { return sInstance; }
  // An instance a state left without its teardown is forgotten (it went with its heap).
  static void Create() { sInstance = new T(); }
  static void Destroy() {
    delete sInstance;
    sInstance = nullptr;
  }
};
