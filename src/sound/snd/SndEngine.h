#pragma once
// Snd::Engine: the sound engine's back end: its output, its sound memory and its settings, and
// the voice chat switch.
// Until the sound output is built, the engine runs as mix configuration 4 (no sound output):
// Open sets up the sound memory's 32 MiB of entries without memory behind them (banks keep
// no data) and opens the engine base; the platform output, when asked for, plays silence. The
// speaker configuration reads 0 (the engine's own choice) and setting it does nothing.

#include <cstdint>

namespace Snd {

class I3DL2ReverbPreset;

class Engine {
 public:
  enum : uint32_t { kMixNoOutput = 4 };  // the mix configuration without sound output

  // Opens the engine base, and the output device unless `output` is false; true when the
  // engine is open (an output that cannot be opened leaves it open without one). Close takes
  // both down. Main thread.
  static bool Open(bool output, bool effects);
  static void Close();
  static bool HasOutput();
  // Pauses the engine's update thread, runs the engine base's update, resumes it.
  static void Update(float dt);

  static uint32_t GetMixConfig() { return smMixConfig; }
  static void SetMixConfig(uint32_t config) { smMixConfig = config; }

  // The speaker configuration in use; 0 when the engine chooses.
  static uint32_t GetSpeakerConfig();
  static void SetSpeakerConfig(uint32_t config);
  static void SetBassManagement(bool on);
  // The output's global reverb: the preset of the space the listener stands in (null: none).
  static void SetGlobalReverb(const I3DL2ReverbPreset* reverb) { smGlobalReverb = reverb; }
  static const I3DL2ReverbPreset* GetGlobalReverb() { return smGlobalReverb; }

 private:
  static uint32_t smMixConfig;
  static inline const I3DL2ReverbPreset* smGlobalReverb = nullptr;
};

}  // namespace Snd

// Voice chat on or off.
extern bool g_EnableVoice;
