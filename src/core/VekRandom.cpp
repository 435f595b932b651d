#include "core/VekRandom.h"

#include <cmath>

// Constant-initialised, so that static initialisers of other files may already draw.
constinit VekRandom VekRandom::_Global(0xC6C104E6u);
constinit VekRandom VekRandom::_Sim(31311741u);

constinit float VekRandom::sNormalCache = 0.0f;
constinit bool VekRandom::sNormalCached = false;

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
