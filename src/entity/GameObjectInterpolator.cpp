/*
 * Keeps two turns of history per slot in paired buffers chosen by the parity of the slot's count.
 * SetNext stores a matrix and advances the count, SetNextFloat then writes beside that matrix, and
 * the getters blend the older entry towards the newer.
 */
#include "entity/GameObjectInterpolator.h"

#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "entity/GameHooks.h"

GameObjectInterpolator gameObjectInterpolator;

namespace {

// Also maps negative numbers to 0 or 1: after a reset, count - 1 is -1 and gives buffer 1.
int Buffer(int n) { return ((n % 2) + 2) % 2; }

}  // namespace

void GameObjectInterpolator::SetNext(int slot, const VekMatrix* matrix) {
  if (!ValidSlot(slot)) return;
  Slot& s = mSlots[slot];
  if (matrix == nullptr) {
    s.count = 0;
    return;
  }
  s.matrices[Buffer(s.count)] = *matrix;
  ++s.count;
}

void GameObjectInterpolator::SetNextFloat(int slot, int channel, float value) {
  if (!ValidSlot(slot) || channel < 0 || channel >= kFloatChannels) return;
  Slot& s = mSlots[slot];
  // SetNext has already advanced the count, hence the - 1.
  s.values[channel][Buffer(s.count - 1)] = value;
}

void GameObjectInterpolator::GetMatrix(int slot, VekMatrix& result) const {
  if (!ValidSlot(slot)) return;
  const Slot& s = mSlots[slot];
  const float r = GameHooks::TurnRatio();
  const VekMatrix& older = s.matrices[Buffer(s.count - 2)];
  const VekMatrix& newer = s.matrices[Buffer(s.count - 1)];
  const VekVector3 a = older.GetTranslation();
  const VekVector3 b = newer.GetTranslation();
  const VekQuaternion rotation = Interpolate(VekQuaternion(older), VekQuaternion(newer), r);
  result = VekMatrix(rotation, a + (b - a) * r);
}

float GameObjectInterpolator::GetFloat(int slot, int channel) const {
  if (!ValidSlot(slot) || channel < 0 || channel >= kFloatChannels) return 0.0f;
  const Slot& s = mSlots[slot];
  const float older = s.values[channel][Buffer(s.count - 2)];
  const float newer = s.values[channel][Buffer(s.count - 1)];
  // Values 2 and 6 at ratio 0.25 give 3.
  return older + GameHooks::TurnRatio() * (newer - older);
}
