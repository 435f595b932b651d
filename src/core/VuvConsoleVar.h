#pragma once
// Static declarations of developer-console variables, placed next to the code that uses
// them. The declaration owns the value, registers it under its path when it is constructed
// and keeps the range that every write, from the console or from code, is clamped to:
//
//   static VuvConsoleVar<float> sRenderDist("ai.renderdist", 25.0f, 0.0f, 1000.0f);
//   static VuvConsoleVar<bool> sInvincible("invincible", false, MultiVar::kProtected);
//   static VuvConsoleAlias sInvincibleMenu("debugmenu.invincible", sInvincible.Describe());
//   static VuvConsoleString<64> sTextFilter("ai.textfilter", "");
//
// A declaration in a file that nothing else references would be dropped by the linker with
// its file: keep it beside its use. Values read before their declaration's initialiser ran
// (from another file's static initialiser) are zero.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/MultiVar.h"
#include "core/VuvCommandConsole.h"

template <class T>
class VuvConsoleVar {
  static_assert(std::is_same_v<T, char> || std::is_same_v<T, bool> ||
                    std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                    std::is_same_v<T, float> || std::is_same_v<T, double>,
                "console variables are char, bool, int16_t, int32_t, float or double");

 public:
  // The type's full range.
  VuvConsoleVar(const char* path, T value, uint32_t flags = 0)
      : VuvConsoleVar(path, value, std::numeric_limits<T>::lowest(),
                      std::numeric_limits<T>::max(), flags) {}
  // Writes are clamped to [minimum, maximum]; the default is clamped as well.
  VuvConsoleVar(const char* path, T value, T minimum, T maximum, uint32_t flags = 0)
      : mMinimum(minimum), mMaximum(maximum), mFlags(flags) {
    Set(value);
    VuvCommandConsole::AddVariable(path, Describe());
  }
  VuvConsoleVar(const VuvConsoleVar&) = delete;
  VuvConsoleVar& operator=(const VuvConsoleVar&) = delete;

  T Get() const { return mValue; }
  operator T() const { return mValue; }  // NOLINT
  void Set(T value) {
    if constexpr (std::is_floating_point_v<T>) {
      if (value != value) return;  // NaN keeps the old value
    }
    mValue = std::clamp(value, mMinimum, mMaximum);
  }
  T Minimum() const { return mMinimum; }
  T Maximum() const { return mMaximum; }

  // The description the console stores; also for a second path onto the same value.
  MultiVar Describe() {
    if constexpr (std::is_same_v<T, bool>) {
      return MultiVar::Of(&mValue, mFlags);
    } else {
      return MultiVar::Of(&mValue, mMinimum, mMaximum, mFlags);
    }
  }

 private:
  T mValue{};
  T mMinimum;
  T mMaximum;
  uint32_t mFlags;
};

// A string variable with storage of N bytes (N - 1 characters); longer text is cut.
template <size_t N>
class VuvConsoleString {
  static_assert(N >= 2, "a console string holds at least one character");

 public:
  VuvConsoleString(const char* path, const char* value, uint32_t flags = 0) : mFlags(flags) {
    Set(value);
    VuvCommandConsole::AddVariable(path, Describe());
  }
  VuvConsoleString(const VuvConsoleString&) = delete;
  VuvConsoleString& operator=(const VuvConsoleString&) = delete;

  const char* Get() const { return mText; }
  void Set(const char* text) {
    size_t n = text ? strnlen(text, N - 1) : 0;
    std::memcpy(mText, text ? text : "", n);
    mText[n] = 0;
  }
  MultiVar Describe() { return MultiVar::String(mText, N, mFlags); }

 private:
  char mText[N] = {};
  uint32_t mFlags;
};

// A second path onto a variable that already has one (the "debugmenu" directory).
class VuvConsoleAlias {
 public:
  VuvConsoleAlias(const char* path, const MultiVar& var) {
    VuvCommandConsole::AddVariable(path, var);
  }
};
