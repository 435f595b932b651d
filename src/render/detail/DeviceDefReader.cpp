/*
 * Parses the capability text byte by byte and hands settings to a callback. Bytes gather in one
 * buffer; a separator turns it into a hashed key, a line end into that key's value. Vendor and
 * device values steer the parse: a mismatch jumps to the next such label, passing over the
 * settings between, and a match lets the following lines through. ReadDeviceDefFile runs this
 * parse on the bytes of the file at gPath.
 */
#include "render/detail/DeviceDefReader.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/VekFile.h"
#include "core/VekHash.h"

namespace vuv::detail {

namespace {

constexpr const char* kDefaultPath = "Data/_LVL_PC/device.def";
std::string gPath = kDefaultPath;

// Bytes from 0x80 up pass unchanged, which keeps 0xFF recognisable as a line end in ReadDeviceDef.
uint8_t Lowered(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + ('a' - 'A')) : c; }

// The position just after the next "<word>:" at or after from (bytes lowered), or size when
// there is none.
size_t FindLabel(std::span<const uint8_t> data, size_t from, const char* word) {
  const size_t n = std::strlen(word);
  // The bound counts the colon too, so data[i + n] stays inside the data. For "vendor:12" n is 6
  // and the result is 7, where the value starts.
  for (size_t i = from; i + n + 1 <= data.size(); ++i) {
    size_t k = 0;
    while (k < n && Lowered(data[i + k]) == uint8_t(word[k])) ++k;
    if (k == n && data[i + n] == ':') return i + n + 1;
  }
  return data.size();
}

}  // namespace

// With maxDigits 4, "0x10de" gives 0x10DE and "12345" gives 0x1234. Text that does not start with
// a digit gives 0.
uint32_t axtoi(std::string_view text, int maxDigits) {
  size_t i = 0;
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') i = 2;
  uint32_t value = 0;
  for (int digits = 0; digits < maxDigits && i < text.size(); ++digits, ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '*' && c <= '?') {
      digit = uint32_t(c) & 0xF;
    } else if (c >= 'a' && c <= 'f') {
      digit = uint32_t(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = uint32_t(c - 'A' + 10);
    } else {
      break;
    }
    value = value << 4 | digit;
  }
  return value;
}

void ReadDeviceDef(std::span<const uint8_t> data, uint32_t vendorId, uint32_t deviceId,
                   const DeviceDefSetting& setting) {
  std::string text;
  uint32_t key = 0;
  bool keyPending = false;
  bool vendorMatched = false;
  bool deviceMatched = false;

  // Jumps to the next line labelled word and takes its value as that key's.
  auto searchOnward = [&](size_t& pos, const char* word, uint32_t labelKey) {
    // The position lands behind the colon, so the main loop gathers the value and tests it like
    // that of an ordinary line; without a further label it ends the loop.
    pos = FindLabel(data, pos, word);
    key = labelKey;
    keyPending = pos < data.size();
  };

  size_t pos = 0;
  while (pos < data.size()) {
    const uint8_t c = Lowered(data[pos++]);
    if (c == '\r' || c == '\t') continue;
    if (c == '/' && !text.empty() && text.back() == '/') {
      // A comment: the text since the line start or separator goes with the rest of the line.
      text.clear();
      while (pos < data.size() && data[pos] != '\n' && data[pos] != 0xFF) ++pos;
      if (pos < data.size()) ++pos;
      continue;
    }
    if (c == ':' || c == '=') {
      key = VekHash(text.c_str()).Get();
      keyPending = true;
      text.clear();
      continue;
    }
    if (c != '\n' && c != 0xFF) {
      if (text.size() < kDeviceDefMaxToken) text.push_back(char(c));
      continue;
    }
    if (!keyPending) continue;  // the text starts the next line's key
    const std::string value = std::move(text);
    text.clear();
    // Reset before the value is acted on: searchOnward may set the flag again for the label it
    // jumps to, and a later reset would lose that key.
    keyPending = false;

    if (key == kDeviceDefVendorKey) {
      const uint32_t id = axtoi(value, 4);
      if (vendorMatched) {
        if (id != vendorId) return;
      } else if (id == vendorId) {
        vendorMatched = true;
      } else {
        searchOnward(pos, "vendor", kDeviceDefVendorKey);
      }
    } else if (key == kDeviceDefDeviceKey) {
      if (deviceMatched) return;
      // The first word is the chip's label; the identifiers follow, separated by blanks.
      bool first = true;
      size_t start = 0;
      // For "chip 0a20 0b31" the word "chip" is skipped, then 0x0A20 and 0x0B31 are compared in
      // turn. Repeated blanks give empty pieces, which do not count as the first word.
      while (start < value.size() && !deviceMatched) {
        const size_t end = std::min(value.find(' ', start), value.size());
        if (end > start) {
          if (!first && axtoi(std::string_view(value).substr(start, end - start), 4) == deviceId) {
            deviceMatched = true;
          }
          first = false;
        }
        start = end + 1;
      }
      if (!deviceMatched) searchOnward(pos, "device", kDeviceDefDeviceKey);
    } else {
      setting(key, value);
    }
  }
}

void SetDeviceDefPath(const char* path) { gPath = path && *path ? path : kDefaultPath; }

bool ReadDeviceDefFile(uint32_t vendorId, uint32_t deviceId, const DeviceDefSetting& setting) {
  VekFile file;
  if (!file.Open(gPath.c_str())) return false;
  std::vector<uint8_t> bytes(file.GetSize());
  const uint32_t read = bytes.empty() ? 0 : file.ReadData(bytes.data(), uint32_t(bytes.size()));
  file.Close();
  // Cut to the count really read, so a short read does not pass the buffer's zero-filled tail to
  // the parser.
  bytes.resize(read);
  ReadDeviceDef(bytes, vendorId, deviceId, setting);
  return true;
}

}  // namespace vuv::detail
