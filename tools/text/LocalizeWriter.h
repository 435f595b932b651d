#pragma once
// "Locl" chunks as LocalizeDB::Read reads them: per language a "NAME" chunk (the language's
// name) and a "BODY" chunk of string records (key: the hash of the dotted key name, u32; the
// record's size with its 6-byte header, u16; the UTF-16 text and its 0 unit), closed by a
// record of size 0. Records can be written with any stated size, so tests can write malformed
// blocks too.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ChunkWriter;

struct LocalizeRecord {
  uint32_t key = 0;
  std::u16string text;
  int statedSize = -1;  // -1: the true size
};

struct LocalizeBlock {
  std::string language;
  std::vector<LocalizeRecord> records;
  bool closed = true;  // ends with a size-0 record
};

// A record of a dotted key and a UTF-8 text (ASCII and Latin-1 letters).
LocalizeRecord MakeLocalizeRecord(const std::string& key, const std::string& text);
void WriteLocalize(ChunkWriter& w, const std::vector<LocalizeBlock>& blocks);
