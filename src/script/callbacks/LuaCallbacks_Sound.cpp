// Lua_Callbacks: the sound table.

#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/detail/LuaCallbacksSoundTable.h"
#include "sound/GameSound.h"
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
