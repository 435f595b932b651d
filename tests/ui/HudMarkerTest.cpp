// Markers over world points: where a point lands on the view, the distance fade, and the points
// that get no marker (behind the camera, beyond the far plane, too far away).

#include "ui/HudMarker.h"

#include <gtest/gtest.h>

#include "render/VuvCamera.h"

namespace {

// A camera at the origin looking down world -z (near 2, far 600, 90 degrees across).
VuvCamera MarkerTestCamera(float farPlane = 600.0f) {
  VuvCamera camera;
  camera.SetPerspective(2.0f, farPlane, 1.5707964f, 0.75f);
  camera.SetMatrix(gMatrixIdentity);
  return camera;
}

}  // namespace

TEST(UiHudMarker, TheAlphaFadesFourPerWholeUnitBeyondTwenty) {
  struct Case {
    float distance;
    int alpha;
  };
  const Case cases[] = {{0.0f, 255}, {15.0f, 255}, {20.0f, 255}, {20.9f, 255}, {30.5f, 215},
                        {50.9f, 135}, {83.9f, 3},  {84.0f, 0},   {1e30f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_EQ(HudMarker::DistanceAlpha(c.distance), c.alpha);
  }
}

TEST(UiHudMarker, APointAheadLandsOnTheViewAndOthersGetNoMarker) {
  const VuvCamera camera = MarkerTestCamera();
  HudMarker marker;
  ASSERT_TRUE(HudMarker::Place(camera, VekVector3{0.0f, 0.0f, -30.5f}, marker));
  EXPECT_FLOAT_EQ(marker.screenX, 0.5f);
  EXPECT_FLOAT_EQ(marker.screenY, 0.5f);
  EXPECT_EQ(marker.alpha, 215);
  ASSERT_TRUE(HudMarker::Place(camera, VekVector3{5.0f, 3.0f, -10.0f}, marker));
  EXPECT_FLOAT_EQ(marker.screenX, 0.5f + 0.5f * 0.5f);  // right of the centre
  EXPECT_LT(marker.screenY, 0.5f);                      // above it: y grows downwards
  EXPECT_EQ(marker.alpha, 255);

  struct Case {
    const char* name;
    VekVector3 point;
    float farPlane;
  };
  const Case hidden[] = {{"behind the camera", {0.0f, 0.0f, 10.0f}, 600.0f},
                         {"beyond the far plane", {0.0f, 0.0f, -50.0f}, 40.0f},
                         {"84 units away", {0.0f, 0.0f, -84.0f}, 600.0f},
                         {"at the camera", {0.0f, 0.0f, 0.0f}, 600.0f}};
  for (const Case& c : hidden) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(HudMarker::Place(MarkerTestCamera(c.farPlane), c.point, marker));
  }
}
