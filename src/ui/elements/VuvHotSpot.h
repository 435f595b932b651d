#pragma once
// VuvHotSpot: makes an interface element clickable. A rectangle in the element's own space
// (y downward) and the projection of the element's plane taken from its last drawing, so that a
// mouse position in screen pixels maps back into element coordinates. The tree refreshes the
// context after the element draws; a hidden element keeps a stale one. Owned by its element.
// Main thread only.

#include <cfloat>

class VekMatrix;

class VuvHotSpot {
 public:
  static constexpr float kNoPoint = FLT_MAX;  // coordinates of a point that cannot be mapped

  // Note the argument order against the storage order.
  void SetRect(float left, float top, float right, float bottom);
  // The element's plane as the interface camera projects it, from its combined matrix.
  void SetContext(const VekMatrix& m);
  // The cotangents of the current camera's half fields of view (once per screen drawing).
  static void UpdateCamera();

  // Screen pixels of the full-screen interface screen to element space; true when inside the
  // rectangle. A plane seen edge-on maps nothing: kNoPoint and false.
  bool GetLocalCoordinates(float x, float y, float& localX, float& localY) const;
  bool IsPointInside(float x, float y) const;
  // Local coordinates as fractions of the rectangle; kNoPoint and false when unmappable.
  bool GetLocalScaledCoordinates(float x, float y, float& u, float& v) const;

  float mLeft = 0, mRight = 0, mTop = 0, mBottom = 0;
  float mContext[9] = {};

  static float s_fCotHalfFOVx;
  static float s_fCotHalfFOVy;
};
