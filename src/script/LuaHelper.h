#pragma once
// LuaHelper: the engine's Lua host. It owns the one open mission script state, knows which
// Lua state is current for the rest of the engine (screens, saves, script events and script
// functions ask GetLuaState), offers the typed helpers with which engine code reads and writes
// Lua tables and calls Lua functions, and supplies the script machine's memory.
//
// Script values: the engine has no booleans in its scripts' view. It pushes true as the number
// 1 and false as nil, and reads anything but nil (and a script's own false) as true. UTF-16
// text crosses as a Lua string of its code units' bytes in this machine's (little-endian)
// order, the terminating zero unit included: (length + 1) x 2 bytes.
//
// Every call from the engine into Lua is protected: a script error is logged as a warning of
// severity 3 (with where it happened) and the engine goes on; the stack is left as found. An
// error raised again with the same text (a per-frame callback that fails every frame) is
// logged whole the first time; its repeats are counted and summarised in one line at most
// every kRepeatSeconds, and what is left unsaid when its state closes (CloseState).
//
// Memory: every block of every Lua state comes from Lua_Vuv_Alloc. A block whose size in
// 4-byte words equals a row of the pool table is served by that row's pool while the pool has
// free blocks; any other size, or a full pool, goes to the "Lua" heap (counted in
// gLuaUsedMemory and gLuaNumBlocks). Lua tells the old size on every release, so blocks carry
// no size header. Pools and heaps come through the LuaMemoryBacking seam.
//
// All state is static. Main thread only.

#include <cstddef>
#include <cstdint>

#include "script/LuaMemoryBacking.h"

struct lua_State;

// Bytes and blocks of the live Lua blocks that the "Lua" heap served (pool blocks are not
// counted).
extern int32_t gLuaUsedMemory;

class LuaHelper {
 public:
  LuaHelper() = delete;

  static constexpr int kPoolCount = 32;

  // One row of a pool table: blocks in the pool and the block size in 4-byte words (the
  // request sizes the row serves: (bytes + 3) / 4 equals words).
  struct PoolInfo {
    uint32_t count;
    uint32_t words;
  };

  // --- Script lifetime -------------------------------------------------------------------
  // Opens the held script chunk of that name as the mission script state and runs it (once:
  // its body is freed afterwards). False when a script is already open, when no chunk of that
  // name is held or its body is gone, or when the script does not compile (logged; the state
  // is closed again). A script that compiles but fails while running is logged and stays open.
  static bool OpenScript(const char* name);
  // Closes the open script state; false when none is open.
  static bool CloseScript();
  // Calls the open script's global function name with no arguments; false when no script is
  // open or the global is not a function. An error inside the function is logged.
  static bool CallProc(const char* name);
  // As CallProc, with the outcome: 0 when the function ran without error or does not exist
  // (or no script is open), else the machine's status; LastError then holds the message.
  static int CallProcStatus(const char* name);
  // The message of the last chunk or protected call that failed ("" when none failed since
  // the program started). Valid until the next failure.
  static const char* LastError();
  // Seconds of the engine's clock between two lines about one error's repeats, and the error
  // texts whose repeats are followed at once (the least recently raised one gives way).
  static constexpr double kRepeatSeconds = 10.0;
  static constexpr int kRepeatTexts = 8;

  static lua_State* GetLuaState() { return mLuaState; }
  // Makes L current, unless a mission script is open (then nothing changes).
  static void SetLuaState(lua_State* L);
  static bool IsScriptOpen() { return m_uiOpenScriptNameHash != 0; }

  // Stores fn as the global name of L.
  static void Register(lua_State* L, const char* name, int (*fn)(lua_State*));
  // Runs Lua source text in L; 0 on success, else the machine's status (the error is logged).
  // Text that is precompiled bytecode is refused (status LUA_ERRSYNTAX).
  static int DoString(lua_State* L, const char* text);

  // A new state over the engine's allocator with the script libraries (see
  // detail/LuaCompat.h) and a panic handler that ends the program with a message. Null when
  // the allocator cannot give the state's first blocks. Every kHookInterval instructions a
  // hook ends the running call with an error once the program is asked to quit (a SIGINT or
  // SIGTERM, see PlatformEvents::QuitSignalPending) or the instruction budget is spent.
  static lua_State* NewState();
  // Closes a state made by NewState, first summarising the repeats of its errors not said yet.
  static void CloseState(lua_State* L);

  static constexpr int kHookInterval = 1000;  // instructions between two looks of the hook
  // True when calls into scripts are being ended because the program is asked to quit: a
  // set-up script's failure is then no fault of the script.
  static bool Interrupted();
  // Every call from the program into a script (a chunk's main body, a named function, a
  // method) gets this many instructions, counted afresh at each outermost call: one that
  // never returns ends with an error naming the script and the function, logged as a
  // warning, and the program goes on (its caller treats it as any other script error).
  static constexpr long kCallBudget = 10000000;
  // Gives the runs that follow, on any state, a budget of instructions in place of the
  // per-call one, shared by all of them (0: the per-call budget again). A run that spends
  // either ends with an error; BudgetSpent tells that this happened since the last set.
  static void SetInstructionBudget(long instructions);
  static bool BudgetSpent();

