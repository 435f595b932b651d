#pragma once
// The engine's side of the port layer's media objects (effects that process blocks of stream
// samples; here only its I3DL2 reverb).
//  - DSMediaBuffer: a media buffer over caller memory, never copying it. Its one reference
//    count holds its owner's reference and the one a media object takes while the buffer is
//    its input. A buffer made by Create on the C allocator deletes itself at its last release;
//    an embedded one only forgets its memory.
//  - DSDMO: one media object fed through its own embedded input buffer. Input is complete
//    once the object has released that buffer (its count is back to the owner's one).
//
// Media-buffer calls answer the platform's COM codes below. Game thread to create, the sound
// update thread to run, never both at once (the owner's pause bracket).

#include <cstdint>

#include "port/BXSoundEffects.h"

class IMediaObject;

namespace Snd {

// A stream's sample format (SampleInfo's format number), rate and channel count.
struct StreamFormat {
  uint32_t format = 0;
  uint32_t rate = 0;
  uint32_t channels = 0;
};

class DSMediaBuffer : public IMediaBuffer {
 public:
  // The platform's values of the generic COM results.
  static constexpr HRESULT kOutOfMemory = HRESULT(0x80000002u);
  static constexpr HRESULT kInvalidArgument = HRESULT(0x80000003u);
  static constexpr HRESULT kNoInterface = HRESULT(0x80000004u);
  static constexpr HRESULT kInvalidPointer = HRESULT(0x80000005u);

  DSMediaBuffer() = default;
  ~DSMediaBuffer() override = default;

  // Points `existing` (or, when null, a new buffer on the C allocator) at `buffer` with length
  // 0 and the maximum, and hands it out through `out` with one reference more. A null `out`
  // answers kInvalidPointer and an interface other than IUnknown or IMediaBuffer writes null
  // and answers kNoInterface, both before anything is made.
  static HRESULT Create(uint8_t* buffer, int32_t maximum, const _GUID& interfaceId, void** out,
                        DSMediaBuffer* existing);
  void SetBuffer(void* buffer, int32_t length, int32_t maximum);
  int32_t GetLength() const { return mLength; }
  uint32_t GetRefCount() const { return m_RefCount; }
  // One reference less; at none a buffer of Create deletes itself and an embedded one forgets
  // its memory. The count left.
  uint32_t Release();

  HRESULT SetLength(uint32_t length) override;
  HRESULT GetMaxLength(uint32_t* maximum) override;
  HRESULT GetBufferAndLength(uint8_t** buffer, uint32_t* length) override;

 private:
  int32_t mLength = 0;   // bytes of valid data
  int32_t mMaximum = 0;  // bytes
  uint8_t* mBuffer = nullptr;
  bool mHeap = false;
};

class DSDMO {
 public:
  DSDMO();
  ~DSDMO();
  DSDMO(const DSDMO&) = delete;
  DSDMO& operator=(const DSDMO&) = delete;

  // Makes the object of the class with PCM input and output of the two formats; false (no
  // object) when the port layer cannot make it or refuses a format.
  bool Create(const _GUID& classId, const StreamFormat* input, const StreamFormat* output);
  // Releases the object and the input it held.
  void Destroy();
  bool IsValid() const { return mObject != nullptr; }
  IMediaObject* GetMediaObject() const { return mObject; }

  // Hands `bytes` bytes at `data` to the object as its input (not copied: they must stay until
  // IsInputDataComplete). False without an object.
  bool DeliverInputData(void* data, uint32_t bytes);
  // True once the object has used up the input it was given (or has none).
  bool IsInputDataComplete();
  // What the object produces into `destination` (at most `bytes`); 0 on failure.
  uint32_t GetOutputData(void* destination, uint32_t bytes);

  const DSMediaBuffer& GetInputBuffer() const { return mInput; }

 private:
  IMediaObject* mObject = nullptr;
  DSMediaBuffer mInput;
};

}  // namespace Snd
