/*
 * Stores shader parameters in a fixed slot array indexed by a hash table, and keeps one model
 * instance's states in a linked list. Adding reserves consecutive slots and tags the first with
 * its kind, which lookups check before handing out storage. A pose needs a bound model before it
 * can make states.
 */
#include "render/VuvShadingState.h"

#include <cstring>
#include <new>

#include "core/VekError.h"
#include "render/VuvModel.h"

VuvShadingState::VuvShadingState(uint32_t renderTypeHash) : mRenderTypeHash(renderTypeHash) {
  mRefState = kNewState;
}

uint32_t VuvShadingState::KindOf(uint32_t slot) const {
  uint32_t kind;
  std::memcpy(&kind, mSlotBytes + slot * kSlotBytes, sizeof kind);
  return kind;
}

void* VuvShadingState::AddParam(uint32_t key, uint32_t kind, uint32_t n) {
  VEK_FAIL_COND_V(key == 0, nullptr, "shading parameter without a name");
  VEK_FAIL_COND_V(mTable.Find(key) != nullptr, nullptr, "shading parameter 0x%08x added twice",
                  key);
  // Checked before anything is written, so a refused add changes nothing. A transform needs 4
  // slots: with 27 used it just fits (31), with 28 it is refused.
  VEK_FAIL_COND_V(mUsedSlots + n > kSlots, nullptr,
                  "shading state full: parameter 0x%08x needs %u slots", key, n);
  const uint32_t slot = mUsedSlots;
  std::byte* at = mSlotBytes + slot * kSlotBytes;
  std::memcpy(at, &kind, sizeof kind);
  // A slot's index + 1 as the table's pointer-sized value (0 would read as absent).
  mTable.Add(key, reinterpret_cast<void*>(static_cast<uintptr_t>(slot + 1)));
  mUsedSlots += n;
  // The value follows the 4-byte kind word. A transform's 28 bytes fill the rest of its 32, so its
  // later slots carry no kind word.
  return at + 4;
}

void* VuvShadingState::GetParam(uint32_t key, uint32_t kind) {
  const auto stored = reinterpret_cast<uintptr_t>(mTable.Find(key));
  if (stored == 0) return nullptr;
  const auto slot = static_cast<uint32_t>(stored - 1);
  // A key stored under another kind reads as absent, so storage is never returned as the wrong
  // type.
  if (KindOf(slot) != kind) return nullptr;
  return mSlotBytes + slot * kSlotBytes + 4;
}

uint32_t* VuvShadingState::AddIntParam(uint32_t key) {
  void* at = AddParam(key, kKindInt, 1);
  return at ? new (at) uint32_t(0) : nullptr;
}

VuvTextureTransform* VuvShadingState::AddTextureTransformParam(uint32_t key) {
  void* at = AddParam(key, kKindTextureTransform, 4);
  // The zeroed flag means identity.
  return at ? new (at) VuvTextureTransform{} : nullptr;
}

uint32_t* VuvShadingState::GetIntParam(uint32_t key) {
  return std::launder(static_cast<uint32_t*>(GetParam(key, kKindInt)));
}

VuvTextureTransform* VuvShadingState::GetTextureTransformParam(uint32_t key) {
  return std::launder(static_cast<VuvTextureTransform*>(GetParam(key, kKindTextureTransform)));
}

void VuvShadingPose::BindToModel(const VuvModel* model) {
  // Releases the states made through the previous model before switching.
  Reset();
  mModel = model;
}

VuvShadingState* VuvShadingPose::CreateShadingState(uint32_t segmentName) {
  if (segmentName != 0) {
    if (VuvShadingState* held = Find(segmentName)) return held;
  }
  if (!mModel) return nullptr;
  VuvShadingState* state = mModel->CreateShadingState(segmentName);
  if (!state) return nullptr;
  // Appending keeps creation order, which FindDefault depends on.
  Entry** tail = &mHead;
  while (*tail) tail = &(*tail)->next;
  *tail = new Entry{segmentName, state, nullptr};
  return state;
}

VuvShadingState* VuvShadingPose::Find(uint32_t segmentName) const {
  if (segmentName == 0) return nullptr;
  for (const Entry* e = mHead; e; e = e->next) {
    if (e->segmentName == segmentName) return e->state;
  }
  return nullptr;
}

VuvShadingState* VuvShadingPose::FindDefault(uint32_t renderTypeHash) const {
  // With names 0, 0, 5, 0 the search stops at 5 and never reaches the last entry.
  for (const Entry* e = mHead; e && e->segmentName == 0; e = e->next) {
    if (e->state->GetRenderTypeHash() == renderTypeHash) return e->state;
  }
  return nullptr;
}

void VuvShadingPose::Reset() {
  while (mHead) {
    Entry* next = mHead->next;
    // Drops only the pose's reference; a queued render item's own reference keeps the state alive.
    mHead->state->Release();
    delete mHead;
    mHead = next;
  }
}
