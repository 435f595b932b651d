#include "core/GameMemory.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/VekError.h"

namespace {

struct GameMemoryState {
  const void* table = nullptr;  // the heap table this layout was built on
  GameMemory::Layout layout = GameMemory::kGameLayout;
  char* arenaStart = nullptr;
  char* arenaEnd = nullptr;
  char* applicationEnd = nullptr;
  uint32_t application = kVuvNoHeap;
  uint32_t gamespy = kVuvNoHeap;
  uint32_t lua = kVuvNoHeap;
  uint32_t runtime = kVuvNoHeap;
  uint32_t temp = kVuvNoHeap;
  uint32_t tempGamespy = kVuvNoHeap;
  void* tempBlock = nullptr;
  GameMemory::LuaPoolBuilder luaPoolBuilder = nullptr;
};

constinit GameMemoryState s;

// The one start-up reservation: the arena followed by the debug heap's block. Kept for the
// whole run.
char* sReservation = nullptr;

uint32_t CreateOrDie(char* start, char* end, uint32_t alignment, const char* name) {
  const uint32_t heap = VuvCreateHeap(start, end, alignment, name);
  if (heap == kVuvNoHeap) VekFatal("cannot create the heap \"%s\"", name);
  return heap;
}

void Destroy(uint32_t* heap) {
  if (*heap == kVuvNoHeap) return;
  VuvDestroyHeap(*heap);
  *heap = kVuvNoHeap;
}

}  // namespace

void GameMemory::InitApplicationMemory(void* start, void* end, const Layout& layout) {
  char* const arenaEnd = static_cast<char*>(end);
  const char* problem = end <= start ? "the arena is empty"
                                     : LayoutProblem(layout, size_t(arenaEnd - static_cast<char*>(start)));
  if (problem) {
    VekFatal("memory layout does not fit the arena of %td bytes: %s",
             arenaEnd - static_cast<char*>(start), problem);
  }
  const LuaPoolBuilder builder = s.luaPoolBuilder;
  s = GameMemoryState{};
  s.luaPoolBuilder = builder;
  s.layout = layout;
  s.arenaEnd = arenaEnd;
  s.arenaStart = static_cast<char*>(VuvInitHeap(start, end, kHeapRecords));
  s.table = VuvGetHeapTable();

  char* const gamespyStart = s.arenaStart + layout.applicationBytes;
  s.applicationEnd = gamespyStart + layout.gamespyBytes;
  s.application = CreateOrDie(s.arenaStart, gamespyStart, kApplicationAlignment, "Application");
  s.gamespy = CreateOrDie(gamespyStart, s.applicationEnd, kGamespyAlignment, "Gamespy");
  VuvSetCurrentHeap(s.application);
}

void GameMemory::BuildHeaps(bool luaPoolFlag) {
  if (!VuvIsHeapInitialised() || s.table != VuvGetHeapTable()) Startup_VuvInitHeap();

  Destroy(&s.temp);
  if (s.runtime != kVuvNoHeap) {
    if (IsTempGSHeapAllocated()) Destroy(&s.tempGamespy);
    Destroy(&s.runtime);
  }
  Destroy(&s.lua);
  s.tempBlock = nullptr;

  char* const luaEnd = s.applicationEnd + s.layout.luaBytes;
  s.lua = CreateOrDie(s.applicationEnd, luaEnd, kLuaAlignment, "Lua");
  s.runtime = CreateOrDie(luaEnd, s.arenaEnd, kRuntimeAlignment, "Runtime");
  VuvSetCurrentHeap(s.runtime);

  if (s.luaPoolBuilder) s.luaPoolBuilder(luaPoolFlag);

  // The block comes from the fresh "Runtime" heap, whose untouched bytes read as zero: the
  // temp heap does not zero them again.
  s.temp = VuvCreateHeapInHeap(s.runtime, s.layout.tempBlockBytes, s.layout.tempHeapBytes,
                               kTempAlignment, "Temp", &s.tempBlock);
  if (s.temp == kVuvNoHeap) {
    VekFatal("out of memory: \"Runtime\" cannot give the %zu-byte block of the heap \"Temp\"",
             size_t(s.layout.tempBlockBytes));
  }
  VuvSetTempHeap(s.temp);
}

void GameMemory::ReleaseTempHeap() {
  if (!s.tempBlock) return;
  if (s.temp != kVuvNoHeap && VuvGetCurrentHeap() == s.temp) {
    VEK_WARN("temp heap released while current; \"Runtime\" is current again");
    VuvSetCurrentHeap(s.runtime);
  }
  Destroy(&s.temp);
  VuvFreeToHeap(s.runtime, s.tempBlock);
  s.tempBlock = nullptr;
  VuvSetTempHeap(kVuvNoHeap);
}

void GameMemory::SetLuaPoolBuilder(LuaPoolBuilder builder) { s.luaPoolBuilder = builder; }
bool GameMemory::HasLuaPoolBuilder() { return s.luaPoolBuilder != nullptr; }

uint32_t GameMemory::ApplicationHeap() { return s.application; }
uint32_t GameMemory::GamespyHeap() { return s.gamespy; }
uint32_t GameMemory::LuaHeap() { return s.lua; }
uint32_t GameMemory::RunTimeHeap() { return s.runtime; }
uint32_t GameMemory::TempLoadHeap() { return s.temp; }
uint32_t GameMemory::TEMP_GamespyHeap() { return s.tempGamespy; }
void* GameMemory::TempHeapBlock() { return s.tempBlock; }
char* GameMemory::ArenaStart() { return s.arenaStart; }
char* GameMemory::ArenaEnd() { return s.arenaEnd; }
char* GameMemory::ApplicationEnd() { return s.applicationEnd; }

void Startup_VuvInitHeap() {
  if (!sReservation) {
    // Fresh pages from the system read as zero and cost nothing until they are touched, so the
    // heaps built over them need not zero them (which would fault in all 66 MiB at start-up).
    // The pages stay ordinary ones: a huge page is zeroed and kept whole for the first byte
    // touched in it, which made a launch 11 MB and the headless demo 8 MB larger with no gain
    // in the turn's speed.
    constexpr size_t kBytes = GameMemory::kArenaBytes + GameMemory::kDebugHeapBytes;
    void* pages = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) VekFatal("cannot reserve the %zu-byte memory arena", kBytes);
    sReservation = static_cast<char*>(pages);
    VuvDeclareZeroed(sReservation, sReservation + kBytes);
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker scans heap blocks, not mapped pages: objects in the arena keep blocks of
    // the ordinary allocator alive, so it must see the arena as a root.
    __lsan_register_root_region(pages, kBytes);
#endif
  }
  char* const arenaEnd = sReservation + GameMemory::kArenaBytes;
  GameMemory::InitApplicationMemory(sReservation, arenaEnd);
  const uint32_t debug = CreateOrDie(arenaEnd, arenaEnd + GameMemory::kDebugHeapBytes,
                                     GameMemory::kDebugAlignment, "Debug");
  VuvSetDebugHeap(debug);
}
