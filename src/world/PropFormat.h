#pragma once
// The "prp_" level chunk: a compiled configuration whose items are "DATA" children (key, 8-bit
// value count, 32-bit values); an item that opens a block is followed by the block as the next
// child of the same parent. In tree-line and path blocks every child is an item, whatever its
// tag. The keys below are the only ones the reader knows; PropWriter (tools/terrain) writes them.

#include <cstdint>

namespace propkey {
// The chunk.
inline constexpr uint32_t kLayer = 0x07a640f6;     // float index 0..3; opens a layer block
inline constexpr uint32_t kTreeLine = 0x40b06ff7;  // opens a tree-line block
// A layer block.
inline constexpr uint32_t kMesh = 0xa100bebc;         // opens a model block
inline constexpr uint32_t kCellSpacing = 0xdbe276e9;  // float density
// A model block.
inline constexpr uint32_t kFile = 0xaaea5743;              // u32 model hash [, float fade]
inline constexpr uint32_t kGrassPatch = 0x156b70a1;        // u32 class hash [, float fade]
inline constexpr uint32_t kLeafPatch = 0x6a6fb399;         // u32 class hash [, float fade]
inline constexpr uint32_t kUseCollision = 0x26edc40c;      // no values
inline constexpr uint32_t kNearFadeDistance = 0x08be1de3;  // float
inline constexpr uint32_t kScale = 0x82971c71;             // float
inline constexpr uint32_t kSound = 0x0e0d9594;             // u32 sound hash [, float min, range]
inline constexpr uint32_t kCollisionSound = 0xc28f0c96;    // u32 sound hash
inline constexpr uint32_t kColorVariation = 0xbbce475d;    // float
inline constexpr uint32_t kLighting = 0x827eb1c9;          // text right after the count byte
inline constexpr uint32_t kFrequency = 0x2fb31c01;         // float weight
inline constexpr uint32_t kUprightness = 0x495f91ae;       // float
// A tree-line block, and a path block.
inline constexpr uint32_t kPath = 0x84874d36;       // u32 path hash; opens a path block
inline constexpr uint32_t kDistance = 0x2eb31462;   // float spacing
inline constexpr uint32_t kTreeClass = 0x6850acc6;  // u32 class hash
inline constexpr uint32_t kFlip = 0xbad71c66;       // no values
}  // namespace propkey

#include <cmath>

#include "core/VekChunkFormat.h"
#include "core/VekError.h"
#include "core/VekMemChunk.h"

namespace propkey {
inline constexpr uint32_t kTagData = vek::chunk::MakeTag("DATA");
inline constexpr uint32_t kTagScope = vek::chunk::MakeTag("SCOP");

// An item's key and value count; its values follow.
struct Item {
  uint32_t key = 0;
  int count = 0;
};
inline Item ReadItem(VekMemChunk& child) {
  Item item;
  item.key = child.Read32();
  item.count = child.Read8();
  return item;
}
// An item of a chunk or layer or model block: true for a "DATA" child whose key and count are
// whole. A block that no item opened (its item is missing) and an item cut short are warned
// about and skipped; other children (the chunk's name) are passed over.
inline bool ReadBlockItem(VekMemChunk& child, Item& item) {
  if (child.GetId() == kTagScope) {
    VEK_WARN("props: a block without the item that opens it; skipped");
    return false;
  }
  if (child.GetId() != kTagData) return false;
  item = ReadItem(child);
  // Key, count, then the count's values: a "Lighting" item's text stands in for them.
  if (child.Failed() || (item.key != kLighting && child.GetSize() < 5u + 4u * uint32_t(item.count))) {
    VEK_WARN("props: an item cut short; skipped");
    return false;
  }
  return true;
}
// A float value of an item for a field: taken when it is a finite number; one that is no
// number or infinite is warned about and leaves the field as it was (a NaN colour variation or
// scale would reach colour bytes and matrices). False when the value was not taken.
inline bool ReadFinite(VekMemChunk& item, uint32_t key, float& field) {
  const float value = item.ReadFloat();
  if (item.Failed()) return false;
  if (!std::isfinite(value)) {
    VEK_WARN("props: item 0x%08x: %g is no finite number; ignored", key, double(value));
    return false;
  }
  field = value;
  return true;
}
// The block that an item opens: the next child of the parent. False when the parent has none.
inline bool NextBlock(VekMemChunk& parent, VekMemChunk& block) {
  if (!parent.HasNextChild()) return false;
  block = parent.ReadNextChild();
  return block.IsValid();
}
}  // namespace propkey
