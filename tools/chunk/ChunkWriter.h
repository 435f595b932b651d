#pragma once
// ChunkWriter: builds chunk trees in memory exactly as VekMemChunk, VekFileChunk and
// VekConfig read them (layout in core/VekChunkFormat.h): 4-byte tags, 32-bit little-endian
// sizes, every header at a 4-byte-aligned offset from the start of the output (zero bytes of
// padding are written before a header, never counted in a size), nested children,
// little-endian numbers, NUL-terminated strings, raw blobs and compiled configuration
// items. Tests build their fixtures with it; the writers of each asset kind build on it.
//
//   ChunkWriter w;
//   w.Begin("ucfb");
//     w.Begin("NAME"); w.String("crate"); w.End();
//     w.Chunk("BODY", blob);
//   w.End();
//   w.Save(path);
//
// Offsets are from the start of the output, which stands for the start of the file; keep
// the output 4-byte aligned in memory (a std::vector's data is) so that alignment in memory
// and in the file agree. The raw patch and truncate calls exist to build malformed input.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "core/VekChunkFormat.h"

class ChunkWriter {
 public:
  // Starts a chunk: pads to 4, writes the tag and a size that End fills in. Returns the
  // header's offset.
  size_t Begin(uint32_t tag);
  size_t Begin(const char (&tag)[5]) { return Begin(vek::chunk::MakeTag(tag)); }
  // Ends the innermost open chunk: its size is the bytes written since its header.
  void End();
  // A whole chunk of raw data.
  size_t Chunk(const char (&tag)[5], std::span<const uint8_t> data = {});
  size_t Chunk(const char (&tag)[5], const std::string& text);  // a chunk of one string

  // Plain data, little-endian.
  void U8(uint8_t v);
  void U16(uint16_t v);
  void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v);
  void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float v);
  void Bytes(std::span<const uint8_t> data);
  void Bytes(const void* data, size_t size);
  void String(const std::string& text);  // the characters and a NUL
  void Zeros(size_t n);

  // Compiled configuration. A value of an item: a float, or a string placed in the item's
  // string area.
  struct Value {
    Value(float f) : number(f) {}                                  // NOLINT
    Value(int i) : number(static_cast<float>(i)) {}                // NOLINT
    Value(const char* s) : text(s), isString(true) {}              // NOLINT
    Value(const std::string& s) : text(s), isString(true) {}       // NOLINT
    // A raw 32-bit word (a name hash) in place of a float.
    static Value Word(uint32_t word) {
      Value v(0.0f);
      v.word = word;
      v.isWord = true;
      return v;
    }
    float number = 0;
    std::string text;
    bool isString = false;
    uint32_t word = 0;
    bool isWord = false;
  };
  // Starts a top-level configuration chunk with its header child, a "NAME" chunk holding
  // name, which readers never take as an item.
  void BeginConfig(const char (&tag)[5], const std::string& name);
  // One item chunk: key, count, values, string area. Returns the chunk header's offset.
  size_t Item(uint32_t key, std::initializer_list<Value> values, const char (&tag)[5] = "DATA");
  size_t Item(uint32_t key, const std::vector<Value>& values, const char (&tag)[5] = "DATA");
  // A scope item followed by its body chunk, which stays open until EndScope; the body's
  // items are written in between.
  void BeginScope(uint32_t key, std::initializer_list<Value> values = {});
  void EndScope() { End(); }
  void EndConfig() { End(); }

  // Raw access for malformed fixtures.
  void PatchU32(size_t offset, uint32_t v);
  void PatchU8(size_t offset, uint8_t v);
  void Truncate(size_t size);

  const std::vector<uint8_t>& Data() const { return mOut; }
  size_t Size() const { return mOut.size(); }
  size_t Depth() const { return mOpen.size(); }
  // Writes the output to a file; false when it cannot be written or a chunk is still open.
  bool Save(const std::string& path) const;

 private:
  void Pad();

  std::vector<uint8_t> mOut;
  std::vector<size_t> mOpen;  // header offsets of the open chunks, innermost last
};
