/*
 * Turns boxes, triangle meshes and panel quads into "modl" chunks. Each shape is first gathered in
 * memory as vertices and 16-bit indices, then written as a rigid or a skinned segment, with shared
 * helpers for the shading and the vertex bytes. The whole-model functions write the name and
 * "INFO" ahead of the segments, so they work out the counts and enclosing boxes from their input,
 * and these must agree with what the segment writers emit afterwards. The only state passed along
 * is the ChunkWriter: output follows call order, and every Begin needs its End.
 */
#include "tools/render/ModelWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "tools/chunk/ChunkWriter.h"
#include "tools/render/SegmentWriter.h"
#include "tools/render/ShadowWriter.h"

namespace {

constexpr uint32_t kTriangleList = 4;  // the segment's primitive type
constexpr uint32_t kNormalMaterial = 0x1;  // lit by the lights as they move (dynamic)
const char kNormalRenderType[] = "Normal";

struct Vertex {
  float p[3], n[3], uv[2];
};
// VertexBytes copies the structs as they lie in memory, so padding or a new field would shift what
// is written; 3 + 3 + 2 floats make the 32 bytes.
static_assert(sizeof(Vertex) == kModelBoxStride);

// One segment's geometry before it is written. Indices count from the segment's first vertex and
// are 16 bits wide, so a segment can address 65536 vertices: 2730 boxes at 24 each.
struct Geometry {
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  // Filled by AppendBox alongside vertices, one entry each. Only the skinned writer reads it;
  // meshes and panels leave it empty.
  std::vector<uint8_t> slots;  // per vertex, its palette slot (skinned boxes)
};

// The 24 vertices (4 per face, flat normals) and 36 indices of a box; front faces are wound
// clockwise seen from outside, as the device culls.
void AppendBox(Geometry& g, const ModelBox& b, uint8_t slot) {
  struct Face {
    int axis;
    float sign;
  };
  const Face faces[6] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 1}, {2, -1}};
  for (const Face& f : faces) {
    // The two axes that span the face, taken cyclically so that u, v and the face's axis stay
    // right-handed: axis 1 gives u = 2 and v = 0. The winding chosen below depends on this.
    const int u = (f.axis + 1) % 3, v = (f.axis + 2) % 3;
    // Taken before the face's corners are added, so that the corner numbers 0 to 3 become indices
    // into the whole geometry; the second face of a first box starts at 4.
    const uint16_t base = uint16_t(g.vertices.size());
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corner) {
      Vertex vx = {};
      vx.p[f.axis] = f.sign > 0 ? b.max[size_t(f.axis)] : b.min[size_t(f.axis)];
      vx.p[u] = c[0] > 0 ? b.max[size_t(u)] : b.min[size_t(u)];
      vx.p[v] = c[1] > 0 ? b.max[size_t(v)] : b.min[size_t(v)];
      vx.n[f.axis] = f.sign;
      vx.uv[0] = c[0];
      vx.uv[1] = c[1];
      g.vertices.push_back(vx);
      g.slots.push_back(slot);
    }
    // (u, v) is right-handed about +axis: corners 0, 1, 2 run counter-clockwise seen from
    // outside the + face, so that face takes them backwards.
    const uint16_t ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
    for (uint16_t i : f.sign > 0 ? cw : ccw) g.indices.push_back(uint16_t(base + i));
  }
}

std::vector<uint8_t> VertexBytes(const std::vector<Vertex>& vertices) {
  std::vector<uint8_t> bytes(vertices.size() * sizeof(Vertex));
  // The data pointer of an empty vector may be null, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(bytes.data(), vertices.data(), bytes.size());
  return bytes;
}

// A compressed box vertex: four 16-bit words of position (the fourth 0), then the normal and
// the texture coordinates as floats.
constexpr uint32_t kCompressedPositionBit = 0x1000;
// 28 bytes against the 32 of the float layout: the normal starts at byte 8 and the texture
// coordinates at byte 20.
constexpr uint32_t kCompressedStride = 8 + 12 + 8;

