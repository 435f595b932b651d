/*
 * Writes movie configuration records as nested chunks through a ChunkWriter it only refers to.
 * BeginRecord leaves the property list open, so properties and segments must come before EndRecord
 * closes it.
 */
#include "tools/movie/MovieConfigWriter.h"

#include <bit>

#include "core/VekHash.h"

void MovieConfigWriter::BeginRecord(const std::string& label) {
  mOut.Chunk("NAME", label);
  mOut.Begin("DATA");
  mOut.U32(0);  // read and not used
  mOut.End();
  mOut.Begin("PROP");
}

// The count byte is written as given and never checked against the number of words.
void MovieConfigWriter::Raw(uint32_t key, int8_t count, std::initializer_list<uint32_t> words) {
  mOut.Begin("PROP");
  mOut.U32(key);
  mOut.U8(uint8_t(count));
  for (uint32_t w : words) mOut.U32(w);
  mOut.End();
}

void MovieConfigWriter::Word(uint32_t key, uint32_t value, int8_t count) { Raw(key, count, {value}); }

void MovieConfigWriter::Float(uint32_t key, float value, int8_t count) {
  // Keeps the float's bit pattern, so 0.5f is written as 0x3F000000.
  Raw(key, count, {std::bit_cast<uint32_t>(value)});
}

void MovieConfigWriter::Segments(std::initializer_list<SegmentEntry> entries) {
  Raw(kSegmentList, 0, {});
  mOut.Begin("SEGL");
  for (const SegmentEntry& e : entries) {
    mOut.Begin("SEGM");
    mOut.U32(kSegment);
    mOut.U8(uint8_t(e.count));
    mOut.U32(VekHash(e.name.c_str()).Get());
    mOut.F32(e.weight);
    mOut.F32(e.repeat);
    mOut.End();
  }
  mOut.End();
}
