#pragma once
// FlashyTextManager: the task that advances every running flashy text. One manager exists for
// the whole run (never destroyed, so that a program ending in the middle of a state leaves no
// task list to unlink from); each state starts its task and cleans its run list at the end.
// Main thread only.

#include "core/Thread.h"
#include "core/VekList.h"

class FlashyTextElement;

class FlashyTextManager : public Thread {
 public:
  static FlashyTextManager& Instance();
  // Per state: the task in the frame list of a mission, the turn list (kind 2) of the shell.
  static void Init(bool mission);
  // End of a state: the run list is emptied.
  static void Clean();
  // Advances every running element (the mission frame calls it itself while paused).
  static void UpdateAll(float systemDeltaTime) { Instance().Update(systemDeltaTime); }
  // Joins the run list at its tail, once.
  static void Start(FlashyTextElement& element);

  bool Update(float dt) override;
  int GetRunningCount() const { return mRunning.GetCount(); }

 private:
  FlashyTextManager() = default;
  VekList<FlashyTextElement> mRunning;
};
