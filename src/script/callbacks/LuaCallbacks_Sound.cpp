// Lua_Callbacks: the sound table.

#include <sched.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <span>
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
#include "sound/GameSoundControllable.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndKeys.h"
#include "sound/snd/SndSound.h"
#include "sound/Music.h"
#include "sound/snd/SndSoundStream.h"
#include "sound/snd/SndStream.h"
#include "sound/snd/SndThread.h"
#include "ui/ScopeDisplay.h"
#include "ui/SpawnDisplay.h"
#include "weapon/WeaponClass.h"
#include "world/BirdParticleManager.h"
#include "world/LeafParticleManager.h"

std::span<const Lua_Callbacks::Row> Lua_Callbacks::SoundTable() {
  return vek::script::kSoundTable;
}

namespace {

bool sSoundEnabled = true;
uint32_t sShellMusicID = 0;  // the stream-sound set playing as shell music (0: none)
float sShellMusicInterval = Lua_Callbacks::kDefaultShellMusicInterval;  // seconds
float sShellMusicStoppedTime = 0.0f;  // seconds the shell music has been stopped

// A sound the shell plays once its delay has passed.
struct DelayedSound {
  float delay = 0.0f;    // seconds
  float elapsed = 0.0f;  // seconds
  GameSound sound;
  GameSoundControllable voice;
  float gain = -1.0f;  // -1: the sound's own gain
  bool flag = true;    // the play's last argument

  void Reset() {
    gain = -1.0f;
    delay = elapsed = 0.0f;
    flag = true;
    sound.SetID(0u, true);
  }
};
// Made once and kept to the end of the run: their voices must not be released after the
// engine has closed.
std::span<DelayedSound> DelayedSounds() {
  static DelayedSound* slots = new DelayedSound[Lua_Callbacks::kDelayedSoundSlots];
  return {slots, size_t(Lua_Callbacks::kDelayedSoundSlots)};
}

// A stream slot paused in the engine's update thread while the shell music changes.
struct UpdatePaused {
  UpdatePaused() { Snd::Engine::GetThreadUpdate().Pause(false); }
  ~UpdatePaused() { Snd::Engine::GetThreadUpdate().Resume(); }
  UpdatePaused(const UpdatePaused&) = delete;
  UpdatePaused& operator=(const UpdatePaused&) = delete;
};

// The open slot that holds a stream-sound set's stream, or null.
Snd::Stream* OpenSlotOf(const Snd::SoundStream::Properties* properties) {
  return properties ? Snd::EngineBase::GetOpenStream(properties->stream) : nullptr;
}

void StartSlot(Snd::Stream& slot) {
  slot.bus.Play(slot.transport);
  slot.transport.RequestPlayState(Snd::SourceTransport::kPlaying);
  if (!(slot.transport.flags & Snd::SourceTransport::kPositionSet)) slot.transport.SetPosition(0);
}

// Changes the shell music to the stream-sound set of that hash (0: none). Nothing happens
// without the current (or new) set's slot open.
void PlayShellMusic(uint32_t id) {
  if (!sSoundEnabled || id == sShellMusicID) return;
  const Snd::SoundStream::Properties* current =
      Snd::SoundStream::Properties::FindByHashID(sShellMusicID ? sShellMusicID : id);
  const Snd::SoundStream::Properties* next = id ? Snd::SoundStream::Properties::FindByHashID(id) : nullptr;
  Snd::Stream* slot = OpenSlotOf(current);
  if (!slot) return;
  {
    UpdatePaused paused;
    if (sShellMusicID != 0) {
      slot->bus.Stop(slot->transport);
      slot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
      slot->Update(0.0f);
      sShellMusicID = 0;
    }
    if (next && next->SetupStream(slot, 0)) StartSlot(*slot);
  }
  sShellMusicID = id;
  sShellMusicStoppedTime = 0.0f;
}

// The stream slot of a script's handle (1 to 6), or null.
Snd::Stream* SlotOfHandle(int32_t handle) {
  if (handle < 1 || handle > int32_t(Snd::EngineBase::kStreamCount)) return nullptr;
  return Snd::EngineBase::GetStream(uint32_t(handle - 1));
}

// A float argument that must be finite as a float; false (the row refuses) otherwise.
bool ReadFiniteFloat(lua_State* L, int index, float& out) {
  out = float(LuaScript::ReadLuaNumber(L, index));
  return std::isfinite(out);
}

}  // namespace

