#pragma once
// MovieConfigWriter: writes "mcfg" chunks of movie configuration records. Each record is a
// "NAME" chunk, a "DATA" chunk (one unused word) and the property-list chunk after it; a
// property chunk holds its key (u32), an argument count (u8) and the 4-byte arguments. The
// segment list follows its SegmentList property as the next sibling, one "Segment" child each
// (key, count 3, segment name hash, weight, repeat count).
//
//   ChunkWriter w;
//   MovieConfigWriter m(w);
//   m.Begin();
//     m.BeginRecord("shell_main");
//       m.Word(MovieConfigWriter::kName, VekHash("shell_main").Get());
//       m.Segments({{"intro", 1.0f, 0.0f}});
//     m.EndRecord();
//   m.End();

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tools/chunk/ChunkWriter.h"

class MovieConfigWriter {
 public:
  static constexpr uint32_t kName = 0x8D39BDE6;
  static constexpr uint32_t kMovie = 0xAEF39CCF;
  static constexpr uint32_t kInherit = 0xCA04EFE0;
  static constexpr uint32_t kFadeInTime = 0x5083ECD9;
  static constexpr uint32_t kFadeOutTime = 0x798DC484;
  static constexpr uint32_t kPlayInSequence = 0x4D5AF670;
  static constexpr uint32_t kSegmentList = 0x0A8325F2;
  static constexpr uint32_t kSegment = 0xF3C342E6;

  explicit MovieConfigWriter(ChunkWriter& out) : mOut(out) {}

  void Begin() { mOut.Begin("mcfg"); }
  void End() { mOut.End(); }
  // "NAME" (the text, not read), "DATA", and opens the property list.
  void BeginRecord(const std::string& label);
  void EndRecord() { mOut.End(); }

  // One property of one 4-byte argument; `count` is the count byte written (normally 1).
  void Word(uint32_t key, uint32_t value, int8_t count = 1);
  void Float(uint32_t key, float value, int8_t count = 1);
  // Any count byte and any words, for malformed records.
  void Raw(uint32_t key, int8_t count, std::initializer_list<uint32_t> words);

  struct SegmentEntry {
    std::string name;
    float weight = 1.0f;
    float repeat = 0.0f;
    int8_t count = 3;  // the count byte written
  };
  // The SegmentList property and the segment-list chunk after it.
  void Segments(std::initializer_list<SegmentEntry> entries);

 private:
  ChunkWriter& mOut;
};
