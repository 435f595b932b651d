#pragma once
// GameObjectInterpolator: the last two simulation turns of the objects shown locally, so that
// drawing can blend between them by the frame's turn ratio. One global instance with 64 slots;
// the network game hands out the slots (an object without one has slot -1).
//
// The post-collision updates store each turn (SetNext, then SetNextFloat); drawing reads.
// Slots outside 0..63 are refused. Main thread only.

#include "core/VekMatrix.h"

class GameObjectInterpolator {
 public:
  static constexpr int kSlotCount = 64;
  static constexpr int kFloatChannels = 3;

  // Stores the turn's matrix in the slot; a null matrix resets the slot's count.
  void SetNext(int slot, const VekMatrix* matrix);
  // Stores a value for the turn just stored by SetNext (channel 0..2).
  void SetNextFloat(int slot, int channel, float value);
  // The blend of the last two matrices by the turn ratio (translation linear, rotation by
  // slerp); result unchanged for a slot outside 0..63.
  void GetMatrix(int slot, VekMatrix& result) const;
  // The blend of the last two values of a channel; 0 for a slot outside 0..63.
  float GetFloat(int slot, int channel) const;

 private:
  struct Slot {
    int count = 0;  // matrices stored since the last reset
    VekMatrix matrices[2];
    float values[kFloatChannels][2] = {};
  };
  static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

  Slot mSlots[kSlotCount];
};

extern GameObjectInterpolator gameObjectInterpolator;
