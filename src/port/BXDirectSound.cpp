/*
 * Maps DirectSound devices and buffers onto the core audio back-end and the one shared graph. A
 * sound buffer owns one core buffer, two when it is stereo, or none when it is primary; its 3D
 * interface works on the first through a plain pointer. 3D settings are stored in a record and
 * reach the mixers through Apply, at once or when the device commits the deferred ones. Creating
 * the device opens the graph and destroying it closes the graph, so the device has to span the
 * buffers' use.
 */
#include "port/BXDirectSound.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/VekError.h"
#include "port/BXSoundEffects.h"

// Plain pointers to the live 3D buffers: their constructor adds, their destructor removes. No lock
// is taken for this, so creating, destroying and committing must not overlap.
std::vector<IDirectSound3DBuffer*> IDirectSound8::mBufferPointers;

// ---- the device ----

IDirectSound8* BXCreateDirectSound8(bool effects) {
  // Runs before Init, which reads the reverb switch and the desired channel count as they stand at
  // that moment.
  BXCoreAudio::ResetDevice(effects);
  if (!gGraph.Init()) return nullptr;
  return BXNew<IDirectSound8>();
}

IDirectSound8::~IDirectSound8() { gGraph.Close(); }

HRESULT IDirectSound8::CreateSoundBuffer(const _DSBUFFERDESC* description, IDirectSoundBuffer** out,
                                         IUnknown*, bool floatMode) {
  if (!out) return kBX_E_INVALIDARG;
  *out = nullptr;
  if (!description) return kBX_E_INVALIDARG;
  // A primary buffer is only a marked object: it needs no format and gets no core buffer.
  if (description->dwFlags & kDSBCAPS_PRIMARYBUFFER) {
    auto* primary = BXNew<IDirectSoundBuffer>();
    if (!primary) return kBX_DSERR_ALLOCATED;
    primary->mPrimary = true;
    *out = primary;
    return kBX_OK;
  }
  const WAVEFORMATEX* format = description->lpwfxFormat;
  if (!format) return kBX_E_INVALIDARG;

  BXSoundDesc whole{};
  // CTRLPAN wins when both flags are set; with neither, the buffer is 2D as well.
  whole.type = (description->dwFlags & kDSBCAPS_CTRLPAN) ? BXSoundType_2D
               : (description->dwFlags & kDSBCAPS_CTRL3D) ? BXSoundType_3D
                                                          : BXSoundType_2D;
  whole.sampleRate = format->nSamplesPerSec;
  whole.channels = format->nChannels;
  whole.bitsPerSample = format->wBitsPerSample;
  whole.bufferSize = description->dwBufferBytes;
  whole.channelPart = 0;
  // The mask lies beyond the plain WAVEFORMATEX, so it is read only when the tag and cbSize both
  // say that the longer structure is there.
  const uint32_t mask = format->wFormatTag == kBXWaveFormatExtensible && format->cbSize >= kBXWaveFormatExtensibleBytes
                            ? reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format)->dwChannelMask
                            : 0u;
  whole.speaker = BXCoreAudio::SpeakerOfChannel(mask, 0);

  auto* buffer = BXNew<IDirectSoundBuffer>();
  if (!buffer) return kBX_DSERR_ALLOCATED;
  if (whole.channels == 2) {
    // Each half on a stereo bus of its own: a stereo buffer is played as 2D.
    whole.type = BXSoundType_2D;
    BXSoundDesc half = whole;
    half.channels = 1;
    // The two mono halves share the size: 8000 stereo bytes become 4000 for each, as parts 1 and
    // 2.
    half.bufferSize = whole.bufferSize / 2;
    half.channelPart = 1;
    buffer->mFirst = BXCoreAudio::CreateCoreAudioBuffer(&half, floatMode);
    half.channelPart = 2;
    half.speaker = BXCoreAudio::SpeakerOfChannel(mask, 1);
    if (buffer->mFirst) buffer->mSecond = BXCoreAudio::CreateCoreAudioBuffer(&half, floatMode);
    whole.channelPart = 2;
  } else {
    buffer->mFirst = BXCoreAudio::CreateCoreAudioBuffer(&whole, floatMode);
  }
  buffer->mDescription = whole;
  if (!buffer->mFirst || (whole.channels == 2 && !buffer->mSecond)) {
    // The destructor also gives back a first half whose partner could not be made.
    buffer->Release();
    return kBX_DSERR_ALLOCATED;
  }
  *out = buffer;
  return kBX_OK;
}

HRESULT IDirectSound8::GetCaps(_DSCAPS* caps) {
  if (!caps) return kBX_E_INVALIDARG;
  std::memset(caps, 0, sizeof *caps);
  caps->dwFlags = 0x0F0F;
  caps->dwMinSecondarySampleRate = 0;
  caps->dwMaxSecondarySampleRate = 96000;
  caps->dwPrimaryBuffers = 1;
  caps->dwMaxHwMixingAllBuffers = kBXNumInputBuses;
  caps->dwMaxHwMixingStaticBuffers = kBXNumInputBuses;
  caps->dwMaxHwMixingStreamingBuffers = kBXNumInputBuses;
  caps->dwMaxHw3DStaticBuffers = kBXNumInputBuses;
  caps->dwMaxHw3DStreamingBuffers = kBXNumInputBuses;
  // Static and streaming buffers are given the same count of free buses, so the two numbers must
  // not be added up.
  caps->dwFreeHw3DStaticBuffers = guiNumFreeInputBuses;
  caps->dwFreeHw3DStreamingBuffers = guiNumFreeInputBuses;
  return kBX_OK;
}

