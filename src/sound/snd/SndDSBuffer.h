#pragma once
// Snd::DSBuffer: one device buffer of the sound output (the port layer's DirectSound-style
// buffer on a mixer input bus), with the gain and rate smoothing the engine applies before it
// talks to the device. Renderers and the engine make, play and stop them; a gain or rate equal
// to what was last sent is not sent again.
//
// Game thread and, through the buffer renderers, the update thread; the engine's pause
// bracket keeps the two apart. The port layer guards the buffer's data against its render
// thread.

#include <cstdint>
#include <vector>

class IDirectSound8;
class IDirectSoundBuffer;
class IDirectSound3DBuffer;
class BXCoreAudioBuffer;
class IKsPropertySet;
struct _DS3DBUFFER;
struct _GUID;

namespace Snd {

class DSBuffer {
 public:
  // Creation flags (the device's buffer capabilities).
  enum : uint32_t {
    kPrimary = 0x1,
    kLocHardware = 0x4,
    kLocSoftware = 0x8,
    kCtrl3D = 0x10,
    kCtrlFrequency = 0x20,
    kCtrlPan = 0x40,
    kCtrlVolume = 0x80,
    kPositionNotify = 0x100,
    kGetCurrentPosition2 = 0x10000,
    kLocDefer = 0x40000,
  };
  // Status bits.
  enum : uint32_t { kPlaying = 0x1, kBufferLost = 0x2, kLooping = 0x4, kTerminated = 0x20 };
  // Parameter flags: interpolation of the rate (bit 0) and of the gain (bit 2).
  enum : uint8_t { kInterpolateFrequency = 0x1, kInterpolateGain = 0x4 };

  DSBuffer() = default;
  ~DSBuffer();
  DSBuffer(const DSBuffer&) = delete;
  DSBuffer& operator=(const DSBuffer&) = delete;

  // Makes the device buffer (see the source for the flags it asks for); a hardware-located
  // buffer the device refuses is made in software when `retrySoftware` is set. New buffers
  // start silent.
  bool Create(bool floatData, uint32_t format, uint32_t channels, uint32_t rate, uint32_t size,
              bool is3D, bool propertySet, uint32_t extraFlags, bool primary, bool setDeviceFormat,
              IDirectSound8* device, uint32_t channelMask, bool retrySoftware);
  void Destroy();
  // Probes: creates 4-byte 16-bit buffers into consecutive elements until one fails or
  // `maximum` exist; errors are not printed meanwhile. Returns the count made.
  static uint32_t CreateBuffers(bool is3D, bool stereo, uint32_t extraFlags, DSBuffer* buffers,
                                uint32_t maximum, IDirectSound8* device);
  static void DestroyBuffers(DSBuffer* buffers, uint32_t& count);

  // The status without the location bits; a lost buffer is restored and silenced.
  uint32_t GetStatus();
  bool IsPlaying();
  bool IsTerminated() { return (GetStatus() & kTerminated) != 0; }
  // Format (8- or 16-bit PCM), channels and rate of the device buffer.
  bool GetFormat(uint32_t& format, uint32_t& channels, uint32_t& rate) const;

  void SetGain(float linear);
  void ResetGainInterpolation();
  void SetFrequency(bool floatData, uint32_t hz);
  void ResetFrequencyInterpolation();
  // Full left plays on the left only, full right on the right only, the rest centred.
  void SetPan(float pan) const;
  bool Set3DParams(const _DS3DBUFFER& parameters, bool deferred) const;
  bool Play(bool floatData, bool looping, uint32_t priority, bool fixedLocation, bool rewind) const;
  void Stop();
  // Marks every listed buffer's gain and rate for sending again.
  static void ResetBuffers();

  // The 3D buffer's effect property set, taken again (the old one released); *changed is set
  // when one was taken. False without a 3D interface or when the device gives none.
  bool SetupPropertySet(bool* changed);
  // Sets a property of the buffer's property set; false without one or when the device
  // refuses it.
  bool SetProperty(const _GUID& set, uint32_t id, const void* data, uint32_t bytes) const;
  // Whether the property set takes that property: every one, while there is a property set.
  bool TestProperty(const _GUID& set, uint32_t id) const;
  IKsPropertySet* GetPropertySet() const { return mPropertySet; }

  bool Exists() const { return mBuffer != nullptr; }
  IDirectSoundBuffer* GetBuffer() const { return mBuffer; }
  bool Has3D() const { return m3D != nullptr; }
  uint32_t GetSize() const { return mSize; }
  uint32_t GetFlags() const { return mFlags; }
  void SetParameterFlags(uint8_t flags) { mParameterFlags = flags; }
  // The device's halves (the second only for a split stereo buffer); null without a buffer.
  BXCoreAudioBuffer* First() const;
  BXCoreAudioBuffer* Second() const;
  // The device play position in bytes of the whole buffer; 0 without a buffer.
  uint32_t GetPosition() const;
  void SetPosition(uint32_t bytes) const;
  // Tests: the last level (hundredths of a decibel) and rate sent, and how many gains were.
  int32_t GetSentLevel() const { return mSentLevel; }
  uint32_t GetSentRate() const { return mSentRate; }
  uint32_t GetGainSends() const { return mGainSends; }

  // The channel mask of an extensible wave format (0 given: built from the channel count and
  // the engine's speaker configuration).
  static uint32_t ChannelMask(uint32_t channels, uint32_t mask);
  // The channel mask the buffer was made with: 0 for a plain format (a 3D buffer without a
  // mask given).
  uint32_t GetChannelMask() const { return mChannelMask; }
  // The pan as the device's level (hundredths of a decibel, -10000 full left).
  static int32_t PanLevel(float pan);

 private:
  void SendGain(float linear);
  void SendRate(uint32_t hz, bool floatData);

  IDirectSoundBuffer* mBuffer = nullptr;
  IDirectSound3DBuffer* m3D = nullptr;
  IKsPropertySet* mPropertySet = nullptr;
  uint32_t mChannelMask = 0;  // of the extensible format the buffer was made with
  uint32_t mFlags = 0;
  uint32_t mSize = 0;
  uint8_t mParameterFlags = 0;
  bool mGainDirty = true;
  bool mFrequencyDirty = true;
  bool mLocated = false;
  bool mListed = false;
  float mGain = 1.0f;
  float mTargetGain = 1.0f;
  uint64_t mFrequency = 0;  // 32.32
  uint64_t mTargetFrequency = 0;
  int32_t mSentLevel = 0;
  uint32_t mSentRate = 0;
  uint32_t mGainSends = 0;

  static std::vector<DSBuffer*> smList;
};

}  // namespace Snd
