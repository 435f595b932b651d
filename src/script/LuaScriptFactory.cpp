#include "script/LuaScriptFactory.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "script/LuaHelper.h"

namespace {

constexpr uint32_t kTagName = vek::chunk::MakeTag("NAME");
constexpr uint32_t kTagBody = vek::chunk::MakeTag("BODY");

// Every record read in this game state, and the searchable list in reading order.
std::vector<std::unique_ptr<LuaScriptFactory::Record>> sRecords;
std::vector<LuaScriptFactory::Record*> sGlobalList;
int32_t sScriptMemUsage = 0;

// The chunk name under which a script runs: its first 251 characters and ".lua", with '@' so
// that messages name it as a file.
void MakeChunkName(const char* name, char (&out)[258]) {
  const size_t length = std::min<size_t>(std::strlen(name), 251);
  out[0] = '@';
  std::memcpy(out + 1, name, length);
  std::memcpy(out + 1 + length, ".lua", 5);
}

}  // namespace

namespace {

// Reads the children of a "scr_" chunk from either kind of chunk reader.
template <class Chunk>
bool ReadScriptChunk(Chunk& chunk, bool trusted) {
  VEK_FAIL_COND_V(!chunk.IsValid(), false, "script chunk is invalid; skipped");
  bool haveName = false;
  char name[LuaScriptFactory::kMaxNameBytes] = "";
  bool bodyMet = false;  // a "BODY" child was met, readable or not
  uint32_t nameHash = 0;
  uint8_t* body = nullptr;
  uint32_t bodySize = 0;
  bool bodyInTemp = false;
  bool bad = false;
  const LuaMemoryBacking& memory = LuaHelper::GetMemoryBacking();

  while (!bad && chunk.HasNextChild()) {
    Chunk child = chunk.ReadNextChild();
    if (!child.IsValid()) {
      VEK_WARN("script chunk: a child runs past the chunk; skipped");
      bad = true;
    } else if (child.GetId() == kTagName) {
      if (!child.ReadString(name, sizeof name)) {
        VEK_WARN("script chunk: NAME is longer than %zu characters or unterminated; skipped",
                 LuaScriptFactory::kMaxNameBytes - 1);
        bad = true;
      } else {
        nameHash = VekHash(name);
        haveName = true;
      }
    } else if (child.GetId() == kTagBody && !body) {
      bodyMet = true;
      if (child.GetSize() == 0) {
        VEK_WARN("script chunk: empty BODY; the script cannot run");
        continue;
      }
      bodySize = child.GetSize();
      bodyInTemp = memory.heapFreeBytes() <= LuaScriptFactory::kLowLuaHeapBytes;
      // One spare byte past the body, as the body has always been held.
      body = static_cast<uint8_t*>(bodyInTemp ? memory.tempAllocate(size_t(bodySize) + 1)
                                              : memory.heapAllocate(size_t(bodySize) + 1));
      if (!body) {
        VEK_WARN("script chunk: no memory for a body of %u bytes; skipped", bodySize);
        bad = true;
      } else if (!child.ReadData(body, bodySize)) {
        VEK_WARN("script chunk: BODY could not be read; skipped");
        bad = true;
      } else {
        body[bodySize] = 0;
      }
    }
    // INFO and anything else: ignored.
  }
  if (!bad && (!haveName || nameHash == 0)) {
    VEK_WARN("script chunk without a name; skipped");
    bad = true;
  }
  if (bad) {
    if (body) (bodyInTemp ? memory.tempFree : memory.heapFree)(body);
    return false;
  }
  // Kept, as it always was, so that asking for it finds it; but there is nothing to run.
  if (!bodyMet) VEK_WARN("script \"%s\" without BODY: it cannot run", name);

  auto record = std::make_unique<LuaScriptFactory::Record>();
  record->nameHash = nameHash;
  record->trusted = trusted;
  record->body = body;
  record->bodySize = body ? bodySize : 0;
  record->bodyHeap = body && bodyInTemp ? 1 : 0;
  sScriptMemUsage += int32_t(record->bodySize);
  sGlobalList.push_back(record.get());
  sRecords.push_back(std::move(record));
  return true;
}

}  // namespace

bool LuaScriptFactory::Read(VekMemChunk& chunk, bool trusted) {
  return ReadScriptChunk(chunk, trusted);
}

bool LuaScriptFactory::Read(VekFileChunk& chunk, bool trusted) {
  return ReadScriptChunk(chunk, trusted);
}

LuaScriptFactory::Record* LuaScriptFactory::Find(uint32_t nameHash) {
  for (Record* record : sGlobalList) {
    if (record->nameHash == nameHash) return record;
  }
  return nullptr;
}

int LuaScriptFactory::Run(const char* name, lua_State* L) {
  if (!name || !L) return kNotFound;
  Record* record = Find(VekHash(name));
  if (!record || !record->body) return kNotFound;
  char chunkName[258];
  MakeChunkName(name, chunkName);
  // The body's last byte is not part of the script.
  const int status =
      LuaHelper::RunChunk(L, record->body, record->bodySize - 1, chunkName, record->trusted);
  // A script runs once: its body goes whether it ran or not.
  if (record->body) FreeBody(*record);
  return status;
}

void LuaScriptFactory::FreeBody(Record& record) {
  if (!record.body) return;
  const LuaMemoryBacking& memory = LuaHelper::GetMemoryBacking();
  sScriptMemUsage -= int32_t(record.bodySize);
  if (record.bodyHeap) {
    memory.tempFree(record.body);
  } else {
    memory.heapFree(record.body);
  }
  record.body = nullptr;
  record.bodySize = 0;
  record.bodyHeap = 0;
}

void LuaScriptFactory::PurgeUnused() {
  for (auto& record : sRecords) FreeBody(*record);
}

void LuaScriptFactory::Remove(const char* name) {
  const uint32_t hash = VekHash(name);
  for (auto it = sGlobalList.begin(); it != sGlobalList.end(); ++it) {
    if ((*it)->nameHash == hash) {
      sGlobalList.erase(it);
      return;
    }
  }
}

void LuaScriptFactory::Cleanup() {
  PurgeUnused();
  sGlobalList.clear();
  sRecords.clear();
  sScriptMemUsage = 0;
  LuaHelper::DestroyPools();
}

int LuaScriptFactory::GetCount() { return int(sGlobalList.size()); }
int32_t LuaScriptFactory::GetScriptMemUsage() { return sScriptMemUsage; }
