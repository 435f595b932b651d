#pragma once
// LuaScriptFactory: the scripts that level files carry as "scr_" chunks. Each chunk becomes a
// record (name key and script body) in one global list, in reading order; a script is run by
// name into a Lua state once, and its body is freed right after, so that no script body
// outlives the start-up of its game state.
//
// A "scr_" chunk's children, in any order: "NAME" (the script's name, NUL-terminated, at most
// 255 characters), "INFO" (ignored), "BODY" (the script, Lua source or precompiled Lua, then
// one byte that is not part of it). Bodies live in the "Lua" heap, or in the "Temp" heap while
// the "Lua" heap has 76,800 bytes or less free (LuaMemoryBacking). Records are kept until
// Cleanup; RemoveScript only unlinks one from the search.
//
// Records read from the game's own level files are trusted: their bodies may be precompiled.
// Records from add-on folders are not: only their source text is run.
//
// All state is static. Main thread only.

#include <cstddef>
#include <cstdint>

struct lua_State;
class VekFileChunk;
class VekMemChunk;

class LuaScriptFactory {
 public:
  LuaScriptFactory() = delete;

  static constexpr size_t kMaxNameBytes = 256;        // 255 characters and the NUL
  static constexpr size_t kLowLuaHeapBytes = 76800;   // at or below: bodies go to "Temp"
  // Result of Run for a name that no record carries, or whose body is gone.
  static constexpr int kNotFound = -1;

  struct Record {
    uint32_t nameHash = 0;   // VekHash of the name
    uint32_t bodySize = 0;   // bytes of "BODY", its last byte not part of the script
    uint8_t* body = nullptr; // null once freed
    uint8_t bodyHeap = 0;    // 1: "Temp" heap, 0: "Lua" heap
    bool trusted = false;    // may run precompiled bodies
  };

  // Reads one "scr_" chunk (the level loader hands it over positioned at its data) into a
  // record at the tail of the list. A chunk without a NAME, with a NAME of more than 255
  // characters or with a child that runs past it is skipped with a warning (false). A BODY
  // of 0 bytes gives a record without body.
  static bool Read(VekMemChunk& chunk, bool trusted);
  static bool Read(VekFileChunk& chunk, bool trusted);

  // The first listed record whose name key is nameHash; null when none.
  static Record* Find(uint32_t nameHash);
  // Runs the body of the first record named name in L (chunk name: its first 251 characters
  // and ".lua"), then frees the body. Returns the machine's status (0 success, errors logged)
  // or kNotFound.
  static int Run(const char* name, lua_State* L);
  // Frees a record's body into the heap it came from.
  static void FreeBody(Record& record);
  // Frees every body still held; the records stay.
  static void PurgeUnused();
  // Unlinks the first record named name (its body is kept until PurgeUnused or Cleanup);
  // nothing when none matches.
  static void Remove(const char* name);
  // Forgets every record (freeing bodies still held), zeroes the body count and tears down
  // the Lua pools. Every Lua state must be closed first.
  static void Cleanup();

  static int GetCount();
  static int32_t GetScriptMemUsage();
};
