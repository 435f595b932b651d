#pragma once
// The two kinds of model segment and the "segm" reader:
//  - pcShaderSegment: geometry in the shared static device buffers, drawn rigid or with a
//    matrix palette by the device;
//  - pcSoftwareSkinnedShaderSegment: vertices kept in memory with per-vertex bone weights,
//    blended on the processor into a dynamic buffer at every draw.
// A segment holds one reference to its shader and its buffers (or primitive). The reader
// checks every count, index and palette slot against its table and drops an inconsistent
// segment with a warning, so drawing never reads outside its arrays.

#include <cstdint>
#include <string>
#include <vector>

#include "core/VekBox.h"
#include "render/VuvSegment.h"

class pcVuvIndexBuffer;
class pcVuvPrimitive;
class pcVuvShader;
class VuvModel;
class VekFileChunk;
class VekMemChunk;

// Material flags the reader adjusts.
inline constexpr uint32_t MATERIAL_DYNAMICLIT = 0x1;
inline constexpr uint32_t MATERIAL_HARDEDGED = 0x2;
inline constexpr uint32_t MATERIAL_TRANSPARENT = 0x4;
inline constexpr uint32_t MATERIAL_DATA = 0x10;
inline constexpr uint32_t MATERIAL_DATACOLOR = 0x20;
inline constexpr uint32_t MATERIAL_VERTEXLIT = 0x40;
inline constexpr uint32_t MATERIAL_ADDITIVE = 0x80;
inline constexpr uint32_t MATERIAL_DOUBLESIDED = 0x10000;
inline constexpr uint32_t MATERIAL_ZWRITEPASS_BACKFACESFIRST = 0x00C00000;
// The render type every segment falls back to.
inline constexpr uint32_t kNormalRenderType = 0xE68B9C52u;

namespace vuv::segment {

// Reads a "segm" chunk of a model: the new segment, or null when it is inconsistent (with a
// warning). A bone name ("BNAM") that the model's skeleton does not hold leaves the segment on
// bone 0 and is handed back in unknownBone (when given), for the model to say once.
VuvSegment* Read(VekFileChunk& chunk, const VuvModel* model, std::string* unknownBone = nullptr);
VuvSegment* Read(VekMemChunk& chunk, const VuvModel* model, std::string* unknownBone = nullptr);

// Blends count vertices of stride bytes from `from` into `to` (which holds a copy of them)
// with skin data of m weights per vertex (m - 1 weight bytes, then m palette slots) and the
// palette. Position, and by the format normal, tangent and binormal, are transformed; other
// formats go out as stored. Slots must be below the palette size (the reader checks them).
void SkinVertices(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t stride,
                  uint32_t format, const uint8_t* skin, uint32_t m, const VekMatrix* palette);
// The number of three-float vectors skinned per vertex for a format (1 position, 2 with the
// normal, 4 with tangent and binormal); 0 when the vertices go out unskinned.
uint32_t SkinnedVectors(uint32_t format);

}  // namespace vuv::segment

// What both kinds share: the shader made for the segment (one reference held) and the render
// flags added at every draw; the shader answers for the render type, states and transparency.
class pcShadedSegmentBase : public VuvSegment {
 public:
  uint32_t GetRenderTypeHash() const override;
  VuvShadingState* CreateShadingState() const override;
  void SetData(float a, float b) override;
  bool IsTransparent() const override;
  bool IsLit() const override;
  pcVuvShader* GetShader() const { return mShader; }
  uint32_t GetRenderFlags() const { return mRenderFlags; }

 protected:
  pcShadedSegmentBase(pcVuvShader* shader, uint32_t renderFlags)
      : mShader(shader), mRenderFlags(renderFlags) {}
  void ReleaseShader();

  pcVuvShader* mShader;
  uint32_t mRenderFlags;
};

class pcShaderSegment : public pcShadedSegmentBase {
 public:
  // Takes over the references to the primitive and the shader.
  pcShaderSegment(pcVuvPrimitive* primitive, pcVuvShader* shader, uint32_t renderFlags);
  ~pcShaderSegment() override;

  void Render(const VekMatrix* world, const VekMatrix* palette, int paletteSize, uint32_t flags,
              const VuvColor& colour, VuvShadingState* state) const override;
  void Free() override;
  bool IsVertexLit() const override;

  pcVuvPrimitive* GetPrimitive() const { return mPrimitive; }

 private:
  pcVuvPrimitive* mPrimitive;
};

class pcSoftwareSkinnedShaderSegment : public pcShadedSegmentBase {
 public:
  struct Geometry {
    std::vector<uint8_t> vertices;  // vertexCount x stride
    std::vector<uint8_t> skin;      // vertexCount x (2m - 1)
    uint32_t m = 0;
    uint32_t stride = 0;
    pcVuvIndexBuffer* indexBuffer = nullptr;  // reference taken over
    uint32_t primitiveType = 0;
    uint32_t startIndex = 0;
    uint32_t primitiveCount = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t format = 0;
    VekBox box{gVectorZero, gVectorZero};
  };
  // Takes over the index buffer's and the shader's references.
  pcSoftwareSkinnedShaderSegment(Geometry geometry, pcVuvShader* shader, uint32_t renderFlags);
  ~pcSoftwareSkinnedShaderSegment() override;

  void Render(const VekMatrix* world, const VekMatrix* palette, int paletteSize, uint32_t flags,
              const VuvColor& colour, VuvShadingState* state) const override;
  void Free() override;
  bool IsVertexLit() const override;

  // The skinned primitive of one draw (reference for the caller); null without a device
  // buffer.
  pcVuvPrimitive* _CreateSkinnedPrimitive(const VekMatrix* palette, int paletteSize,
                                          uint32_t m) const;
  const Geometry& GetGeometry() const { return mGeometry; }

 private:
  Geometry mGeometry;
};
