#pragma once
// Records what the screen effects asked to draw (quads) and copy (view copies) while it
// lives, through ScreenQuad's observers.

#include <vector>

#include "effects/ScreenQuad.h"

struct RecordedCopy {
  const IDirect3DTexture9* target;
  RECT to;
};

class ScreenQuadRecorder {
 public:
  ScreenQuadRecorder() {
    quads().clear();
    copies().clear();
    ScreenQuad::sQuadObserver = [](const ScreenQuad& q) { quads().push_back(q); };
    ScreenQuad::sCopyObserver = [](const IDirect3DTexture9* t, const RECT& r) { copies().push_back({t, r}); };
  }
  ~ScreenQuadRecorder() {
    ScreenQuad::sQuadObserver = nullptr;
    ScreenQuad::sCopyObserver = nullptr;
  }
  ScreenQuadRecorder(const ScreenQuadRecorder&) = delete;
  ScreenQuadRecorder& operator=(const ScreenQuadRecorder&) = delete;

  static std::vector<ScreenQuad>& quads() {
    static std::vector<ScreenQuad> q;
    return q;
  }
  static std::vector<RecordedCopy>& copies() {
    static std::vector<RecordedCopy> c;
    return c;
  }
};
