#include "core/VekLogBound.h"

bool VekLogBound::Take(double now, int* unlogged) {
  if (mStart < 0.0 || now < mStart || now - mStart >= mWindow) {
    mStart = now;
    mLogged = 0;
  }
  if (mLogged >= mLines) {
    ++mUnlogged;
    return false;
  }
  ++mLogged;
  if (unlogged) *unlogged = mUnlogged;
  mUnlogged = 0;
  return true;
}

void VekLogBound::Reset() {
  mStart = -1.0;
  mLogged = 0;
  mUnlogged = 0;
}
