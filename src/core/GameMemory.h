#pragma once
// GameMemory: how the game lays its arena out in heaps. The heaps that live for the whole run
// ("Application", current from start-up to the first game state, and "Gamespy", reserved for
// the matchmaking service) sit after the heap table; the per-state heaps ("Lua", "Runtime",
// current during a state, and "Temp", the loading scratch heap carved out of a block of
// "Runtime") take the rest and are thrown away and rebuilt at every game state's set-up.
// Everything a per-state heap held dies with it, so objects that outlive a state never point
// into one.
//
// The sizes are checked against the arena once at start-up: a layout that does not fit ends
// the program with a message, as does a heap that cannot be created or a temp block that
// "Runtime" cannot give. A Layout lets tests lay out a small arena with the same rules.
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "core/VuvMemory.h"

class GameMemory {
 public:
  // Bytes of each fixed region. The per-state "Runtime" heap takes what is left of the arena.
  struct Layout {
    uint32_t applicationBytes;
    uint32_t gamespyBytes;
    uint32_t luaBytes;
    uint32_t tempBlockBytes;  // the block of "Runtime" that holds "Temp"
    uint32_t tempHeapBytes;   // the part of that block that "Temp" covers
  };
  static constexpr Layout kGameLayout = {0xF40000, 0x200000, 0x800000, 0x200000, 0x1FFF00};

  static constexpr size_t kArenaBytes = 0x4000000;     // 64 MiB reserved at start-up
  static constexpr size_t kDebugHeapBytes = 0x200000;  // the separate "Debug" heap
  static constexpr uint32_t kHeapRecords = 8;
  static constexpr uint32_t kHeapRecordBytes = 32;  // one record of the heap table
  static constexpr uint32_t kApplicationAlignment = 64;
  static constexpr uint32_t kGamespyAlignment = 16;
  static constexpr uint32_t kLuaAlignment = 8;  // the script engine stores doubles
  static constexpr uint32_t kRuntimeAlignment = 16;
  static constexpr uint32_t kTempAlignment = 16;
  static constexpr uint32_t kDebugAlignment = 4;

  // Null when the layout fits in an arena of arenaBytes with every heap and the temp block in
  // place; otherwise what is wrong with it.
  static constexpr const char* LayoutProblem(const Layout& layout, size_t arenaBytes);

  // Builds the heap table over [start, end), creates "Application" and "Gamespy" and makes
  // "Application" current. A layout that does not fit ends the program.
  static void InitApplicationMemory(void* start, void* end, const Layout& layout = kGameLayout);

  // At every game state's set-up: destroys "Temp", "Runtime" and "Lua", creates "Lua" and
  // "Runtime" again, makes "Runtime" current, builds the script engine's pools (with the flag,
  // through the hook below) and carves "Temp" out of "Runtime", recording it as the temp heap.
  // The rebuilt heaps get the same indices every time. Runs the start-up reservation first when
  // no arena has been laid out.
  static void BuildHeaps(bool luaPoolFlag);

  // After loading: destroys "Temp", gives its block back to "Runtime" and clears the recorded
  // temp heap, so later loading allocates in the current heap. When "Temp" was current,
  // "Runtime" becomes current again.
  static void ReleaseTempHeap();

  // A temporary "Gamespy" heap is never built on this platform.
  static void BuildTempGamespyHeap() {}
  static void ReleaseTempGamespyHeap() {}
  static bool IsTempGSHeapAllocated() { return false; }

  // The script host installs the builder of its memory pools, run by BuildHeaps.
  using LuaPoolBuilder = void (*)(bool flag);
  static void SetLuaPoolBuilder(LuaPoolBuilder builder);
  static bool HasLuaPoolBuilder();

  // Heap indices, kVuvNoHeap while the heap does not exist.
  static uint32_t ApplicationHeap();
  static uint32_t GamespyHeap();
  static uint32_t LuaHeap();
  static uint32_t RunTimeHeap();
  static uint32_t TempLoadHeap();
  static uint32_t TEMP_GamespyHeap();

  // The block of "Runtime" that holds "Temp", null outside loading.
  static void* TempHeapBlock();
  // The arena after the table, its end, and the end of the whole-run part (start of "Lua").
  static char* ArenaStart();
  static char* ArenaEnd();
  static char* ApplicationEnd();
};

constexpr const char* GameMemory::LayoutProblem(const Layout& layout, size_t arenaBytes) {
  if (!layout.applicationBytes || !layout.gamespyBytes || !layout.luaBytes ||
      !layout.tempBlockBytes || !layout.tempHeapBytes) {
    return "a heap of the layout has no bytes";
  }
  if (arenaBytes >= 0xFFFF0000u) return "the arena is beyond the reach of 32-bit offsets";
  if (layout.tempHeapBytes > layout.tempBlockBytes) return "the temp heap is larger than its block";
  // Every heap must hold at least two minimum blocks after losing up to one alignment unit to
  // rounding at either end.
  auto tooSmall = [](uint32_t bytes, uint32_t alignment) {
    return bytes < 2 * (VuvHeapHeaderSize(alignment) + alignment) + 2 * alignment;
  };
  if (tooSmall(layout.applicationBytes, kApplicationAlignment) ||
      tooSmall(layout.gamespyBytes, kGamespyAlignment) ||
      tooSmall(layout.luaBytes, kLuaAlignment) || tooSmall(layout.tempHeapBytes, kTempAlignment)) {
    return "a heap of the layout is too small";
  }
  const uint64_t table = uint64_t(kHeapRecords) * kHeapRecordBytes + 8;  // with start rounding
  const uint64_t fixed = table + layout.applicationBytes + layout.gamespyBytes + layout.luaBytes;
  // "Runtime" must give the temp block: its header, the block rounded up, and the rounding of
  // the heap's own ends.
  const uint64_t runtime = uint64_t(layout.tempBlockBytes) + VuvHeapHeaderSize(kRuntimeAlignment) +
                           3 * kRuntimeAlignment;
  if (fixed + runtime > arenaBytes) return "the heaps and the temp block do not fit in the arena";
  return nullptr;
}

static_assert(GameMemory::LayoutProblem(GameMemory::kGameLayout, GameMemory::kArenaBytes) ==
                  nullptr,
              "the game's heaps must fit in the arena");

// Reserves the arena (64 MiB) and the 2 MiB "Debug" heap, lays the arena out and records the
// debug heap. Run by the heap layer at the first allocation before any table exists, or by the
// program at start-up. Both regions come from one reservation, so every heap lies within the
// reach of the table's 32-bit offsets; a second call lays the same reservation out again. A
// failed reservation ends the program.
void Startup_VuvInitHeap();