HRESULT IDirectSound8::CommitDeferredSettings() {
  // Several deferred changes to one buffer cost a single Apply, with the last record stored.
  for (IDirectSound3DBuffer* buffer : mBufferPointers) {
    if (!buffer->mChanged) continue;
    buffer->Apply();
    buffer->mChanged = false;
  }
  return kBX_OK;
}

// ---- buffers ----

IDirectSoundBuffer::~IDirectSoundBuffer() {
  BXCoreAudio::DeleteCoreAudioBuffer(mFirst);
  BXCoreAudio::DeleteCoreAudioBuffer(mSecond);
  std::free(mScratch);
}

HRESULT IDirectSoundBuffer::QueryInterface(const _GUID& id, void** out) {
  if (!out) return kBX_E_INVALIDARG;
  *out = nullptr;
  if (BXSameId(id, IID_IDirectSound3DListener)) return BXHandOut<IDirectSound3DListener>(out);
  if (BXSameId(id, IID_IDirectSoundBuffer8)) return BXHandOut<IDirectSoundBuffer8>(out);
  if (BXSameId(id, IID_IDirectSound3DBuffer)) {
    // The 3D interface of a stereo buffer reaches only its first half. It does not own the
    // pointer, so it must not be applied once this buffer is destroyed.
    return BXHandOut<IDirectSound3DBuffer>(out, mFirst, mPrimary);
  }
  return kBX_E_NOINTERFACE;
}

HRESULT IDirectSoundBuffer8::QueryInterface(const _GUID&, void** out) {
  if (!out) return kBX_E_INVALIDARG;
  *out = nullptr;
  return BXHandOut<IDirectSoundBuffer8>(out);
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX* format, uint32_t, uint32_t* written) {
  // A null format asks only for the size. Otherwise three fields are filled and the others keep
  // the caller's values.
  if (!format) {
    if (written) *written = kBXWaveFormatBytes;
    return kBX_OK;
  }
  if (mPrimary) {
    format->wBitsPerSample = 16;
    format->nChannels = 2;
    format->nSamplesPerSec = 48000;
  } else {
    format->wBitsPerSample = mDescription.bitsPerSample;
    format->nChannels = mDescription.channels;
    format->nSamplesPerSec = mDescription.sampleRate;
  }
  return kBX_OK;
}

// ---- 3D parameters ----

IDirectSound3DBuffer::IDirectSound3DBuffer(BXCoreAudioBuffer* buffer, bool primary)
    : mPrimary(primary), mBuffer(buffer) {
  mParameters.dwSize = sizeof mParameters;
  mParameters.flMinDistance = BXAudioMixer::kDefaultReferenceDistance;
  mParameters.flMaxDistance = BXAudioMixer::kDefaultMaximumDistance;
  IDirectSound8::mBufferPointers.push_back(this);
}

IDirectSound3DBuffer::~IDirectSound3DBuffer() {
  // Without this a later commit would call Apply on a destroyed object.
  std::erase(IDirectSound8::mBufferPointers, this);
}

HRESULT IDirectSound3DBuffer::QueryInterface(const _GUID& id, void** out) {
  if (!out) return kBX_E_INVALIDARG;
  *out = nullptr;
  if (BXSameId(id, IID_IKsPropertySet) && !mPrimary) return BXHandOut<IKsPropertySet>(out, mBuffer);
  return kBX_E_NOINTERFACE;
}

HRESULT IDirectSound3DBuffer::SetAllParameters(const _DS3DBUFFER* parameters, uint32_t mode) {
  if (!parameters) return kBX_E_INVALIDARG;
  if (mode != kDS3D_IMMEDIATE && mode != kDS3D_DEFERRED) return kBX_DSERR_INVALIDPARAM;
  // Stored only after the mode is checked, so a refused call leaves the old record in place.
  mParameters = *parameters;
  if (mode == kDS3D_IMMEDIATE) {
    Apply();
  } else {
    mChanged = true;
  }
  return kBX_OK;
}

void IDirectSound3DBuffer::Apply() {
  if (!mBuffer) return;
  // The record's position is head-relative as the engine computes it: x right, y up, z ahead.
  // The mixer's azimuth lies in the horizontal plane with ahead on its second axis: a source a
  // little beside the line of sight leans to its side, however high it stands.
  const D3DVECTOR& p = mParameters.vPosition;
  BXCoreAudio::SetPosition(mBuffer->bus, mBuffer->description.type, p.x, p.z, p.y);
  if (!BX3DRenderingOn()) return;
  float minimum = mParameters.flMinDistance;
  float maximum = mParameters.flMaxDistance;
  // Keeps the range from being empty: 10 and 10 become 10 and 11.
  if (maximum == minimum) maximum = minimum + 1.0f;
  // The same bus number is set on both mixers, so the sound sent to the reverb gets the same
  // distance range as the dry sound.
  for (BXAudioMixer* mixer : {&gGraph.DryMixer(), gGraph.WetMixer()}) {
    if (mixer) mixer->SetDistanceParameters(mBuffer->bus, {minimum, maximum, 20.0f});
  }
}
