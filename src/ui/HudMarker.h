#pragma once
// HudMarker: a marker over a world point of one view (name tags, mine markers). The point goes
// through the view's camera into projection space; its (x, y) becomes the screen position
// (0.5 + 0.5 x, 0.5 + 0.5 y) of a screen group on that view. A marker shows only when the
// projected z lies in -1 .. 1, the point lies in front of the camera and it is near enough:
// alpha 255 up to 20 units, then 4 less per whole unit beyond, none from 84 units.

#include <cstdint>

#include "core/VekVector3.h"

class VuvCamera;
class VuvScreenGroupElement;
class VuvTextElement;

struct HudMarker {
  float screenX = 0.0f;
  float screenY = 0.0f;
  uint8_t alpha = 0;

  // The alpha at a distance from the camera (units); 0: not shown.
  static int DistanceAlpha(float distance);
  // Places a marker of the point seen by the camera; false when it is not shown (behind, beyond
  // a clipping plane, too far, or not finite).
  static bool Place(const VuvCamera& camera, const VekVector3& point, HudMarker& marker);
  // The same with the view camera of a viewport.
  static bool Place(int viewport, const VekVector3& point, HudMarker& marker);

  // Marker texts, each the only child of its group: spacing 0, shadowed, centred over its
  // bottom; hidden.
  static void MakeTexts(VuvScreenGroupElement* groups, VuvTextElement* texts, int count);
  // The groups hidden, the texts in the tiny font, and the groups on the view's screen at its
  // centre without the safe zone.
  static void PlaceTexts(int view, VuvScreenGroupElement* groups, VuvTextElement* texts, int count);
  // The groups off the view's screen (none when the view is negative) and emptied.
  static void RemoveTexts(int view, VuvScreenGroupElement* groups, int count);
};
