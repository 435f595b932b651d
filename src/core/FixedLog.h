#pragma once
// FixedLog: values kept in the order they were added, up to a fixed capacity, in the log's own
// array (no allocation; a log can be constant-initialised static storage). A full log refuses
// new values rather than dropping old ones. The layers that are not drawn yet (decals, water
// effects, fish) keep what callers asked of them in one, so the requests can be checked.

#include <cstddef>
#include <span>

template <class T, int N>
class FixedLog {
 public:
  static constexpr int kCapacity = N;

  constexpr FixedLog() = default;

  // False, keeping nothing, when the log is full.
  bool Add(const T& value) {
    if (mCount >= N) return false;
    mItems[mCount++] = value;
    return true;
  }
  std::span<const T> Items() const { return {mItems, static_cast<size_t>(mCount)}; }
  void Clear() { mCount = 0; }

 private:
  T mItems[N] = {};
  int mCount = 0;
};
