#pragma once
// The keys of the sound engine's data, by hash value: chunk tags, configuration record types,
// property keys and the words of sample-bank "Info" chunks. Readers in this folder and the
// writers in tools/sound use this one table. Several names do not hash to their key; the hex
// value is what the data holds.

#include <cstdint>

namespace Snd::Key {

// Chunk tags.
inline constexpr uint32_t kStreamChunk = 0x5BB97F21u;  // streams, opened separately
inline constexpr uint32_t kBankChunk = 0x5E262256u;    // sample bank (also sound data with banks)
inline constexpr uint32_t kBankChunkNested = 0x9A644D15u;
inline constexpr uint32_t kInfoChunk = 0x0FB40705u;  // "Info"
inline constexpr uint32_t kDataChunk = 0xD872E2A5u;  // "data"

// Configuration record types (the word of a "DATA" record).
inline constexpr uint32_t kTypeBus = 0x5FD56DF9u;
inline constexpr uint32_t kTypeSpace = 0x3553E285u;
inline constexpr uint32_t kTypeReverbPreset = 0xABD36816u;
inline constexpr uint32_t kTypeSound = 0x0E0D9594u;
inline constexpr uint32_t kTypeSoundAlt = 0xEE65C519u;
inline constexpr uint32_t kTypeSoundStream = 0x2E93EF4Cu;
inline constexpr uint32_t kTypeSoundStreamAlt = 0x4CA38B31u;
inline constexpr uint32_t kTypeSoundLayered = 0xA54A2138u;
inline constexpr uint32_t kTypeSoundParameterized = 0x12EBD555u;
inline constexpr uint32_t kTypeParameterGraph = 0xE657A914u;

// Shared by bus records and bank headers.
inline constexpr uint32_t kName = 0x8D39BDE6u;

// Bus properties.
inline constexpr uint32_t kBusGain = 0x1B5426FEu;
inline constexpr uint32_t kBusParent = 0xEACDFCFDu;
inline constexpr uint32_t kBusMute = 0xD6069F54u;
inline constexpr uint32_t kBusSolo = 0xE9634B4Au;
inline constexpr uint32_t kBusDuckTarget = 0x247DB064u;
inline constexpr uint32_t kBusDuckLevel = 0x5BA00EF7u;
inline constexpr uint32_t kBusDuckAttack = 0xD16089AAu;
inline constexpr uint32_t kBusDuckRelease = 0xF247D163u;
inline constexpr uint32_t kRootBus = 0x20FD0E45u;  // "Root"

// Bank header words ("Info").
inline constexpr uint32_t kBankFormat = 0xB99D8552u;
inline constexpr uint32_t kBankCount = 0x98B889CEu;
inline constexpr uint32_t kSize = 0x23A0D95Cu;  // bank header and sample entries alike
inline constexpr uint32_t kBankExternalData = 0x694AAA0Bu;
inline constexpr uint32_t kBankHeaderEnd = 0x8EBF7143u;
// Sample entry words.
inline constexpr uint32_t kSampleMarker = 0x96E382A7u;  // "sample"
inline constexpr uint32_t kSampleId = 0x37386AE0u;
inline constexpr uint32_t kSampleFrequency = 0x2FB31C01u;
inline constexpr uint32_t kSampleFrames = 0x1D48FEEFu;
inline constexpr uint32_t kSampleAlias = 0x7D268157u;
inline constexpr uint32_t kSampleEnd = 0x2E789FB4u;

// Source values (Snd::Source, Source2D, Source2D3D, Source3D::Properties).
inline constexpr uint32_t kPitch = 0xBD324AB1u;
inline constexpr uint32_t kGain = 0x1B5426FEu;
inline constexpr uint32_t kReverbGain = 0x6C408CFEu;
inline constexpr uint32_t kLoop = 0x7593992Du;
inline constexpr uint32_t kPan = 0x4F55EEECu;
inline constexpr uint32_t kMode3D = 0x1A8B16B5u;
inline constexpr uint32_t kRollIn = 0x1CE8C2E1u;
inline constexpr uint32_t kRollInDistance = 0x80A163FEu;
inline constexpr uint32_t kMinDistance = 0xB835CF50u;
inline constexpr uint32_t kMuteDistance = 0xE4B12EDFu;
inline constexpr uint32_t kMaxDistance = 0xE6915CF6u;
inline constexpr uint32_t kRollOff = 0xAB59D4BBu;
inline constexpr uint32_t kDoppler = 0x0FBA43F2u;
// Play control and variation.
inline constexpr uint32_t kPlayProbability = 0xA7930B6Eu;
inline constexpr uint32_t kMinInterval = 0x010B9ECAu;
inline constexpr uint32_t kIntervalVariation = 0xEDCE1E71u;
inline constexpr uint32_t kRandomStart = 0x3AF79D76u;
inline constexpr uint32_t kGainVariation = 0xF60B6465u;
inline constexpr uint32_t kPitchVariation = 0x35119EB8u;
// Virtualisation.
inline constexpr uint32_t kPriority = 0x94E4E309u;
inline constexpr uint32_t kPriorityWeight = 0xBA467EC4u;
// I3DL2 source parameters (room and reverb gain share keys with the reverb preset).
inline constexpr uint32_t kDirect = 0x116C5DFFu;
inline constexpr uint32_t kDirectHF = 0x74C54AE1u;
inline constexpr uint32_t kRoom = 0x5676AB7Du;
inline constexpr uint32_t kRoomHF = 0x89695A93u;
inline constexpr uint32_t kSourceRoomRollOff = 0xDFF9620Du;
inline constexpr uint32_t kObstruction = 0x0DB31274u;
inline constexpr uint32_t kObstructionLFRatio = 0xA0A3A78Au;
inline constexpr uint32_t kOcclusion = 0x7C8A1B8Bu;
inline constexpr uint32_t kOcclusionLFRatio = 0xA96B06AFu;
// Reverb preset parameters, in the I3DL2 order.
inline constexpr uint32_t kReverbKeys[12] = {0x5676AB7Du, 0x89695A93u, 0xB3571EDAu, 0x1C098B3Cu,
                                             0x80D9B27Eu, 0xF2C65989u, 0xBE463E19u, 0x6C408CFEu,
                                             0xB2F683D8u, 0xC8A3E804u, 0x72B9059Bu, 0xE1A099A8u};
// Weighted lists.
inline constexpr uint32_t kSequential = 0x4D5AF670u;
// Sound property sets.
inline constexpr uint32_t kGroup = 0x5FB91E8Cu;
inline constexpr uint32_t kBus = 0x5FD56DF9u;
inline constexpr uint32_t kSampleList = 0x4143ACAFu;
inline constexpr uint32_t kInherit = 0xCA04EFE0u;
inline constexpr uint32_t kSampleEntry = 0x96E382A7u;  // "Sample", the element key of a list
inline constexpr uint32_t kTrigger = 0x75413203u;
// Parameter graphs.
inline constexpr uint32_t kControlPoint = 0x415B9110u;
// Layered and parameterized sets: a layer record (layered: name, sound, delay[, variation];
// parameterized: its control chunk follows), the layered set a parameterized set plays, and a
// controller (input, graph, target).
inline constexpr uint32_t kLayer = 0x07A640F6u;
inline constexpr uint32_t kLayeredSet = 0xA54A2138u;
inline constexpr uint32_t kController = 0xE657A914u;

}  // namespace Snd::Key