// Quantizes each position against the box and copies the rest unchanged. The same box must reach
// the reader, or the positions decode scaled and shifted.
std::vector<uint8_t> CompressedBytes(const std::vector<Vertex>& vertices, const ModelBox& box) {
  std::vector<uint8_t> bytes(vertices.size() * kCompressedStride, 0);
  for (size_t i = 0; i < vertices.size(); ++i) {
    uint8_t* out = bytes.data() + i * kCompressedStride;
    for (size_t a = 0; a < 3; ++a) {
      const float p = vertices[i].p[a];
      // The cast keeps the signed word's bit pattern, so that it can be split into bytes, low byte
      // first: -32767 becomes 0x8001 and is stored as 01 80. Bytes 6 and 7, the fourth word, keep
      // the zero the vector was filled with.
      const uint16_t q = uint16_t(CompressedModelCoordinate(p, box.min[a], box.max[a]));
      out[2 * a] = uint8_t(q & 0xFF);
      out[2 * a + 1] = uint8_t(q >> 8);
    }
    std::memcpy(out + 8, vertices[i].n, sizeof(vertices[i].n));
    std::memcpy(out + 20, vertices[i].uv, sizeof(vertices[i].uv));
  }
  return bytes;
}

// The vertex chunk of a box segment: float or compressed positions.
void WriteBoxVertices(ChunkWriter& w, const char (&tag)[5], const Geometry& g,
                      const ModelBox* vertexBox) {
  // Stride, format and bytes have to change together: the compressed form is 28 bytes with format
  // 0x1222, the float form 32 bytes with format 0x222.
  if (vertexBox) {
    WriteSegmentVertices(w, tag, uint32_t(g.vertices.size()), kCompressedStride,
                         kModelBoxFormat | kCompressedPositionBit,
                         CompressedBytes(g.vertices, *vertexBox));
  } else {
    WriteSegmentVertices(w, tag, uint32_t(g.vertices.size()), kModelBoxStride, kModelBoxFormat,
                         VertexBytes(g.vertices));
  }
}

void WriteShading(ChunkWriter& w, const SegmentShading& shading) {
  WriteSegmentMaterial(w, shading.flags, shading.data0, shading.data1);
  WriteSegmentString(w, "RTYP", shading.renderType);
  // A texture's place in the list is its slot number, so reordering the list changes which slot
  // each texture is bound to.
  for (size_t slot = 0; slot < shading.textures.size(); ++slot) {
    WriteSegmentTexture(w, uint32_t(slot), shading.textures[slot]);
  }
}

SegmentShading NormalShading(const std::string& texture) {
  return SegmentShading{kNormalRenderType, kNormalMaterial, 0.0f, 0.0f, {texture}};
}

// A "segm" of device-buffer geometry, hung on the bone when one is named.
// With colour, every vertex also carries a white colour (the foliage kind reads one) between
// its normal and its texture coordinates.
void WriteRigidSegment(ChunkWriter& w, const Geometry& g, const SegmentShading& shading,
                       const std::string& bone, bool colour = false,
                       const ModelBox* vertexBox = nullptr) {
  w.Begin("segm");
  WriteSegmentInfo(w, kTriangleList, uint32_t(g.vertices.size()), uint32_t(g.indices.size() / 3));
  WriteShading(w, shading);
  // The coloured layout always holds float positions; vertexBox has an effect only in the other
  // branch.
  if (colour) {
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    // 36 bytes: position at 0, normal at 12, colour at 24, texture coordinates at 28. The copies
    // below rely on these offsets.
    constexpr uint32_t kStride = kModelBoxStride + sizeof(kWhite);
    std::vector<uint8_t> bytes(g.vertices.size() * kStride);
    for (size_t i = 0; i < g.vertices.size(); ++i) {
      const Vertex& v = g.vertices[i];
      uint8_t* out = bytes.data() + i * kStride;
      std::memcpy(out, v.p, sizeof(v.p));
      std::memcpy(out + 12, v.n, sizeof(v.n));
      std::memcpy(out + 24, &kWhite, sizeof(kWhite));
      std::memcpy(out + 28, v.uv, sizeof(v.uv));
    }
    WriteSegmentVertices(w, "VBUF", uint32_t(g.vertices.size()), kStride,
                         kModelBoxFormat | kModelColourBit, bytes);
  } else {
    WriteBoxVertices(w, "VBUF", g, vertexBox);
  }
  WriteSegmentIndices(w, g.indices);
  if (!bone.empty()) WriteSegmentString(w, "BNAM", bone);
  w.End();
}