  // Loads and runs a chunk in L under chunkName, protected. Precompiled bytecode runs only
  // when trusted (the game's own level files); untrusted bytecode is refused with a warning
  // and LUA_ERRSYNTAX. Returns 0 or the machine's status; errors are logged.
  static int RunChunk(lua_State* L, const void* bytes, size_t size, const char* chunkName,
                      bool trusted);
  // A full garbage collection, protected (a finaliser's error is logged).
  static void CollectGarbage(lua_State* L);
  // lua_pcall with the logging handler: nargs arguments over the function, no results kept.
  // The function and arguments are popped; returns the status.
  static int ProtectedCall(lua_State* L, int nargs);

  // --- Calls into Lua --------------------------------------------------------------------
  // Fetch global name; when it is a function, call it with the argument(s) and return true,
  // else false. The stack is left as found.
  static bool CallGlobalProc(lua_State* L, const char* name);
  static bool CallGlobalProc(lua_State* L, const char* name, float value);
  static bool CallGlobalProc(lua_State* L, const char* name, bool value);
  // Fetch global table and its field; when that is a function, call it as a method (the
  // table first) with the arguments and return true, else false.
  static bool CallTableProcWThis(lua_State* L, const char* table, const char* field);
  static bool CallTableProcWThis(lua_State* L, const char* table, const char* field,
                                 const uint16_t* text);
  static bool CallTableProcWThis(lua_State* L, const char* table, const char* field, float a);
  static bool CallTableProcWThis(lua_State* L, const char* table, const char* field, float a,
                                 float b);

  // --- Table helpers: the table is the value on the top of the stack; raw access ---------
  static void TableWriteNil(lua_State* L, const char* key);
  static void TableWriteVal(lua_State* L, const char* key, const char* value);
  static void TableWriteVal(lua_State* L, const char* key, const uint16_t* value);
  static void TableWriteVal(lua_State* L, const char* key, bool value);
  static void TableWriteVal(lua_State* L, const char* key, int value);
  static void TableWriteVal(lua_State* L, const char* key, float value);
  // Clears all size bytes of buf, then copies at most size - 1 characters of the field when
  // it is a string or a number; otherwise buf stays empty. warn has no effect.
  static void TableReadVal(lua_State* L, const char* key, char* buf, unsigned long size,
                           bool warn);
  // True unless the field is nil or false.
  static void TableReadVal(lua_State* L, const char* key, bool& out);
  // The field truncated toward zero (clamped to the int range, NaN as 0) when numeric, else 0.
  static void TableReadVal(lua_State* L, const char* key, int& out, bool warn);
  static void TableReadVal(lua_State* L, const char* key, float& out, bool warn);

  // --- Booleans and wide text --------------------------------------------------------------
  static void PushBool(lua_State* L, bool value);
  // False only for nil or false at the index; true for anything else, including an index
  // above the top of the stack.
  static bool GetBool(lua_State* L, int index);
  // Pushes the UTF-16 text as (length + 1) x 2 bytes; null pushes an empty text (one zero
  // unit).
  static void PushUnicode(lua_State* L, const uint16_t* text);

  // --- Memory ------------------------------------------------------------------------------
  // The script machine's allocator (lua_Alloc): nsize 0 releases ptr (osize bytes), else
  // reallocates; null when no block could be had (the machine raises its memory error).
  static void* Lua_Vuv_Alloc(void* ud, void* ptr, size_t osize, size_t nsize);
  // A block of size bytes in place of old (oldSize bytes, may be null): a new block, the
  // smaller of both sizes copied, old released. Null leaves old untouched.
  static void* Lua_Vuv_realloc(void* old, size_t oldSize, size_t size);
  // Releases a block of size bytes to the pool whose array holds it, else to the heap.
  static void Lua_Vuv_Free(void* p, size_t size);
  // The pool row for a block of bytes bytes, or -1. For an allocation (block null) the row
  // whose word count equals (bytes + 3) / 4, while its pool has free blocks; for a release,
  // the pool whose array holds block.
  static int LocatePool(size_t bytes, const void* block);
  // Builds the 32 pools from the shell table or the mission table. Pools that are already
  // built are destroyed first.
  static void CreatePools(bool shell);
  // Destroys every pool and clears the counters and the pool table. Every Lua state must be
  // closed first.
  static void DestroyPools();
  // The memory figure of a level: 614,400 outside a mission; the table's figure of a shipped
  // mission (2,097,152 when it has none); an add-on mission's own figure, asked through the
  // add-on query when one is installed (it answers 0 for a mission that is not an add-on's).
  static unsigned int GetLevelMemory(unsigned int missionHash, bool mission);
  static void SetAddOnLevelMemoryQuery(unsigned int (*query)(unsigned int missionHash));
  static bool HasAddOnLevelMemoryQuery();

  static void SetMemoryBacking(const LuaMemoryBacking* backing);  // null: the default
  // Puts the script machine on the engine's heaps and pools, and has GameMemory::BuildHeaps
  // build the pools at every game state's set-up. Called once at start-up, before any state.
  static void UseEngineMemory();
  static const LuaMemoryBacking& GetMemoryBacking();

  static int32_t GetNumBlocks() { return gLuaNumBlocks; }
  static const PoolInfo& GetPoolInfo(int row) { return gPoolInfo[row]; }
  static void* GetPool(int row) { return gPools[row]; }
  // The text of the last memory failure ("" when none).
  static const char* GetOutOfMemoryText();

  static const PoolInfo kShellPoolInfo[kPoolCount];
  static const PoolInfo kGamePoolInfo[kPoolCount];

 private:
  static lua_State* mLuaState;
  static uint32_t m_uiOpenScriptNameHash;
  static PoolInfo gPoolInfo[kPoolCount];
  static void* gPools[kPoolCount];
  static int32_t gLuaNumBlocks;
};
