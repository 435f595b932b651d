#pragma once
// The DirectSound 8 interfaces the sound engine uses, on the sound output's buses
// (BXCoreAudio.h): the device object, sound buffers (a stereo buffer takes two buses, one
// per channel), their 3D parameters and the listener.
//
// Objects are reference counted (IUnknown) and belong to the engine's threads; only the
// buses' render callbacks run on the output's thread.

#include <cstdint>
#include <vector>

#include "port/BXCoreAudio.h"
#include "port/IUnknown.h"

struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
inline constexpr uint32_t kBXWaveFormatBytes = 18;  // the record as GetFormat reports it

// The extensible form (format tag 0xFFFE, cbSize at least 22): its channel mask names the
// speakers the buffer's channels feed, in the order of the mask's bits.
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  uint16_t wValidBitsPerSample;
  uint32_t dwChannelMask;
  _GUID SubFormat;
};
inline constexpr uint16_t kBXWaveFormatExtensible = 0xFFFE;
inline constexpr uint16_t kBXWaveFormatExtensibleBytes = 22;  // its cbSize

struct _DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  WAVEFORMATEX* lpwfxFormat;
  _GUID guid3DAlgorithm;
};
inline constexpr uint32_t kDSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr uint32_t kDSBCAPS_CTRL3D = 0x10;
inline constexpr uint32_t kDSBCAPS_CTRLPAN = 0x40;

struct _DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
  uint32_t dwPrimaryBuffers;
  uint32_t dwMaxHwMixingAllBuffers;
  uint32_t dwMaxHwMixingStaticBuffers;
  uint32_t dwMaxHwMixingStreamingBuffers;
  uint32_t dwFreeHwMixingAllBuffers;
  uint32_t dwFreeHwMixingStaticBuffers;
  uint32_t dwFreeHwMixingStreamingBuffers;
  uint32_t dwMaxHw3DAllBuffers;
  uint32_t dwMaxHw3DStaticBuffers;
  uint32_t dwMaxHw3DStreamingBuffers;
  uint32_t dwFreeHw3DAllBuffers;
  uint32_t dwFreeHw3DStaticBuffers;
  uint32_t dwFreeHw3DStreamingBuffers;
  uint32_t dwTotalHwMemBytes;
  uint32_t dwFreeHwMemBytes;
  uint32_t dwMaxContigFreeHwMemBytes;
  uint32_t dwUnlockTransferRateHwBuffers;
  uint32_t dwPlayCpuOverheadSwBuffers;
  uint32_t dwReserved1;
  uint32_t dwReserved2;
};
static_assert(sizeof(_DSCAPS) == 96, "the capability record is 96 bytes");

struct D3DVECTOR {
  float x, y, z;
};

struct _DS3DBUFFER {
  uint32_t dwSize;
  D3DVECTOR vPosition;
  D3DVECTOR vVelocity;
  uint32_t dwInsideConeAngle;
  uint32_t dwOutsideConeAngle;
  D3DVECTOR vConeOrientation;
  int32_t lConeOutsideVolume;
  float flMinDistance;
  float flMaxDistance;
  uint32_t dwMode;
};
inline constexpr uint32_t kDS3D_IMMEDIATE = 0;
inline constexpr uint32_t kDS3D_DEFERRED = 1;
inline constexpr HRESULT kBX_DSERR_INVALIDPARAM = HRESULT(0x80000003u);

// Interface identifiers (compared by their first word).
inline constexpr _GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr _GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr _GUID IID_IDirectSoundBuffer8 = {
    0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
inline constexpr _GUID IID_IDirectSound8 = {
    0xC50A7E93, 0xF395, 0x4834, {0x9E, 0xF6, 0x7F, 0xA9, 0x9D, 0xE5, 0x09, 0x66}};

class IDirectSoundBuffer;
class IDirectSound3DBuffer;

// The device. Destroying it takes the graph down.
class IDirectSound8 : public IUnknown {
 public:
  ~IDirectSound8() override;

  // A new buffer (one reference) through `out`: a primary buffer without buses for the
  // primary flag, else one bus per channel. An extensible format's channel mask places each
  // channel on the speakers it names (BXCoreAudioBuffer::SpeakerGains); without one the
  // channels play as given. Null and kBX_DSERR_ALLOCATED when a bus cannot
  // be had (a stereo buffer then keeps neither); kBX_E_INVALIDARG for a missing description
  // or format.
  HRESULT CreateSoundBuffer(const _DSBUFFERDESC* description, IDirectSoundBuffer** out,
                            IUnknown* outer, bool floatMode);
  HRESULT GetCaps(_DSCAPS* caps);
  // Applies the deferred 3D settings of every 3D buffer that changed.
  static HRESULT CommitDeferredSettings();

  // Every live 3D buffer (each enters at construction and leaves at destruction).
  static std::vector<IDirectSound3DBuffer*> mBufferPointers;
};

// Opens the sound output as the engine makes its device: ResetDevice(effects), then the
// graph's Init. A new device (one reference), or null when no output can be opened.
IDirectSound8* BXCreateDirectSound8(bool effects);

class IDirectSoundBuffer : public IUnknown {
 public:
  IDirectSoundBuffer() = default;
  ~IDirectSoundBuffer() override;

  // IID_IDirectSound3DListener, IID_IDirectSoundBuffer8 and IID_IDirectSound3DBuffer give a
  // new object (one reference); any other id writes null and gives kBX_E_NOINTERFACE.
  virtual HRESULT QueryInterface(const _GUID& id, void** out);
  // Without a record: 18 bytes needed. Writes bits, channels and rate only.
  HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written);

  BXCoreAudioBuffer* mFirst = nullptr;   // the whole buffer or its left half
  BXCoreAudioBuffer* mSecond = nullptr;  // the right half
  uintptr_t mEngineWords[2] = {};        // the sound engine's
  void* mScratch = nullptr;              // the engine's scratch block (C allocator), freed here
  uint32_t mScratchSize = 0;
  BXSoundDesc mDescription{};            // of the whole buffer
  bool mPrimary = false;
  uint32_t mPlaybackFlags = 0;           // the sound engine's
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {
 public:
  // Ignores the id: a new, empty IDirectSoundBuffer8.
  HRESULT QueryInterface(const _GUID& id, void** out) override;
};

class IDirectSound3DListener : public IUnknown {};

class IDirectSound3DBuffer : public IUnknown {
 public:
  IDirectSound3DBuffer(BXCoreAudioBuffer* buffer, bool primary);
  ~IDirectSound3DBuffer() override;

  // IID_IKsPropertySet gives a new property set (one reference) bound to the buffer's mixer
  // voice; any other id writes null and gives kBX_E_NOINTERFACE.
  HRESULT QueryInterface(const _GUID& id, void** out);
  // Stores the record; immediate mode applies it at once, deferred mode at the next
  // CommitDeferredSettings; any other mode gives kBX_DSERR_INVALIDPARAM.
  HRESULT SetAllParameters(const _DS3DBUFFER* parameters, uint32_t mode);
  // Position and distance parameters to the buffer's bus.
  void Apply();

  bool mChanged = false;
  _DS3DBUFFER mParameters{};
  bool mPrimary = false;
  BXCoreAudioBuffer* mBuffer = nullptr;
};
