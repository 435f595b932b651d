#pragma once
// "modl" chunks as VuvModel::Read reads them, one call per child so that tests can write
// them in any order: "INFO" (skinning kind, segment count, an unused word, first box, total
// box, second count, vertex count), "NAME", "NODE", "XFRM", "SPHR"; segments come from the
// segment writer, shadows from the shadow writer. Wrap them in w.Begin("modl") ... w.End().
//
// Box models: a model of axis-aligned boxes drawn by the normal shader with one texture,
// each box a rigid segment hung on a bone, or all boxes in one software-skinned segment with
// each box weighted fully to its bone.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ChunkWriter;

using ModelVector = std::array<float, 3>;

struct ModelInfoDesc {
  uint32_t skinningKind = 0;  // 1 hard-skinned, 2 hard-skinned without skinning support
  uint32_t segmentCount = 0;
  ModelVector firstMin{}, firstMax{}, totalMin{}, totalMax{};
  uint32_t secondCount = 0;
  uint32_t vertexCount = 0;
};

void WriteModelInfo(ChunkWriter& w, const ModelInfoDesc& info);
// "NAME" or "NODE".
void WriteModelString(ChunkWriter& w, const char (&tag)[5], const std::string& text);
// "XFRM": rows X axis, Y axis, Z axis, translation.
void WriteModelTransform(ChunkWriter& w, const std::array<float, 12>& rows);
void WriteModelSphere(ChunkWriter& w, float x, float y, float z, float radius);

// One box in the space of its bone's bind pose (model space for a model without bones).
struct ModelBox {
  ModelVector min{}, max{};
  std::string bone;  // the bone it hangs on ("" for none)
};

// Vertex layout of box models: position, normal, one texture coordinate pair.
inline constexpr uint32_t kModelBoxFormat = 0x222;
inline constexpr uint32_t kModelBoxStride = 32;
// The vertex colour bit of a format (a 4-byte colour after the normal).
inline constexpr uint32_t kModelColourBit = 0x80;

// A triangle mesh for a model: positions (x, y, z per vertex) and triangles, each wound
// counter-clockwise seen from its front (written the other way round, as the device culls).
struct ModelMesh {
  std::vector<float> positions;
  std::vector<uint16_t> triangles;
  std::vector<float> uvs;  // u, v per position; empty: (x, z) / 4, the texture laid flat
};

// How a box model's vertices are stored. Plain: float positions, and the model's two boxes
// equal. With compressedPositions, each position is four 16-bit words (the fourth 0) against
// the model's vertex box, the enclosure of the boxes, as a device in geometry mode 1 reads
// them; the model's total box is the vertex box grown by totalMargin on every side (a total
// box may enclose more than the vertices: what the model holds or swings through), so a
// reader that decodes against the wrong box is seen.
struct BoxModelForm {
  bool compressedPositions = false;
  float totalMargin = 0.0f;
};

// The 16-bit word a compressed coordinate p is stored as in a box from lo to hi: steps of
// (hi - lo) / 65535 from -32767 at lo to 32767 at hi, truncated toward zero.
int16_t CompressedModelCoordinate(float p, float lo, float hi);

// A rigid "segm" of the normal shader with the texture: the boxes (one bone for all: the
// first box's), or the mesh with flat normals. Compressed positions are stored against the
// vertex box given (vertexBox null: float positions).
void WriteBoxSegment(ChunkWriter& w, const std::vector<ModelBox>& boxes, const std::string& texture,
                     const ModelBox* vertexBox = nullptr);
void WriteMeshSegment(ChunkWriter& w, const ModelMesh& mesh, const std::string& texture);
// A software-skinned "segm": every box weighted fully to its bone; bones holds the skeleton's
// bone names in index order (the bone map of the segment follows the boxes' bones).
void WriteSkinnedBoxSegment(ChunkWriter& w, const std::vector<ModelBox>& boxes,
                            const std::vector<std::string>& bones, const std::string& texture,
                            const ModelBox* vertexBox = nullptr);

// A whole "modl" of boxes: with skinned, one software-skinned segment; otherwise one rigid
// segment per box. The boxes are in model space; the total box and the sphere enclose them.
void WriteBoxModel(ChunkWriter& w, const std::string& name, const std::vector<ModelBox>& boxes,
                   const std::vector<std::string>& bones, const std::string& texture,
                   bool skinned, const BoxModelForm& form = {});
// A whole "modl" of one rigid box segment that also carries a CPU stencil shadow volume of
// the same box (a scenery prop that casts its shadow).
void WriteShadowedBoxModel(ChunkWriter& w, const std::string& name, const ModelBox& box,
                           const std::string& texture);
// A whole "modl" of one rigid mesh segment.
void WriteMeshModel(ChunkWriter& w, const std::string& name, const ModelMesh& mesh,
                    const std::string& texture);

// How a segment is drawn: its render type, its material ("MTRL" flags and, with flag 0x10,
// the two data floats) and its textures in slot order. A panel gives each quad its own.
struct SegmentShading {
  std::string renderType;
  uint32_t flags = 0;
  float data0 = 0.0f, data1 = 0.0f;
  std::vector<std::string> textures;
};

// Panel layout: upright square quads facing +z side by side along x, centred on x = 0, each
// kPanelQuadSide wide with kPanelQuadGap between them, from y = kPanelQuadBottom up. Texture u
// runs 0 to 1 along +x, v 0 to 1 from the top down.
inline constexpr float kPanelQuadSide = 1.6f;
inline constexpr float kPanelQuadGap = 0.4f;
inline constexpr float kPanelQuadBottom = 0.2f;

// A whole "modl" of one rigid segment per quad.
void WritePanelModel(ChunkWriter& w, const std::string& name,
                     const std::vector<SegmentShading>& quads);

// A whole "modl" of one rigid box segment drawn as the shading says (a glowing tracer, a small
// thrown charge): the box in model space, as a shot draws it round its position.
void WriteShadedBoxModel(ChunkWriter& w, const std::string& name, const ModelBox& box,
                         const SegmentShading& shading);
