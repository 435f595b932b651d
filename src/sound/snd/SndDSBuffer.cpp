/*
 * Wraps one device buffer: builds its format and capability flags, creates it, and passes gain,
 * rate, pan and position on to the one or two halves behind it. Create must succeed before the
 * setters have any effect, and the flags it stores decide which of them work. Gain and rate go
 * through a current value, a target and a dirty mark, which together decide whether anything is
 * sent and whether it is smoothed. Created buffers sit in a shared list until Destroy, so that
 * ResetBuffers can reach them. Hardware-located buffers also count against a limit shared through
 * Engine.
 */
#include "sound/snd/SndDSBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "port/BXDirectSound.h"
#include "port/BXSoundEffects.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndGlobals.h"
#include "sound/snd/SndSampleBankBase.h"

namespace Snd {

// Holds plain pointers without owning them; Destroy, which the destructor also runs, takes a
// buffer out before its pointer can dangle.
std::vector<DSBuffer*> DSBuffer::smList;

namespace {
constexpr const char* kDSBufferFile = "snddsbuffer";
constexpr int32_t kSilentLevel = -10000;

// The mixers a buffer's bus sits on: the dry one, and the wet one while reverb is on.
template <typename Fn>
void ForEachMixer(Fn fn) {
  fn(gGraph.DryMixer());
  if (gbReverbEnabled && gGraph.WetMixer()) fn(*gGraph.WetMixer());
}
}  // namespace

DSBuffer::~DSBuffer() { Destroy(); }

BXCoreAudioBuffer* DSBuffer::First() const { return mBuffer ? mBuffer->mFirst : nullptr; }
BXCoreAudioBuffer* DSBuffer::Second() const { return mBuffer ? mBuffer->mSecond : nullptr; }

// A given mask wins. Otherwise the bits add up by channel count: 2 channels give 0x3, 4 give 0x33,
// 6 give 0x3F and 8 give 0xFF. Mono gets 0x4 only with speaker configuration 6 or 7, else 0.
uint32_t DSBuffer::ChannelMask(uint32_t channels, uint32_t mask) {
  if (mask) return mask;
  const uint32_t speakers = EngineBase::smSpeakerConfig;
  uint32_t m = (channels == 1 && (speakers == 6 || speakers == 7)) || channels > 4 ? 0x4 : 0;
  if (channels >= 2) m |= 0x3;
  if (channels >= 4) m |= 0x30;
  if (channels >= 6) m |= 0x8;
  if (channels >= 8) m |= 0xC0;
  return m;
}

bool DSBuffer::Create(bool floatData, uint32_t format, uint32_t channels, uint32_t rate,
                      uint32_t size, bool is3D, bool propertySet, uint32_t extraFlags,
                      bool primary, bool setDeviceFormat, IDirectSound8* device,
                      uint32_t channelMask, bool retrySoftware) {
  Destroy();
  IDirectSound8* dev = device ? device : Engine::smDirectSound;
  if (!dev) return false;
  const uint32_t bits = SampleInfo::GetBitDepth(format);
  WAVEFORMATEXTENSIBLE extensible{};
  WAVEFORMATEX& wave = extensible.Format;
  // Only a 3D buffer without a given mask uses the plain PCM tag 1, which carries no speaker mask.
  wave.wFormatTag = uint16_t(!is3D || channelMask ? kBXWaveFormatExtensible : 1);
  wave.nChannels = uint16_t(channels);
  wave.nSamplesPerSec = rate;
  wave.wBitsPerSample = uint16_t(bits);
  wave.nBlockAlign = uint16_t(channels * (bits / 8));
  wave.nAvgBytesPerSec = rate * wave.nBlockAlign;
  wave.cbSize = wave.wFormatTag == 1 ? 0 : kBXWaveFormatExtensibleBytes;
  // The extensible form names the speakers the channels feed: the device plays each channel
  // on its speaker.
  const uint32_t mask = wave.wFormatTag == kBXWaveFormatExtensible ? ChannelMask(channels, channelMask) : 0u;
  extensible.wValidBitsPerSample = uint16_t(bits);
  extensible.dwChannelMask = mask;

  uint32_t flags;
  if (primary) {
    // 0xE0 is the frequency, pan and volume control bits together. A primary buffer loses them, so
    // SetGain, SetFrequency and SetPan return early on it.
    flags = (extraFlags & ~uint32_t(0xE0)) | (is3D ? uint32_t(kCtrl3D) : 0u) | kPrimary;
  } else {
    flags = extraFlags | (is3D ? uint32_t(kCtrl3D) : uint32_t(kCtrlPan)) | kCtrlFrequency | kCtrlVolume |
            kGetCurrentPosition2;
    if (!(extraFlags & (kLocHardware | kLocSoftware))) flags |= kLocDefer;
  }
  mLocated = !(flags & kLocDefer);
  _DSBUFFERDESC desc{};
  desc.dwSize = 36;
  desc.dwFlags = flags;
  desc.dwBufferBytes = primary ? 0 : size;
  desc.lpwfxFormat = primary ? nullptr : &wave;

  HRESULT result = kBX_OK;
  // The device takes only so many hardware-located buffers.
  const bool hardware = !primary && (flags & kLocHardware);
  if (hardware && Engine::smHardwareBuffersLive >= Engine::smAnswers.hardwareBuffers) {
    // A full quota is turned into an ordinary device error, so it takes the same failure and retry
    // path as a refusal.
    result = kBX_DSERR_ALLOCATED;
  } else {
    result = dev->CreateSoundBuffer(&desc, &mBuffer, nullptr, floatData);
  }
  if (Engine::Failed(result, kDSBufferFile, 231)) {
    mLocated = false;
    Destroy();
    if (retrySoftware) {
      // Hardware location is swapped for software and other flags stay. The retry passes false for
      // retrySoftware, so there is at most one more attempt.
      const uint32_t soft = (extraFlags & kLocHardware) ? (extraFlags & ~kLocHardware) | kLocSoftware
                                                         : extraFlags;
      return Create(false, format, channels, rate, size, is3D, propertySet, soft, primary,
                    setDeviceFormat, device, channelMask, false);
    }
    return false;
  }
  // The count and the stored flags change together, and only after success: Destroy reads the
  // flags to decide whether to give a hardware slot back, so a failed creation gives back none.
  if (hardware) ++Engine::smHardwareBuffersLive;
  mFlags = flags;
  if (is3D && !primary) {
    void* out = nullptr;
    if (!Engine::Succeeded(mBuffer->QueryInterface(IID_IDirectSound3DBuffer, &out), kDSBufferFile, 254)) {
      Destroy();
      return false;
    }
    m3D = static_cast<IDirectSound3DBuffer*>(out);
  }
  mChannelMask = mask;
  if (propertySet && m3D) SetupPropertySet(nullptr);
  mSize = primary ? 0 : size;
  if (primary && setDeviceFormat) {
    uint32_t f = 0, c = 0, r = 0;
    GetFormat(f, c, r);
  }
  if (Engine::GetMixConfig() == Engine::kMixSoftwareBuffers) mParameterFlags = 0xF;
  if (flags & kCtrlPan) SetPan(0.0f);
  // The dirty marks force the silent gain and the starting rate out even if they equal the stored
  // values. Both are marked again below, so the first gain and rate the caller sets are sent at
  // once, without smoothing up from silence.
  mGain = mTargetGain;
  mGainDirty = true;
  SetGain(0.0f);
  mFrequency = mTargetFrequency;
  mFrequencyDirty = true;
  SetFrequency(floatData, rate);
  smList.push_back(this);
  mListed = true;
  mGain = mTargetGain;
  mFrequency = mTargetFrequency;
  mGainDirty = mFrequencyDirty = true;
  return true;
}

// Each pointer is tested and cleared, so this also cleans up a half-made buffer and may be called
// again. The hardware slot is returned before the flags that record it are reset.
void DSBuffer::Destroy() {
  // The 3D side and the property set point into the buffer's storage: they go first.
  if (mPropertySet) mPropertySet->Release();
  mPropertySet = nullptr;
  if (m3D) m3D->Release();
  m3D = nullptr;
  if (mBuffer) {
    if (IsPlaying()) Stop();
    if ((mFlags & kLocHardware) && !(mFlags & kPrimary) && Engine::smHardwareBuffersLive > 0) {
      --Engine::smHardwareBuffersLive;
    }
    mBuffer->Release();
    mBuffer = nullptr;
  }
  mChannelMask = 0;
  mFlags = 0;
  mSize = 0;
  mParameterFlags = 0;
  mLocated = false;
  if (mListed) std::erase(smList, this);
  mListed = false;
}

bool DSBuffer::SetupPropertySet(bool* changed) {
  if (mPropertySet) mPropertySet->Release();
  mPropertySet = nullptr;
  if (!m3D) return false;
  void* out = nullptr;
  if (Engine::Failed(m3D->QueryInterface(IID_IKsPropertySet, &out), kDSBufferFile, 470) || !out) return false;
  mPropertySet = static_cast<IKsPropertySet*>(out);
  if (changed) *changed = true;
  return true;
}

bool DSBuffer::SetProperty(const _GUID& set, uint32_t id, const void* data, uint32_t bytes) const {
  if (!mPropertySet) return false;
  return Engine::Succeeded(mPropertySet->Set(set, id, nullptr, 0, data, bytes), kDSBufferFile, 495);
}

bool DSBuffer::TestProperty(const _GUID&, uint32_t) const { return mPropertySet != nullptr; }

uint32_t DSBuffer::CreateBuffers(bool is3D, bool stereo, uint32_t extraFlags, DSBuffer* buffers,
                                 uint32_t maximum, IDirectSound8* device) {
  const bool errors = Engine::smErrorsEnabled;
  Engine::smErrorsEnabled = false;
  IDirectSound8* dev = device ? device : Engine::smDirectSound;
  const bool props = is3D && dev == Engine::smDirectSound && Engine::smHardwareEffectsAvailable;
  uint32_t count = 0;
  // Creation stops at the first failure, so count is both the number made and the index of the
  // element that failed. The software retry is off, since a fallback would hide the limit being
  // probed.
  while (count < maximum &&
         buffers[count].Create(false, SampleInfo::kPCM16, is3D ? 1 : (stereo ? 2 : 1), 44100, 4,
                               is3D, props, extraFlags, false, false, dev, 0, false)) {
    ++count;
  }
  Engine::smErrorsEnabled = errors;
  return count;
}

void DSBuffer::DestroyBuffers(DSBuffer* buffers, uint32_t& count) {
  while (count > 0) buffers[--count].Destroy();
}

uint32_t DSBuffer::GetStatus() {
  if (!mBuffer || mBuffer->mPrimary) return 0;
  uint32_t status = mBuffer->mPlaybackFlags;
  // The first half's play status shows when playback has ended; the stored flags are corrected so
  // that later calls agree.
  if ((status & kPlaying) && mBuffer->mFirst && mBuffer->mFirst->GetPlayStatus() == 0) {
    status &= ~kPlaying;
    mBuffer->mPlaybackFlags = status;
  }
  if (status & kBufferLost) {
    mLocated = false;
    for (BXCoreAudioBuffer* b : {First(), Second()}) {
      if (!b) continue;
      void* p = nullptr;
      uint32_t n = 0;
      if (!Engine::Failed(b->Lock(0, b->description.bufferSize, &p, &n, nullptr, nullptr), kDSBufferFile, 300)) {
        std::memset(p, 0, n);
        b->Unlock(p, n, nullptr, 0);
      }
    }
  }
  if (status & kTerminated) mLocated = false;
  return status & ~uint32_t(0x1C);
}

bool DSBuffer::IsPlaying() { return mBuffer && (GetStatus() & kPlaying); }

bool DSBuffer::GetFormat(uint32_t& format, uint32_t& channels, uint32_t& rate) const {
  if (!mBuffer) return false;
  WAVEFORMATEX wave{};
  if (mBuffer->GetFormat(&wave, kBXWaveFormatBytes, nullptr) < 0) return false;
  format = wave.wBitsPerSample == 8 ? SampleInfo::kPCM8 : SampleInfo::kPCM16;
  channels = wave.nChannels;
  rate = wave.nSamplesPerSec;
  return true;
}

void DSBuffer::SendGain(float linear) {
  // Levels are hundredths of a decibel, limited to -10000 to 0, so nothing is amplified here; the
  // mixers take decibels, and -600 goes out as -6.0.
  const int32_t level = std::clamp(ConvertLinearToLog(linear), kSilentLevel, 0);
  mSentLevel = level;
  ++mGainSends;
  for (BXCoreAudioBuffer* b : {First(), Second()}) {
    if (!b) continue;
    ForEachMixer([&](BXAudioMixer& m) { m.SetGain(b->bus, float(level) * 0.01f); });
  }
}

void DSBuffer::SetGain(float g) {
  if (!mBuffer || !(mFlags & kCtrlVolume)) return;
  if (mParameterFlags & kInterpolateGain) {
    mTargetGain = g;
    if (mGainDirty) mGain = mTargetGain;
    // Each call covers half the remaining distance, so the caller must keep calling: from 1.0
    // towards 0 it sends 0.5, 0.25, 0.125 and so on, and stops once within 0.001. A dirty gain has
    // just jumped to the target and is sent as it is.
    if (std::fabs(mGain - mTargetGain) > 0.001f || mGainDirty) {
      mGain += 0.5f * (mTargetGain - mGain);
      SendGain(mGain);
    }
    mGainDirty = false;
    return;
  }
  if (std::fabs(g - mGain) > 0.001f || mGainDirty) {
    mGainDirty = false;
    mGain = mTargetGain = g;
    SendGain(g);
  }
}

void DSBuffer::ResetGainInterpolation() {
  mGain = mTargetGain;
  mGainDirty = true;
}

void DSBuffer::SendRate(uint32_t hz, bool floatData) {
  const uint32_t maximum = uint32_t(Engine::smSecBufSampleRateMax);
  // The inner max keeps the upper bound from dropping below 100, as std::clamp requires.
  const uint32_t rate = std::clamp<uint32_t>(hz, 100, std::max<uint32_t>(maximum, 100));
  mSentRate = rate;
  for (BXCoreAudioBuffer* b : {First(), Second()}) {
    if (b) b->SetSampleRate(double(rate), floatData);
  }
}

void DSBuffer::SetFrequency(bool floatData, uint32_t hz) {
  if (!mBuffer || !(mFlags & kCtrlFrequency)) return;
  const uint64_t target = uint64_t(hz) << 32;
  if (mParameterFlags & kInterpolateFrequency) {
    mTargetFrequency = target;
    if (mFrequencyDirty) mFrequency = mTargetFrequency;
    if (mFrequency == mTargetFrequency && !mFrequencyDirty) return;
    // Moves 1/256 of the way: from 44100 towards 48000 the first step is about 15.2 Hz, and 44115
    // is sent. The cast to signed lets a falling rate step down, and the 32 fraction bits keep
    // steps smaller than 1 Hz.
    mFrequency += uint64_t(int64_t(mTargetFrequency - mFrequency) >> 8);
    SendRate(uint32_t(mFrequency >> 32), false);
    mFrequencyDirty = false;
    return;
  }
  if (mFrequency == target && !mFrequencyDirty) return;
  mFrequencyDirty = false;
  SendRate(hz, floatData);
  mFrequency = mTargetFrequency = target;
}

void DSBuffer::ResetFrequencyInterpolation() {
  mFrequency = mTargetFrequency;
  mFrequencyDirty = true;
}

// The sign tells the side and the size tells how far the other side is lowered: -0.5 and 0.5 give
// the same level with opposite signs.
int32_t DSBuffer::PanLevel(float p) {
  if (p == 0.0f) return 0;
  if (p < 0.0f) return ConvertLinearToLog(1.0f + p);
  return -ConvertLinearToLog(1.0f - p);
}

void DSBuffer::SetPan(float p) const {
  if (!mBuffer || !(mFlags & kCtrlPan)) return;
  const int32_t level = PanLevel(p);
  // A map names the source channel each output plays (-1 silent).
  int32_t map[2] = {0, 0};
  if (level <= kSilentLevel) map[1] = -1;  // full left: the left only
  if (level >= -kSilentLevel) map[0] = -1;  // full right: the right only
  // A stereo buffer's two halves, each on its own side, take the same map.
  for (BXCoreAudioBuffer* b : {First(), Second()}) {
    if (!b) continue;
    BXWaitAndSignal guard(b->semaphore);
    b->sourceFormat.channelMap[0] = map[0];
    b->sourceFormat.channelMap[1] = map[1];
  }
}

bool DSBuffer::Set3DParams(const _DS3DBUFFER& parameters, bool deferred) const {
  if (!m3D) return false;
  return m3D->SetAllParameters(&parameters, deferred ? kDS3D_DEFERRED : kDS3D_IMMEDIATE) >= 0;
}

uint32_t DSBuffer::GetPosition() const {
  BXCoreAudioBuffer* b = First();
  if (!b) return 0;
  BXWaitAndSignal guard(b->semaphore);
  // Each half of a split stereo buffer holds half the bytes, so position 1000 in one is 2000 of
  // the whole.
  return Second() ? b->readPosition * 2 : b->readPosition;
}

void DSBuffer::SetPosition(uint32_t bytes) const {
  for (BXCoreAudioBuffer* b : {First(), Second()}) {
    if (!b) continue;
    const uint32_t align = b->floatMode ? 4 : 2;
    BXWaitAndSignal guard(b->semaphore);
    const uint32_t at = Second() ? bytes / 2 : bytes;
    // Rounds down to a whole sample, and a position past the end becomes 0. In a split buffer,
    // byte 1006 becomes 503 per half, then 502 for 16-bit or 500 for float data.
    b->readPosition = at < b->description.bufferSize ? at - at % align : 0;
    b->previousSample = 0;
    b->fraction = 0;
  }
}

bool DSBuffer::Play(bool floatData, bool looping, uint32_t, bool fixedLocation, bool rewind) const {
  if (!mBuffer) return false;
  uint32_t location = (mFlags & kCtrl3D) && Engine::GetMixConfig() == Engine::kMixHardware ? 0x2A : 0x4;
  if (fixedLocation) location = 0;
  if (rewind) SetPosition(0);
  if (mBuffer->mPrimary) return true;
  mBuffer->mPlaybackFlags = (looping ? 0x1u << 2 : 0) | location | kPlaying;
  for (BXCoreAudioBuffer* b : {First(), Second()}) {
    // A half that is already playing is left running rather than started again.
    if (b && b->GetPlayStatus() == 0) b->Play(floatData, looping);
  }
  return true;
}

void DSBuffer::Stop() {
  if (!mBuffer) return;
  mBuffer->mPlaybackFlags = 0;
  for (BXCoreAudioBuffer* b : {First(), Second()}) {
    if (!b) continue;
    // The callback is removed before the half is marked as stopped. The read position stays, so
    // Play without rewind goes on from there.
    b->Mixer()->SetRenderCallback(b->bus, nullptr, nullptr);
    b->playStatus.store(0);
  }
}

void DSBuffer::ResetBuffers() {
  for (DSBuffer* b : smList) {
    if (!b->mBuffer) continue;
    // Taking over the targets ends any smoothing under way; nothing is sent until the next SetGain
    // or SetFrequency.
    b->mGain = b->mTargetGain;
    b->mFrequency = b->mTargetFrequency;
    b->mGainDirty = b->mFrequencyDirty = true;
  }
}

}  // namespace Snd
