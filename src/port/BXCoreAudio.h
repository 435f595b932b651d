#pragma once
// The sound output's back end: the settings the sound engine writes before the graph is
// built, the bus table, and BXCoreAudioBuffer, one mixer input bus with its sample data.
//
// A buffer holds native little-endian 16-bit mono samples at its own rate (or, in float
// mode, 32-bit float mono at 44100 Hz) and is played around its data as a ring until the
// engine stops it. Its data, read position, formats and resampler state are shared with the
// output's rendering thread under the buffer's semaphore: Lock takes it and Unlock gives it
// back, and the render callback, Play and SetSampleRate take it around their work. The bus
// table, the buffers' creation and deletion and the graph belong to the engine's threads.

#include <atomic>
#include <cstdint>

#include "port/BXAudioMixer.h"
#include "port/BXCoreAudioGraph.h"
#include "port/BXSemaphore.h"
#include "port/IUnknown.h"

enum BXSoundType_e : int32_t {
  BXSoundType_2D = 0,        // stereo pass-through on the dry mixer
  BXSoundType_3D = 1,        // 3D on the dry mixer
  BXSoundType_3DReverb = 2,  // 3D through the wet mixer while reverb is on
};

// A buffer's description.
struct BXSoundDesc {
  BXSoundType_e type;
  uint32_t sampleRate;     // Hz
  uint16_t channels;
  uint16_t bitsPerSample;
  uint32_t bufferSize;     // bytes
  int32_t channelPart;     // 0 whole buffer, 1 left half of a stereo pair, 2 right half
  uint32_t speaker;        // the speaker bit (of a channel mask) this channel feeds; 0 as given
};

// Speaker bits of a channel mask, as the extensible wave format names them.
enum : uint32_t {
  kBXSpeakerFrontLeft = 0x1,
  kBXSpeakerFrontRight = 0x2,
  kBXSpeakerFrontCentre = 0x4,
  kBXSpeakerLowFrequency = 0x8,
  kBXSpeakerBackLeft = 0x10,
  kBXSpeakerBackRight = 0x20,
};

struct BXCoreAudioListener {
  float x, y, z;
};

inline constexpr uint32_t kBXNumInputBuses = 64;
inline constexpr HRESULT kBX_DSERR_ALLOCATED = HRESULT(0x8878000Au);

// Back-end settings (written by the sound engine before the graph is built).
extern uint32_t giCoreAudioMixerConfig;      // 0 no 3D rendering, 1 spherical head, 2 HRTF
extern uint32_t giNextCoreAudioMixerConfig;  // taken as current when the device is made
extern uint32_t guiDesiredChannelCount;      // 2 at start; 1 asks for mono
extern int32_t gbReverbEnabled;              // build the wet mixer and the reverb
extern int32_t gbNextReverbEnabled;
extern int32_t gpbFreeInputBuses[kBXNumInputBuses];  // 1 = bus free
extern uint32_t guiNumFreeInputBuses;
extern uint32_t guiLastBusCreated;           // kBXNumInputBuses after start: search from 0
extern BXCoreAudioGraph gGraph;
extern BXCoreAudioListener gListener;

// 3D rendering is off with mixer configuration 0 or a desired channel count of 1.
bool BX3DRenderingOn();

class BXCoreAudioBuffer {
 public:
  // What the samples are read as; the engine's pan control sets the channel map.
  struct SourceFormat {
    double sampleRate;     // Hz
    bool floatSamples;     // 32-bit float (else 16-bit integer)
    int32_t channelMap[2]; // left, right: source channel or -1 for silence
  };

  BXCoreAudioBuffer(const BXSoundDesc& description, uint32_t bus, bool floatMode);
  ~BXCoreAudioBuffer();
  BXCoreAudioBuffer(const BXCoreAudioBuffer&) = delete;
  BXCoreAudioBuffer& operator=(const BXCoreAudioBuffer&) = delete;

