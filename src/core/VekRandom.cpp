#include "core/VekRandom.h"

#include <cmath>

#include "core/StateReset.h"

// Constant-initialised, so that static initialisers of other files may already draw.
constinit VekRandom VekRandom::_Global(0xC6C104E6u);
constinit VekRandom VekRandom::_Sim(VekRandom::kSimStart);

constinit float VekRandom::sNormalCache = 0.0f;
constinit bool VekRandom::sNormalCached = false;

namespace {
// Each state draws its simulation from where a new process starts (spawning, the AI's
// choices, the path planner), with no normal deviate left over from the last state. The
// global generator is seeded by the state's set-up.
const StateReset gVekRandomReset("VekRandom::_Sim, normal cache", [] {
  VekRandom::_Sim.SetState(VekRandom::kSimStart);
  VekRandom::ForgetNormal();
});
}  // namespace

float VekRandom::GetNormal() {
  if (sNormalCached) {
    sNormalCached = false;
    return sNormalCache;
  }
  float u;
  float v;
  float r;
  do {
    u = 2.0f * GetFloat() - 1.0f;
    v = 2.0f * GetFloat() - 1.0f;
    r = u * u + v * v;
  } while (!(r > 0.0f && r < 1.0f));
  float m = std::sqrt(-2.0f * std::log(r) / r);
  sNormalCache = u * m;
  sNormalCached = true;
  return v * m;
}
