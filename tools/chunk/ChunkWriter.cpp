/*
 * Builds a tree of tagged, sized chunks in one growing byte buffer, with numbers stored low byte
 * first. Begin writes a header with size 0 and pushes its offset on a stack; End pops the
 * innermost one and patches in the size once the contents are known. Begin and End calls must
 * therefore pair up before Save. With no chunk open, the value writers work as a plain byte
 * buffer.
 */
#include "tools/chunk/ChunkWriter.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vc = vek::chunk;

void ChunkWriter::Pad() {
  while (mOut.size() % vc::kAlignment != 0) mOut.push_back(0);
}

size_t ChunkWriter::Begin(uint32_t tag) {
  // Padding goes in before a header, not after a chunk's contents, so it counts towards the
  // enclosing chunk's size but not towards the previous sibling's.
  Pad();
  size_t header = mOut.size();
  U32(tag);
  U32(0);
  // An offset stays valid when the buffer reallocates, which a pointer would not.
  mOpen.push_back(header);
  return header;
}

void ChunkWriter::End() {
  if (mOpen.empty()) throw std::logic_error("ChunkWriter::End without an open chunk");
  size_t header = mOpen.back();
  mOpen.pop_back();
  size_t size = mOut.size() - header - vc::kHeaderSize;
  if (size > UINT32_MAX) throw std::length_error("ChunkWriter: chunk larger than 4 GiB");
  PatchU32(header + vc::kTagSize, static_cast<uint32_t>(size));
}

size_t ChunkWriter::Chunk(const char (&tag)[5], std::span<const uint8_t> data) {
  size_t header = Begin(tag);
  Bytes(data);
  End();
  return header;
}

size_t ChunkWriter::Chunk(const char (&tag)[5], const std::string& text) {
  size_t header = Begin(tag);
  String(text);
  End();
  return header;
}

void ChunkWriter::U8(uint8_t v) { mOut.push_back(v); }

void ChunkWriter::U16(uint16_t v) {
  mOut.push_back(uint8_t(v));
  mOut.push_back(uint8_t(v >> 8));
}

void ChunkWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) mOut.push_back(uint8_t(v >> (8 * i)));
}

void ChunkWriter::F32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  U32(bits);
}

void ChunkWriter::Bytes(std::span<const uint8_t> data) {
  mOut.insert(mOut.end(), data.begin(), data.end());
}

void ChunkWriter::Bytes(const void* data, size_t size) {
  Bytes(std::span<const uint8_t>(static_cast<const uint8_t*>(data), size));
}

void ChunkWriter::String(const std::string& text) {
  Bytes(text.data(), text.size());
  U8(0);
}

void ChunkWriter::Zeros(size_t n) { mOut.insert(mOut.end(), n, 0); }

// The chunk is left open for the caller to add items and call End.
void ChunkWriter::BeginConfig(const char (&tag)[5], const std::string& name) {
  Begin(tag);
  Chunk("NAME", name);
}

size_t ChunkWriter::Item(uint32_t key, std::initializer_list<Value> values,
                         const char (&tag)[5]) {
  // The explicit vector selects the other overload; passing values on directly would call this one
  // again.
  return Item(key, std::vector<Value>(values), tag);
}

size_t ChunkWriter::Item(uint32_t key, const std::vector<Value>& values,
                         const char (&tag)[5]) {
  // The count is stored in a single byte.
  if (values.size() > vc::kItemMaxValues) throw std::length_error("ChunkWriter: > 255 values");
  uint32_t count = static_cast<uint32_t>(values.size());
  size_t header = Begin(tag);
  U32(key);                           // key: the setting's name hash
  U8(static_cast<uint8_t>(count));    // count
  uint32_t area = 0;                  // string area bytes so far
  for (const Value& v : values) {     // values: float bits, or offsets from the first value
    if (v.isString) {
      // area is where this string will start in the string area. For "ab" and "c" the starts are 0
      // and 3 and the total is 5, terminators included. The loop below must write the strings in
      // the same order.
      U32(vc::ItemStringValue(count, area));
      area += static_cast<uint32_t>(v.text.size()) + 1;
    } else if (v.isWord) {
      U32(v.word);
    } else {
      F32(v.number);
    }
  }
  U32(area);                          // string area size
  for (const Value& v : values) {     // string area: the strings in value order
    if (v.isString) String(v.text);
  }
  End();
  return header;
}

// The item is closed before "SCOP" opens, so the two are siblings and the caller owes one End.
void ChunkWriter::BeginScope(uint32_t key, std::initializer_list<Value> values) {
  Item(key, values);
  Begin("SCOP");
}

void ChunkWriter::PatchU32(size_t offset, uint32_t v) {
  if (offset + 4 > mOut.size()) throw std::out_of_range("ChunkWriter::PatchU32");
  for (int i = 0; i < 4; ++i) mOut[offset + i] = uint8_t(v >> (8 * i));
}

void ChunkWriter::PatchU8(size_t offset, uint8_t v) { mOut.at(offset) = v; }

// A larger size changes nothing. Sizes already patched in and the stack of open chunks are not
// adjusted.
void ChunkWriter::Truncate(size_t size) {
  if (size < mOut.size()) mOut.resize(size);
}

bool ChunkWriter::Save(const std::string& path) const {
  // An open chunk still has 0 as its size, so nothing is written until each one is closed.
  if (!mOpen.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = mOut.empty() || std::fwrite(mOut.data(), 1, mOut.size(), f) == mOut.size();
  // fclose comes first in the test so the file is closed even after a short write, and its result
  // counts because buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}