// Finds the smallest box round a flat list of x, y, z triples. An empty list gives a zero box, and
// a trailing incomplete triple is ignored.
void Enclose(const std::vector<float>& positions, ModelVector& min, ModelVector& max) {
  min = {0, 0, 0};
  max = {0, 0, 0};
  for (size_t i = 0; i + 2 < positions.size(); i += 3) {
    for (size_t k = 0; k < 3; ++k) {
      // The first point seeds both ends, so the zeros set above don't pull the box to the origin:
      // x values 5 and 2 give 2 to 5, not 0 to 5.
      min[k] = i == 0 ? positions[i + k] : std::min(min[k], positions[i + k]);
      max[k] = i == 0 ? positions[i + k] : std::max(max[k], positions[i + k]);
    }
  }
}

// The first box fits the positions tightly and the total box is that box grown by the margin: x
// from 0 to 2 with margin 0.5 gives a total of -0.5 to 2.5. The skinning kind and the second count
// stay 0.
void WriteEnclosingInfo(ChunkWriter& w, const std::vector<float>& positions, uint32_t segments,
                        uint32_t vertices, float totalMargin = 0.0f) {
  ModelInfoDesc info;
  Enclose(positions, info.firstMin, info.firstMax);
  for (size_t a = 0; a < 3; ++a) {
    info.totalMin[a] = info.firstMin[a] - totalMargin;
    info.totalMax[a] = info.firstMax[a] + totalMargin;
  }
  info.segmentCount = segments;
  info.vertexCount = vertices;
  WriteModelInfo(w, info);
}

}  // namespace

// The fields have no tags of their own, so their order is the format: three words, four corners of
// three floats, then two words, 68 bytes in all.
void WriteModelInfo(ChunkWriter& w, const ModelInfoDesc& info) {
  w.Begin("INFO");
  w.U32(info.skinningKind);
  w.U32(info.segmentCount);
  w.U32(0);
  for (const ModelVector* v : {&info.firstMin, &info.firstMax, &info.totalMin, &info.totalMax}) {
    for (float f : *v) w.F32(f);
  }
  w.U32(info.secondCount);
  w.U32(info.vertexCount);
  w.End();
}

void WriteModelString(ChunkWriter& w, const char (&tag)[5], const std::string& text) {
  w.Chunk(tag, text);
}

void WriteModelTransform(ChunkWriter& w, const std::array<float, 12>& rows) {
  w.Begin("XFRM");
  for (float f : rows) w.F32(f);
  w.End();
}

void WriteModelSphere(ChunkWriter& w, float x, float y, float z, float radius) {
  w.Begin("SPHR");
  w.F32(x);
  w.F32(y);
  w.F32(z);
  w.F32(radius);
  w.End();
}

int16_t CompressedModelCoordinate(float p, float lo, float hi) {
  // A box flat on this axis has no range to divide by, so its coordinates are all stored as 0.
  // Written as a negation, the test also catches a NaN bound.
  if (!(hi > lo)) return 0;
  // Maps lo to -32767.5 and hi to 32767.5, which truncate to -32767 and 32767. In a box from -1 to
  // 1, 0.5 gives 16383.75 and is stored as 16383. The clamp holds points outside the box at its
  // ends.
  const double q = (double(p) - lo) * (65535.0 / (double(hi) - lo)) - 32767.5;
  return int16_t(std::clamp(std::trunc(q), -32767.0, 32767.0));
}

void WriteBoxSegment(ChunkWriter& w, const std::vector<ModelBox>& boxes, const std::string& texture,
                     const ModelBox* vertexBox) {
  Geometry g;
  for (const ModelBox& b : boxes) AppendBox(g, b, 0);
  // Rigid segments don't use the palette slot, hence the 0 above. An empty list has no first box
  // to take a bone from, so no bone is named.
  WriteRigidSegment(w, g, NormalShading(texture), boxes.empty() ? std::string() : boxes[0].bone,
                    false, vertexBox);
}

