#pragma once
// GameSoundEngine: the game side of the sound engine. Init installs the engine's allocation
// hooks (the C allocator) and opens the engine, Update runs the engine at most 50 times a
// second, StopAll stops every fire-and-forget sound, Destroy tears the state's sound objects and
// configuration down, and the user's volumes and mix configuration choice reach the engine.

#include <cstdint>

#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "sound/snd/SndBus.h"
#include "sound/snd/SndDSBuffer.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndFile.h"

class VekFileChunk;

class GameSoundEngine {
 public:
  // Sounds may start (GameSound::CanPlay): set by the state start-up once the core level has
  // loaded, cleared by the state's clean-up.
  static inline bool gSoundEnabled = false;
  // The length of the device buffers of voices and streams, in ms, unless the command line
  // gives another.
  static constexpr float kSoftMixerBufferSizeMs = 100.0f;
  // The command line's output options, given by the start-up before Init and taken at every
  // open: the device buffers' length ("/audiomixbuffer", ms, 20 to 1000) and the voices the
  // engine opens with ("/audiomaxchannels", 8 to 32). Values outside are clamped.
  static void SetOutputOptions(float bufferMs, uint32_t maxVoices);
  // Opens the sound engine once: mix configuration 2 at 44100 Hz (with its fall-backs), or
  // without a device (configuration 4) under the no-sound switch. A second call while open
  // returns true. The current profile's speaker configuration decides the fall-back to software
  // mixing (none, or 1 to 4: allowed) and takes the engine's configuration back.
  static bool Init(uint32_t mode, bool hardwareEffects);
  static bool IsOpen();
  // Closes the engine (program exit).
  static void Close();
  // The "/nosound" switch, given by the start-up before Init.
  static void SetNoSound(bool noSound);
  // Runs the engine once more than 0.02 s of frame time has gathered, with all of it. Nothing
  // runs on a dedicated server in network play (no one hears it).
  static void Update(float dt);
  static void Destroy();
  static void StopAll();  // every playing sound and stream
  // Reopens the sound engine (mix configuration 2 with its fall-backs) in the shell only, reads
  // the core level's sound configuration again and makes voice chat again; false when refused
  // or it could not.
  static bool ChangeMixConfig(uint32_t mixConfig, bool effects);
  // True once after a successful ChangeMixConfig.
  static bool MixConfigChanged();
  // What the device offers: hardware effects and hardware mixing.
  static bool HwEffectsSupported();
  static bool HwMixingSupported();
  // The user's volume factors (0..1 each): a scales the effect buses, b the music, c the
  // interface bus, d the root.
  static void UpdateBusGains(float a, float b, float c, float d);
  // Per state: the game-side engine is made again, and the buses' default gains are taken
  // once the state's sound configuration has loaded (with "/nostartupmusic", the first state
  // keeps its music bus silent).
  static void Create();
  static void DisableStartupMusic();
  // Tests: the switches and gains as at program start.
  static void ResetForTest();
  static void InitializeBusGains();
};

// Current and requested mixer configuration (the port layer's, port/BXCoreAudio.h).
extern uint32_t giCoreAudioMixerConfig;
extern uint32_t giNextCoreAudioMixerConfig;
