/*
 * Maps property keys to the sounds of a unit's squad-order voice, and squad orders to voice slots,
 * by scanning two parallel key arrays and indexing one fixed table.
 */
#include "entity/PlayableEntitySoundsClass.h"

namespace {

// Keys of the slots, third-person then local-player, in slot order.
constexpr uint32_t kThirdPersonKeys[PlayableEntitySoundsClass::kSlots] = {
    0x150a38e9, 0x8018b09d, 0x1d988641, 0xe0999151, 0x3b62b992, 0x2512bb6d, 0xa473e5ea,
    0xf9d92705, 0x45912fae, 0x22987695, 0x1aec5f13, 0x7ef094d0, 0xdf526f61};
constexpr uint32_t kLocalKeys[PlayableEntitySoundsClass::kSlots] = {
    0xe0e7aa4f, 0xb2a1a19f, 0x491b3917, 0x47041baf, 0x4efe8d94, 0x5b7c85cb, 0x5d42f4c8,
    0x6c89065f, 0xf260f2a4, 0xa3d45943, 0x981f3d5d, 0xd1f9b472, 0xc27c316f};
constexpr uint32_t kAcknowledgeKey = 0x8e131444;
constexpr uint32_t kSecondKey = 0x60681218;

// The slot of each squad order (0..5) in each context (0..3); -1: silent.
constexpr int kSlotTable[4][6] = {
    {0, 0, 1, 2, -1, -1},
    {-1, -1, -1, -1, 3, 4},
    {5, 5, 6, -1, 7, 8},
    {9, 9, 10, -1, 11, 12},
};

}  // namespace

bool PlayableEntitySoundsClass::SetProperty(uint32_t hash, const char* value) {
  // Index i links key and sound in both arrays, so the keys must stay in the order of the slots.
  for (int i = 0; i < kSlots; ++i) {
    if (kThirdPersonKeys[i] == hash) {
      mThirdPerson[i].SetID(value);
      return true;
    }
    if (kLocalKeys[i] == hash) {
      mLocal[i].SetID(value);
      return true;
    }
  }
  if (hash == kAcknowledgeKey) {
    mAcknowledge.SetID(value);
    return true;
  }
  if (hash == kSecondKey) {
    mSecond.SetID(value);
    return true;
  }
  return false;
}

int PlayableEntitySoundsClass::SlotOf(int context, int order) {
  // Both numbers index the table, so they are checked first. Context 2 with order 2 gives slot 6;
  // context 0 with order 4 gives -1, which a caller must not pass on to GetSound.
  if (context < 0 || context >= 4 || order < 0 || order >= 6) return -1;
  return kSlotTable[context][order];
}
