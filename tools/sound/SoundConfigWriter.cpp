#include "tools/sound/SoundConfigWriter.h"

#include <cstring>

void SoundConfigWriter::BeginObject(uint32_t type) {
  DataRecord(type);
  mOut.Begin("PROP");
}

void SoundConfigWriter::DataRecord(uint32_t type) {
  mOut.Begin("DATA");
  mOut.U32(type);
  mOut.End();
}

void SoundConfigWriter::Float(uint32_t key, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Words(key, {bits});
}

void SoundConfigWriter::Words(uint32_t key, std::initializer_list<uint32_t> values) {
  mOut.Begin("PROP");
  mOut.U32(key);                                // the property's name hash
  mOut.U8(static_cast<uint8_t>(values.size()));  // how many values follow
  for (uint32_t v : values) mOut.U32(v);
  mOut.End();
}

void SoundConfigWriter::RawRecord(uint32_t key, uint8_t count, std::initializer_list<uint8_t> bytes) {
  mOut.Begin("PROP");
  mOut.U32(key);
  mOut.U8(count);
  for (uint8_t b : bytes) mOut.U8(b);
  mOut.End();
}
