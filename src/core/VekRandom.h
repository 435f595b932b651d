#pragma once
// VekRandom: the engine's pseudo-random generator, a 32-bit linear congruential generator
// (state = state x 1664525 + 1013904223, modulo 2^32) whose whole state is one word, cheap
// enough to step inline at every use.
//
// Two shared generators exist. `_Sim` drives everything that influences the simulated game,
// so host, clients and recorded runs draw the same sequence; the network game saves and
// restores its state when it switches between the host world and the client world. `_Global`
// serves purely visual randomness. Effects and spawners may keep generators of their own.
// The order of draws is part of the simulation: callers keep it exactly as their rules give.
//
// One cached normal deviate is shared by all generators (see GetNormal). Main thread only.

#include <bit>
#include <cstdint>

class VekRandom {
 public:
  static constexpr uint32_t kMultiplier = 1664525u;
  static constexpr uint32_t kIncrement = 1013904223u;

  constexpr VekRandom() = default;
  constexpr explicit VekRandom(uint32_t state) : mState(state) {}

  // The state word, for the network game's world switch and for journal checkpoints.
  constexpr uint32_t GetState() const { return mState; }
  constexpr void SetState(uint32_t state) { mState = state; }

  // One step; returns the new state.
  constexpr uint32_t Step() {
    mState = mState * kMultiplier + kIncrement;
    return mState;
  }

  // A 32-bit draw from two steps s1, s2: the high half of s2 over the high half of s1.
  constexpr uint32_t GetUInt32() {
    uint32_t s1 = Step();
    uint32_t s2 = Step();
    return (s2 & 0xFFFF0000u) | (s1 >> 16);
  }

  // A float in [0, 1) from two steps: the upper 23 bits of the 32-bit draw become the
  // fraction of a float in [1, 2), less 1.0. The largest result is 1 - 2^-23; 0.0 comes only
  // from a zero fraction.
  float GetFloat() {
    uint32_t bits = (GetUInt32() >> 9) | 0x3F800000u;
    return std::bit_cast<float>(bits) - 1.0f;
  }

  // lo + (hi - lo) x a float in [0, 1), two steps. Computed in float exactly so; for ranges
  // far from zero the rounding of the sum can give hi itself.
  float GetFloat(float lo, float hi) { return lo + (hi - lo) * GetFloat(); }

  // A standard normal deviate (mean 0, deviation 1) by the polar method. The method makes
  // two deviates: one is returned, the other cached. The cache is shared by every
  // generator: the next call on any generator returns it without a step of its own.
  float GetNormal();

  // The next float in [0, 1) of the global generator.
  static float GetGlobalFloat() { return _Global.GetFloat(); }

  // Drops a cached normal deviate, so that the next GetNormal steps its generator.
  static void ForgetNormal() { sNormalCached = false; }

  static constexpr uint32_t kSimStart = 31311741u;  // _Sim at program start and each state's

  static VekRandom _Global;  // starts at 0xC6C104E6
  static VekRandom _Sim;     // starts at kSimStart

 private:
  uint32_t mState = 0;

  static float sNormalCache;
  static bool sNormalCached;
};
