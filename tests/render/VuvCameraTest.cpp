#include "render/VuvCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// A camera at the origin looking along world -Z: the identity world matrix.
VekMatrix LevelMatrix() {
  VekMatrix m;
  m.Reset();
  return m;
}

// Looking straight down: Z (backward) is world up, X stays world X, Y is world -Z.
VekMatrix DownMatrix() {
  return VekMatrix(1, 0, 0, 0,  //
                   0, 0, -1, 0,  //
                   0, 1, 0, 0,  //
                   0, 10, 0, 1);
}

// A 90-degree view (slopes 1) on a square screen, near 1, far 100.
VuvCamera SquareCamera(const VekMatrix& world) {
  VuvCamera camera;
  camera.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
  camera.SetMatrix(world);
  return camera;
}

// True when every outline line leaves the point inside (not > 0).
bool InsideOutline(const VuvCamera& camera, float x, float z) {
  for (int i = 0; i < camera.GetNumXZPlanes(); ++i) {
    const VekVector3& line = camera.GetXZPlane(i);
    if (x * line.x + z * line.z + line.y > 1e-4f) return false;
  }
  return true;
}

}  // namespace

TEST(RenderCamera, DefaultsAndFrustumQueries) {
  VuvCamera camera;
  EXPECT_FLOAT_EQ(camera.GetNear(), 2.0f);
  EXPECT_FLOAT_EQ(camera.GetFar(), 600.0f);
  EXPECT_FLOAT_EQ(camera.GetFOV(), static_cast<float>(M_PI / 3.0));
  EXPECT_FLOAT_EQ(camera.GetTanHalfFovY(), 0.75f * camera.GetTanHalfFovX());
  // The zero matrix collapses the frustum onto the origin; its outline has zero normals, so
  // no box is ever reported outside.
  EXPECT_EQ(camera.GetFrustumBox().min, gVectorZero);
  EXPECT_EQ(camera.GetFrustumBox().max, gVectorZero);
  ASSERT_EQ(camera.GetNumXZPlanes(), 3);
  EXPECT_EQ(camera.ClassifyXZBox({1000, 0, 1000}, {1, 1, 1}), 1);

  // Zoom 2 halves the near-plane size that SetFrustum was given; the field of view stays.
  camera.SetFrustum(1.0f, 50.0f, 4.0f, 3.0f);
  const float fov = camera.GetFOV();
  camera.SetZoom(2.0f);
  float n, f, w, h;
  camera.GetFrustum(n, f, w, h);
  EXPECT_FLOAT_EQ(w, 2.0f);
  EXPECT_FLOAT_EQ(h, 1.5f);
  EXPECT_FLOAT_EQ(camera.GetFOV(), fov);
  EXPECT_FLOAT_EQ(camera.GetSlopeX(), 1.0f);
}

TEST(RenderCamera, OutlineSeenFromAbove) {
  // Level camera: a triangle of the eye and the far corners 1 and 3.
  VuvCamera level = SquareCamera(LevelMatrix());
  ASSERT_EQ(level.GetNumXZPlanes(), 3);
  EXPECT_TRUE(InsideOutline(level, 0.0f, -50.0f));
  EXPECT_TRUE(InsideOutline(level, 99.0f, -99.5f));
  EXPECT_FALSE(InsideOutline(level, 0.0f, 1.0f));   // behind the eye
  EXPECT_FALSE(InsideOutline(level, 60.0f, -50.0f));  // right of the view
  EXPECT_FALSE(InsideOutline(level, 0.0f, -101.0f));  // beyond the far corners
  EXPECT_EQ(level.ClassifyXZBox({0, 0, -50}, {1, 1, 1}), 1);
  EXPECT_EQ(level.ClassifyXZBox({0, 0, 0}, {1, 1, 1}), 0);
  EXPECT_EQ(level.ClassifyXZBox({0, 0, 20}, {1, 1, 1}), -1);
  // Its box spans the eye and the far corners.
  EXPECT_EQ(level.GetFrustumBox().min, VekVector3(-100, -100, -100));
  EXPECT_EQ(level.GetFrustumBox().max, VekVector3(100, 100, 0));

  // Straight down: the far rectangle, without the eye.
  VuvCamera down = SquareCamera(DownMatrix());
  ASSERT_EQ(down.GetNumXZPlanes(), 4);
  EXPECT_TRUE(InsideOutline(down, 0.0f, 0.0f));
  EXPECT_TRUE(InsideOutline(down, 99.0f, -99.0f));
  EXPECT_FALSE(InsideOutline(down, 101.0f, 0.0f));

  // Tilted down by 30 degrees: the eye and some far corners; the lines keep the ground
  // under the view inside.
  VekMatrix tilt;
  tilt.SetRotateX(-static_cast<float>(M_PI / 6.0));
  tilt.SetTranslation(VekVector3(0, 10, 0));
  VuvCamera tilted = SquareCamera(tilt);
  EXPECT_GE(tilted.GetNumXZPlanes(), 3);
  EXPECT_LE(tilted.GetNumXZPlanes(), 5);
  EXPECT_TRUE(InsideOutline(tilted, 0.0f, -30.0f));
  EXPECT_FALSE(InsideOutline(tilted, 0.0f, 5.0f));
}