  // The regions of `bytes` bytes from `offset`, wrapping at the end of the data, then waits
  // for the semaphore; returns the wait status. An offset at or past the end is refused
  // (kBX_E_INVALIDARG, null regions, the semaphore not taken); a count beyond the size is
  // cut to it. The second region's arguments may be null.
  HRESULT Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
               void** second, uint32_t* secondBytes);
  HRESULT Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes);
  // Starts playing from the read position (the engine rewinds it when it wants the start):
  // installs the render callback on the bus of the mixer the type routes to.
  void Play(bool floatMode, bool loop);
  // Pitch: the rate the samples are read at (ignored in float mode, which reads 44100 Hz).
  void SetSampleRate(double rate, bool floatMode);
  uint32_t GetPlayStatus() const { return playStatus.load(); }

  // The mixer's source callback of a playing buffer (the output's thread).
  static int RenderCallback(void* context, uint32_t frames, BXAudioBufferList& out);
  // Linear interpolation of 16-bit samples from the read position into out..outEnd (the
  // address of the last byte written), advancing read position, previous sample and
  // fraction by `step` (16.16) per output sample. Under the semaphore.
  void Resample(uint32_t step, int16_t* out, uint8_t* outEnd);

  // The mixer the buffer plays on.
  BXAudioMixer* Mixer() const;

  // The left and right gains of a channel on the stereo output, by the speaker it feeds: a
  // left speaker (front, back, side, top, left of centre) plays on the left, a right one on
  // the right, a centre one on both (a mono buffer at full level, as a mono buffer is heard;
  // a channel of a multichannel buffer at half power on each side, as loud as one speaker).
  // The low-frequency channel is not heard: the two speakers play every sound whole, and that
  // channel carries a low-passed copy of sounds they already play. Without a speaker the
  // channel plays as given: a whole buffer on both sides, a half of a stereo pair on its side.
  static void SpeakerGains(uint32_t speaker, int32_t channelPart, float gains[2]);

  // Fields the sound engine reaches directly.
  uint8_t* data = nullptr;          // bufferSize bytes, C allocator
  BXSoundDesc description;
  uint32_t bus;
  std::atomic<uint32_t> playStatus{0};  // 0 stopped, 1 playing
  uint32_t readPosition = 0;        // byte offset of the next sample
  SourceFormat sourceFormat;
  uint32_t mixerChannels;           // 1 for a 3D buffer while 3D rendering is on, else 2
  BXSemaphore semaphore{1, 1};
  bool floatMode;
  bool loop = false;
  int16_t previousSample = 0;       // resampler state
  uint32_t fraction = 0;            // 16.16, 0..0xFFFF
  float speakerGains[2] = {1.0f, 1.0f};  // on a stereo bus: left, right (SpeakerGains)

 private:
  void SetSourceFormat(double rate, bool floatSamples);
  void Render(uint32_t frames, float* out);
};

class BXCoreAudio {
 public:
  // Allocates a free bus (searching on from the last one, wrapping 63 -> 0) and creates the
  // buffer on it. Null, with a warning, when every bus is taken or the description is not
  // one mono channel of 16-bit samples.
  static BXCoreAudioBuffer* CreateCoreAudioBuffer(const BXSoundDesc* description, bool floatMode);
  // Removes the buffer's callbacks, frees its bus and the buffer. Null is allowed.
  static void DeleteCoreAudioBuffer(BXCoreAudioBuffer* buffer);
  // Prepares one mixer input bus for a buffer of the type: 0 dB, pass-through or 3D,
  // distance parameters with 20 dB maximum attenuation (0 for pass-through).
  static void SetDefaultInputBusProperties(BXAudioMixer* mixer, uint32_t bus, BXSoundType_e type);
  // Azimuth (degrees, 0 ahead, 90 right) and distance of a bus from a listener-relative
  // position (x right, y ahead, z up); nothing for a 2D bus or while 3D rendering is off.
  static void SetPosition(uint32_t bus, BXSoundType_e type, float x, float y, float z);
  // Device creation, settings part: the reverb switches from `effects`, the next mixer
  // configuration taken as current, all buses free, the listener at the origin.
  static void ResetDevice(bool effects);
  // The speaker of channel `channel` of a channel mask: its channel-th set bit, 0 when the
  // mask names fewer speakers.
  static uint32_t SpeakerOfChannel(uint32_t mask, uint32_t channel);
};
