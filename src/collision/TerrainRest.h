#pragma once
// TerrainRest: what an object's last terrain test met, kept so that an object at rest is not
// tested against the ground again. The ground does not change, so a test from the same place
// with the same bodies meets the same heights and contacts in the same order; the terrain
// object replays them to the object's callbacks instead of probing the ground. A test is kept
// only when nothing in it moved the object, and a replay whose callbacks move the object goes
// on probing from there.

#include <cstdint>

#include "collision/CollisionMask.h"
#include "collision/CollisionResult.h"
#include "core/VekMatrix.h"

class CollisionModel;

struct TerrainRest {
  // Heights reported and contacts met, in order; a longer test is not kept.
  static constexpr int kMaxEvents = 16;
  struct Event {
    bool contact;     // a contact (result), else a height reported for body result.body
    float height;
    CollisionResult result;
  };

  bool kept = false;
  uint32_t ground = 0;  // the terrain object's serial
  const CollisionModel* model = nullptr;
  CollisionMask mask{0};
  VekMatrix matrix;  // where the test was made
  int count = 0;
  bool overflow = false;
  Event events[kMaxEvents];

  void Begin(uint32_t groundSerial, const CollisionModel* m, CollisionMask bodies,
             const VekMatrix& at) {
    kept = false;
    ground = groundSerial;
    model = m;
    mask = bodies;
    matrix = at;
    count = 0;
    overflow = false;
  }
  void Add(const Event& event) {
    if (count == kMaxEvents) {
      overflow = true;
      return;
    }
    events[count++] = event;
  }
};
