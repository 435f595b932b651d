#pragma once
// The reader of the device-capability file "Data/_LVL_PC/device.def", shared by the
// capability overrides and the automatic settings: each parses the file on its own and acts
// only on its own keys.
//
// Lines are key, ':' or '=', value. Carriage returns and tabs are dropped, bytes below 0x80
// are lowered, every other byte (blanks included) belongs to the current text; "//" drops
// the text since the line start or separator and the rest of the line. A line without
// separator becomes the start of the next key. Tokens keep at most 251 characters. "vendor"
// and "device" lines open the sections of a chip maker and a chip, compared with the
// adapter's identifiers; the reading ends at the end of the data or of the matching section.
// The reader never reads past the data it is given.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace vuv::detail {

constexpr uint32_t kDeviceDefVendorKey = 0x97B0C453;  // "vendor"
constexpr uint32_t kDeviceDefDeviceKey = 0xD07076F3;  // "device"
constexpr size_t kDeviceDefMaxToken = 251;

// Hexadecimal identifier: an optional "0x", then at most maxDigits characters; '0'-'9',
// 'a'-'f', 'A'-'F' and every character from '*' to '?' (by its low four bits) are digits,
// the first other character stops the reading.
uint32_t axtoi(std::string_view text, int maxDigits);

// Calls setting(key hash, value text) for every setting that applies to the adapter with the
// given maker and chip identifiers.
using DeviceDefSetting = std::function<void(uint32_t key, std::string_view value)>;
void ReadDeviceDef(std::span<const uint8_t> data, uint32_t vendorId, uint32_t deviceId,
                   const DeviceDefSetting& setting);

// The file under the data folder (looked up case-insensitively); tests point it elsewhere.
// An empty path restores the default.
void SetDeviceDefPath(const char* path);
// Reads the whole file and passes it to ReadDeviceDef; false (nothing called) when absent.
bool ReadDeviceDefFile(uint32_t vendorId, uint32_t deviceId, const DeviceDefSetting& setting);

}  // namespace vuv::detail
