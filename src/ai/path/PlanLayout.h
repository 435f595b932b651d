#pragma once
// PlanLayout: the byte layout of a level's "plan" chunk (the connectivity graph), shared by the
// graph's reader and the writer in tools/. All numbers are little-endian.
//
//   "INFO"  node count (s16), arc count (s16), one s16 without meaning
//   "NODE"  node count records of kNodeFixedSize + kRouteClasses x 4 x node count bytes:
//             name (16 bytes, unused), x, y, z, radius (floats), 8 arc slots (u8, 255 empty),
//             then one route table per path-class bit 0..4: a u32 entry per goal node
//   "ARCS"  arc count records of kArcSize bytes: name (16 bytes, unused), end 0 and end 1
//             node indices (u8), class flags (u32)
//
// A route entry holds up to four candidate bytes from the lowest: bits 0-2 an arc slot of the
// node, bits 3-7 a weight; the list ends where every higher byte is zero.

#include <cstddef>
#include <cstdint>

#include "core/VekChunkFormat.h"

namespace plan {

inline constexpr uint32_t kTagPlan = vek::chunk::MakeTag("plan");
inline constexpr uint32_t kTagInfo = vek::chunk::MakeTag("INFO");
inline constexpr uint32_t kTagNode = vek::chunk::MakeTag("NODE");
inline constexpr uint32_t kTagArcs = vek::chunk::MakeTag("ARCS");

inline constexpr size_t kNameSize = 16;
inline constexpr size_t kSlotCount = 8;
inline constexpr uint8_t kEmptySlot = 255;
inline constexpr int kRouteClasses = 5;          // path-class bits 0..4 have route tables
inline constexpr int kMaxNodes = 256;            // node indices are 8-bit
inline constexpr size_t kInfoSize = 6;
inline constexpr size_t kNodeFixedSize = kNameSize + 4 * 4 + kSlotCount;  // 40
inline constexpr size_t kArcSize = kNameSize + 1 + 1 + 4;                 // 22
inline constexpr int kTotalWeight = 31;          // candidates of one entry are drawn against it

static_assert(kNodeFixedSize == 40 && kArcSize == 22);

// Bytes of one node record of a graph of nodeCount nodes.
constexpr size_t NodeRecordSize(size_t nodeCount) {
  return kNodeFixedSize + size_t(kRouteClasses) * 4 * nodeCount;
}

// One route candidate byte.
constexpr uint8_t Candidate(int slot, int weight) { return uint8_t((weight << 3) | (slot & 7)); }
constexpr int CandidateSlot(uint8_t c) { return c & 7; }
constexpr int CandidateWeight(uint8_t c) { return c >> 3; }
// The number of candidate bytes of an entry (0 for an entry of 0).
constexpr int CandidateCount(uint32_t entry) {
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if ((entry >> (8 * i)) & 0xFFu) n = i + 1;
  return n;
}

}  // namespace plan
