#include "ui/elements/VuvElementHandles.h"

#include <vector>

#include "ui/elements/VuvInterfaceElement.h"

namespace {

static_assert(sizeof(void*) == 8, "a handle packs a slot and its generation into a pointer value");

struct Slot {
  VuvInterfaceElement* element = nullptr;
  uint32_t generation = 1;  // 0 never names a live slot, so the null value resolves to nothing
};

std::vector<Slot> gSlots;
std::vector<uint32_t> gFree;

// Mixed into every value so that small numbers and ordinary addresses name no slot.
constexpr uint64_t kTag = 0x4B56'0000'E1E0'0000ull;

void* Encode(uint32_t index, uint32_t generation) {
  return reinterpret_cast<void*>(((uint64_t(generation) << 32) | index) ^ kTag);
}

// The slot a value names while it is live; null otherwise.
Slot* Decode(const void* handle) {
  const uint64_t value = reinterpret_cast<uint64_t>(handle) ^ kTag;
  const uint64_t index = value & 0xFFFFFFFFu;
  const uint32_t generation = uint32_t(value >> 32);
  if (index >= gSlots.size()) return nullptr;
  Slot& slot = gSlots[index];
  return slot.element && slot.generation == generation ? &slot : nullptr;
}

}  // namespace

void* VuvElementHandles::Get(VuvInterfaceElement* element) {
  if (!element) return nullptr;
  const uint32_t held = element->mHandleSlot;
  if (held != 0 && held - 1 < gSlots.size() && gSlots[held - 1].element == element) {
    return Encode(held - 1, gSlots[held - 1].generation);
  }
  uint32_t index;
  if (!gFree.empty()) {
    index = gFree.back();
    gFree.pop_back();
  } else {
    index = uint32_t(gSlots.size());
    gSlots.emplace_back();
  }
  gSlots[index].element = element;
  element->mHandleSlot = index + 1;
  return Encode(index, gSlots[index].generation);
}

VuvInterfaceElement* VuvElementHandles::Resolve(const void* handle) {
  const Slot* slot = Decode(handle);
  return slot ? slot->element : nullptr;
}

void VuvElementHandles::Release(VuvInterfaceElement* element) {
  const uint32_t held = element ? element->mHandleSlot : 0;
  if (held == 0) return;
  element->mHandleSlot = 0;
  // A slot a reset took away may name another element by now.
  if (held - 1 >= gSlots.size() || gSlots[held - 1].element != element) return;
  Slot& slot = gSlots[held - 1];
  slot.element = nullptr;
  ++slot.generation;
  if (slot.generation == 0) slot.generation = 1;
  gFree.push_back(held - 1);
}

void VuvElementHandles::Reset() {
  // The elements may be gone with their state's memory: only the table is touched.
  gFree.clear();
  for (uint32_t i = 0; i < gSlots.size(); ++i) {
    Slot& slot = gSlots[i];
    if (slot.element) {
      slot.element = nullptr;
      ++slot.generation;
      if (slot.generation == 0) slot.generation = 1;
    }
  }
  for (uint32_t i = uint32_t(gSlots.size()); i-- > 0;) gFree.push_back(i);
}

uint32_t VuvElementHandles::LiveCount() {
  uint32_t live = 0;
  for (const Slot& slot : gSlots) live += slot.element ? 1 : 0;
  return live;
}
