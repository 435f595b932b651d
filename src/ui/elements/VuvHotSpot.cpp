/*
 * Maps a mouse position back into an element's plane. UpdateCamera turns the frustum into two
 * cotangents, SetContext folds them into the element's matrix, and the lookups invert that
 * projection. UpdateCamera therefore has to run before SetContext in a drawing.
 */
#include "ui/elements/VuvHotSpot.h"

#include <cmath>

#include "core/VekMatrix.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "ui/elements/VuvInterfaceScreen.h"

float VuvHotSpot::s_fCotHalfFOVx = 1.7320508f;
float VuvHotSpot::s_fCotHalfFOVy = 1.3333333f * 1.7320508f;

void VuvHotSpot::SetRect(float left, float top, float right, float bottom) {
  mLeft = left;
  mRight = right;
  mTop = top;
  mBottom = bottom;
}

void VuvHotSpot::SetContext(const VekMatrix& m) {
  const float cx = s_fCotHalfFOVx, cy = s_fCotHalfFOVy;
  // Row 2, the local Z axis, drops out because points of the plane have z = 0.
  const int rows[3] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    mContext[3 * i + 0] = cx * m(rows[i], 0);
    mContext[3 * i + 1] = cy * m(rows[i], 1);
    mContext[3 * i + 2] = m(rows[i], 2);
  }
}

void VuvHotSpot::UpdateCamera() {
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!camera) return;
  float n, f, w, h;
  camera->GetFrustum(n, f, w, h);
  if (w != 0.0f) s_fCotHalfFOVx = 2.0f * n / w;
  if (h != 0.0f) s_fCotHalfFOVy = 2.0f * n / h;
}

bool VuvHotSpot::GetLocalCoordinates(float x, float y, float& localX, float& localY) const {
  const float W = float(VuvInterfaceScreen::GetScreenWidth());
  const float H = float(VuvInterfaceScreen::GetScreenHeight());
  localX = localY = kNoPoint;
  if (W <= 0.0f || H <= 0.0f) return false;
  const float* c = mContext;
  const float nx = 2.0f * x / W - 1.0f, ny = 1.0f - 2.0f * y / H;
  // The local point (lx, ly, 0) projects to (nx, ny) when both lines below pass through it;
  // the interface camera looks down its negative Z axis.
  const float a = nx * c[2] + c[0], b = nx * c[5] + c[3], e = nx * c[8] + c[6];
  const float p = ny * c[2] + c[1], q = ny * c[5] + c[4], f = ny * c[8] + c[7];
  // Multiplying out nx = X / -Z gives a*lx + b*ly + e = 0, and ny likewise gives p*lx + q*ly + f =
  // 0; Cramer's rule solves the pair.
  const float det = a * q - p * b;
  if (std::fabs(det) < 0.0001f) return false;  // the plane is seen edge-on
  localX = (b * f - q * e) / det;
  localY = (e * p - f * a) / det;
  return mLeft <= localX && localX <= mRight && mTop <= localY && localY <= mBottom;
}

bool VuvHotSpot::IsPointInside(float x, float y) const {
  float lx, ly;
  return GetLocalCoordinates(x, y, lx, ly);
}

bool VuvHotSpot::GetLocalScaledCoordinates(float x, float y, float& u, float& v) const {
  float lx, ly;
  const bool inside = GetLocalCoordinates(x, y, lx, ly);
  // Only an unmappable point stops here. One merely outside still gets fractions: for a rectangle
  // from -50 to 50, lx = 75 gives u = 1.25 and false.
  if (lx == kNoPoint) {
    u = v = kNoPoint;
    return false;
  }
  u = mRight != mLeft ? (lx - mLeft) / (mRight - mLeft) : kNoPoint;
  v = mBottom != mTop ? (ly - mTop) / (mBottom - mTop) : kNoPoint;
  return inside;
}
