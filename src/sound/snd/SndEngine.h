#pragma once
// Snd::Engine: the sound engine's back end. It opens the port layer's device and chooses how
// voices reach it (the mix configuration), reserves the 32 MiB sample memory, runs the sound
// update thread that keeps the device buffers filled, and sets the engine base and the file
// thread up. Device results are checked through Succeeded / Failed, which print the fixed
// error texts.
//
// Mix configurations: 1 software mixing (the software output mixes every voice, with its
// reverb under effects, into one device buffer), 2 one hardware 3D buffer per voice, with the
// software output carrying the voices' bass through a 60 Hz low-pass stage (heard once bass
// management is on), 3
// software-located device buffers, 4 no sound (no device, no sample memory, nothing on the
// update thread; the file thread still runs).
//
// All static. Main thread, except EngineUpdate, which runs on the update thread.

#include <cstdint>

class IDirectSound8;
class IDirectSound3DListener;
struct _DSCAPS;
struct _DS3DBUFFER;
struct _GUID;

namespace Snd {

class DSBuffer;
class I3DL2ReverbPreset;
class SoftOutput;
struct SourceI3DL2;
class Source3D;
class ThreadUpdate;

class Engine {
 public:
  enum MixConfig : uint32_t {
    kMixSoftware = 1,
    kMixHardware = 2,
    kMixSoftwareBuffers = 3,
    kMixNoOutput = 4,
  };
  static constexpr uint32_t kProbeBuffers = 40;  // the hardware probe's array

  // Opens the engine in the mix configuration (4: without a device); see the source for the
  // fall-backs. The window is not used here. The speaker code the device reports is written
  // through `speakerCode` when given. False when a configuration with a device could not be
  // completed (nothing is left open then).
  static bool Open(void* window, uint32_t mixConfig, bool effects, float minStreamBufferMs,
                   bool softwareFallback, uint32_t outputRate, uint32_t voiceCount,
                   unsigned long* speakerCode);
  // Takes the device down, joins the update thread, closes the file thread.
  static void Close(unsigned long speakerCode = 0);
  // Releases the device side; always false.
  static bool DSClose();
  // Per frame, game thread: the engine base's update with the update thread held paused.
  static void Update(float dt);

  static uint32_t GetMixConfig() { return smMixConfig; }
  static void SetMixConfig(uint32_t config) { smMixConfig = config; }
  static uint32_t GetOutputFrequency() { return smOutputFrequency; }
  static float GetMinStreamBufferSizeMs() { return smMinStreamBufferSize; }
  static const _DSCAPS* GetDSCaps() { return &smDirectSoundCaps; }
  static ThreadUpdate& GetThreadUpdate();
  // The software output (configurations 1 and 2); null otherwise.
  static SoftOutput* GetSoftOutput();
  static bool GetBassManagement() { return smBassManagement; }
  static bool GetCentrePeakMode() { return smCentrePeakMode; }
  static bool HasOutput() { return smDirectSound != nullptr; }
  // The effects version the device offers: 0 unless the effects buffer and its property set
  // exist (configuration 2 with effects); then 4, as the port layer's property sets take every
  // property.
  static uint32_t GetEAXVersion();
  // Makes the effects buffer with its property set, points the effect slot at the environment
  // and sets the effects context; false (nothing left made) when the device refuses any step.
  static bool InitializeEAX();
  // The effects buffer: a 4-byte hardware 3D buffer that carries the device's property set.
  static const DSBuffer& GetEffectsBuffer();
  static const _GUID* GetEAXFXSlot() { return smEAXFXSlot; }