void WriteMeshSegment(ChunkWriter& w, const ModelMesh& mesh, const std::string& texture) {
  // Flat normals: three vertices of its own per triangle.
  Geometry g;
  // Every index in the mesh's triangles must have its three floats in positions, as no bounds are
  // checked here.
  const auto at = [&](uint16_t i) {
    return std::array<float, 3>{mesh.positions[3 * size_t(i)], mesh.positions[3 * size_t(i) + 1],
                                mesh.positions[3 * size_t(i) + 2]};
  };
  const auto uv = [&](uint16_t i, const std::array<float, 3>& p) {
    // Decided for each vertex: one past the end of a short uvs list takes the flat mapping, where
    // a point at x = 8, z = 4 gets (2, 1).
    if (2 * size_t(i) + 1 < mesh.uvs.size()) return std::array<float, 2>{mesh.uvs[2 * size_t(i)], mesh.uvs[2 * size_t(i) + 1]};
    return std::array<float, 2>{p[0] * 0.25f, p[2] * 0.25f};
  };
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const uint16_t ia = mesh.triangles[t], ib = mesh.triangles[t + 1], ic = mesh.triangles[t + 2];
    const std::array<float, 3> a = at(ia), b = at(ib), c = at(ic);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product is taken in the mesh's own order, before the corners are swapped below, so
    // it points to the front: (0,0,0), (1,0,0), (0,1,0) gives +z.
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // A triangle without area has a zero cross product; it keeps a zero normal instead of dividing
    // by zero.
    for (float& f : n) f = len > 0.0f ? f / len : 0.0f;
    // Counter-clockwise in the mesh, clockwise for the device.
    for (const auto& [p, i] : {std::pair{&a, ia}, std::pair{&c, ic}, std::pair{&b, ib}}) {
      const std::array<float, 2> tc = uv(i, *p);
      Vertex v = {{(*p)[0], (*p)[1], (*p)[2]}, {n[0], n[1], n[2]}, {tc[0], tc[1]}};
      // Indices simply count up, since the swap to a, c, b is already in the order the vertices
      // are added.
      g.indices.push_back(uint16_t(g.vertices.size()));
      g.vertices.push_back(v);
    }
  }
  WriteRigidSegment(w, g, NormalShading(texture), "");
}

void WriteSkinnedBoxSegment(ChunkWriter& w, const std::vector<ModelBox>& boxes,
                            const std::vector<std::string>& bones, const std::string& texture,
                            const ModelBox* vertexBox) {
  // The palette: one slot per distinct bone, in order of first use.
  std::vector<uint8_t> map;
  Geometry g;
  for (const ModelBox& b : boxes) {
    const auto bone = std::find(bones.begin(), bones.end(), b.bone);
    // A box whose bone isn't in the list falls to index 0, the first bone.
    const uint8_t index = bone == bones.end() ? 0 : uint8_t(bone - bones.begin());
    auto slot = std::find(map.begin(), map.end(), index);
    // Inserting can move the vector's storage, so the iterator is taken anew from insert. With
    // bones root, arm, head and boxes on head, arm, head, map becomes {2, 1} and the boxes get
    // slots 0, 1, 0.
    if (slot == map.end()) slot = map.insert(map.end(), index);
    AppendBox(g, b, uint8_t(slot - map.begin()));
  }
  w.Begin("segm");
  WriteSegmentInfo(w, kTriangleList, uint32_t(g.vertices.size()), uint32_t(g.indices.size() / 3));
  WriteShading(w, NormalShading(texture));
  WriteBoxVertices(w, "VDAT", g, vertexBox);
  WriteSegmentSkin(w, uint32_t(g.vertices.size()), 1, g.slots);  // one weight: just the slot
  WriteSegmentIndices(w, g.indices);
  WriteSegmentBoneMap(w, map);
  w.End();
}

void WriteBoxModel(ChunkWriter& w, const std::string& name, const std::vector<ModelBox>& boxes,
                   const std::vector<std::string>& bones, const std::string& texture,
                   bool skinned, const BoxModelForm& form) {
  std::vector<float> corners;
  for (const ModelBox& b : boxes) {
    // Two opposite corners are enough, as Enclose takes the minimum and maximum on each axis.
    corners.insert(corners.end(), b.min.begin(), b.min.end());
    corners.insert(corners.end(), b.max.begin(), b.max.end());
  }
  ModelBox vertexBox;
  Enclose(corners, vertexBox.min, vertexBox.max);
  // Encloses the same corners as the first box in "INFO", so a reader can decode the positions
  // with that box. The total box would be wrong once the margin isn't 0.
  const ModelBox* compressed = form.compressedPositions ? &vertexBox : nullptr;
  w.Begin("modl");
  WriteModelString(w, "NAME", name);
  WriteEnclosingInfo(w, corners, skinned ? 1 : uint32_t(boxes.size()), uint32_t(boxes.size() * 24),
                     form.totalMargin);
  if (skinned) {
    WriteSkinnedBoxSegment(w, boxes, bones, texture, compressed);
  } else {
    // Each box goes in a list of its own, so that its segment takes that box's bone rather than
    // the first one's.
    for (const ModelBox& b : boxes) WriteBoxSegment(w, {b}, texture, compressed);
  }
  w.End();
}

