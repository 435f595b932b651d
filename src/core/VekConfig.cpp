/*
 * Walks a scope chunk's children as configuration items, copying the values and strings of each
 * into one buffer that the getters decode. ReadNextItem has to succeed before the getters deliver
 * anything, and the next call overwrites the buffer, so returned strings last only until then.
 * ReadNextScope takes the following child as a nested scope's body.
 */
#include "core/VekConfig.h"

#include <cmath>
#include <cstring>

#include "core/VekError.h"

namespace vc = vek::chunk;

namespace {
// The tag of a scope's body; items are never tagged so.
constexpr uint32_t kTagScope = vc::MakeTag("SCOP");
}  // namespace

VekConfig::VekConfig(VekFileChunk* scope, bool skipHeader) : mScope(scope) {
  if (skipHeader && mScope && mScope->HasNextChild()) mItem = mScope->ReadNextChild();
}

bool VekConfig::ReadNextItem() {
  // Cleared first, so that after a failed call GetValue gives 0 and GetString null.
  mKey = 0;
  mCount = 0;
  mStringSize = 0;
  while (mScope && mScope->HasNextChild()) {
    mItem = mScope->ReadNextChild();
    if (!mItem.IsValid()) return false;  // the scope's walk has ended (already warned)
    uint32_t size = mItem.GetSize();
    uint32_t key = mItem.Read32();
    uint32_t count = mItem.Read8();
    // Three values need at least 9 + 12 = 21 bytes. An item too short for its fixed fields also
    // fails here, since missing bytes read as 0.
    if (vc::ItemDataSize(count, 0) > size) {
      VEK_WARN("config item %08X: %u values do not fit its %u bytes", key, count, size);
      continue;
    }
    uint32_t valuesSize = vc::ItemValuesSize(count);
    mItem.ReadData(mData, valuesSize);
    uint32_t stringSize = mItem.Read32();
    if (vc::ItemDataSize(count, stringSize) > size) {
      VEK_WARN("config item %08X: string area of %u bytes runs past its %u bytes", key,
               stringSize, size);
      continue;
    }
    if (stringSize > kItemBufferSize - valuesSize) {
      VEK_WARN("config item %08X: %u values and %u string bytes exceed the %u-byte buffer",
               key, count, stringSize, kItemBufferSize);
      continue;
    }
    // The strings land right behind the values, as in the item, so a stored offset indexes mData
    // directly.
    mItem.ReadData(mData + valuesSize, stringSize);
    if (mItem.Failed()) {
      VEK_WARN("config item %08X: truncated", key);
      continue;
    }
    if (mItem.GetId() == kTagScope) {
      // Its item is missing, or its reader did not enter it: its children's headers passed
      // for an item, which it is not.
      VEK_WARN("config: a scope body without the item that opens it; skipped");
      continue;
    }
    mKey = key;
    mCount = count;
    mStringSize = stringSize;
    return true;
  }
  return false;
}

uint32_t VekConfig::GetValue(uint32_t index) const {
  if (index >= mCount) return 0;
  const uint8_t* b = mData + vc::ItemValuesSize(index);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float VekConfig::GetFloat(uint32_t index) const {
  uint32_t bits = GetValue(index);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

bool VekConfig::ValuesFinite() const {
  for (uint32_t i = 0; i < mCount; ++i) {
    if (!std::isfinite(GetFloat(i))) return false;
  }
  return true;
}

const char* VekConfig::GetString(uint32_t index) const {
  uint32_t areaStart = vc::ItemValuesSize(mCount);
  uint32_t offset = GetValue(index);
  // With 2 values and 5 string bytes, offsets 8 to 12 are accepted.
  if (index >= mCount || offset < areaStart || offset >= areaStart + mStringSize) {
    VEK_WARN("config item %08X: value %u is no string offset", mKey, index);
    return nullptr;
  }
  const char* text = reinterpret_cast<const char*>(mData + offset);
  // The search stops at the area's end, so leftovers of an earlier item cannot serve as the
  // terminator.
  if (!std::memchr(text, 0, areaStart + mStringSize - offset)) {
    VEK_WARN("config item %08X: string %u has no terminator", mKey, index);
    return nullptr;
  }
  return text;
}

VekConfig VekConfig::ReadNextScope() {
  if (!mScope || !mScope->HasNextChild()) {
    VEK_WARN("config item %08X: scope body missing", mKey);
    return VekConfig(nullptr, false);
  }
  // The returned config reads through this object's mItem: finish with it before calling
  // ReadNextItem here, and keep this object alive and in place meanwhile.
  mItem = mScope->ReadNextChild();
  return VekConfig(&mItem, false);
}
