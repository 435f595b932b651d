#pragma once
// ScriptedController: drives a controllable from a timeline, for tests that drive a unit the
// way a player would. Each turn, before the objects' tasks (its own task runs at a higher
// priority), it writes the four axes of the first step whose end lies beyond the turn's start
// time (the last step holds after the timeline ends), then advances its clock by the turn. Attach it
// with AddController(controller, false): the controllable owns and deletes it.

#include <utility>
#include <vector>

#include "ai/Controller.h"
#include "core/Thread.h"
#include "entity/Controllable.h"

class ScriptedController : public Controller {
 public:
  static constexpr int kPriority = 20;  // before the AI (10) and the objects (0)

  // One step: the axes (forward, sideways, turn, look) held until `until` seconds; a stance
  // above 0 is written as the combat stance word, as the AI's combat agent does (1 in combat,
  // 2 out of it).
  struct Step {
    float until;
    float axes[Controllable::kAxisCount];
    int stance = 0;
  };

  ScriptedController(Controllable* unit, std::vector<Step> steps)
      : Controller(unit), mSteps(std::move(steps)), mTask(this) {
    mTask.ActivateThread(kPriority, kThreadTurnMain);
  }
  ~ScriptedController() override { mTask.DeactivateThread(); }

  float GetTime() const { return mTime; }

 private:
  class Task : public Thread {
   public:
    explicit Task(ScriptedController* owner) : mOwner(owner) {}
    bool Update(float dt) override {
      mOwner->Advance(dt);
      return true;
    }

   private:
    ScriptedController* mOwner;
  };

  void Advance(float dt) {
    // The turn's start time, counted in turns so that steps end on whole turns.
    const float start = static_cast<float>(mTurns) * dt;
    ++mTurns;
    mTime = static_cast<float>(mTurns) * dt;
    if (mSteps.empty()) return;
    const Step* step = &mSteps.back();
    for (const Step& s : mSteps) {
      if (start < s.until) {
        step = &s;
        break;
      }
    }
    for (int i = 0; i < Controllable::kAxisCount; ++i) GetControllable()->SetAxis(i, step->axes[i]);
    if (step->stance > 0) GetControllable()->aiRequests.modeValue = step->stance;
  }

  std::vector<Step> mSteps;
  Task mTask;
  int mTurns = 0;
  float mTime = 0.0f;
};