TEST(RenderCamera, ClassificationEdgeCases) {
  const VuvCamera cam = SquareCamera(LevelMatrix());
  struct Case {
    const char* what;
    std::function<int()> classify;
    int expected;
  };
  const Case cases[] = {
      {"point inside", [&] { return cam.ClassifyPoint({0, 0, -10}, -1.0f); }, 1},
      {"point behind the near plane", [&] { return cam.ClassifyPoint({0, 0, -0.5f}, -1.0f); }, -1},
      {"point right of the view", [&] { return cam.ClassifyPoint({11, 0, -10}, -1.0f); }, -1},
      {"point beyond an override far", [&] { return cam.ClassifyPoint({0, 0, -60}, 50.0f); }, -1},
      {"point at an override of 0", [&] { return cam.ClassifyPoint({0, 0, -10}, 0.0f); }, -1},
      {"negative override keeps far", [&] { return cam.ClassifyPoint({0, 0, -60}, -1.0f); }, 1},
      {"sphere inside", [&] { return cam.ClassifySphere({0, 0, -10}, 1.0f, -1.0f); }, 1},
      // Crosses the near plane yet lies far beyond the right plane: the side test still runs.
      {"sphere on the near plane, far right",
       [&] { return cam.ClassifySphere({20, 0, -1}, 0.5f, -1.0f); }, -1},
      {"sphere past far by less than r", [&] { return cam.ClassifySphere({0, 0, -100.5f}, 1.0f, -1.0f); }, 0},
      {"sphere past far by more than r", [&] { return cam.ClassifySphere({0, 0, -102}, 1.0f, -1.0f); }, -1},
      {"sphere across the right plane", [&] { return cam.ClassifySphere({10, 0, -10}, 1.0f, -1.0f); }, 0},
      {"sphere beyond an override far", [&] { return cam.ClassifySphere({0, 0, -30}, 1.0f, 20.0f); }, -1},
      {"box inside",
       [&] { return cam.ClassifyBoxInternal(LevelMatrix(), {0, 0, -10}, {1, 1, 1}); }, 1},
      {"box across the near plane",
       [&] { return cam.ClassifyBoxInternal(LevelMatrix(), {0, 0, -1}, {1, 1, 1}); }, 0},
      {"box left of the view",
       [&] { return cam.ClassifyBoxInternal(LevelMatrix(), {-20, 0, -10}, {1, 1, 1}); }, -1},
      {"box above the view",
       [&] { return cam.ClassifyBoxInternal(LevelMatrix(), {0, 20, -10}, {1, 1, 1}); }, -1},
      {"box behind the far plane",
       [&] { return cam.ClassifyBoxInternal(LevelMatrix(), {0, 0, -110}, {1, 1, 1}); }, -1},
      {"frustum wholly above y = -200", [&] { return cam.ClassifyPlane({0, 1, 0}, -200.0f); }, -1},
      {"frustum across y = -50", [&] { return cam.ClassifyPlane({0, 1, 0}, -50.0f); }, 0},
      {"plane with the frustum behind it", [&] { return cam.ClassifyPlane({0, 0, -1}, -0.5f); }, -1},
      {"plane in front of the eye", [&] { return cam.ClassifyPlane({0, 0, -1}, 5.0f); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.classify(), c.expected) << c.what;
}

TEST(RenderCamera, PointSetsAndProjection) {
  const VuvCamera cam = SquareCamera(LevelMatrix());
  const VekVector3 inside[] = {{0, 0, -10}, {1, 1, -20}};
  const VekVector3 mixed[] = {{0, 0, -10}, {0, 0, 10}, {0, 0, -20}};
  // Every point fails a different plane: nothing common rejects them.
  const VekVector3 around[] = {{-50, 0, -10}, {50, 0, -10}};
  // Every point lies right of the view.
  const VekVector3 right[] = {{50, 0, -10}, {60, 1, -20}};
  EXPECT_EQ(cam.ClassifyPoints(inside, 2), 1);
  EXPECT_EQ(cam.ClassifyPoints(mixed, 3), 0);
  EXPECT_EQ(cam.ClassifyPoints(around, 2), 0);
  EXPECT_EQ(cam.ClassifyPoints(right, 2), -1);
  EXPECT_EQ(cam.ClassifyPoints(inside, 0), -1);

  const VekVector3 atNear = cam.TransformCameraPointToProjectionSpace({0.5f, 0.5f, -1.0f});
  EXPECT_FLOAT_EQ(atNear.x, 0.5f);
  EXPECT_FLOAT_EQ(atNear.y, -0.5f);  // y grows downwards
  EXPECT_NEAR(atNear.z, 1.0f, 1e-5f);
  EXPECT_NEAR(cam.TransformCameraPointToProjectionSpace({0, 0, -100}).z, -1.0f, 1e-5f);
}

namespace {

// Every value the camera's queries read, byte for byte.
void ExpectSameState(const VuvCamera& a, const VuvCamera& b, const char* name) {
  EXPECT_EQ(std::memcmp(&a.GetMatrix(), &b.GetMatrix(), sizeof(VekMatrix)), 0) << name;
  EXPECT_EQ(std::memcmp(&a.GetViewMatrix(), &b.GetViewMatrix(), sizeof(VekMatrix)), 0) << name;
  EXPECT_EQ(a.GetFrustumBox().min, b.GetFrustumBox().min) << name;
  EXPECT_EQ(a.GetFrustumBox().max, b.GetFrustumBox().max) << name;
  EXPECT_EQ(a.GetSlopeX(), b.GetSlopeX()) << name;
  EXPECT_EQ(a.GetSlopeY(), b.GetSlopeY()) << name;
  ASSERT_EQ(a.GetNumXZPlanes(), b.GetNumXZPlanes()) << name;
  for (int i = 0; i < a.GetNumXZPlanes(); ++i) EXPECT_EQ(a.GetXZPlane(i), b.GetXZPlane(i)) << name << " " << i;
}

}  // namespace

// A camera handed the matrix or the zoom it already holds (one that stays put) skips the work,
// and what it reports is what a camera set once with that matrix and the same lens reports.
TEST(RenderCamera, TheMatrixSetAgainLeavesTheCameraAsAFreshSetWould) {
  struct Case {
    const char* name;
    std::function<void(VuvCamera&)> between;  // lens changes between two sets of the matrix
  };
  const Case cases[] = {
      {"nothing", [](VuvCamera&) {}},
      {"fov", [](VuvCamera& c) { c.SetFOV(1.0f, 0.6f); }},
      {"zoom", [](VuvCamera& c) { c.SetZoom(3.0f); }},
      {"zoomHeld", [](VuvCamera& c) { c.SetZoom(1.0f); }},
      {"zoomTwice", [](VuvCamera& c) { c.SetZoom(3.0f); c.SetZoom(3.0f); }},
      {"fovThenZoomHeld", [](VuvCamera& c) { c.SetFOV(1.0f, 0.6f); c.SetZoom(1.0f); }},
      {"far", [](VuvCamera& c) { c.SetNearFarPlane(0.5f, 40.0f); }},
      {"otherMatrix", [](VuvCamera& c) { c.SetMatrix(LevelMatrix()); }},
  };
  for (const Case& c : cases) {
    VuvCamera again = SquareCamera(DownMatrix());
    c.between(again);
    again.SetMatrix(DownMatrix());

    VuvCamera fresh;
    fresh.SetPerspective(1.0f, 100.0f, static_cast<float>(M_PI / 2.0), 1.0f);
    c.between(fresh);
    fresh.SetMatrix(DownMatrix());
    ExpectSameState(again, fresh, c.name);
  }
  // The first set of a zero matrix (the constructor's) still works out the view from it.
  VuvCamera zero;
  VekMatrix m = zero.GetMatrix();
  zero.SetMatrix(m);
  const VekMatrix inverse = m.GetInverseFast();
  EXPECT_EQ(std::memcmp(&zero.GetViewMatrix(), &inverse, sizeof inverse), 0);
}
