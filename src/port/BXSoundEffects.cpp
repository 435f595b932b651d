/*
 * Turns property and parameter records into reverb settings along two separate routes.
 * IKsPropertySet changes the one reverb of the shared graph; IMediaObject and
 * IDirectSoundFXI3DL2Reverb work on the reverb held inside a single effect object. On the first
 * route a reverb record leaves its levels in the three globals below, and later source records
 * multiply them into the wet share, so the order of records matters. On the second, a format and
 * parameters are set, ProcessInput hands over a buffer, and ProcessOutput is called until that
 * buffer is used up.
 */
#include "port/BXSoundEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ByteReader.h"
#include "core/VekError.h"
#include "port/BXCoreAudio.h"
#include "port/BXDirectMusic.h"
#include "port/BXDirectSound.h"

float sfRoomVolume = 1.0f;
float sfReflectionsVolume = 1.0f;
float sfReverbVolume = 1.0f;

namespace {

// Linear in millibels, not a decibel curve: 0 gives 1.0, -1000 gives 0.9 and -10000 gives 0.
// Values below -10000 turn negative, which callers catch by clamping or by testing the sum.
float Volume(int32_t millibels) { return (10000.0f + float(millibels)) / 10000.0f; }

// Words of the environmental-audio reverb record that the mapping reads.
struct EAXReverbFields {
  float diffusion;        // word 2
  int32_t room;           // word 3, millibels
  float decayTime;        // word 6, seconds
  int32_t reflections;    // word 9, millibels
  float reflectionsDelay; // word 10, seconds
  int32_t reverb;         // word 14, millibels
  float reverbDelay;      // word 15, seconds
};

bool ReadEAXReverb(const void* record, uint32_t bytes, EAXReverbFields& f) {
  if (!record || bytes < kEAXReverbRecordBytes) return false;
  ByteReader r(record, bytes);
  // Reads and skips must add up to the word numbers in the struct: words 0 and 1 are passed here,
  // 4 and 5, 7 and 8, and 11 to 13 further down.
  r.Skip(2 * 4);
  f.diffusion = r.F32LE();
  f.room = r.S32LE();
  r.Skip(2 * 4);
  f.decayTime = r.F32LE();
  r.Skip(2 * 4);
  f.reflections = r.S32LE();
  f.reflectionsDelay = r.F32LE();
  r.Skip(3 * 4);
  f.reverb = r.S32LE();
  f.reverbDelay = r.F32LE();
  return !r.Failed();
}

float Clamp(float value, float low, float high) {
  // NaN is the one value unequal to itself; std::clamp would let it through, so it becomes the low
  // bound.
  return value != value ? low : std::clamp(value, low, high);
}

}  // namespace

// ---- property sets ----

HRESULT IKsPropertySet::Set(const _GUID& set, uint32_t id, const void*, uint32_t, const void* data,
                            uint32_t dataBytes) {
  if (BXSameId(set, EAXPROPERTYID_EAX40_FXSlot0)) {
    // Any other id in this set is taken as a whole reverb record. A refused record is only logged
    // or dropped; the caller still gets kBX_OK.
    if (id != kEAXFXSlotNotReverb) SetReverbAllParameters(data, dataBytes);
  } else if (BXSameId(set, EAXPROPERTYID_EAX40_Source) && id != kEAXSourceNotRoom) {
    if (!data || dataBytes < kEAXSourceRoomEnd) {
      VEK_WARN("source property %u refused: %u bytes hold no room level", id, dataBytes);
      return kBX_OK;
    }
    ByteReader r(data, dataBytes);
    r.Skip(2 * 4);
    const int32_t room = r.S32LE();
    // At -10000 or below the graph's mix stays as it was, but the buffer is still routed below.
    if (room > -10000) {
      float level = Volume(room) * sfReverbVolume * sfRoomVolume * sfReflectionsVolume;
      // Turns a wet-to-dry ratio into a percentage: level 1 gives 50, level 0.5 gives 33.3.
      gGraph.SetReverbDryWetMix(Clamp(100.0f * level / (1.0f + level), 0.0f, 100.0f));
    }
    // A buffer with play status 1 and another type keeps that type, so a sound is not rerouted
    // while it plays.
    if (mBuffer && !(mBuffer->GetPlayStatus() == 1 &&
                     mBuffer->description.type != BXSoundType_3DReverb)) {
      mBuffer->description.type = BXSoundType_3DReverb;  // its next Play goes to the wet mixer
    }
  }
  return kBX_OK;
}

