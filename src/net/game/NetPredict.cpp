/*
 * Turns the simulated matrices of predicted turns into a history of shown ones and, separately,
 * keeps two check values per turn. The render time must be set before SetMat: Push stamps entries
 * with it, and SetMat and GetRenderMatrix find an entry by exact equality with it. In a local turn
 * SetMat runs Smooth, which picks how the next entry is made; in the last update turn it only sets
 * the correction that LocalSmooth uses later.
 */
#include "net/game/NetPredict.h"

#include "core/VekError.h"
#include "core/VekJournal.h"
#include "core/VekQuaternion.h"
#include "net/game/NetGame.h"

namespace {

SmoothInfo gSmooth[NetPredict::kSlots];
float gRenderTime = 0.0f;

constexpr float kCorrectionSeconds = 0.25f;
constexpr float kLookAheadSeconds = 0.25f;

bool PlayedHere(int owner) { return owner >= 0 && NetGame::GetJoystickIndex(owner) >= 0; }

// Per axis: the fraction f of the way from a to b (none below 0.0001, all from 1).
VekVector3 Toward(const VekVector3& a, const VekVector3& b, float f) {
  if (f < 0.0001f) return a;
  if (f >= 1.0f) return b;
  return VekVector3{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

VekQuaternion RotationToward(const VekMatrix& from, const VekMatrix& to, float fraction) {
  return Interpolate(VekQuaternion(from), VekQuaternion(to), fraction);
}

}  // namespace

void SmoothInfo::Push(const VekMatrix& m) {
  for (int i = 3; i > 0; --i) {
    history[i] = history[i - 1];
    times[i] = times[i - 1];
  }
  history[0] = m;
  times[0] = gRenderTime;
  count += 1;
}

void SmoothInfo::ResetMat(const VekMatrix& m) {
  current = m;
  history[0] = m;
  times[0] = gRenderTime;
  // Entries 1 to 3 keep what they held; a count of 1 is what stops GetRenderMatrix from returning
  // them, even if an old stamp equals the render time.
  count = 1;
  correctionTime = 0.0f;
  correction = VekVector3{0.0f, 0.0f, 0.0f};
}

void SmoothInfo::SetMat(const VekMatrix& m, float nearDistance, float farDistance) {
  if (netIsLocalTurn) {
    previous = current;
    current = m;
    Smooth(nearDistance, farDistance);
    return;
  }
  // A full history is needed, since the loop below relies on the stamps of all four entries.
  if (!netIsLastUpdateTurn || !PlayedHere(owner) || count < 4) return;
  for (int i = 0; i < 4; ++i) {
    if (times[i] != gRenderTime) continue;
    // What was shown minus what the simulation now says for the same render time. Gaps up to 0.01
    // units (0.0001 squared) are dropped and clear any correction still running.
    const VekVector3 d = history[i].GetTranslation() - m.GetTranslation();
    if (SquaredLength(d) > 0.0001f) {
      correctionTime = kCorrectionSeconds;
      correction = d;
    } else {
      correctionTime = 0.0f;
      correction = VekVector3{0.0f, 0.0f, 0.0f};
    }
    return;
  }
}

void SmoothInfo::Smooth(float nearDistance, float farDistance) {
  // Compared as squares: with near 1 and far 10, a jump of 12 (144 against 100) is shown at once
  // and one of 3 (9 against 1) is filtered. Only below near do owner, history and kind matter.
  const float d = SquaredLength(current.GetTranslation() - history[0].GetTranslation());
  if (d >= farDistance * farDistance) {
    Push(current);  // too large a jump to smooth
  } else if (d >= nearDistance * nearDistance) {
    Filter();
  } else if (PlayedHere(owner)) {
    LocalSmooth();
  } else if (count >= 4) {
    if (kind == kSoldier || kind == kWalker) {
      Filter();
    } else if (kind == kVehicle) {
      VehicleSmooth();
    }
  } else if (count < 1) {
    Push(current);
  } else {
    Filter();
  }
}

void SmoothInfo::Filter() {
  if (count < 1) {
    Push(current);
    return;
  }
  const float dt = gRenderTime - times[0];
  // A step of 0.02 s covers a fifth of the rotation and a tenth of the distance; from 0.2 s on,
  // Toward gives the whole distance.
  const VekQuaternion q = RotationToward(history[0], current, 10.0f * dt);
  const VekVector3 p = Toward(history[0].GetTranslation(), current.GetTranslation(), 5.0f * dt);
  Push(VekMatrix(q, p));
}

void SmoothInfo::VehicleSmooth() {
  const float dt = gRenderTime - times[0];
  const VekVector3 target = current.GetTranslation() + velocity * kLookAheadSeconds;
  // Keeps pace at steady velocity: at 12 units per second and a 0.05 s step, an object last shown
  // where it was simulated is 3.6 from the target, f is 1/6 and it moves 0.6, which is 12 x 0.05.
  const float f = dt / (dt + kLookAheadSeconds);
  const VekVector3 p = Toward(history[0].GetTranslation(), target, f);
  const VekQuaternion q = RotationToward(history[0], current, 10.0f * dt);
  Push(VekMatrix(q, p));
}

void SmoothInfo::LocalSmooth() {
  float step = gRenderTime - times[0];
  if (step > correctionTime) step = correctionTime;
  // Also taken when no correction is left, as step was cut to correctionTime. Past here
  // correctionTime is above zero, so the division below is never by zero.
  if (step <= 0.0f) {
    Push(current);
    return;
  }
  const VekVector3 move = correction * (step / correctionTime);
  VekMatrix shown = current;
  shown.GetTranslation() = shown.GetTranslation() + move;
  Push(shown);
  correction = correction - move;
  correctionTime -= step;
}

const VekMatrix& SmoothInfo::GetRenderMatrix() const {
  int i = 0;
  while (i < 4 && times[i] != gRenderTime) ++i;
  if (i == 4) i = 0;
  if (count <= i) i = count - 1;
  if (i < 0) i = 0;
  return history[i];
}

SmoothInfo& NetPredict::GetSmoothInfo(int slot) {
  VEK_ASSERT(slot >= 0 && slot < kSlots);
  return gSmooth[slot >= 0 && slot < kSlots ? slot : 0];
}

void NetPredict::SetRenderTime(float seconds) { gRenderTime = seconds; }
float NetPredict::GetRenderTime() { return gRenderTime; }

namespace {

// The watched player's values of the last two turns (row = turn mod 2).
uint32_t gCheckPlayerId = 0;
uint32_t gCheckTurns[2] = {};
bool gCheckOnHost[2] = {};
float gCheckValues[2][2] = {};
int gCheckCount = 0;
int gCheckRow = 0;
bool gDoSet = false;
bool gDoReplace = false;

void KeepCheck(uint32_t slot, float value) {
  const bool networked = netInShell ? netEnabledNext : netEnabled;
  if (!networked || slot != gCheckPlayerId) return;
  const VekJournal* frame = VekJournal::Get(kJournalFrame);
  if (frame == nullptr || frame->Mode() != kJournalPlayback) return;
  if (gCheckCount >= 2) return;
  if (gDoSet || gDoReplace) gCheckValues[gCheckRow][gCheckCount] = value;
  // Counted even when nothing was stored, so a value's place depends only on its order among the
  // turn's calls.
  ++gCheckCount;
}

}  // namespace

// A turn begun again (a predicted turn re-simulated, or the host's turn after a prediction of
// it) replaces only what a prediction kept: the host's values stand.
void NetPredict::BeginChecks() {
  gCheckCount = 0;
  const uint32_t t = NetGame::GetTurnNumber();
  // Turn 7 goes to row 1 in place of turn 5, while row 0 still holds turn 6.
  gCheckRow = int(t % 2);
  if (gCheckTurns[gCheckRow] == t) {
    gDoSet = gDoReplace = !gCheckOnHost[gCheckRow];
  } else {
    gCheckTurns[gCheckRow] = t;
    gCheckOnHost[gCheckRow] = !netOnClient;
    gDoSet = true;
    gDoReplace = false;
  }
}

void NetPredict::CheckPosition(uint32_t slot, float value) { KeepCheck(slot, value); }
void NetPredict::CheckVelocity(uint32_t slot, float value) { KeepCheck(slot, value); }
void NetPredict::CheckDirection(uint32_t slot, float value) { KeepCheck(slot, value); }
void NetPredict::CheckValue(uint32_t slot, float value, float) { KeepCheck(slot, value); }
float NetPredict::GetCheckValue(int row, int index) { return gCheckValues[row & 1][index & 1]; }
uint32_t NetPredict::GetCheckTurn(int row) { return gCheckTurns[row & 1]; }
