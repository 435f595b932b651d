/*
 * Turns sound properties into nested chunks on a ChunkWriter. Most helpers reduce their arguments
 * to 32-bit words and go through Words, which emits one record. BeginObject and BeginLayerControl
 * leave a PROP chunk open, so records written before the matching End call become its children.
 */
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
  // The count is a single byte, so a list must hold at most 255 values.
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

void SoundConfigWriter::Point(float x, float y) {
  uint32_t a, b;
  std::memcpy(&a, &x, sizeof a);
  std::memcpy(&b, &y, sizeof b);
  Words(Snd::Key::kControlPoint, {a, b});
}

void SoundConfigWriter::Layer(uint32_t layerName, uint32_t sound, float delay, float variation) {
  uint32_t d, v;
  std::memcpy(&d, &delay, sizeof d);
  std::memcpy(&v, &variation, sizeof v);
  // A negative variation means none: the default -1 writes three values, while 0 still writes a
  // fourth.
  if (variation < 0.0f) {
    Words(Snd::Key::kLayer, {layerName, sound, d});
  } else {
    Words(Snd::Key::kLayer, {layerName, sound, d, v});
  }
}

void SoundConfigWriter::BeginLayerControl(uint32_t layerName) {
  // An empty list gives a record of key and count 0; the open chunk must follow it directly.
  Words(Snd::Key::kLayer, {});
  mOut.Begin("PROP");  // the control chunk: the next child of the set
  Word(Snd::Key::kName, layerName);
}

void WriteSampleList(ChunkWriter& out, std::initializer_list<WeightedEntry> entries) {
  out.Begin("LIST");
  for (const WeightedEntry& e : entries) {
    // One nonzero timing value brings in both: weight 1, interval 0, variation 2 writes count 4,
    // then id, 1, 0, 2.
    const bool timed = e.minInterval != 0.0f || e.intervalVariation != 0.0f;
    out.Begin("PROP");
    out.U32(0x96E382A7u);       // the element key ("Sample"), not examined
    out.U8(timed ? 4 : 2);      // values that follow
    out.U32(e.id);              // the object's name hash
    uint32_t bits;
    for (float f : {e.weight, e.minInterval, e.intervalVariation}) {
      std::memcpy(&bits, &f, sizeof bits);
      out.U32(bits);
      if (!timed) break;        // a two-value entry ends after its weight
    }
    out.End();
  }
  out.End();
}
