#pragma once
// BXGLCallCount: while it lives, every entry point of the GL table is replaced by a wrapper
// that counts its calls and forwards to the driver's; the table is put back at the end.
// Counts are read per entry (Of<&BXGLFunctions::Enable>()) or in total. One at a time; tests
// and the program's frame report ("/profile") use it. Main thread only.

#include <cstdint>

#include "port/d3d/BXGL.h"

class BXGLCallCount {
 public:
  BXGLCallCount() {
    sSaved = gGL;
    Reset();
#define GLCC_WRAP(name) \
  if (gGL.name) gGL.name = &Thunk<&BXGLFunctions::name, decltype(BXGLFunctions::name)>::Call;
    BXGL_FUNCTIONS(GLCC_WRAP)
    BXGL_PROGRAM_FUNCTIONS(GLCC_WRAP)
    BXGL_DRAW_FUNCTIONS(GLCC_WRAP)
    BXGL_OPTIONAL_DRAW_FUNCTIONS(GLCC_WRAP)
#undef GLCC_WRAP
  }
  ~BXGLCallCount() { gGL = sSaved; }
  BXGLCallCount(const BXGLCallCount&) = delete;
  BXGLCallCount& operator=(const BXGLCallCount&) = delete;

  void Reset() {
    sTotal = 0;
    ++sEpoch;
  }
  int Total() const { return sTotal; }
  template <auto Member>
  int Of() const {
    return Counter<Member>::epoch == sEpoch ? Counter<Member>::calls : 0;
  }

 private:
  template <auto Member>
  struct Counter {
    static inline int calls = 0;
    static inline uint32_t epoch = 0;
    static void Count() {
      if (epoch != sEpoch) {
        epoch = sEpoch;
        calls = 0;
      }
      ++calls;
      ++sTotal;
    }
  };
  template <auto Member, class Fn>
  struct Thunk;
  template <auto Member, class R, class... A>
  struct Thunk<Member, R (*)(A...)> {
    static R Call(A... args) {
      Counter<Member>::Count();
      return (sSaved.*Member)(args...);
    }
  };

  static inline BXGLFunctions sSaved;
  static inline int sTotal = 0;
  static inline uint32_t sEpoch = 0;
};
