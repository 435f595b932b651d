#pragma once
// Snd::Engine: the sound engine's output settings, and the voice chat switch. Placeholder
// until sound is built: the speaker configuration reads 0 (the engine's own choice) and
// setting anything does nothing.

#include <cstdint>

namespace Snd {

class Engine {
 public:
  // The speaker configuration in use; 0 when the engine chooses.
  static uint32_t GetSpeakerConfig();
  static void SetSpeakerConfig(uint32_t config);
  static void SetBassManagement(bool on);
};

}  // namespace Snd

// Voice chat on or off.
extern bool g_EnableVoice;