void WriteShadowedBoxModel(ChunkWriter& w, const std::string& name, const ModelBox& box,
                           const std::string& texture) {
  const std::vector<float> corners = {box.min[0], box.min[1], box.min[2],
                                      box.max[0], box.max[1], box.max[2]};
  w.Begin("modl");
  WriteModelString(w, "NAME", name);
  WriteEnclosingInfo(w, corners, 1, 24);
  WriteBoxSegment(w, {box}, texture);
  ShadowMeshDesc shadow = CubeShadowMesh();
  for (size_t i = 0; i < shadow.positions.size(); ++i) {
    const size_t axis = i % 3;
    // Stretches the cube to the box by the sign of each coordinate: negative goes to the box's
    // minimum on that axis, anything else to its maximum. Only positions change, so the rest of
    // the shadow mesh still fits.
    shadow.positions[i] = shadow.positions[i] < 0.0f ? box.min[axis] : box.max[axis];
  }
  w.Begin("shdw");
  WriteCpuShadow(w, 0, shadow);
  w.End();
  w.End();
}

void WriteMeshModel(ChunkWriter& w, const std::string& name, const ModelMesh& mesh,
                    const std::string& texture) {
  w.Begin("modl");
  WriteModelString(w, "NAME", name);
  // The vertex count is the number of triangle corners, not of positions, because WriteMeshSegment
  // shares no vertices. The box covers all positions, including any that no triangle uses.
  WriteEnclosingInfo(w, mesh.positions, 1, uint32_t(mesh.triangles.size()));
  WriteMeshSegment(w, mesh, texture);
  w.End();
}

void WritePanelModel(ChunkWriter& w, const std::string& name,
                     const std::vector<SegmentShading>& quads) {
  const float count = float(quads.size());
  // Half the row's width to the left of 0. Three quads take 3 * 1.6 + 2 * 0.4 = 5.6, so left is
  // -2.8 and the quads start at -2.8, -0.8 and 1.2; the last one ends at 2.8, which is -left.
  const float left = -0.5f * (count * kPanelQuadSide + (count - 1.0f) * kPanelQuadGap);
  const float top = kPanelQuadBottom + kPanelQuadSide;
  const std::vector<float> corners = {left, kPanelQuadBottom, 0.0f, -left, top, 0.0f};
  w.Begin("modl");
  WriteModelString(w, "NAME", name);
  WriteEnclosingInfo(w, corners, uint32_t(quads.size()), uint32_t(quads.size() * 4));
  for (size_t i = 0; i < quads.size(); ++i) {
    const float x0 = left + float(i) * (kPanelQuadSide + kPanelQuadGap), x1 = x0 + kPanelQuadSide;
    Geometry g;
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corner) {
      g.vertices.push_back(Vertex{{c[0] > 0 ? x1 : x0, c[1] > 0 ? top : kPanelQuadBottom, 0.0f},
                                  {0.0f, 0.0f, 1.0f},
                                  {c[0], 1.0f - c[1]}});
    }
    // Counter-clockwise seen from +z, so taken backwards for the device (as a box's + face).
    g.indices = {0, 2, 1, 0, 3, 2};
    // Quads of the "foliage" render type carry the vertex colour; the others use the plain 32-byte
    // layout.
    WriteRigidSegment(w, g, quads[i], "", quads[i].renderType == "foliage");
  }
  w.End();
}

void WriteShadedBoxModel(ChunkWriter& w, const std::string& name, const ModelBox& box,
                         const SegmentShading& shading) {
  const std::vector<float> corners = {box.min[0], box.min[1], box.min[2],
                                      box.max[0], box.max[1], box.max[2]};
  Geometry g;
  AppendBox(g, box, 0);
  w.Begin("modl");
  WriteModelString(w, "NAME", name);
  WriteEnclosingInfo(w, corners, 1, uint32_t(g.vertices.size()));
  WriteRigidSegment(w, g, shading, box.bone);
  w.End();
}
