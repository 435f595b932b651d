/*
 * Projects world points into one view to get a marker's screen position and opacity, and looks
 * after the text elements that show such markers. MakeTexts pairs texts[i] with groups[i],
 * PlaceTexts hangs the groups on a view's screen, and RemoveTexts undoes both, so the pairs need
 * MakeTexts again before another use.
 */
#include "ui/HudMarker.h"

#include <cmath>

#include "render/VuvCamera.h"
#include "ui/elements/VuvGroupElement.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "ui/elements/VuvTextElement.h"
#include "view/CameraManager.h"

int HudMarker::DistanceAlpha(float distance) {
  // The negated test also catches a NaN distance, which gives 0 instead of full opacity.
  if (!(distance > 20.0f)) return std::isnan(distance) ? 0 : 255;
  if (distance >= 84.0f) return 0;
  // Distance 50.7 counts as 50: 255 - 4 * 30 = 135. Just below 84 it is 3.
  const int alpha = 255 - 4 * (static_cast<int>(std::trunc(distance)) - 20);
  return alpha > 0 ? alpha : 0;
}

bool HudMarker::Place(const VuvCamera& camera, const VekVector3& point, HudMarker& marker) {
  const VekVector3 p = camera.TransformCameraPointToProjectionSpace(camera.GetViewMatrix().ApplyTransform(point));
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !(p.z >= -1.0f && p.z <= 1.0f)) return false;
  const VekMatrix& world = camera.GetMatrix();
  const VekVector3 offset = point - world.GetTranslation();
  const float distance = Length(offset);
  // The camera looks along its negative Z axis. A point exactly at the camera is refused before
  // the division.
  if (!(distance > 0.0f) || DotProduct(offset * (1.0f / distance), -world.GetZAxis()) <= 0.0f) return false;
  const int alpha = DistanceAlpha(distance);
  if (alpha == 0) return false;
  // Written once the tests have passed, so a refused point leaves the marker's old values.
  marker.screenX = 0.5f + 0.5f * p.x;
  marker.screenY = 0.5f + 0.5f * p.y;
  marker.alpha = static_cast<uint8_t>(alpha);
  return true;
}

bool HudMarker::Place(int viewport, const VekVector3& point, HudMarker& marker) {
  return Place(CameraManager::Instance().GetViewCamera(viewport), point, marker);
}

void HudMarker::MakeTexts(VuvScreenGroupElement* groups, VuvTextElement* texts, int count) {
  for (int i = 0; i < count; ++i) {
    groups[i].mVisible = false;
    texts[i].mSpacing = 0;
    texts[i].mTextStyle = 1;
    texts[i].SetTextAlign(2, 1);
    groups[i].AddElement(&texts[i]);
  }
}

void HudMarker::PlaceTexts(int view, VuvScreenGroupElement* groups, VuvTextElement* texts, int count) {
  for (int i = 0; i < count; ++i) {
    groups[i].mVisible = false;
    texts[i].SetFont("gamefont_tiny");
    if (!groups[i].HasParent()) VuvInterfaceScreen::AddInterfaceElement(view, &groups[i], 0.5f, 0.5f, false);
  }
}

void HudMarker::RemoveTexts(int view, VuvScreenGroupElement* groups, int count) {
  for (int i = 0; i < count; ++i) {
    if (view >= 0) VuvInterfaceScreen::RemoveInterfaceElement(view, &groups[i]);
    groups[i].RemoveAllElements();
  }
}