void Lua_Callbacks::InitSound(lua_State* L) {
  sShellMusicID = 0;
  sShellMusicStoppedTime = 0.0f;
  sSoundEnabled = true;
  RegisterTable(L, SoundTable());
}

bool Lua_Callbacks::IsSoundEnabled() { return sSoundEnabled; }

int Lua_Callbacks::ScriptCB_SoundEnable(lua_State*) {
  sSoundEnabled = true;
  return 0;
}

int Lua_Callbacks::ScriptCB_SoundDisable(lua_State*) {
  GameSoundEngine::StopAll();
  GameSoundEngine::Update(0.1f);
  sSoundEnabled = false;
  return 0;
}

int Lua_Callbacks::ScriptCB_GetMixConfig(lua_State* L) {
  lua_pushnumber(L, double(Snd::Engine::GetMixConfig()));
  return 1;
}

int Lua_Callbacks::ScriptCB_GetOutputMode(lua_State* L) {
  lua_pushnumber(L, double(Snd::EngineBase::smSpeakerConfig));
  return 1;
}

int Lua_Callbacks::ScriptCB_GetMixConfigChanged(lua_State* L) {
  LuaHelper::PushBool(L, GameSoundEngine::MixConfigChanged());
  return 1;
}

int Lua_Callbacks::ScriptCB_GetBassManagement(lua_State* L) {
  LuaHelper::PushBool(L, Snd::Engine::GetBassManagement());
  return 1;
}

int Lua_Callbacks::SoundNothing(lua_State*) { return 0; }

int Lua_Callbacks::ScriptCB_IsShellMusicPlaying(lua_State* L) {
  const uint32_t id = VekHash(LuaScript::ReadLuaString(L, 1)).Get();
  // The empty name hashes to 0, which is what plays while no shell music does.
  lua_pushnumber(L, id == sShellMusicID ? 1.0 : 0.0);
  return 1;
}

// Fades a bus by name: to the target over the time, from the start gain (the current gain
// when not given).
int Lua_Callbacks::ScriptCB_SndBusFade(lua_State* L) {
  const uint32_t name = VekHash(LuaScript::ReadLuaString(L, 1)).Get();
  float target = 0.0f, time = 0.0f, start = -1.0f;
  if (!ReadFiniteFloat(L, 2, target) || !ReadFiniteFloat(L, 3, time)) return 0;
  if (lua_gettop(L) >= 4 && !ReadFiniteFloat(L, 4, start)) return 0;
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(name)) bus->Fade(time, target, start);
  return 0;
}

// Plays a sound by name, non-positional: fire-and-forget, or with a bus name on a voice whose
// gain starts at that bus's gain.
int Lua_Callbacks::ScriptCB_SndPlaySound(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || !sSoundEnabled) return 0;
  const char* id = LuaScript::ReadLuaString(L, 1);
  const bool flag = count < 2 || LuaScript::ReadLuaNumber(L, 2) > 0.0;
  const uint32_t busName = count < 3 ? 0u : VekHash(LuaScript::ReadLuaString(L, 3)).Get();
  GameSound sound;
  sound.SetID(id);
  if (count < 3) {
    sound.Play(nullptr, nullptr, flag, true);
    return 0;
  }
  GameSoundControllable voice;
  voice.Play(&sound, nullptr, nullptr, true);
  Snd::VoiceVirtual* v = voice.GetVoiceVirtual();
  if (Snd::Bus* bus = Snd::Bus::FindByHashID(busName); v && bus) {
    Snd::Bus::smRootBus->Update(0.0f, true);
    v->values.source.gain = bus->GetGain();
    v->values.source.flags |= Snd::Source::kGainChanged;
  }
  return 0;
}

// Stops a stream slot on its bus and, unless close is given as 0, closes it; it goes back to the
// root bus.
int Lua_Callbacks::StopAudioStream(lua_State* L) {
  Snd::Stream* slot = SlotOfHandle(ToInteger(LuaScript::ReadLuaNumber(L, 1)));
  const bool close = lua_gettop(L) < 2 || LuaScript::ReadLuaNumber(L, 2) != 0.0;
  if (!slot) return 0;
  slot->bus.Stop(slot->transport);
  slot->transport.RequestPlayState(Snd::SourceTransport::kStopped);
  if (close && slot->HasHeader()) slot->Close();
  slot->bus.SetBus(nullptr);
  return 0;
}

