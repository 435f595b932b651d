// Lua_Callbacks: the sound table.

#include <cstdio>
#include <string>

#include "core/VekFile.h"
#include "core/VekFileChunk.h"
#include "core/VekHash.h"
#include "core/VekPath.h"
#include "core/VekError.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksSoundTable.h"
#include "sound/GameSound.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndStream.h"
#include "ui/SpawnDisplay.h"
#include "weapon/WeaponClass.h"
#include "world/LeafParticleManager.h"

std::span<const Lua_Callbacks::Row> Lua_Callbacks::SoundTable() {
  return vek::script::kSoundTable;
}

void Lua_Callbacks::InitSound(lua_State* L) { RegisterTable(L, SoundTable()); }

// The sound slots a mission script may fill, by the hash of the slot's key. Keys that name the
// scope displays' binocular sounds and the birds' sounds are taken without effect until those
// displays and the birds have sounds to set.
int Lua_Callbacks::SetSoundEffect(lua_State* L) {
  const uint32_t key = VekHash(LuaScript::ReadLuaString(L, 1)).Get();
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (SpawnDisplay* display = SpawnDisplay::Instance()) {
    if (display->SetSoundEffect(key, name)) return 0;
  }
  switch (key) {
    case 0x956177FFu:
      if (LeafParticleManager* leaves = LeafParticleManager::GetInstance()) {
        leaves->GetSound().SetID(name, true);
      }
      break;
    case 0xD1454E62u:
      WeaponClass::sWeaponChangeUnableSound.SetID(name, true);
      break;
    default:
      break;
  }
  return 0;
}

// Opens a stream file on a free slot: "name" or "name;chunk" under "data/_lvl_pc/" in the data
// folder (backslashes already turned into slashes). The slot, or null.
static Snd::Stream* OpenAudioStreamFile(const std::string& argument, uint32_t streamHash) {
  const size_t split = argument.find(';');
  const std::string file = argument.substr(0, split);
  const std::string chunkName = split == std::string::npos ? std::string() : argument.substr(split + 1);
  if (!VekPath::IsContained(file.c_str(), "an audio stream file")) return nullptr;
  const std::string path = VekPath::ResolveCase(("data/_lvl_pc/" + file).c_str());
  Snd::Stream* slot = Snd::EngineBase::GetFreeStream();
  if (!slot) return nullptr;
  VekFile vekFile;
  if (!vekFile.Open(path.c_str())) return nullptr;
  VekFileChunk chunk(&vekFile);
  if (!chunk.IsValid()) return nullptr;
  if (!chunkName.empty()) {
    const uint32_t wanted = VekHash(chunkName.c_str()).Get();
    VekFileChunk found;
    while (chunk.HasNextChild()) {
      VekFileChunk child = chunk.ReadNextChild();
      if (!child.IsValid()) break;
      if (child.GetId() == wanted) {
        found = child;
        break;
      }
    }
    if (!found.IsValid()) return nullptr;
    chunk = found;
  }
  return slot->Open(chunk, streamHash, path.c_str(), nullptr, nullptr, 0) ? slot : nullptr;
}

int Lua_Callbacks::OpenAudioStream(lua_State* L) {
  std::string file = LuaScript::ReadLuaString(L, 1);
  for (char& c : file) {
    if (c == '\\') c = '/';
  }
  const char* name = LuaScript::ReadLuaString(L, 2);
  const uint32_t hash = std::string(name).size() > 1 ? VekHash(name).Get() : 0u;
  Snd::Stream* slot = OpenAudioStreamFile(file, hash);
  if (!slot) return 0;
  lua_pushnumber(L, double(Snd::EngineBase::GetStreamIndex(slot) + 1));
  return 1;
}

int Lua_Callbacks::SetAmbientMusic(lua_State* L) {
  const int team = int(LuaScript::ReadLuaNumber(L, 1));
  int threshold = int(LuaScript::ReadLuaNumber(L, 2));
  const char* name = LuaScript::ReadLuaString(L, 3);
  const int stage = int(LuaScript::ReadLuaNumber(L, 4));
  if (lua_gettop(L) >= 5 && LuaScript::ReadLuaNumber(L, 5) != 0.0) {
    int count = 0;
    if (Team* t = TeamManager::GetTeam(team)) t->GetReinforcements(&count, nullptr, nullptr);
    threshold = int(LuaScript::ReadLuaNumber(L, 2) * count);
  }
  if (stage < 0 || stage >= VoiceOverManager::kStageCount) {
    VEK_WARN("SetAmbientMusic: stage %d is not 0 to 2", stage);
    return 0;
  }
  if (VoiceOverManager* manager = VoiceOverManager::Get()) {
    manager->SetAmbientMusic(team - 1, threshold, name, VoiceOverManager::GameStage(stage));
  }
  return 0;
}
