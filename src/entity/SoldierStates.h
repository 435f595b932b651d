#pragma once
// The soldier's states and postures. States change only through EntitySoldier::SetState; the
// animator plays them. The three postures index the per-posture tables of the soldier class
// (collision shapes, eye, weapon and target points, camera settings) and of the animation
// tables; the states Stand, Crouch and Prone carry the postures' numbers, so a state below Dead
// is its posture.

#include <cstdint>

namespace SoldierState {
enum SoldierState : int32_t {
  Stand = 0,
  Crouch = 1,
  Prone = 2,
  Dead = 3,
  Jump = 4,
  Thrown = 5,
  Fall = 6,
  Jet = 7,
  Tumble = 8,
  ThrownLand = 9,
  RollRight = 10,
  RollLeft = 11,
  Piloting = 12,
  Riding = 13,
};
// How many states a soldier has; a record names each in 4 bits.
inline constexpr int kCount = 14;
}  // namespace SoldierState

enum SoldierPosture : int32_t {
  kPostureStand = 0,
  kPostureCrouch = 1,
  kPostureProne = 2,
  kPostureCount = 3,
};
static_assert(int(SoldierState::Stand) == kPostureStand &&
              int(SoldierState::Crouch) == kPostureCrouch &&
              int(SoldierState::Prone) == kPostureProne);
