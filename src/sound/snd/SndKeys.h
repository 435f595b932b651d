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

}  // namespace Snd::Key
