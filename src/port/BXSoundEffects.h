#pragma once
// Reverb through the DirectX-style effect paths the sound engine uses, and the class
// factory:
//  - IKsPropertySet: environmental-audio property sets of one sound buffer, mapped onto the
//    graph's reverb (a room record, and per-source levels that route a buffer through the
//    wet mixer);
//  - IMediaObject with IDirectSoundFXI3DL2Reverb: the I3DL2 reverb effect object, which runs
//    blocks of stream samples through the offline reverb (BXCoreAudioReverb);
//  - CoCreateInstance: the effect object and the music objects by class id.
//
// The engine's threads only. Property and parameter records are read field by field from
// the bytes given, after their length has been checked.

#include <cstdint>

#include "port/BXCoreAudioReverb.h"
#include "port/IUnknown.h"

class BXCoreAudioBuffer;
struct WAVEFORMATEX;

inline constexpr _GUID EAXPROPERTYID_EAX40_Context = {
    0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
inline constexpr _GUID EAXPROPERTYID_EAX40_FXSlot0 = {
    0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}};
inline constexpr _GUID EAXPROPERTYID_EAX40_Source = {
    0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
inline constexpr _GUID GUID_DSFX_STANDARD_I3DL2REVERB = {
    0xEF985E71, 0xD5C7, 0x42D4, {0xBA, 0x4D, 0x2D, 0x07, 0x3E, 0x2E, 0x96, 0xF4}};
// The media interfaces, numbered by the port layer (identifiers compare by their first word).
inline constexpr _GUID IID_IUnknown = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr _GUID IID_IMediaBuffer = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr _GUID IID_IMediaObject = {2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr _GUID CLSID_EAXDirectSound8 = {
    0xCA503B60, 0xB176, 0x11D4, {0xA0, 0x94, 0xD0, 0xC0, 0xBF, 0x3A, 0x56, 0x0C}};
inline constexpr _GUID CLSID_DirectMusicPerformance = {
    0xD2AC2881, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
inline constexpr _GUID CLSID_DirectMusicLoader = {
    0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
inline constexpr _GUID CLSID_DirectMusicGraph = {
    0xD2AC2884, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};

// The property-set interface a 3D buffer hands out (IDirectSound3DBuffer::QueryInterface).
inline constexpr _GUID IID_IKsPropertySet = {
    0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};

// Property ids with a meaning of their own in the sets above.
inline constexpr uint32_t kEAXFXSlotNotReverb = 0x10005;
inline constexpr uint32_t kEAXSourceNotRoom = 23;
// Bytes of the records read: the reverb record is 28 words, a source record's room is its
// third word, the I3DL2 record is 12 words.
inline constexpr uint32_t kEAXReverbRecordBytes = 28 * 4;
inline constexpr uint32_t kEAXSourceRoomEnd = 3 * 4;
inline constexpr uint32_t kI3DL2RecordBytes = 12 * 4;

// The environmental-audio levels of the last reverb record: (10000 + millibels) / 10000.
extern float sfRoomVolume;
extern float sfReflectionsVolume;
extern float sfReverbVolume;

class IKsPropertySet : public IUnknown {
 public:
  explicit IKsPropertySet(BXCoreAudioBuffer* buffer) : mBuffer(buffer) {}

  // Always 0; see the sets above. `data` holds `dataBytes` bytes of the property's record.
  HRESULT Set(const _GUID& set, uint32_t id, const void* instance, uint32_t instanceBytes,
              const void* data, uint32_t dataBytes);
  // Maps an environmental-audio reverb record (28 words, `bytes` long) onto the graph's
  // reverb; false when the record is short or the graph has no reverb.
  static bool SetReverbAllParameters(const void* record, uint32_t bytes);

  BXCoreAudioBuffer* mBuffer;
};

// A media buffer: the sound engine's own class overrides the three operations.
class IMediaBuffer : public IUnknown {
 public:
  virtual HRESULT SetLength(uint32_t length);
  virtual HRESULT GetMaxLength(uint32_t* maxLength);
  virtual HRESULT GetBufferAndLength(uint8_t** buffer, uint32_t* length);
};

struct _DMO_OUTPUT_DATA_BUFFER {
  IMediaBuffer* pBuffer;
  uint32_t dwStatus;
  int64_t rtTimestamp;
  int64_t rtTimelength;
};

// The I3DL2 reverb effect object.
class IMediaObject : public IUnknown {
 public:
  ~IMediaObject() override;

  // Accepts PCM (format tag 1) and sets the reverb's format from its rate, channels and
  // bits; kBX_E_INVALIDARG otherwise.
  HRESULT SetInputType(uint32_t stream, const WAVEFORMATEX* format, uint32_t flags);
  HRESULT SetOutputType(uint32_t stream, const WAVEFORMATEX* format, uint32_t flags);
  // Holds one reference of `buffer` (dropping the one held before) and reads it from its
  // start.
  HRESULT ProcessInput(uint32_t stream, IMediaBuffer* buffer, uint32_t flags, int64_t timestamp,
                       int64_t timelength);
  // Copies as much of the held input as fits into the first output buffer, runs the reverb
  // over it in place and releases the input once all of it has been copied.
  HRESULT ProcessOutput(uint32_t flags, uint32_t bufferCount, _DMO_OUTPUT_DATA_BUFFER* buffers,
                        uint32_t* status);

  IMediaBuffer* mInput = nullptr;
  uint32_t mConsumed = 0;  // bytes of the input already copied out
  BXCoreAudioReverb mReverb;
};

struct _DSFXI3DL2Reverb {
  int32_t lRoom;
  int32_t lRoomHF;
  float flRoomRolloffFactor;
  float flDecayTime;
  float flDecayHFRatio;
  int32_t lReflections;
  float flReflectionsDelay;
  int32_t lReverb;
  float flReverbDelay;
  float flDiffusion;
  float flDensity;
  float flHFReference;
};
static_assert(sizeof(_DSFXI3DL2Reverb) == kI3DL2RecordBytes, "12 words");

class IDirectSoundFXI3DL2Reverb : public IUnknown {
 public:
  explicit IDirectSoundFXI3DL2Reverb(IMediaObject* object) : mObject(object) {}
  // Sets the object's reverb from the record: reverb only (no dry signal), at the room's
  // level; the rooms' mix and delays from its reflections and reverb words.
  HRESULT SetAllParameters(const _DSFXI3DL2Reverb* parameters);

  IMediaObject* mObject;
};

// Creates the object of a class: the I3DL2 effect object and the music objects (one
// reference each, result 0). CLSID_EAXDirectSound8 gives -1; an unknown class is accepted
// without effect (result 0). Both write null.
HRESULT CoCreateInstance(const _GUID& classId, IUnknown* outer, uint32_t context,
                         const _GUID& interfaceId, void** out);