bool IKsPropertySet::SetReverbAllParameters(const void* record, uint32_t bytes) {
  EAXReverbFields f{};
  if (!ReadEAXReverb(record, bytes, f)) {
    VEK_WARN("reverb record refused: %u bytes, %u needed", bytes, kEAXReverbRecordBytes);
    return false;
  }
  _ReverbParamters p{};
  // Starts from the graph's current values so that fields not set below, such as the brightness
  // and modulation ones, survive. Failing here leaves the three global levels untouched.
  if (!gGraph.GetReverbAllParameters(&p)) return false;
  sfReflectionsVolume = Volume(f.reflections);
  sfReverbVolume = Volume(f.reverb);
  sfRoomVolume = Volume(f.room);
  // Fully dry; the wet share is raised by source records through SetReverbDryWetMix.
  p.dryWetMix = 0.0f;
  const float sum = sfReflectionsVolume + sfReverbVolume;
  // Share of the reverb in both levels: reflections at -5000 (0.5) and reverb at 0 (1.0) give
  // 66.7. The fixed 72 avoids a division by zero when both are at -10000.
  p.smallLargeMix = sum > 0.0f ? Clamp(100.0f * sfReverbVolume / sum, 0.0f, 100.0f) : 72.0f;
  p.preDelay = Clamp(f.reflectionsDelay, 0.001f, 0.03f);
  p.largeDelay = Clamp(f.reverbDelay, 0.001f, 0.1f);
  // A decay of 1.5 seconds ends up at the upper bound, 0.15.
  p.largeSize = Clamp(f.decayTime, 0.005f, 0.15f);
  p.smallDensity = 0.52f;
  p.largeDensity = Clamp(f.diffusion, 0.0f, 1.0f);
  p.smallSize = 0.026721f;
  return gGraph.SetReverbAllParameters(&p);
}

// ---- media buffers and the effect object ----

HRESULT IMediaBuffer::SetLength(uint32_t) { return kBX_OK; }
// The base versions report success without writing their outputs, so callers must initialise the
// variables they pass.
HRESULT IMediaBuffer::GetMaxLength(uint32_t*) { return kBX_OK; }
HRESULT IMediaBuffer::GetBufferAndLength(uint8_t**, uint32_t*) { return kBX_OK; }

// Drops the reference ProcessInput took when the input was never read to its end.
IMediaObject::~IMediaObject() {
  if (mInput) mInput->Release();
}

HRESULT IMediaObject::SetInputType(uint32_t, const WAVEFORMATEX* format, uint32_t) {
  if (!format || format->wFormatTag != 1) return kBX_E_INVALIDARG;
  BXSoundDesc description{};
  description.sampleRate = format->nSamplesPerSec;
  description.channels = format->nChannels;
  description.bitsPerSample = format->wBitsPerSample;
  mReverb.SetFormat(&description);
  return kBX_OK;
}

HRESULT IMediaObject::SetOutputType(uint32_t stream, const WAVEFORMATEX* format, uint32_t flags) {
  // The reverb runs in place on one format, so the later of the two calls decides it.
  return SetInputType(stream, format, flags);
}

HRESULT IMediaObject::ProcessInput(uint32_t, IMediaBuffer* buffer, uint32_t, int64_t, int64_t) {
  // The new reference comes first: if the same buffer is passed again, releasing first could
  // destroy it.
  if (buffer) buffer->AddRef();
  if (mInput) mInput->Release();
  mInput = buffer;
  mConsumed = 0;
  return kBX_OK;
}

