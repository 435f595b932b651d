/*
 * Writes the single pieces of a segment, each function opening and closing one chunk and sharing
 * nothing but the writer. Counts and sizes passed by the caller are written unchecked, while the
 * index and bone-map counts come from the data itself.
 */
#include "tools/render/SegmentWriter.h"

#include "tools/chunk/ChunkWriter.h"

void WriteSegmentInfo(ChunkWriter& w, uint32_t type, uint32_t vertexCount,
                      uint32_t primitiveCount) {
  w.Begin("INFO");
  w.U32(type);
  w.U32(vertexCount);
  w.U32(primitiveCount);
  w.End();
}

void WriteSegmentMaterial(ChunkWriter& w, uint32_t flags, float data0, float data1,
                          VuvColor colour) {
  w.Begin("MTRL");
  w.U32(flags);
  // Bit 0x20 wins when both are set: flags 0x30 write the integer and colour, not the floats. With
  // neither bit the chunk holds the flags alone.
  if (flags & 0x20) {
    // The cast drops the fraction, so 2.9 is stored as 2.
    w.S32(static_cast<int32_t>(data0));
    // Packed as 0xAARRGGBB: a 255, r 16, g 32, b 48 give 0xFF102030.
    w.U32(uint32_t(colour.a) << 24 | uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b);
  } else if (flags & 0x10) {
    w.F32(data0);
    w.F32(data1);
  }
  w.End();
}

void WriteSegmentString(ChunkWriter& w, const char (&tag)[5], const std::string& text) {
  w.Chunk(tag, text);
}

void WriteSegmentTexture(ChunkWriter& w, uint32_t slot, const std::string& name) {
  w.Begin("TNAM");
  w.U32(slot);
  w.String(name);
  w.End();
}

void WriteSegmentVertices(ChunkWriter& w, const char (&tag)[5], uint32_t count, uint32_t stride,
                          uint32_t format, std::span<const uint8_t> vertices) {
  w.Begin(tag);
  w.U32(count);
  w.U32(stride);
  w.U32(format);
  w.Bytes(vertices);
  w.End();
}

void WriteSegmentIndices(ChunkWriter& w, std::span<const uint16_t> indices) {
  w.Begin("IBUF");
  w.U32(static_cast<uint32_t>(indices.size()));
  for (uint16_t i : indices) w.U16(i);
  w.End();
}

void WriteSegmentBoneMap(ChunkWriter& w, std::span<const uint8_t> map) {
  w.Begin("BMAP");
  w.U32(static_cast<uint32_t>(map.size()));
  w.Bytes(map);
  w.End();
}

void WriteSegmentSkin(ChunkWriter& w, uint32_t vertexCount, uint32_t m,
                      std::span<const uint8_t> skin) {
  w.Begin("SKIN");
  w.U32(vertexCount);
  w.U32(m);
  w.Bytes(skin);
  w.End();
}
