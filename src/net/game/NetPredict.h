#pragma once
// NetPredict: what the client world shows of its objects between updates. A newer update moves
// an object to where the host says it is and prediction re-simulates it from there, so the
// simulated matrix can jump; the drawn matrix is a smoothed one, kept per client object slot in
// a SmoothInfo record: a short history of shown matrices stamped with render times, filled once
// per predicted local turn by a filter chosen by the size of the jump, the object's kind and
// whether a player of this machine controls it. NetPredict owns the 64 records and the render
// time of the turn being predicted. Main thread only: written while predicting, read while
// drawing.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

struct SmoothInfo {
  enum Kind : int32_t { kSoldier = 0, kWalker = 1, kVehicle = 2 };

  VekMatrix history[4];  // shown matrices, newest first
  VekMatrix current;     // the newest simulated matrix
  VekMatrix previous;    // the simulated matrix before it
  float times[4] = {};   // render time of each history entry, seconds
  int32_t count = 0;     // entries pushed since the last reset (may exceed 4)
  int32_t kind = kSoldier;
  int32_t owner = -1;    // player slot whose object this is
  VekVector3 velocity{0.0f, 0.0f, 0.0f};    // units per second (flyers and hovers)
  float correctionTime = 0.0f;              // seconds of local correction left
  VekVector3 correction{0.0f, 0.0f, 0.0f};  // offset still to apply

  // Starts the history at m (a new client object in this slot).
  void ResetMat(const VekMatrix& m);
  // The simulated matrix of a predicted turn: in a local turn it is smoothed into the history
  // (jumps of far or more shown at once, of near or more filtered); in the last update turn a
  // local player's object arms a correction toward what was shown. near and far in units.
  void SetMat(const VekMatrix& m, float nearDistance, float farDistance);
  // The entry pushed for the newest predicted turn (the newest when none matches).
  const VekMatrix& GetRenderMatrix() const;

 private:
  void Push(const VekMatrix& m);
  void Smooth(float nearDistance, float farDistance);
  void Filter();
  void VehicleSmooth();
  void LocalSmooth();
};

class NetPredict {
 public:
  static constexpr int kSlots = 64;
  // The record of a client slot (0 to 63; others give slot 0's, with an assertion).
  static SmoothInfo& GetSmoothInfo(int slot);
  static void SetRenderTime(float seconds);
  static float GetRenderTime();
  // The value-check hooks of every host and predicted turn.
  static void BeginChecks();
};
