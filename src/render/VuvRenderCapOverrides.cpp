/*
 * Turns the key and value texts of the device-capability file into overrides for the renderer's
 * capability record. Load walks the kKeys table for each entry it is handed, storing the parsed
 * value in the shared static record and raising that field's flag. Apply later copies just the
 * flagged fields, so Load has to run first for the file to have an effect. A new key needs a table
 * row, a flag with its reset value, and a line in Apply.
 */
#include "render/VuvRenderCapOverrides.h"

#include <string>
#include <string_view>

#include "core/VekNumberText.h"
#include "render/detail/DeviceDefReader.h"

RenderCapsT VuvRenderCapOverrides::_RenderCapOverrides = {};
bool VuvRenderCapOverrides::_bOverride_geometry = false;
bool VuvRenderCapOverrides::_bOverride_pipeline = false;
bool VuvRenderCapOverrides::_bOverride_textureCaps = false;
bool VuvRenderCapOverrides::_bOverride_skinning = false;
bool VuvRenderCapOverrides::_bOverride_shadowVolume = false;
bool VuvRenderCapOverrides::_bOverride_backBufferCopy = false;
bool VuvRenderCapOverrides::_bOverride_cubemaps = false;
bool VuvRenderCapOverrides::_bOverride_volumemaps = false;
bool VuvRenderCapOverrides::_bOverride_nonpow2textures = false;

namespace {

using Caps = VuvRenderCapOverrides;

// A keyword value: the index of the word matched, or fallback.
struct Word {
  const char* text;
  uint32_t value;
};
// The match is exact and case-sensitive, and the fallback is stored like a matched value. An
// unlisted pipeline word such as "3.0" therefore becomes 0 and still overrides the default.
template <size_t N>
uint32_t Pick(std::string_view value, const Word (&words)[N], uint32_t fallback) {
  for (const Word& w : words) {
    if (value == w.text) return w.value;
  }
  return fallback;
}

// A decimal number, true when not 0; no number, or one beyond an int, reads as 0.
bool Number(std::string_view value) {
  int number = 0;
  // The view need not end in a terminator, so it is copied into a string before its characters are
  // read as C text.
  vek_text::SetInt(std::string(value).c_str(), number);
  return number != 0;
}

// One row per key: its hash, the flag it sets and how the value lands in the record.
struct KeyRow {
  uint32_t key;
  bool* flag;
  void (*set)(RenderCapsT& caps, std::string_view value);
};
// The rows hold the addresses of the static flags, which lets Load clear and raise them without
// naming each field.
const KeyRow kKeys[] = {
    {0x146F012E, &Caps::_bOverride_geometry,  // geometry
     [](RenderCapsT& c, std::string_view v) {
       c.geometry = Pick(v, {{"uncompressed", 0}, {"compressed", 1}}, 0);
     }},
    {0xD3442983, &Caps::_bOverride_pipeline,  // pipeline
     [](RenderCapsT& c, std::string_view v) {
       c.pipeline = Pick(v, {{"fixed", 0}, {"1.1", 1}, {"2.0", 2}}, 0);
     }},
    {0x1373C7F5, &Caps::_bOverride_textureCaps,  // textureCaps
     [](RenderCapsT& c, std::string_view v) {
       c.textureCaps = Pick(v, {{"uncompressed", 0}, {"compressed", 1}}, 0);
     }},
    {0x496610FE, &Caps::_bOverride_skinning,  // skinning
     [](RenderCapsT& c, std::string_view v) {
       c.skinning = Pick(v, {{"software", 0}, {"hardware", 1}}, 0);
     }},
    {0x00B4B3E8, &Caps::_bOverride_shadowVolume,  // shadowVolumes
     [](RenderCapsT& c, std::string_view v) {
       c.shadowVolume = Pick(v, {{"software", 0}, {"mixed", 1}, {"hardware", 2}}, 0);
     }},
    {0xBF962AD1, &Caps::_bOverride_backBufferCopy,  // backBufferCopy
     [](RenderCapsT& c, std::string_view v) {
       // The fallback is 2 here, unlike the other word lists, so an unknown word stays distinct
       // from both "stretch" and "copy".
       c.backBufferCopy = Pick(v, {{"stretch", 0}, {"copy", 1}}, 2);
     }},
    {0x9C96013F, &Caps::_bOverride_cubemaps,  // cubemaps
     [](RenderCapsT& c, std::string_view v) { c.cubemaps = Number(v); }},
    {0x18185AB4, &Caps::_bOverride_volumemaps,  // volumemaps
     [](RenderCapsT& c, std::string_view v) { c.volumemaps = Number(v); }},
    {0x08657A18, &Caps::_bOverride_nonpow2textures,  // nonpow2textures
     [](RenderCapsT& c, std::string_view v) {
       c.nonpow2textures = Pick(v, {{"always", 2}, {"conditional", 1}}, 0);
     }},
};

}  // namespace

void VuvRenderCapOverrides::_LoadVendorDeviceRenderCapOverrides(uint32_t vendorId,
                                                                 uint32_t deviceId) {
  // Lowering the flags is enough to forget an earlier load: old values remain in the record, but
  // Apply does not read them while their flag is down.
  for (const KeyRow& row : kKeys) *row.flag = false;
  vuv::detail::ReadDeviceDefFile(vendorId, deviceId, [](uint32_t key, std::string_view value) {
    for (const KeyRow& row : kKeys) {
      // A key without a row is ignored, and a repeated key overwrites its earlier value, so the
      // last one wins.
      if (row.key != key) continue;
      row.set(_RenderCapOverrides, value);
      *row.flag = true;
    }
  });
}

void VuvRenderCapOverrides::_ApplyVendorDeviceRenderCapOverrides(RenderCapsT& caps) {
  const RenderCapsT& o = _RenderCapOverrides;
  if (_bOverride_geometry) caps.geometry = o.geometry;
  if (_bOverride_pipeline) caps.pipeline = o.pipeline;
  if (_bOverride_textureCaps) caps.textureCaps = o.textureCaps;
  if (_bOverride_skinning) caps.skinning = o.skinning;
  if (_bOverride_shadowVolume) caps.shadowVolume = o.shadowVolume;
  if (_bOverride_backBufferCopy) caps.backBufferCopy = o.backBufferCopy;
  if (_bOverride_cubemaps) caps.cubemaps = o.cubemaps;
  if (_bOverride_volumemaps) caps.volumemaps = o.volumemaps;
  if (_bOverride_nonpow2textures) caps.nonpow2textures = o.nonpow2textures;
}
