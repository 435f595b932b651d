/*
 * Serialises a PropSource into one "prp_" config chunk. WriteProps drives it: each layer goes
 * through WritePropLayer, which hands its models to WritePropModel, and then each tree line hands
 * its paths to WritePropPath. A block is an item followed by a "SCOP" chunk with the block's
 * contents, so the item must come first. The only shared state is the ChunkWriter, where each
 * Begin needs its End. MakeFoliageMap and PropCellCentre stand apart from the chunk and work on
 * the layer cell grid.
 */
#include "tools/terrain/PropWriter.h"

#include "core/VekHash.h"

namespace {

using Value = ChunkWriter::Value;

Value Hash(const std::string& name) { return Value::Word(VekHash(name.c_str()).Get()); }

}  // namespace

void WritePropLighting(ChunkWriter& w, const std::string& text, bool terminate) {
  w.Begin("DATA");
  w.U32(propkey::kLighting);  // key
  w.U8(1);                    // count
  if (terminate) {
    w.String(text);  // the text itself, right after the count
  } else {
    // Nothing marks the end of the text here, so it runs up to the end of the DATA chunk.
    w.Bytes(text.data(), text.size());
  }
  w.End();
}

void WritePropModel(ChunkWriter& w, const PropModelSource& m) {
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");  // the model block
  if (m.fade) {
    w.Item(m.kind, {Hash(m.name), *m.fade});
  } else {
    w.Item(m.kind, {Hash(m.name)});
  }
  if (m.collision) w.Item(propkey::kUseCollision, {});
  if (m.nearFade) w.Item(propkey::kNearFadeDistance, {*m.nearFade});
  if (m.scale) w.Item(propkey::kScale, {*m.scale});
  if (m.frequency) w.Item(propkey::kFrequency, {*m.frequency});
  if (m.uprightness) w.Item(propkey::kUprightness, {*m.uprightness});
  if (m.colorVariation) w.Item(propkey::kColorVariation, {*m.colorVariation});
  if (!m.sound.empty()) {
    // The delay pair belongs to the sound item, so a soundDelay without a sound name is not
    // written.
    if (m.soundDelay) {
      w.Item(propkey::kSound, {Hash(m.sound), m.soundDelay->first, m.soundDelay->second});
    } else {
      w.Item(propkey::kSound, {Hash(m.sound)});
    }
  }
  if (!m.collisionSound.empty()) w.Item(propkey::kCollisionSound, {Hash(m.collisionSound)});
  if (m.lighting) WritePropLighting(w, *m.lighting);
  w.End();
}

void WritePropLayer(ChunkWriter& w, const PropLayerSource& layer) {
  w.Item(propkey::kLayer, {layer.index});
  w.Begin("SCOP");  // the layer block
  if (layer.cellSpacing) w.Item(propkey::kCellSpacing, {*layer.cellSpacing});
  for (const PropModelSource& model : layer.models) WritePropModel(w, model);
  // Written after the models on purpose: the same key then appears twice in one block, with the
  // models between.
  if (layer.laterCellSpacing) w.Item(propkey::kCellSpacing, {*layer.laterCellSpacing});
  w.End();
}

void WritePropPath(ChunkWriter& w, const PropPathSource& path) {
  w.Item(propkey::kPath, {Hash(path.path)});
  w.Begin("SCOP");  // the path block
  if (path.distance) w.Item(propkey::kDistance, {*path.distance});
  for (const std::string& name : path.classes) w.Item(propkey::kTreeClass, {Hash(name)});
  if (path.flip) w.Item(propkey::kFlip, {});
  w.End();
}

void WriteProps(ChunkWriter& w, const PropSource& source) {
  w.BeginConfig("prp_", "props");
  for (const PropLayerSource& layer : source.layers) WritePropLayer(w, layer);
  for (const std::vector<PropPathSource>& line : source.treeLines) {
    w.Item(propkey::kTreeLine, {});
    w.Begin("SCOP");  // the tree-line block
    for (const PropPathSource& path : line) WritePropPath(w, path);
    w.End();
  }
  w.EndConfig();
}

std::vector<uint8_t> MakeFoliageMap(const std::function<uint8_t(int lx, int lz)>& layers) {
  std::vector<uint8_t> map(512u * 256u, 0);
  for (int lz = 0; lz < 512; ++lz) {
    for (int lx = 0; lx < 512; ++lx) {
      // A cell has four layer bits, so higher bits from the callback are dropped before they can
      // spill into the neighbour's nibble.
      const uint8_t bits = layers(lx, lz) & 0x0f;
      // Two cells share a byte, the even lx in the high nibble. Cell (5, 2) is in byte 2 * 256 + 2
      // = 514, low nibble.
      uint8_t& byte = map[size_t(lz) * 256u + size_t(lx / 2)];
      byte = uint8_t(lx % 2 == 0 ? (byte & 0x0f) | (bits << 4) : (byte & 0xf0) | bits);
    }
  }
  return map;
}

// Cell 256 starts at map 0, so its centre is 8 m; cell 249 gives 16 * -6.5 = -104 m.
float PropCellCentre(int cell) { return 16.0f * (float(cell - 256) + 0.5f); }