int Lua_Callbacks::CloseAudioStream(lua_State* L) {
  Snd::Stream* slot = SlotOfHandle(ToInteger(LuaScript::ReadLuaNumber(L, 1)));
  if (slot && slot->HasHeader()) slot->Close();
  return 0;
}

// 1 when the slot's stream has stopped, else 0; nothing for a handle that names no slot.
int Lua_Callbacks::AudioStreamComplete(lua_State* L) {
  const Snd::Stream* slot = SlotOfHandle(ToInteger(LuaScript::ReadLuaNumber(L, 1)));
  if (!slot) return 0;
  lua_pushnumber(L, slot->transport.GetPlayState() == Snd::SourceTransport::kStopped ? 1.0 : 0.0);
  return 1;
}

// The sound handles a mission script may fill, by the hash of the handle's key (the keys exist
// only as these values): the spawn display's five, the binocular sounds of both viewports'
// scope displays, the falling leaves', the birds' scatter and bird sounds and the refused
// weapon change's. An unknown key does nothing.
int Lua_Callbacks::SetSoundEffect(lua_State* L) {
  const uint32_t key = VekHash(LuaScript::ReadLuaString(L, 1)).Get();
  const char* name = LuaScript::ReadLuaString(L, 2);
  SpawnDisplay* const spawn[2] = {SpawnDisplay::Instance(0), SpawnDisplay::Instance(1)};
  bool spawnKey = spawn[0] && spawn[0]->SetSoundEffect(key, name);
  if (spawn[1] && spawn[1] != spawn[0]) spawnKey = spawn[1]->SetSoundEffect(key, name) || spawnKey;
  if (spawnKey) return 0;
  using Binocular = ScopeDisplay::BinocularSound;
  void (Binocular::*binocular)(const char*) = nullptr;
  switch (key) {
    case 0x4D9F349Bu: binocular = &Binocular::SetZoomInID; break;
    case 0x414B5348u: binocular = &Binocular::SetZoomOutID; break;
    case 0x651E07ADu: binocular = &Binocular::SetAmbientID; break;
    case 0x956177FFu:
      if (LeafParticleManager* leaves = LeafParticleManager::GetInstance()) {
        leaves->GetSound().SetID(name, true);
      }
      break;
    case 0x24422C9Fu:
    case 0x6DB518D0u:
      if (BirdParticleManager* birds = BirdParticleManager::GetInstance()) {
        birds->GetScatterSound().SetID(name, true);
      }
      break;
    case 0x3CD0D399u:
    case 0x977128B2u:
      if (BirdParticleManager* birds = BirdParticleManager::GetInstance()) {
        birds->GetBirdSound().SetID(name, true);
      }
      break;
    case 0xD1454E62u:
      WeaponClass::sWeaponChangeUnableSound.SetID(name, true);
      break;
    default:
      break;
  }
  if (binocular) {
    for (int viewport = 0; viewport < 2; ++viewport) {
      if (ScopeDisplay* scope = ScopeDisplay::Instance(viewport)) (scope->mSounds.*binocular)(name);
    }
  }
  return 0;
}

// The path a script's stream file name opens: "data/_lvl_pc/" and the name, or, for a name
// that begins with "dc:" (in any case), the current add-on's file of the rest. Empty when the
// name is refused.
static std::string AudioStreamPath(const std::string& file) {
  const bool addOn = file.size() >= 3 && strncasecmp(file.c_str(), "dc:", 3) == 0;
  const char* name = file.c_str() + (addOn ? 3 : 0);
  const auto fullName = Lua_Callbacks::GetServices().dataFileFullName;
  if (!fullName) {
    // Without the program's path rules only the game's own folder is known.
    if (addOn || !VekPath::IsContained(name, "an audio stream file")) return {};
    return VekPath::ResolveCase((std::string("data/_lvl_pc/") + name).c_str());
  }
  char path[256];
  if (!fullName(name, addOn, path, sizeof path)) return {};
  return VekPath::ResolveCase(path);
}

// Keeps the loading display alive while a stream opens; the processor goes to others between.
static void AudioStreamOpenIdle(Snd::Stream*, void*) {
  if (const auto block = Lua_Callbacks::GetServices().fileBlock) block();
  sched_yield();
}

