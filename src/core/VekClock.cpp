#include "core/VekClock.h"

#include <atomic>
#include <chrono>

namespace {

constinit VekSteadyClock sSteadyClock;
// Null means the steady clock; an atomic so that readers on other threads never see a torn
// pointer while the main thread installs a source.
std::atomic<VekClock*> sSource{nullptr};

}  // namespace

uint64_t VekSteadyClock::Microseconds() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

uint64_t VekClock::Now() { return Current().Microseconds(); }

void VekClock::Install(VekClock* source) { sSource.store(source, std::memory_order_release); }

VekClock& VekClock::Current() {
  VekClock* source = sSource.load(std::memory_order_acquire);
  return source ? *source : sSteadyClock;
}
