#include "core/PerformanceTimer.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/MultiVar.h"
#include "core/VekClock.h"
#include "core/VekError.h"
#include "core/VuvCommandConsole.h"

namespace {

constexpr float kFrameShareRate = 30.0f;  // percentages are of a 30 Hz frame

// Constant-initialised: valid before any static constructor registers a timer.
constinit PerformanceTimer* sTimers[PerformanceTimer::kCapacity] = {};
constinit int sTimerCount = 0;
constinit PerformanceTimer* sOrderFirst = nullptr;
constinit PerformanceTimer* sOrderLast = nullptr;
constinit PerformanceTimer* sRunning = nullptr;

constinit int sDisabledGroups[PerformanceTimer::kDisabledGroupCapacity] = {};
constinit int sDisabledCount = 0;

constinit bool sTimersEnabled = false;
constinit bool sFrameRateEnabled = false;

constinit PerformanceTimer::Line sLines[PerformanceTimer::kCapacity] = {};
constinit int sLineCount = 0;
// What a line's text is made of, kept by DrawLine: the text itself is written only when the
// line is read (GetLine), since the frame draws the lines whether anyone shows them or not (a
// match measured by its "AI" timer formats nothing).
struct LineSource {
  const char* name = nullptr;  // the timer's name; null once the text is written
  int calls = 0;
  bool flash = false;
};
constinit LineSource sLineSources[PerformanceTimer::kCapacity] = {};

void FormatLine(int index) {
  LineSource& source = sLineSources[index];
  if (source.name == nullptr) return;
  PerformanceTimer::Line& line = sLines[index];
  const int indent = line.indent < PerformanceTimer::kMaxIndent ? line.indent : PerformanceTimer::kMaxIndent;
  char percent[16];
  char count[16];
  std::snprintf(percent, sizeof percent, "%5.1f", static_cast<double>(line.percent));
  std::snprintf(count, sizeof count, "%3d", source.calls);
  std::snprintf(line.text, sizeof line.text, "%s%c %s %*s%s%s", percent, '%', count, indent, "", source.name,
                source.flash ? " ***" : "");
  source.name = nullptr;
}

constinit bool sClockStarted = false;
constinit uint64_t sLastFrameTime = 0;  // microseconds at the previous DrawAndReset
constinit uint64_t sLastReadout = 0;    // microseconds at the last frame-rate read-out
constinit int sFrameCount = 0;          // frames since the last read-out
constinit char sFrameRateText[32] = {};
constinit char sFrameTimeText[PerformanceTimer::kBarLength + 1] = {};
constinit VuvColor sFrameTimeColour = {0, 255, 0, 192};

constexpr VuvColor kBarGreen = {0, 255, 0, 192};
constexpr VuvColor kBarYellow = {255, 255, 0, 192};
constexpr VuvColor kBarOrange = {255, 64, 0, 255};

void StartClocks(uint64_t now) {
  sClockStarted = true;
  sLastFrameTime = now;
  sLastReadout = now;
  sFrameCount = 0;
}

void DrawFrameRate(uint64_t now, uint64_t frameMicroseconds) {
  ++sFrameCount;
  double elapsed = static_cast<double>(now - sLastReadout) / 1e6;
  if (elapsed >= 1.0) {
    std::snprintf(sFrameRateText, sizeof sFrameRateText, "%6.2f fps", sFrameCount / elapsed);
    sFrameCount = 0;
    sLastReadout = now;
  }
  double frameSeconds = static_cast<double>(frameMicroseconds) / 1e6;
  double bar = 60.0 * frameSeconds + 0.5;
  int n = bar >= PerformanceTimer::kBarLength ? PerformanceTimer::kBarLength : static_cast<int>(bar);
  std::memset(sFrameTimeText, 'o', static_cast<size_t>(n));
  sFrameTimeText[n] = 0;
  sFrameTimeColour = n < 2 ? kBarGreen : n == 2 ? kBarYellow : kBarOrange;
}

// A group number as "%d" reads one, except that a number beyond an int is no number: read
// as it is, it would wrap round onto another group.
bool ParseGroup(const char* args, int& group) {
  if (!args) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(args, &end, 10);
  if (end == args || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  group = static_cast<int>(value);
  return true;
}

// The console entries of the profiler: "profile" switches the timer lines, "framerate" (and
// its debug-menu copy) the frame-rate read-out; "enablegroup" and "disablegroup" take a
// group number.
int EnableGroupEntry(VuvConsoleOutput*, uint32_t, const char* args) {
  PerformanceTimer::EnableGroupCommand(args);
  return 1;
}
int DisableGroupEntry(VuvConsoleOutput*, uint32_t, const char* args) {
  PerformanceTimer::DisableGroupCommand(args);
  return 1;
}
struct ConsoleEntries {
  ConsoleEntries() {
    VuvCommandConsole::AddVariable("profile", MultiVar::Of(&sTimersEnabled));
    VuvCommandConsole::AddVariable("framerate", MultiVar::Of(&sFrameRateEnabled));
    VuvCommandConsole::AddVariable("debugmenu.framerate", MultiVar::Of(&sFrameRateEnabled));
    VuvCommandConsole::AddCommand("enablegroup", EnableGroupEntry);
    VuvCommandConsole::AddCommand("disablegroup", DisableGroupEntry);
  }
};
ConsoleEntries sConsoleEntries;

}  // namespace

PerformanceTimer::PerformanceTimer(const char* name, int group, float flashThreshold, VuvColor colour)
    : mGroup(group), mColour(colour), mFlashThreshold(flashThreshold) {
  std::snprintf(mName, sizeof mName, "%s", name ? name : "");
  if (sTimerCount >= kCapacity) {
    VEK_WARN("performance timer %s refused: all %d timers are registered", mName, kCapacity);
    return;
  }
  sTimers[sTimerCount++] = this;
  mRegistered = true;
}

PerformanceTimer::~PerformanceTimer() {
  // A drawn line still to be written takes the name while it exists.
  for (int i = 0; i < sLineCount; ++i) {
    if (sLineSources[i].name == mName) FormatLine(i);
  }
  if (!mRegistered) return;
  for (int i = 0; i < sTimerCount; ++i) {
    if (sTimers[i] == this) {
      std::memmove(&sTimers[i], &sTimers[i + 1], sizeof sTimers[0] * static_cast<size_t>(sTimerCount - i - 1));
      --sTimerCount;
      break;
    }
  }
  // Nothing may point at a timer that is gone.
  for (int i = 0; i < sTimerCount; ++i) {
    if (sTimers[i]->mParent == this) sTimers[i]->mParent = nullptr;
  }
  if (sRunning == this) sRunning = mParent;
  PerformanceTimer* previous = nullptr;
  for (PerformanceTimer* t = sOrderFirst; t; previous = t, t = t->mOrderNext) {
    if (t != this) continue;
    (previous ? previous->mOrderNext : sOrderFirst) = mOrderNext;
    if (sOrderLast == this) sOrderLast = previous;
    break;
  }
}

void PerformanceTimer::Start() {
  ++mCallCount;
  if (mRegistered) {
    mParent = sRunning;
    if (!mOrdered) {
      mOrdered = true;
      mOrderNext = nullptr;
      (sOrderLast ? sOrderLast->mOrderNext : sOrderFirst) = this;
      sOrderLast = this;
    }
    sRunning = this;
  }
  // The clock is read only while the timer lines are on: a turn runs many timers, and their
  // reads would cost more than what they measure when nobody looks.
  mTiming = sTimersEnabled;
  if (mTiming) mStartTime = VekClock::Now();
}

void PerformanceTimer::Stop() {
  if (mTiming) mTotal += VekClock::Now() - mStartTime;
  mTiming = false;
  if (mRegistered) sRunning = mParent;
}

void PerformanceTimer::DrawAndReset() {
  uint64_t now = VekClock::Now();
  if (!sClockStarted) StartClocks(now);
  uint64_t frameMicroseconds = now - sLastFrameTime;
  sLastFrameTime = now;
  if (sFrameRateEnabled) DrawFrameRate(now, frameMicroseconds);

  sLineCount = 0;
  if (sTimersEnabled) {
    for (PerformanceTimer* t = sOrderFirst; t; t = t->mOrderNext) {
      if (!t->mParent) DrawTree(t, 0);
    }
  }

  for (int i = 0; i < sTimerCount; ++i) {
    sTimers[i]->mTotal = 0;
    sTimers[i]->mCallCount = 0;
  }
  sRunning = nullptr;
}

// Every timer has one parent, so the timers reached from a timer without a parent form a
// tree and the walk ends; a timer is drawn at most once per frame.
void PerformanceTimer::DrawTree(PerformanceTimer* timer, int level) {
  if (IsGroupDisabled(timer->mGroup)) return;
  timer->DrawLine(level);
  for (PerformanceTimer* t = sOrderFirst; t; t = t->mOrderNext) {
    if (t->mParent == timer && t != timer) DrawTree(t, level + 1);
  }
}

void PerformanceTimer::DrawLine(int level) {
  mSeconds = static_cast<float>(mTotal) / 1e6f;
  mPercent = mSeconds * 100.0f * kFrameShareRate;
  if (mFlashThreshold > 0.0f && mPercent > mFlashThreshold) mFlashCounter = kFlashFrames;
  const char* mark = "";
  if (mFlashCounter > 0) {
    mark = " ***";
    --mFlashCounter;
  }
  if (sLineCount >= kCapacity) return;
  const int index = sLineCount++;
  Line& line = sLines[index];
  line.colour = mColour;
  line.percent = mPercent;
  line.indent = level;
  sLineSources[index] = LineSource{mName, mCallCount, mark[0] != 0};
}

void PerformanceTimer::Init() {
  StartClocks(VekClock::Now());
  sFrameRateText[0] = 0;
  sFrameTimeText[0] = 0;
  sLineCount = 0;
}

void PerformanceTimer::Cleanup() {
  for (PerformanceTimer* t = sOrderFirst; t;) {
    PerformanceTimer* next = t->mOrderNext;
    t->mOrdered = false;
    t->mOrderNext = nullptr;
    t = next;
  }
  sOrderFirst = nullptr;
  sOrderLast = nullptr;
  sDisabledCount = 0;
  sLineCount = 0;
  sClockStarted = false;
}

bool PerformanceTimer::IsGroupDisabled(int group) {
  for (int i = 0; i < sDisabledCount; ++i) {
    if (sDisabledGroups[i] == group) return true;
  }
  return false;
}

void PerformanceTimer::EnableGroup(int group) {
  for (int i = 0; i < sDisabledCount; ++i) {
    if (sDisabledGroups[i] != group) continue;
    sDisabledGroups[i] = sDisabledGroups[--sDisabledCount];
    return;
  }
}

void PerformanceTimer::DisableGroup(int group) {
  if (IsGroupDisabled(group)) return;
  VEK_FAIL_COND(sDisabledCount >= kDisabledGroupCapacity,
                "cannot disable group %d: %d groups are disabled", group, kDisabledGroupCapacity);
  sDisabledGroups[sDisabledCount++] = group;
}

void PerformanceTimer::EnableGroupCommand(const char* args) {
  int group = 0;
  VEK_FAIL_COND(!ParseGroup(args, group), "enablegroup needs a group number");
  EnableGroup(group);
}

void PerformanceTimer::DisableGroupCommand(const char* args) {
  int group = 0;
  VEK_FAIL_COND(!ParseGroup(args, group), "disablegroup needs a group number");
  DisableGroup(group);
}

void PerformanceTimer::SetTimersEnabled(bool enabled) { sTimersEnabled = enabled; }
bool PerformanceTimer::TimersEnabled() { return sTimersEnabled; }

void PerformanceTimer::SetFrameRateEnabled(bool enabled) {
  // The read-out counts frames from the moment it is switched on.
  if (enabled && !sFrameRateEnabled) sClockStarted = false;
  sFrameRateEnabled = enabled;
}
bool PerformanceTimer::FrameRateEnabled() { return sFrameRateEnabled; }

int PerformanceTimer::LineCount() { return sLineCount; }

const PerformanceTimer::Line& PerformanceTimer::GetLine(int index) {
  VEK_ASSERT(index >= 0 && index < sLineCount);
  if (index < 0 || index >= kCapacity) index = 0;
  FormatLine(index);
  return sLines[index];
}

const char* PerformanceTimer::FrameRateText() { return sFrameRateText; }
const char* PerformanceTimer::FrameTimeText() { return sFrameTimeText; }
VuvColor PerformanceTimer::FrameTimeColour() { return sFrameTimeColour; }
int PerformanceTimer::RegisteredCount() { return sTimerCount; }

const PerformanceTimer* PerformanceTimer::Find(const char* name) {
  for (int i = 0; i < sTimerCount; ++i) {
    if (std::strcmp(sTimers[i]->mName, name) == 0) return sTimers[i];
  }
  return nullptr;
}
