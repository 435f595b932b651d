#pragma once
// GameSoundEngine: the game side of the sound engine. Placeholder until sound is built:
// Init succeeds without opening a device, the rest does nothing.

#include <cstdint>

class GameSoundEngine {
 public:
  static bool Init(uint32_t mixConfig, bool noSound);
  static void Update(float dt);
  static void Destroy();
  static void StopAll();  // every playing sound and stream
};

class GameSound {
 public:
  static void SetupDeferred();
};

// Voice chat participants. None exist on this platform.
class PlayerChat;
class GameChat {
 public:
  static uint32_t GetCount();
  static PlayerChat* GetByIndex(uint32_t index);
  static void Update(float dt);
};

namespace Snd {

class Bus {
 public:
  static Bus* FindByHashID(uint32_t hash);  // null: no buses exist yet
  static Bus* smRootBus;
  void Fade(float seconds, float target, float start);
  void Update(float dt, bool recursive);
};

class EngineBase {
 public:
  static bool smOpened;  // the sound engine is open
};

class DSBuffer {
 public:
  static void ResetBuffers();
};

class File {
 public:
  static bool SystemOpen(uint32_t priority);
  static void SystemClose();
};

}  // namespace Snd