  // An effects source record: how much of a buffer goes to the effect slot, from its room
  // parameters (levels in hundredths of a decibel).
  struct EAXSourceRecord {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    int32_t obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    float occlusionRoomRatio;
    float occlusionDirectRatio;
    int32_t exclusion;
    float exclusionLFRatio;
    int32_t outsideVolumeHF;
    float dopplerFactor;
    float rolloffFactor;
    float roomRolloffFactor;
    float airAbsorptionFactor;
    uint32_t flags;
  };
  // The slot a source sends to: the slot's id and two zero words.
  struct EAXSlotRecord {
    uint8_t slot[16];
    uint32_t words[2];
  };
  static void SetupEAXSource(EAXSlotRecord& slot, EAXSourceRecord& source, const SourceI3DL2& room);
  // Sends a buffer's room parameters to its property set (configuration 2 with effects).
  static void SetupDirectSoundEffects(const SourceI3DL2& room, const DSBuffer& buffer);
  // The speaker channels of the output device (smAnswers.deviceChannels when a test set it).
  static uint32_t GetDeviceChannels();

  // The speaker configuration (Snd::EngineBase's): stored only when apply is set.
  static void SetSpeakerConfig(uint32_t config, bool apply = true);
  static uint32_t GetSpeakerConfig();
  // Only in configuration 2 with a 5.1 or 7.1 speaker configuration; else it stays off.
  // Turning it on makes the software output's two channels the centre and low-frequency
  // speakers; the 3D voices started from then on send their bass there.
  static void SetBassManagement(bool on);
  // Centre-peak shaping of the voices' 3D gain: on only in configuration 2 with 5.1 or 7.1.
  static void SetCentrePeakMode(bool on);
  // The output's global reverb: the preset of the space the listener stands in (null: none).
  static void SetGlobalReverb(const I3DL2ReverbPreset* reverb);
  static const I3DL2ReverbPreset* GetGlobalReverb() { return smReverb; }
  // The hardware reverb record the last SetGlobalReverb built (configuration 2 with effects):
  // diffusion [0, 1], decay time [0.1, 20] s, HF reference [1000, 20000] Hz.
  struct ReverbRecord {
    float diffusion = 0.0f;
    float decayTime = 0.0f;
    float hfReference = 0.0f;
    int32_t room = 0;
    int32_t roomHF = 0;
  };
  static const ReverbRecord& GetReverbRecord() { return smReverbRecord; }

  // Listener-relative 3D parameters of a source for a head-relative device buffer.
  static void Calculate3DParams(const Source3D& source, _DS3DBUFFER& out);

  static bool Failed(long result, const char* file, unsigned line);
  static bool Succeeded(long result, const char* file, unsigned line);
  static void PrintDSError(long result, const char* file, unsigned line);
  // The text of a device result; null for 0x80000001 (nothing printed).
  static const char* DSErrorText(long result);

  // What the port layer answers, replaced by tests: capability flags cleared from the device's
  // report, the number of hardware-located buffers the device takes (the probe's limit), and
  // the device's channel count. The defaults are the port layer's own answers.
  struct DeviceAnswers {
    uint32_t clearCapsFlags = 0;
    uint32_t hardwareBuffers = 0xFFFFFFFFu;
    uint32_t deviceChannels = 0;  // 0: the port layer's
    uint32_t primaryBuffers = 0;  // 0: the port layer's
  };
  static DeviceAnswers smAnswers;
  // Hardware-located buffers alive (checked against smAnswers.hardwareBuffers).
  static uint32_t smHardwareBuffersLive;

  static IDirectSound8* smDirectSound;
  static IDirectSound3DListener* smDirectSoundListener;
  static _DSCAPS smDirectSoundCaps;
  static uint32_t smMixConfig;
  static uint32_t smOutputFrequency;
  static float smMinStreamBufferSize;
  static float smDeltaTime;
  static bool smUpdateListener;
  static bool smBassManagement;
  static bool smCentrePeakMode;
  static bool smHardwareEffectsAvailable;
  static bool smSoftwareEffectsEnabled;
  static float smSecBufSampleRateMax;
  static bool smErrorsEnabled;
  static uint8_t* smSampleRAM;

 private:
  static const I3DL2ReverbPreset* smReverb;
  static ReverbRecord smReverbRecord;
  static const _GUID* smEAXFXSlot;
};

}  // namespace Snd

// Voice chat on or off.
extern bool g_EnableVoice;
