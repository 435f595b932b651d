#pragma once
// Sound data nests chunks in chunks: configurations in configurations, banks in banks, streams
// in streams, and each reader follows a nested chunk by calling itself. A reader enters one
// level of nesting for the lifetime of a guard; past kMaxDepth levels the guard is not entered,
// warns, and the reader passes the nested chunk over, so damaged data nested a hundred thousand
// deep never runs a reader off the stack. One count serves every sound reader, since they call
// one another (a configuration loads its banks). Main thread only.

#include "core/VekNestGuard.h"

namespace Snd {

class NestGuard : public VekNestGuard {
 public:
  static constexpr int kMaxDepth = 32;

  explicit NestGuard(const char* what);
};

}  // namespace Snd
