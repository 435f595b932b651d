#pragma once
// Snd::Engine: the sound engine's output and its settings, and the voice chat switch.
// Placeholder until sound is built: Open opens the platform's sound output (which plays
// silence, since nothing makes buffers yet), the speaker configuration reads 0 (the
// engine's own choice) and setting anything does nothing.

#include <cstdint>

namespace Snd {

class Engine {
 public:
  // Opens the output device unless `output` is false; true when the engine is open (an
  // output that cannot be opened leaves it open without one). Close takes the device down.
  // Main thread.
  static bool Open(bool output, bool effects);
  static void Close();
  static bool HasOutput();

  // The speaker configuration in use; 0 when the engine chooses.
  static uint32_t GetSpeakerConfig();
  static void SetSpeakerConfig(uint32_t config);
  static void SetBassManagement(bool on);
};

}  // namespace Snd

// Voice chat on or off.
extern bool g_EnableVoice;
