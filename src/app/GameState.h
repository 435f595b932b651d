#pragma once
// GameState: the top-level state machine, "shell" (the front end) and "mission" (a level
// being played). SetState only records a request; the next Update exits the old state,
// enters the new one, then runs the frame: frame time, the state's Update, the network
// pump. Entering a state builds its whole world and exiting tears it down, so only one
// state's world exists at a time. Around each step Update records a one-letter value
// checkpoint so two runs can be compared step by step.
//
// Main thread only. All members are static: there is one state machine per program.

#include <cstdint>

#include "core/VekTimeBase.h"

class GameState {
 public:
  static constexpr uint32_t kShellHash = 0x11E1FC01;    // VekHash("shell")
  static constexpr uint32_t kMissionHash = 0x8FF60339;  // VekHash("mission")

  // A state: polymorphic, without data of its own.
  class State {
   public:
    virtual ~State() = default;
    virtual void Enter() {}
    virtual void Update(float /*gameDeltaTime*/, float /*systemDeltaTime*/) {}
    virtual void Exit() {}
  };

  class ShellState : public State {
   public:
    void Enter() override;
    void Update(float gameDeltaTime, float systemDeltaTime) override;
    void Exit() override;
  };

  class MissionState : public State {
   public:
    // The mission's nested state machine; play is its one working sub-state.
    class State {
     public:
      virtual ~State() = default;
      virtual void Enter() {}
      virtual void Update(float, float) {}
      virtual void Exit() {}
    };
    class PlayState : public State {
     public:
      void Update(float gameDeltaTime, float systemDeltaTime) override;
    };

    void Enter() override;
    void Update(float gameDeltaTime, float systemDeltaTime) override;
    void Exit() override;

    static State* _pCurrentState;  // null outside a mission
    static PlayState _PlayState;
  };

  // The calls the state sequences make into other subsystems, in one place so that tests
  // can watch their order. The default forwards to the real subsystems.
  class Services {
   public:
    virtual ~Services() = default;
    virtual void PreStateInit(bool mission);
    virtual void PostStateCleanup(bool mission);
    virtual void ShellInit();
    virtual void ShellPostLoad();
    virtual void ShellUpdate(float gameDeltaTime);
    virtual void ShellCleanup();
    virtual void MissionInit();
    virtual void MissionPostLoad();
    virtual void MissionUpdate(float gameDeltaTime, float systemDeltaTime);
    virtual void MissionCleanup();
    virtual void SetupDeferredSound();
    virtual void UnmuteLoadingBus();
    virtual void EndLoadDisplay();
    virtual void ApplyProfilePostLoad();
    virtual void SetAISkill();
    virtual void ClearAISkillFlag();
    virtual void AssignChatIds();
    virtual void EnableScene(bool enable);
    virtual void DisableNetworking();
    virtual void FrameUpdate();
  };
  // Installs another set of services; null restores the default. The caller keeps ownership.
  static void SetServices(Services* services);

  static void SetState(uint32_t hash);
  static uint32_t GetState() { return mCurrentStateHash; }
  static bool Update();

  // The frame clock: advances both clocks and sets the frame times.
  static void UpdateTime();
  // Restarts the frame clock at a state's entry so loading time never counts as a frame.
  static void RestartFrameClock();
  // One-time start-up of what lives for the whole run (from the first PreStateInit).
  static void OneTimeInit();
  // A state's world: built at every entry, torn down at every exit (app/GameStateSetup.h).
  static void PreStateInit(bool mission);
  static void PostStateCleanup(bool mission);
  // The root definition classes from which level data derives weapons and entities.
  static void CreateBaseWeaponClasses();
  static void CreateBaseEntityClasses();

  // Restores the machine to its state at program start (for tests and a clean shut-down).
  static void Reset();

  static State* _pCurrentState;
  static State* _pNextState;
  static bool _bDoChangeState;
  static uint32_t mCurrentStateHash;
  static uint32_t mNextStateHash;
  static ShellState _ShellState;
  static MissionState _MissionState;
  static float sDeltaTime;        // seconds of game time in this frame
  static float sSystemDeltaTime;  // seconds of system time in this frame

  static VekTimeBase _TimeBase;        // game clock; stops while a mission is paused
  static VekTimeBase _SystemTimeBase;  // system clock; always runs
  // A clock's reading kept to measure the time since: its counter and the clock.
  struct TimeStamp {
    uint64_t value = 0;                 // the clock's counter, microsecond units
    const VekTimeBase* base = nullptr;  // null: no clock yet
    static TimeStamp Of(const VekTimeBase& clock) { return {clock.Counter(), &clock}; }
    // Seconds from the stamp to the clock's current value, in whole ticks; 0 without a clock.
    // Both readings are taken as ticks before they are subtracted, so frames shorter than a
    // tick still add up to the time that passed instead of each counting as 0.
    float SecondsToNow() const {
      if (!base) return 0.0f;
      const uint32_t shift = VekTimeBase::TickShift();
      return static_cast<float>((base->Counter() >> shift) - (value >> shift)) *
             VekTimeBase::SecondsPerTick();
    }
  };
  static TimeStamp AppTimeStamp;       // the clocks at the end of the previous frame
  static TimeStamp SystemTimeStamp;
  static uint64_t perfCount;           // this frame's microsecond count
  static uint64_t oldPerfCount;        // the previous frame's
  static uint64_t _maxAdvanceTicks;    // a longer stall...
  static uint64_t _normalAdvanceTicks; // ...counts as this many microseconds
  static bool sbDidOneTimeInit;
  static bool gDisableNetworkOnCleanup;
};
