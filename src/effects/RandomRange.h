#pragma once
// RandomRange: a setting of a particle definition that is either fixed or drawn uniformly
// from [base, base + span).

#include "core/VekRandom.h"

struct RandomRange {
  float base = 0.0f;
  float span = 0.0f;  // never negative
  bool random = false;

  // The range between two values: fixed when they are equal, else random from the smaller.
  static RandomRange Between(float a, float b) {
    if (a == b) return {a, 0.0f, false};
    return a < b ? RandomRange{a, b - a, true} : RandomRange{b, a - b, true};
  }
  static RandomRange Fixed(float v) { return {v, 0.0f, false}; }

  // The value: base when fixed (nothing is drawn), else base + span x one draw.
  float Take(VekRandom& generator) const { return random ? base + span * generator.GetFloat() : base; }
};