// The loading display's callback stays set while a script's stream file is read (a loader
// that already set one keeps its own).
struct FileBlockScope {
  FileBlockScope() : mSet(!VekFile::HasBlockCallback() && Lua_Callbacks::GetServices().fileBlock) {
    if (mSet) VekFile::SetBlockCallback(Lua_Callbacks::GetServices().fileBlock);
  }
  ~FileBlockScope() {
    if (mSet) VekFile::SetBlockCallback(nullptr);
  }
  const bool mSet;
  FileBlockScope(const FileBlockScope&) = delete;
  FileBlockScope& operator=(const FileBlockScope&) = delete;
};

// Opens a stream file on a free slot: "name" or "name;chunk" (backslashes already turned into
// slashes), found by AudioStreamPath. The slot, or null.
static Snd::Stream* OpenAudioStreamFile(const std::string& argument, uint32_t streamHash) {
  const size_t split = argument.find(';');
  const std::string file = argument.substr(0, split);
  const std::string chunkName = split == std::string::npos ? std::string() : argument.substr(split + 1);
  const std::string path = AudioStreamPath(file);
  if (path.empty()) return nullptr;
  Snd::Stream* slot = Snd::EngineBase::GetFreeStream();
  if (!slot) return nullptr;
  FileBlockScope block;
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
  return slot->Open(chunk, streamHash, path.c_str(), &AudioStreamOpenIdle, nullptr, 0) ? slot : nullptr;
}

// A script's stream file name with its backslashes turned into slashes. Built only once every
// argument of the row has been read: a reader's script error skips the destructors of what is
// alive, so nothing with one may exist before the last read.
static std::string SlashedFileName(const char* argument) {
  std::string file = argument;
  for (char& c : file) {
    if (c == '\\') c = '/';
  }
  return file;
}

// A stream name argument's hash: 0 for a name of at most one character.
static uint32_t StreamNameArgument(lua_State* L, int index) {
  const char* name = LuaScript::ReadLuaString(L, index);
  return name[0] != 0 && name[1] != 0 ? VekHash(name).Get() : 0u;
}

static void PushHandle(lua_State* L, const Snd::Stream* slot) {
  lua_pushnumber(L, double(Snd::EngineBase::GetStreamIndex(slot) + 1));
}

int Lua_Callbacks::OpenAudioStream(lua_State* L) {
  const char* file = LuaScript::ReadLuaString(L, 1);
  const uint32_t name = StreamNameArgument(L, 2);
  Snd::Stream* slot = OpenAudioStreamFile(SlashedFileName(file), name);
  if (!slot) return 0;
  PushHandle(L, slot);
  return 1;
}

// Plays a segment of a stream on a slot at a gain through a bus: the slot of the handle, or
// (without one, or with 0) the file opened on a free slot. Handles outside 1 to 6 do nothing.
int Lua_Callbacks::PlayAudioStream(lua_State* L) {
  const char* file = LuaScript::ReadLuaString(L, 1);
  const uint32_t name = StreamNameArgument(L, 2);
  const uint32_t segment = VekHash(LuaScript::ReadLuaString(L, 3)).Get();
  float gain = 0.0f;
  if (!ReadFiniteFloat(L, 4, gain)) return 0;
  const uint32_t busName = VekHash(LuaScript::ReadLuaString(L, 5)).Get();
  const int32_t handle = lua_gettop(L) >= 6 ? ToInteger(LuaScript::ReadLuaNumber(L, 6)) : 0;
  if (!sSoundEnabled) return 0;
  Snd::Stream* slot = handle == 0 ? OpenAudioStreamFile(SlashedFileName(file), name) : SlotOfHandle(handle);
  if (!slot || !slot->HasHeader()) return 0;  // a slot with no stream has nothing to play
  slot->bus.SetGain(slot->values.source, gain);
  slot->bus.SetBus(Snd::Bus::FindByHashID(busName));
  slot->SetCurrentSegment(slot->FindSegment(segment));
  if (slot->transport.GetPlayState() == Snd::SourceTransport::kStopped) StartSlot(*slot);
  PushHandle(L, slot);
  return 1;
}

