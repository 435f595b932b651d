/*
 * Keeps the table of function pointers through which object records reach the network game, and
 * the steps built on them. Callers go through functions that test a pointer before using it, so an
 * empty entry gives a fallback answer instead of a crash. Client copies hand their matrix over in
 * the smoothing turn, a vehicle its motion first, and the drawn matrix is later fetched back by
 * the same net slot.
 */
#include "entity/NetRecordHooks.h"

#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "net/transport/NetFieldIo.h"

int (*NetRecordHooks::curDst)() = nullptr;
bool (*NetRecordHooks::fullState)() = nullptr;
bool (*NetRecordHooks::isLocalTo)(int, int) = nullptr;
int (*NetRecordHooks::soldierLevel)(int, const VekVector3&) = nullptr;
void (*NetRecordHooks::writeLodHeader)(NetPktGroup&, int) = nullptr;
void (*NetRecordHooks::readLodHeader)(NetPktGroup&) = nullptr;
void (*NetRecordHooks::endLod)() = nullptr;
void (*NetRecordHooks::setSmoothMatrix)(int, const VekMatrix&, float, float) = nullptr;
const VekMatrix* (*NetRecordHooks::smoothedMatrix)(int) = nullptr;
void (*NetRecordHooks::setSmoothMotion)(int, int, const VekVector3*) = nullptr;
bool (*NetRecordHooks::isLastLocalTurn)() = nullptr;
uint32_t (*NetRecordHooks::objectSlot)(const GameObject*) = nullptr;
GameObject* (*NetRecordHooks::clientObject)(uint32_t) = nullptr;
void (*NetRecordHooks::markWriteAlign)(NetPktGroup&) = nullptr;
bool (*NetRecordHooks::checkReadAlign)(NetPktGroup&) = nullptr;
bool (*NetRecordHooks::tellRefusal)() = nullptr;

// A hook added to the table needs its line here too, or it would stay installed after a reset.
void NetRecordHooks::Reset() {
  curDst = nullptr;
  fullState = nullptr;
  isLocalTo = nullptr;
  soldierLevel = nullptr;
  writeLodHeader = nullptr;
  readLodHeader = nullptr;
  endLod = nullptr;
  setSmoothMatrix = nullptr;
  smoothedMatrix = nullptr;
  setSmoothMotion = nullptr;
  isLastLocalTurn = nullptr;
  objectSlot = nullptr;
  clientObject = nullptr;
  markWriteAlign = nullptr;
  checkReadAlign = nullptr;
  tellRefusal = nullptr;
}

bool NetRecordHooks::Align(NetFieldIo& io) {
  if (!io.Reading()) {
    if (markWriteAlign != nullptr) markWriteAlign(io.Group());
    return true;
  }
  // A reader that has already failed takes nothing more from the group, so the marker is not
  // checked.
  if (io.Failed()) return false;
  if (checkReadAlign != nullptr && !checkReadAlign(io.Group())) io.Refuse();
  return !io.Failed();
}

bool NetRecordHooks::Smooth(const GameObject& object, float dt, float nearDistance, float farDistance) {
  if (!GameHooks::NetworkPlay()) return true;
  const int slot = object.GetNetSlot();
  if (!GameHooks::ClientWorld() || slot < 0) return false;
  // The comparison is exact, so callers must pass this very value; a step of 0.0002 goes on to the
  // record.
  if (dt == 0.0001f) return true;  // the minimal local step leaves the record alone
  if (setSmoothMatrix != nullptr) setSmoothMatrix(slot, object.GetMatrix(), nearDistance, farDistance);
  // The matrix is handed over on every predicted turn, but only the last one answers true.
  return LastLocalTurn();
}

bool NetRecordHooks::SmoothVehicle(const GameObject& object, float dt, float farDistance, int owner,
                                   const VekVector3* velocity) {
  // The motion is held back under the same conditions as the matrix in Smooth, so the minimal step
  // changes neither.
  if (GameHooks::ClientWorld() && object.GetNetSlot() >= 0 && dt != 0.0001f && setSmoothMotion != nullptr) {
    setSmoothMotion(object.GetNetSlot(), owner, velocity);
  }
  return Smooth(object, dt, 10.0f, farDistance);
}

const VekMatrix& NetRecordHooks::SmoothedMatrix(const GameObject& object) {
  if (GameHooks::NetworkPlay() && object.GetNetSlot() >= 0 && smoothedMatrix != nullptr) {
    // A slot without a record falls through to the object's own matrix. The result is a reference
    // into the record or the object, not a copy.
    if (const VekMatrix* m = smoothedMatrix(object.GetNetSlot())) return *m;
  }
  return object.GetMatrix();
}
