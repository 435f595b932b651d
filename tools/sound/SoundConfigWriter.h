#pragma once
// SoundConfigWriter: writes "snd_" sound configuration chunks as Snd::EngineBase reads them.
// A configured object is a "DATA" chunk holding its class's type hash, followed by a property
// chunk whose children are property records of key (u32), count (u8) and count 4-byte values.
//
//   SoundConfigWriter w(chunks);
//   w.BeginConfig();
//     w.BeginObject(Snd::Key::kTypeBus);
//       w.Word(Snd::Key::kName, VekHash("Music").Get());
//       w.Float(Snd::Key::kBusGain, 0.8f);
//     w.EndObject();
//   w.EndConfig();
//
// Property tags are not read by the engine; the writer uses "PROP" for chunks and records.

#include <cstdint>
#include <initializer_list>

#include "sound/snd/SndKeys.h"
#include "tools/chunk/ChunkWriter.h"

// A weighted entry: the object's name hash, its weight and, when interval or variation is not
// zero, its minimum interval and interval variation (a four-value entry).
struct WeightedEntry {
  uint32_t id;
  float weight;
  float minInterval = 0.0f;
  float intervalVariation = 0.0f;
};
// A chunk of weighted entries (one child each: key, count, id, weight[, interval, variation]),
// written as the child after a set's sample-list record.
void WriteSampleList(ChunkWriter& out, std::initializer_list<WeightedEntry> entries);

class SoundConfigWriter {
 public:
  explicit SoundConfigWriter(ChunkWriter& out) : mOut(out) {}

  void BeginConfig() { mOut.Begin("snd_"); }  // also nests
  void EndConfig() { mOut.End(); }

  // "DATA" with the type word, then opens the property chunk.
  void BeginObject(uint32_t type);
  void EndObject() { mOut.End(); }
  // A "DATA" record alone (for malformed fixtures).
  void DataRecord(uint32_t type);

  // Property records.
  void Word(uint32_t key, uint32_t value) { Words(key, {value}); }
  void Float(uint32_t key, float value);
  void Words(uint32_t key, std::initializer_list<uint32_t> values);
  // A graph's control point (x, y).
  void Point(float x, float y);
  // A record with `count` in its count byte but the given bytes after it (malformed fixtures).
  void RawRecord(uint32_t key, uint8_t count, std::initializer_list<uint8_t> bytes);

  // Layered and parameterized sets. A layered layer: its name, sound name and delay (and the
  // delay's variation as a fourth value when not negative).
  void Layer(uint32_t layerName, uint32_t sound, float delay, float variation = -1.0f);
  // A parameterized layer: the record, then its control chunk named layerName; controllers go
  // between Begin and End.
  void BeginLayerControl(uint32_t layerName);
  void EndLayerControl() { mOut.End(); }
  void Controller(uint32_t input, uint32_t graph, uint32_t target) {
    Words(Snd::Key::kController, {input, graph, target});
  }

  ChunkWriter& Raw() { return mOut; }

 private:
  ChunkWriter& mOut;
};
