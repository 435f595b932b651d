// The frame lock of a playing copy on the real clock and sleep: frames of no work, each held to
// one turn (50 ms at 20 turns a second), as a headless copy's frames are between its turns.
// "cpu_share" is the processor time this thread spent over the wall time the frames lasted
// (goal: under 0.05 of a core; the lock that polled the clock for the last 15 ms of every turn
// spent 0.28); "late_us" is how far past the turn's end a frame ended on average, the
// deadline's precision (sleeping a millisecond at most between two readings of the clock
// keeps it well under a millisecond on an idle machine).

#include <benchmark/benchmark.h>

#include <time.h>

#include "BenchRatios.h"
#include "core/VekClock.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Both locks report alike: the thread's processor time over the frames' wall time, and the
// average lateness of a frame's end.
void SetLockCounters(benchmark::State& state, double wallStart, double cpuStart, double late, int frames) {
  const double wall = Seconds(CLOCK_MONOTONIC) - wallStart;
  const double cpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  state.counters["cpu_share"] = wall > 0.0 ? cpu / wall : 0.0;
  state.counters["late_us"] = frames > 0 ? late / frames * 1e6 : 0.0;
}

void BM_FrameLockTurn(benchmark::State& state) {
  NetGame::Reset();
  VekClock::Install(nullptr);
  NetGameP::SetTurnRate(20, 1);
  netFrameLock = true;
  NetTurns().frameLockEnabled = true;
  NetGame::FrameLock();  // the stamp: the first measured frame starts here
  double late = 0.0;
  double previous = Seconds(CLOCK_MONOTONIC);
  const double cpuStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
  const double wallStart = previous;
  int frames = 0;
  for (auto _ : state) {
    NetGame::FrameLock();
    const double now = Seconds(CLOCK_MONOTONIC);
    late += now - previous - double(netSecondsPerTurn);
    previous = now;
    ++frames;
  }
  SetLockCounters(state, wallStart, cpuStart, late, frames);
  NetTurns().frameLockEnabled = false;
  NetGame::Reset();
}
BENCHMARK(BM_FrameLockTurn)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

// The reference in the same run: the lock as it was, sleeping all but the last 15 ms of the turn
// and then polling the clock without a pause, on the same clock and sleep.
void BM_FrameLockTurnPollingReference(benchmark::State& state) {
  const double turn = 0.05;
  double stamp = Seconds(CLOCK_MONOTONIC);
  double late = 0.0;
  const double cpuStart = Seconds(CLOCK_THREAD_CPUTIME_ID);
  const double wallStart = stamp;
  int frames = 0;
  for (auto _ : state) {
    double elapsed = Seconds(CLOCK_MONOTONIC) - stamp;
    while (elapsed < turn) {
      const int remainingMs = int((turn - elapsed) * 1000.0);
      if (remainingMs > 15) NetGame::sSleepHook(uint64_t(remainingMs - 15) * 1000u);
      elapsed = Seconds(CLOCK_MONOTONIC) - stamp;
    }
    const double now = Seconds(CLOCK_MONOTONIC);
    late += now - stamp - turn;
    stamp = now;
    ++frames;
  }
  SetLockCounters(state, wallStart, cpuStart, late, frames);
}
BENCHMARK(BM_FrameLockTurnPollingReference)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}  // namespace
