#include "script/LuaScriptFactory.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "script/LuaHelper.h"

namespace {

constexpr uint32_t Tag(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 |
         uint32_t(uint8_t(name[2])) << 16 | uint32_t(uint8_t(name[3])) << 24;
}
constexpr uint32_t kTagName = Tag("NAME");
constexpr uint32_t kTagBody = Tag("BODY");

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

bool LuaScriptFactory::Read(std::span<const uint8_t> chunkData, bool trusted) {
  ByteReader reader(chunkData);
  bool haveName = false;
  uint32_t nameHash = 0;
  std::span<const uint8_t> body;
  bool haveBody = false;

  while (reader.Remaining() >= 8) {
    const uint32_t tag = reader.U32LE();
    const uint32_t size = reader.U32LE();
    VEK_FAIL_COND_V(size > reader.Remaining(), false,
                    "script chunk: a child of %u bytes runs past the chunk's %zu bytes; skipped",
                    size, reader.Size());
    std::span<const uint8_t> data = reader.Span(size);
    reader.Align(4);
    if (tag == kTagName) {
      char name[kMaxNameBytes];
      ByteReader nameReader(data);
      VEK_FAIL_COND_V(!nameReader.String(name, sizeof name), false,
                      "script chunk: NAME is longer than %zu characters or unterminated; skipped",
                      kMaxNameBytes - 1);
      nameHash = VekHash(name);
      haveName = true;
    } else if (tag == kTagBody) {
      body = data;
      haveBody = true;
    }
    // INFO and anything else: ignored.
  }
  VEK_FAIL_COND_V(!haveName || nameHash == 0, false, "script chunk without a name; skipped");

  auto record = std::make_unique<Record>();
  record->nameHash = nameHash;
  record->trusted = trusted;
  if (haveBody && body.empty()) {
    VEK_WARN("script chunk: empty BODY; the script cannot run");
  } else if (haveBody) {
    const LuaMemoryBacking& memory = LuaHelper::GetMemoryBacking();
    const bool temp = memory.heapFreeBytes() <= kLowLuaHeapBytes;
    // One spare byte past the body, as the body has always been held.
    auto* bytes = static_cast<uint8_t*>(temp ? memory.tempAllocate(body.size() + 1)
                                             : memory.heapAllocate(body.size() + 1));
    VEK_FAIL_COND_V(!bytes, false, "script chunk: no memory for a body of %zu bytes; skipped",
                    body.size());
    std::memcpy(bytes, body.data(), body.size());
    bytes[body.size()] = 0;
    record->body = bytes;
    record->bodySize = uint32_t(body.size());
    record->bodyHeap = temp ? 1 : 0;
    sScriptMemUsage += int32_t(body.size());
  }
  sGlobalList.push_back(record.get());
  sRecords.push_back(std::move(record));
  return true;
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
