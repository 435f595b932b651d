/*
 * Turns a water description into one nested chunk: sizes, a packed patch map, a layer record, then
 * the hand-made patches. WriteWater calls the chunk pieces inside the chunk it has open, and each
 * piece closes what it opens. The map and the hand-made patches are tied by order alone, since no
 * patch record holds its column or row. WriteWaterConfig stands apart and adds items to a scope
 * the caller has already opened.
 */
#include "tools/terrain/WaterWriter.h"

#include "world/WaterFormat.h"
#include "world/WaterKeys.h"

namespace {

bool IsCustom(const WaterSource& s, uint32_t column, uint32_t row) {
  for (const WaterCustomPatchSource& p : s.customPatches) {
    if (p.column == column && p.row == row) return true;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> WaterMapEntries(const WaterSource& s) {
  std::vector<uint8_t> entries(size_t(s.mapSize) * s.mapSize, 0);
  for (uint32_t row = 0; row < s.mapSize; ++row) {
    for (uint32_t column = 0; column < s.mapSize; ++column) {
      // With 4 patches of 8 m and a centre of 16, column 0 is sampled at x = 0.5 * 8 - 16 = -12
      // and column 3 at 12.
      const float x = (float(column) + 0.5f) * s.metersPerPatch - s.worldCenterX;
      const float z = (float(row) + 0.5f) * s.metersPerPatch - s.worldCenterZ;
      uint8_t entry = !s.wet || s.wet(x, z) ? 1 : 0;
      // ORed in, so a hand-made patch on dry ground keeps bit 0 clear and carries its flag alone.
      if (IsCustom(s, column, row)) entry |= water_format::kEntryCustomPatch;
      entries[size_t(row) * s.mapSize + column] = entry;
    }
  }
  return entries;
}

std::vector<uint8_t> PackWaterMap(const std::vector<uint8_t>& entries, uint32_t mapSize) {
  std::vector<uint8_t> bytes(size_t(mapSize) * mapSize / water_format::kEntriesPerByte, 0);
  for (uint32_t row = 0; row < mapSize; ++row) {
    for (uint32_t column = 0; column < mapSize; ++column) {
      const uint8_t entry = entries[size_t(row) * mapSize + column] & 0xF;
      uint8_t& byte = bytes[water_format::MapByteIndex(mapSize, column, row)];
      // Two columns share a byte, so each nibble is ORed into zeroed storage: entries 1 and 9 in
      // columns 0 and 1 give 0x19.
      byte |= (column & 1) == 0 ? uint8_t(entry << 4) : entry;
    }
  }
  return bytes;
}

void WriteWaterInfo(ChunkWriter& w, uint32_t mapSize, uint32_t perCell, float metersPerPatch,
                    float centreX, float centreZ, uint32_t reductionFactor) {
  w.Begin("INFO");
  w.U32(mapSize);
  w.U32(perCell);
  w.F32(metersPerPatch);
  w.F32(centreX);
  w.F32(centreZ);
  w.U32(reductionFactor);
  w.End();
}

void WriteWaterLayer(ChunkWriter& w, const std::string& name, float height) {
  w.Begin("LAYR");
  w.String(name);
  w.U32(0);  // not kept
  w.F32(height);
  for (int i = 0; i < 4; ++i) w.F32(0.0f);  // not kept
  for (int i = 0; i < 4; ++i) w.U8(0);       // not kept
  w.End();
}

void WriteWaterCustomPatch(ChunkWriter& w, const WaterCustomPatchSource& p) {
  w.Begin("LPTC");
  w.Begin("INFO");
  for (float f : {p.boxMin.x, p.boxMax.x, p.boxMin.y, p.boxMax.y, p.boxMin.z, p.boxMax.z}) w.F32(f);
  w.End();
  w.Begin("VBUF");
  w.U32(p.vertexCount);
  w.U32(p.stride);
  w.U32(p.format);
  w.Bytes(p.vertices);
  w.End();
  // Runs once more than laterIndices has entries, so one index chunk is written even when the
  // index lists are empty.
  for (size_t n = 0; n <= p.laterIndices.size(); ++n) {
    const std::vector<uint16_t>& indices = n == 0 ? p.indices : p.laterIndices[n - 1];
    w.Begin("IBUF");
    w.U32(uint32_t(indices.size()));
    for (uint16_t i : indices) w.U16(i);
    w.End();
  }
  w.End();
}

void WriteWater(ChunkWriter& w, const WaterSource& s) {
  w.Begin("WATR");
  WriteWaterInfo(w, s.mapSize, water_format::kEntriesPerByte, s.metersPerPatch, s.worldCenterX,
                 s.worldCenterZ, s.reductionFactor);
  w.Chunk("WMAP", PackWaterMap(WaterMapEntries(s), s.mapSize));
  WriteWaterLayer(w, s.layerName, s.height);
  if (!s.customPatches.empty()) {
    w.Begin("CPAT");
    // In map order, as the reader walks the map.
    for (uint32_t row = 0; row < s.mapSize; ++row) {
      for (uint32_t column = 0; column < s.mapSize; ++column) {
        for (const WaterCustomPatchSource& p : s.customPatches) {
          if (p.column == column && p.row == row) {
            WriteWaterCustomPatch(w, p);
            // The first match wins and a duplicate at the same column and row is dropped, which
            // keeps one record per flagged map entry.
            break;
          }
        }
      }
    }
    w.End();
  }
  w.End();
}

void WriteWaterConfig(ChunkWriter& w, const WaterConfigSource& c) {
  namespace k = water_keys;
  if (c.ocean) w.Item(k::kOceanEnable, {1});
  if (!c.texture.empty()) w.Item(k::kTextureName, {c.texture});
  // Tiling and scrolling have no unset value, so both items are written at every call.
  w.Item(k::kTextureTiles, {c.tilesU, c.tilesV});
  w.Item(k::kScrollVelocity, {c.scrollU, c.scrollV});
  if (c.divisions > 0) w.Item(k::kPatchDivisions, {c.divisions, c.divisions});
  if (c.lowResRatio > 0) w.Item(k::kLowResRatio, {c.lowResRatio});
  // Fewer than three numbers count as unset; a longer list is written whole.
  const auto colour = [&w](uint32_t key, const std::vector<float>& rgba) {
    if (rgba.size() < 3) return;
    std::vector<ChunkWriter::Value> values(rgba.begin(), rgba.end());
    w.Item(key, values);
  };
  colour(k::kRefractionColor, c.refractionColor);
  colour(k::kReflectionColor, c.reflectionColor);
  colour(k::kUnderwaterColor, c.underwaterColor);
  if (c.fresnelMin >= 0.0f && c.fresnelMax >= 0.0f) w.Item(k::kFresnelMinMax, {c.fresnelMin, c.fresnelMax});
  if (!c.normalMaps.empty()) {
    w.Item(k::kNormalMapTextures, {c.normalMaps, c.normalMapFrames, c.normalMapRate});
  }
}