// Plays a stream-sound set fire-and-forget: its stream opened from the file on a free slot, or
// (with a handle) already listed by the engine.
int Lua_Callbacks::PlayAudioStreamUsingProperties(lua_State* L) {
  const char* file = LuaScript::ReadLuaString(L, 1);
  const char* name = LuaScript::ReadLuaString(L, 2);
  const int32_t handle = lua_gettop(L) >= 3 ? ToInteger(LuaScript::ReadLuaNumber(L, 3)) : 0;
  if (!sSoundEnabled) return 0;
  const Snd::SoundStream::Properties* properties = Snd::SoundStream::Properties::FindByHashID(VekHash(name).Get());
  if (!properties || properties->stream == 0) return 0;
  if (handle == 0) {
    Snd::Stream* slot = OpenAudioStreamFile(SlashedFileName(file), properties->stream);
    if (!slot) return 0;
    PushHandle(L, slot);
  } else {
    if (!Snd::StreamBase::Info::FindByName(properties->stream)) return 0;
    lua_pushnumber(L, double(handle));
  }
  GameSound sound;
  sound.SetID(name);
  sound.Play(nullptr, nullptr, true, true);
  return 1;
}

// Adds the segments of another stream file to the slot of the handle (handles outside 1 to 6
// do nothing).
int Lua_Callbacks::AudioStreamAppendSegments(lua_State* L) {
  const char* argument = LuaScript::ReadLuaString(L, 1);
  const uint32_t name = StreamNameArgument(L, 2);
  Snd::Stream* slot = SlotOfHandle(ToInteger(LuaScript::ReadLuaNumber(L, 3)));
  const std::string file = SlashedFileName(argument);
  if (!slot || !VekPath::IsContained(file.c_str(), "an audio stream file")) return 0;
  const std::string path = VekPath::ResolveCase(("data/_lvl_pc/" + file).c_str());
  VekFile vekFile;
  if (!vekFile.Open(path.c_str())) return 0;
  VekFileChunk chunk(&vekFile);
  if (chunk.IsValid()) slot->AppendSegments(chunk, name, file.c_str(), nullptr, nullptr);
  return 0;
}

// ---- voice chat, shell music and delayed sounds ----

