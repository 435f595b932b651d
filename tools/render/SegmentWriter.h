#pragma once
// The children of a "segm" chunk as vuv::segment::Read reads them, one call per child so that
// tests can write them in any order (and write inconsistent ones). Wrap them in
// w.Begin("segm") ... w.End().

#include <cstdint>
#include <span>
#include <string>

#include "core/VuvColor.h"

class ChunkWriter;

// "INFO": primitive type, vertex count, primitive count.
void WriteSegmentInfo(ChunkWriter& w, uint32_t type, uint32_t vertexCount, uint32_t primitiveCount);
// "MTRL": flags; with bit 0x20 the data integer and a colour (written as a D3DCOLOR), with bit
// 0x10 the two data floats.
void WriteSegmentMaterial(ChunkWriter& w, uint32_t flags, float data0 = 0.0f, float data1 = 0.0f,
                          VuvColor colour = VuvColor::BLACK);
// "RTYP", "MNAM", "BNAM": one string.
void WriteSegmentString(ChunkWriter& w, const char (&tag)[5], const std::string& text);
// "TNAM": slot, texture name.
void WriteSegmentTexture(ChunkWriter& w, uint32_t slot, const std::string& name);
// "VBUF" or "VDAT": count, stride, format, then the vertex bytes.
void WriteSegmentVertices(ChunkWriter& w, const char (&tag)[5], uint32_t count, uint32_t stride,
                          uint32_t format, std::span<const uint8_t> vertices);
// "IBUF": count, then the 16-bit indices.
void WriteSegmentIndices(ChunkWriter& w, std::span<const uint16_t> indices);
// "BMAP": count, then the skeleton bone of each palette entry.
void WriteSegmentBoneMap(ChunkWriter& w, std::span<const uint8_t> map);
// "SKIN": vertex count, weights per vertex m, then per vertex m - 1 weight bytes and m slots.
void WriteSegmentSkin(ChunkWriter& w, uint32_t vertexCount, uint32_t m,
                      std::span<const uint8_t> skin);
