#pragma once
// PerformanceTimer: the developer's frame profiler. Named timers that code sections start
// and stop, nested by the order in which they run; once per frame DrawAndReset turns them
// into an indented list of lines giving each timer's share of a 30 Hz frame in percent,
// with a frame-rate read-out and a frame-time bar, and starts the next frame from zero.
//
// Timers usually live in static storage next to the code they measure and register
// themselves from their constructors; the registry is constant-initialised storage, so it
// exists before the first registration whatever the initialisation order. It holds 50
// timers: a further timer is refused with a warning and works as a plain stopwatch that is
// never shown. A timer that is destroyed leaves the registry.
//
// Drawing produces text lines (Line) and read-outs held here; the on-screen display of the
// interface layer shows them. Times come from VekClock (microseconds). Main thread only.

#include <cstdint>

#include "core/VuvColor.h"

class PerformanceTimer {
 public:
  static constexpr int kCapacity = 50;
  static constexpr int kDisabledGroupCapacity = 20;
  static constexpr int kNameSize = 48;
  static constexpr int kLineSize = 96;
  static constexpr int kMaxIndent = 20;       // blanks at most before a nested name
  static constexpr int kFlashFrames = 30;     // frames a line stays marked
  static constexpr int kBarLength = 15;       // characters of the full frame-time bar

  // One drawn timer line: "%5.1f% %3d <indent><name>[ ***]".
  struct Line {
    char text[kLineSize];
    VuvColor colour;
    float percent;  // share of a 30 Hz frame; the display's bar is proportional to it
    int indent;     // nesting level, 0 for a timer started outside any other
  };

  // name is copied (at most 47 characters); group is the display group; a line whose percent
  // exceeds flashThreshold (when above 0) is marked for 30 frames.
  explicit PerformanceTimer(const char* name, int group = 0, float flashThreshold = 0.0f,
                            VuvColor colour = VuvColor::WHITE);
  virtual ~PerformanceTimer();
  PerformanceTimer(const PerformanceTimer&) = delete;
  PerformanceTimer& operator=(const PerformanceTimer&) = delete;

  // Counts a call; the running timer becomes this one's parent and this the running timer.
  // Reads the clock only while the timer lines are on (SetTimersEnabled).
  virtual void Start();
  // Adds the time since Start to the total when Start read the clock; the parent is the
  // running timer again.
  virtual void Stop();

  // Runs a timer for the rest of a scope, whichever way the scope is left.
  class Scope {
   public:
    explicit Scope(PerformanceTimer& timer) : mTimer(timer) { mTimer.Start(); }
    ~Scope() { mTimer.Stop(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    PerformanceTimer& mTimer;
  };

  // Once per frame: frame-rate read-out (when enabled), timer lines (when enabled), then
  // every total and call count returns to 0 and no timer is running.
  static void DrawAndReset();
  // Starts the frame-rate clocks from now.
  static void Init();
  // Empties the first-use order, the disabled groups and the drawn lines.
  static void Cleanup();

  // Groups whose timers (with everything nested under them) are not drawn. Disabling adds
  // a group once (at most 20, more are refused with a warning); enabling removes it.
  static void EnableGroup(int group);
  static void DisableGroup(int group);
  static bool IsGroupDisabled(int group);
  // The console commands "enablegroup" and "disablegroup": a group number read with "%d".
  static void EnableGroupCommand(const char* args);
  static void DisableGroupCommand(const char* args);

  // The console variables "profile" (timer lines) and "framerate" (frame-rate read-out).
  static void SetTimersEnabled(bool enabled);
  static bool TimersEnabled();
  static void SetFrameRateEnabled(bool enabled);
  static bool FrameRateEnabled();

  // What the last DrawAndReset produced. A line's text is written when the line is first read
  // here, so that frames whose lines nobody shows format nothing.
  static int LineCount();
  static const Line& GetLine(int index);  // index below LineCount()
  static const char* FrameRateText();     // "%6.2f fps", refreshed about once a second
  static const char* FrameTimeText();     // one 'o' per 60th of a second, at most 15
  static VuvColor FrameTimeColour();

  static int RegisteredCount();
  // The first registered timer of the name; null when there is none.
  static const PerformanceTimer* Find(const char* name);

  const char* Name() const { return mName; }
  int Group() const { return mGroup; }
  int CallCount() const { return mCallCount; }
  uint64_t Total() const { return mTotal; }  // microseconds since the last reset
  float Seconds() const { return mSeconds; }  // total of the last drawn frame
  float Percent() const { return mPercent; }
  const PerformanceTimer* Parent() const { return mParent; }
  bool IsRegistered() const { return mRegistered; }

 private:
  static void DrawTree(PerformanceTimer* timer, int level);
  void DrawLine(int level);

  uint64_t mStartTime = 0;  // microseconds at the last Start
  uint64_t mTotal = 0;      // microseconds since the last reset
  int mGroup;
  char mName[kNameSize];
  int mCallCount = 0;
  VuvColor mColour;
  float mSeconds = 0.0f;
  float mPercent = 0.0f;
  float mFlashThreshold;
  int mFlashCounter = 0;
  PerformanceTimer* mParent = nullptr;
  PerformanceTimer* mOrderNext = nullptr;  // first-use order list
  bool mOrdered = false;
  bool mRegistered = false;
  bool mTiming = false;  // the last Start read the clock
};
