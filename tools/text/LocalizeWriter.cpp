/*
 * Converts keys and texts into hashed UTF-16 records and writes them as one name and body pair per
 * language.
 */
#include "tools/text/LocalizeWriter.h"

#include "tools/chunk/ChunkWriter.h"
#include "core/VekHash.h"

LocalizeRecord MakeLocalizeRecord(const std::string& key, const std::string& text) {
  LocalizeRecord r;
  r.key = VekHash(key.c_str()).Get();
  // UTF-8 of one or two bytes (the Latin-1 range) to UTF-16.
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The bytes C3 A9 give 3 << 6 | 0x29 = 0xE9; a lead byte that ends the text becomes a unit by
    // itself.
    if (c >= 0xC0 && c < 0xE0 && i + 1 < text.size()) {
      r.text.push_back(char16_t((c & 0x1F) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
      ++i;
    } else {
      r.text.push_back(char16_t(c));
    }
  }
  return r;
}

void WriteLocalize(ChunkWriter& w, const std::vector<LocalizeBlock>& blocks) {
  w.Begin("Locl");
  for (const LocalizeBlock& b : blocks) {
    w.Chunk("NAME", b.language);
    w.Begin("BODY");
    for (const LocalizeRecord& r : b.records) {
      w.U32(r.key);
      // Header, text and end unit: "Hi" gives 6 + 2 * 3 = 12 bytes.
      const size_t size = 6 + 2 * (r.text.size() + 1);
      w.U16(uint16_t(r.statedSize >= 0 ? size_t(r.statedSize) : size));
      for (char16_t c : r.text) w.U16(uint16_t(c));
      w.U16(0);
    }
    if (b.closed) {
      w.U32(0);
      w.U16(0);
    }
    w.End();
  }
  w.End();
}
