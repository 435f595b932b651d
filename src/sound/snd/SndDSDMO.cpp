#include "sound/snd/SndDSDMO.h"

#include <new>

#include "port/BXDirectSound.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndSampleBankBase.h"

namespace Snd {

namespace {
constexpr const char* kDMOFile = "snddsdmo";

// The plain PCM wave format of a stream format.
WAVEFORMATEX WaveFormat(const StreamFormat& f) {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = uint16_t(f.channels);
  w.nSamplesPerSec = f.rate;
  w.wBitsPerSample = uint16_t(SampleInfo::GetBitDepth(f.format));
  w.nBlockAlign = uint16_t(f.channels * SampleInfo::GetFrameSize(f.format));
  w.nAvgBytesPerSec = f.rate * w.nBlockAlign;
  w.cbSize = 0;
  return w;
}
}  // namespace

// ---- DSMediaBuffer ----

HRESULT DSMediaBuffer::Create(uint8_t* buffer, int32_t maximum, const _GUID& interfaceId, void** out,
                              DSMediaBuffer* existing) {
  // Checked before anything is made, so that a refused call leaves no buffer behind.
  if (!out) return kInvalidPointer;
  if (interfaceId.Data1 > 1) {
    *out = nullptr;
    return kNoInterface;
  }
  DSMediaBuffer* b = existing;
  if (!b) {
    b = new (kBXMallocNew) DSMediaBuffer;
    if (!b) return kOutOfMemory;
    b->mHeap = true;
  }
  b->mBuffer = buffer;
  b->mLength = 0;
  b->mMaximum = maximum;
  *out = b;
  b->AddRef();
  return kBX_OK;
}

void DSMediaBuffer::SetBuffer(void* buffer, int32_t length, int32_t maximum) {
  mBuffer = static_cast<uint8_t*>(buffer);
  mLength = length;
  mMaximum = maximum;
}

// Kept out of line: the optimiser otherwise follows an embedded buffer's Release into this
// branch, which only a heap buffer takes, and warns of freeing a member.
[[gnu::noinline]] static void DeleteHeapBuffer(DSMediaBuffer* buffer) { BXMallocDelete(buffer); }

uint32_t DSMediaBuffer::Release() {
  if (m_RefCount > 1) return --m_RefCount;
  m_RefCount = 0;
  if (mHeap) {
    DeleteHeapBuffer(this);
    return 0;
  }
  SetBuffer(nullptr, 0, 0);
  return 0;
}

HRESULT DSMediaBuffer::SetLength(uint32_t length) {
  if (length > uint32_t(mMaximum)) return kInvalidArgument;
  mLength = int32_t(length);
  return kBX_OK;
}

HRESULT DSMediaBuffer::GetMaxLength(uint32_t* maximum) {
  if (!maximum) return kInvalidPointer;
  *maximum = uint32_t(mMaximum);
  return kBX_OK;
}

HRESULT DSMediaBuffer::GetBufferAndLength(uint8_t** buffer, uint32_t* length) {
  if (!buffer || !length) return kInvalidPointer;
  *buffer = mBuffer;
  *length = uint32_t(mLength);
  return kBX_OK;
}

// ---- DSDMO ----

DSDMO::DSDMO() {
  void* out = nullptr;
  DSMediaBuffer::Create(nullptr, 0, IID_IMediaBuffer, &out, &mInput);
}

DSDMO::~DSDMO() {
  // The object first: it gives back the reference it holds of the input, which must never be
  // the embedded buffer's last.
  Destroy();
  mInput.Release();
}

bool DSDMO::Create(const _GUID& classId, const StreamFormat* input, const StreamFormat* output) {
  Destroy();
  if (!input || !output) return false;
  void* made = nullptr;
  if (Engine::Failed(CoCreateInstance(classId, nullptr, 3, IID_IMediaObject, &made), kDMOFile, 60) || !made) {
    return false;
  }
  mObject = static_cast<IMediaObject*>(made);
  const WAVEFORMATEX in = WaveFormat(*input), out = WaveFormat(*output);
  if (Engine::Failed(mObject->SetInputType(0, &in, 0), kDMOFile, 99) ||
      Engine::Failed(mObject->SetOutputType(0, &out, 0), kDMOFile, 101)) {
    Destroy();
    return false;
  }
  return true;
}

void DSDMO::Destroy() {
  if (!mObject) return;
  mObject->Release();  // its destructor releases the input it held
  mObject = nullptr;
}

bool DSDMO::DeliverInputData(void* data, uint32_t bytes) {
  if (!mObject) return false;
  mInput.SetBuffer(data, int32_t(bytes), int32_t(bytes));
  mObject->ProcessInput(0, &mInput, 0, 0, 0);
  return true;
}

bool DSDMO::IsInputDataComplete() {
  if (mInput.GetRefCount() != 1) return false;
  mInput.SetBuffer(nullptr, 0, 0);
  return true;
}

uint32_t DSDMO::GetOutputData(void* destination, uint32_t bytes) {
  if (!mObject) return 0;
  DSMediaBuffer buffer;
  void* out = nullptr;
  DSMediaBuffer::Create(static_cast<uint8_t*>(destination), int32_t(bytes), IID_IMediaBuffer, &out, &buffer);
  _DMO_OUTPUT_DATA_BUFFER record{&buffer, 0, 0, 0};
  uint32_t status = 0;
  const HRESULT result = mObject->ProcessOutput(1, 1, &record, &status);
  const uint32_t produced = result < 0 ? 0 : uint32_t(buffer.GetLength());
  buffer.Release();
  return produced;
}

}  // namespace Snd