int Lua_Callbacks::ScriptCB_SetShellMusic(lua_State* L) {
  if (!sSoundEnabled) return 0;
  PlayShellMusic(lua_gettop(L) >= 1 ? VekHash(LuaScript::ReadLuaString(L, 1)).Get() : 0u);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetShellMusicInterval(lua_State* L) {
  float interval = kDefaultShellMusicInterval;
  if (lua_gettop(L) == 1 && !ReadFiniteFloat(L, 1, interval)) return 0;
  sShellMusicInterval = interval;
  sShellMusicStoppedTime = interval;  // stopped music restarts at the next check
  Music::IgnoreInactiveTime(interval == 0.0f);
  return 0;
}

void Lua_Callbacks::UpdateShellMusic(float dt) {
  if (!sSoundEnabled || sShellMusicID == 0) return;
  const Snd::SoundStream::Properties* properties = Snd::SoundStream::Properties::FindByHashID(sShellMusicID);
  const Snd::Stream* slot = OpenSlotOf(properties);
  if (!slot || slot->transport.GetPlayState() != Snd::SourceTransport::kStopped) return;
  sShellMusicStoppedTime += dt;
  if (sShellMusicStoppedTime > sShellMusicInterval) {
    sShellMusicStoppedTime = 0.0f;
    Snd::SoundStream::Play(properties, true);
  }
}

// Slots other than 0 and 1 are refused: there are only two records.
int Lua_Callbacks::ScriptCB_ShellPlayDelayedStream(lua_State* L) {
  const char* name = LuaScript::ReadLuaString(L, 1);
  const int32_t slot = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  float delay = 0.0f;
  if (!ReadFiniteFloat(L, 3, delay) || !sSoundEnabled) return 0;
  const int count = lua_gettop(L);
  const bool flag = count >= 5 ? ToInteger(LuaScript::ReadLuaNumber(L, 5)) > 0 : true;
  float gain = -1.0f;
  if (count > 3) {
    if (const Snd::Bus* bus = Snd::Bus::FindByHashID(VekHash(LuaScript::ReadLuaString(L, 4)).Get())) {
      gain = bus->GetGain();
    }
  }
  if (slot < 0 || slot >= kDelayedSoundSlots) {
    VEK_WARN("ScriptCB_ShellPlayDelayedStream: slot %d is not 0 or 1", int(slot));
    return 0;
  }
  DelayedSound& d = DelayedSounds()[size_t(slot)];
  d.delay = delay * 0.25f;
  d.elapsed = 0.0f;
  d.gain = gain;
  d.flag = flag;
  d.sound.SetID(VekHash(name).Get(), true);
  UpdateDelayedSounds(0.0f);
  return 0;
}

void Lua_Callbacks::UpdateDelayedSounds(float dt) {
  for (DelayedSound& d : DelayedSounds()) {
    if (d.sound.GetID() == 0) continue;
    d.elapsed += dt;
    if (!(d.elapsed >= d.delay)) continue;
    if (d.gain != -1.0f && d.sound.GetPropertiesType() == GameSound::kStream) {
      auto* properties = reinterpret_cast<Snd::SoundStream::Properties*>(d.sound.GetPropertiesValue());
      properties->values.source.gain = d.gain;
      properties->values.source.flags |= Snd::Source::kGainChanged;
    }
    // The voice starts at the bus's gain, or at the sound's own.
    d.voice.SetGain(d.gain != -1.0f ? d.gain : 1.0f);
    d.voice.Play(&d.sound, nullptr, nullptr, d.flag);
    d.Reset();
  }
}

void Lua_Callbacks::InitDelayedSounds() {
  for (DelayedSound& d : DelayedSounds()) d.Reset();
}

// ---- sound parameters ----

namespace {

struct Scale {
  uint32_t parameter;
  float factor;
};

// Scales one value of a sound or stream-sound set and marks it changed in its mask, where the
// value has a bit there. Parameters without a field do nothing.
template <class Set>
void ScaleParameter(Set& set, void* user) {
  const Scale& scale = *static_cast<const Scale*>(user);
  Snd::Source& source = set.values.source;
  Snd::Source3D::Properties& distance = set.values.properties3D;
  auto distanceValue = [&](float& value, int bit) {
    value *= scale.factor;
    distance.flags |= uint8_t(1u << bit);
  };
  switch (scale.parameter) {
    case Snd::Key::kPitch:
      source.pitch *= scale.factor;
      source.flags |= Snd::Source::kPitchChanged;
      break;
    case Snd::Key::kGain:
      source.gain *= scale.factor;
      source.flags |= Snd::Source::kGainChanged;
      break;
    case Snd::Key::kReverbGain:
      source.reverbGain *= scale.factor;
      source.flags |= Snd::Source::kReverbGainChanged;
      break;
    case Snd::Key::kPan:
      set.values.source2D.pan *= scale.factor;
      set.values.source2D.flags |= Snd::Source2D::kPanChanged;
      break;
    case Snd::Key::kRollIn: distanceValue(distance.rollIn, 0); break;
    case Snd::Key::kRollInDistance: distanceValue(distance.rollInDistance, 1); break;
    case Snd::Key::kMinDistance: distanceValue(distance.minDistance, 2); break;
    case Snd::Key::kMuteDistance: distanceValue(distance.muteDistance, 3); break;
    case Snd::Key::kMaxDistance: distanceValue(distance.maxDistance, 4); break;
    case Snd::Key::kRollOff: distanceValue(distance.rollOff, 5); break;
    case Snd::Key::kPlayProbability: set.variation.playProbability *= scale.factor; break;
    case Snd::Key::kMinInterval: set.variation.minInterval *= scale.factor; break;
    case Snd::Key::kIntervalVariation: set.variation.intervalVariation *= scale.factor; break;
    case Snd::Key::kGainVariation: set.variation.gainVariation *= scale.factor; break;
    case Snd::Key::kPitchVariation: set.variation.pitchVariation *= scale.factor; break;
    default: break;
  }
}

}  // namespace

int Lua_Callbacks::ScaleSoundParameter(lua_State* L) {
  const uint32_t name = VekHash(LuaScript::ReadLuaString(L, 1)).Get();
  Scale scale{VekHash(LuaScript::ReadLuaString(L, 2)).Get(), 0.0f};
  if (!ReadFiniteFloat(L, 3, scale.factor)) return 0;
  Snd::Sound::Properties::ForEachByHashID(name, ScaleParameter<Snd::Sound::Properties>, &scale);
  Snd::SoundStream::Properties::ForEachByHashID(name, ScaleParameter<Snd::SoundStream::Properties>, &scale);
  return 0;
}
