#pragma once
// VekConfig: reads compiled configuration, settings that tools compiled from text into a
// chunk tree. The top-level configuration chunk's first child is a header that is never
// read as an item; its other children are items (layout in VekChunkFormat.h): a key (the
// VekHash of the setting's name), up to 255 values (floats, or offsets of strings) and a
// string area. An item whose key names a scope is followed by the scope's body, a sibling
// chunk ("SCOP") whose children are all items, which only ReadNextScope enters. A reader that
// does not know the scope leaves the body to the next item step, which skips it with a
// warning (as malformed, or as a body without its item), as it does a body whose item is
// missing.
//
//   VekConfig config(&chunk);
//   while (config.ReadNextItem()) {
//     switch (config.GetKey()) {
//       case kSize: size = config.GetFloat(0); break;
//       case kObject: { VekConfig body = config.ReadNextScope(); ReadObject(body); break; }
//     }
//   }
//
// Every item is checked before use: its count and string area must fit the item chunk and
// the item buffer; a bad item is skipped with a warning and the walk goes on. Values and
// strings are copied into this configuration's buffer, valid until the next item. A
// configuration holds pointers to its scope chunk (which must outlive it and stay put) and
// is neither copied nor moved.

#include <cstdint>

#include "core/VekChunkFormat.h"
#include "core/VekFileChunk.h"

class VekConfig {
 public:
  // Bytes of values and strings one item may hold.
  static constexpr uint32_t kItemBufferSize = 2048;

  // The top-level chunk becomes the scope; its first child is taken without being read as
  // an item. A null scope gives a configuration without items.
  explicit VekConfig(VekFileChunk* scope) : VekConfig(scope, true) {}
  VekConfig(const VekConfig&) = delete;
  VekConfig& operator=(const VekConfig&) = delete;

  // Takes the next item of the scope and reads it; false at the end of the scope (or when
  // the scope's walk ended at a malformed chunk). Malformed items are skipped with a warning.
  bool ReadNextItem();

  uint32_t GetKey() const { return mKey; }
  uint32_t GetCount() const { return mCount; }
  // The value's raw little-endian word; 0 when index is not below the count.
  uint32_t GetValue(uint32_t index) const;
  float GetFloat(uint32_t index) const;
  // The string a value designates; null with a warning when the value does not point
  // into the string area or the string has no terminator there.
  const char* GetString(uint32_t index) const;
  // Whether every value of the item is a finite number (a string's offset always is): data
  // whose values are not is refused by the readers that take numbers.
  bool ValuesFinite() const;

  // Takes the next child of the scope (the body that follows the current scope item) as the
  // current item chunk and returns a configuration over it; read it, then go on with this
  // one. Without a next child, warns and returns a configuration without items.
  VekConfig ReadNextScope();

 private:
  VekConfig(VekFileChunk* scope, bool skipHeader);

  VekFileChunk* mScope = nullptr;
  VekFileChunk mItem;  // the current item chunk (or scope body)
  uint32_t mKey = 0;
  uint32_t mCount = 0;
  uint32_t mStringSize = 0;
  // The values, then the string area: string offsets index this buffer directly.
  uint8_t mData[kItemBufferSize];
};