HRESULT IMediaObject::ProcessOutput(uint32_t, uint32_t bufferCount, _DMO_OUTPUT_DATA_BUFFER* buffers,
                                    uint32_t* status) {
  if (status) *status = 0;
  if (!mInput || bufferCount == 0 || !buffers || !buffers[0].pBuffer) return kBX_OK;
  IMediaBuffer* output = buffers[0].pBuffer;
  uint8_t* outData = nullptr;
  uint32_t outLength = 0;
  uint32_t outMax = 0;
  output->GetBufferAndLength(&outData, &outLength);
  output->GetMaxLength(&outMax);
  uint8_t* inData = nullptr;
  uint32_t inLength = 0;
  mInput->GetBufferAndLength(&inData, &inLength);

  // With 1000 bytes of input and room for 400, successive calls copy 400, 400 and 200. The test
  // keeps the unsigned subtraction from wrapping if the input now reports a shorter length.
  const uint32_t left = inLength > mConsumed ? inLength - mConsumed : 0;
  const uint32_t n = (outData && inData) ? std::min(outMax, left) : 0;
  if (n > 0) std::memmove(outData, inData + mConsumed, n);
  // Set even when nothing was copied, so the output does not keep the length of an earlier block.
  output->SetLength(n);
  mConsumed += n;
  if (n > 0) mReverb.AddReverbToBuffer(outData, n);
  // An empty input or one without data is released at once; an input that met an output without
  // room stays for the next call.
  if (mConsumed >= inLength || !inData) {
    mInput->Release();
    mInput = nullptr;
    mConsumed = 0;
  }
  return kBX_OK;
}

HRESULT IDirectSoundFXI3DL2Reverb::SetAllParameters(const _DSFXI3DL2Reverb* r) {
  if (!r || !mObject) return kBX_E_INVALIDARG;
  _ReverbParamters p{};
  // The object sits on a send path whose return is mixed beside the dry signal: it gives
  // reverb only, at the room's level (the room is the master level of the effect; at
  // -10000 mB it is silent). A dry copy here would double the dry mix and leave no tail.
  p.dryWetMix = 100.0f;
  // Reflections over reverb in whole numbers, as the levels are divided as integers; a
  // reverb level of 0 gives 0.
  p.smallLargeMix = r->lReverb != 0 ? float(int64_t(r->lReflections) / int64_t(r->lReverb)) : 0.0f;
  p.preDelay = r->flReflectionsDelay;
  p.largeDelay = r->flReverbDelay;
  p.largeSize = 3.07f;
  p.smallDensity = 0.28f;
  p.largeDensity = 0.82f;
  p.smallSize = 0.06f;
  p.smallBrightness = 0.96f;
  p.largeBrightness = 0.49f;
  p.smallDelayRange = 0.5f;
  p.largeDelayRange = 0.3f;
  p.modulationRate = 1.0f;
  p.modulationDepth = 0.2f;
  mObject->mReverb.SetReverb(&p);
  // Here millibels do follow the decibel curve, 2000 per factor of ten in amplitude: 0 gives 1.0
  // and -1000 gives about 0.316.
  mObject->mReverb.SetLevel(r->lRoom <= -10000 ? 0.0f : std::pow(10.0f, float(r->lRoom) / 2000.0f));
  return kBX_OK;
}

// ---- the class factory ----

HRESULT CoCreateInstance(const _GUID& classId, IUnknown*, uint32_t, const _GUID&, void** out) {
  if (!out) return kBX_E_INVALIDARG;
  *out = nullptr;
  // The class id alone picks the object; the requested interface is not looked at.
  if (BXSameId(classId, GUID_DSFX_STANDARD_I3DL2REVERB)) return BXHandOut<IMediaObject>(out);
  if (BXSameId(classId, CLSID_EAXDirectSound8)) return kBX_E_FAIL;
  if (BXSameId(classId, CLSID_DirectMusicPerformance)) return BXHandOut<IDirectMusicPerformance8>(out);
  if (BXSameId(classId, CLSID_DirectMusicLoader)) return BXHandOut<IDirectMusicLoader8>(out);
  if (BXSameId(classId, CLSID_DirectMusicGraph)) return BXHandOut<IDirectMusicGraph>(out);
  return kBX_OK;  // accepted without effect: the caller finds no object
}
