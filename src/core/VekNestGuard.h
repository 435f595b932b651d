#pragma once
// Readers of nested data follow a nested chunk or scope by calling themselves, so damaged data
// nested without end would run them off the stack. A guard enters one level of a reader's
// depth count for its lifetime; past the reader's limit it is not entered, and the reader passes
// the nested part over (saying so in its own words). Main thread only.

class VekNestGuard {
 public:
  VekNestGuard(int& depth, int maxDepth) : mDepth(depth), mEntered(depth < maxDepth) {
    if (mEntered) ++mDepth;
  }
  ~VekNestGuard() {
    if (mEntered) --mDepth;
  }
  VekNestGuard(const VekNestGuard&) = delete;
  VekNestGuard& operator=(const VekNestGuard&) = delete;

  bool Entered() const { return mEntered; }

 private:
  int& mDepth;
  bool mEntered;
};
