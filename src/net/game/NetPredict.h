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
  // The value-check hooks of every host and predicted turn. BeginChecks starts a turn's checks;
  // the Check calls keep the watched player's first two values of a turn while a journal is
  // played back (they change nothing else; a debugger reads them). The tolerance is not used.
  static void BeginChecks();
  static void CheckPosition(uint32_t slot, float value);
  static void CheckVelocity(uint32_t slot, float value);
  static void CheckDirection(uint32_t slot, float value);
  static void CheckValue(uint32_t slot, float value, float tolerance);
  // The values kept for the turns of rows 0 and 1 (turn number mod 2), and the turns.
  static float GetCheckValue(int row, int index);
  static uint32_t GetCheckTurn(int row);
};
