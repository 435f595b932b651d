#pragma once
// NetRecordHooks: what the objects' network records ask of the network game while an update is
// written or read: the destination and mode of the message, the soldiers' level-of-detail
// header, the net slots that name objects, the align markers inside a record, the client
// slots' smoothing records, and the bound on the refusals a reader tells of. The network game
// installs them at start-up; uninstalled they answer as no message being written (destination
// -1, not a full state, level 0, no header, no slot, no marker, no smoothing record) and tell of
// every refusal, which is what tests of a record alone see unless they install their own. Main
// thread only.

#include <cstdint>

class GameObject;
class NetFieldIo;
class NetPktGroup;
class VekMatrix;
struct VekVector3;

struct NetRecordHooks {
  // The destination of the update being written (-1 none) and whether it is a full state.
  static int (*curDst)();
  static bool (*fullState)();
  // Whether player slots a and b play on the same machine.
  static bool (*isLocalTo)(int a, int b);
  // Writer: the level of detail of a soldier record (1 full precision) for a soldier of that
  // player (-1 none) at that position; counts the soldiers promoted for being near the view.
  static int (*soldierLevel)(int player, const VekVector3& position);
  // The level header of a soldier record: written at the level, or read (sets the level of the
  // record's converters); endLod puts the level back to 0 after the record.
  static void (*writeLodHeader)(NetPktGroup& group, int level);
  static void (*readLodHeader)(NetPktGroup& group);
  static void (*endLod)();
  // Hands a client copy's simulated matrix to its slot's smoothing record (near and far: the
  // distances of the filter) and answers the drawn matrix of a slot (null: none).
  static void (*setSmoothMatrix)(int slot, const VekMatrix& m, float nearDistance, float farDistance);
  static const VekMatrix* (*smoothedMatrix)(int slot);
  // A vehicle's record also keeps who drives it and how fast it goes (null: the record's velocity
  // stays as it is).
  static void (*setSmoothMotion)(int slot, int owner, const VekVector3* velocity);
  // The turn being predicted is the last local turn of the frame (true outside prediction).
  static bool (*isLastLocalTurn)();
  // Objects named by their net slot in the update being written or read: the writer's slot of
  // an object (63: not in this update), the reader's client object of a slot (null: none).
  static uint32_t (*objectSlot)(const GameObject* object);
  static GameObject* (*clientObject)(uint32_t slot);
  // The update's align markers inside a record: written, or read and checked (false: the
  // reader is out of step with the writer).
  static void (*markWriteAlign)(NetPktGroup& group);
  static bool (*checkReadAlign)(NetPktGroup& group);
  // Whether a reader tells of a record it refuses: the client's count of refusals told bounds
  // them, so that a host that goes on sending records this client cannot follow fills no log.
  static bool (*tellRefusal)();

  static void Reset();

  // An align marker inside a record (nothing without the hooks): a reader out of step with the
  // writer refuses the rest of the record; false then, or once the reader has failed.
  static bool Align(NetFieldIo& io);

  // The smoothing turn of a replicated object: outside a network game true (the drawn matrix is
  // its own); on the host or without a net slot false; in the minimal local step (dt 0.0001)
  // true without touching the record; otherwise the matrix goes to the slot's record (near and
  // far: the filter's distances) and the answer is whether this is the last local turn.
  static bool Smooth(const GameObject& object, float dt, float nearDistance, float farDistance);
  // The same for a vehicle, whose record also takes its driver's player index and, when given,
  // its velocity (near 10).
  static bool SmoothVehicle(const GameObject& object, float dt, float farDistance, int owner,
                            const VekVector3* velocity);
  // The drawn matrix: in a network game with a net slot its record's, else the object's own.
  static const VekMatrix& SmoothedMatrix(const GameObject& object);

  static int CurDst() { return curDst ? curDst() : -1; }
  static bool FullState() { return fullState && fullState(); }
  static bool IsLocalTo(int a, int b) { return isLocalTo ? isLocalTo(a, b) : a == b; }
  static bool LastLocalTurn() { return !isLastLocalTurn || isLastLocalTurn(); }
  static bool TellRefusal() { return !tellRefusal || tellRefusal(); }
  static constexpr uint32_t kNoSlot = 63;
  static constexpr int kSlotBits = 6;
  static uint32_t ObjectSlot(const GameObject* object) {
    return object != nullptr && objectSlot != nullptr ? objectSlot(object) : kNoSlot;
  }
  static GameObject* ClientObject(uint32_t slot) {
    return slot < kNoSlot && clientObject != nullptr ? clientObject(slot) : nullptr;
  }
};
