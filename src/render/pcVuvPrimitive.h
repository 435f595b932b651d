#pragma once
// pcVuvPrimitive: the unit every drawing subsystem hands to the renderer: a range of vertices
// in a vertex buffer, optionally a range of 16-bit indices in an index buffer, the Direct3D 9
// primitive type and count, the Vuv vertex format flags of its vertices and a bounding box
// (for compressed positions, the box they were quantised in). Render items and segments hold
// primitives by reference; a primitive holds one on each of its buffers.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekRef.h"

class pcVuvIndexBuffer;
class pcVuvVertexBuffer;

class pcVuvPrimitive : public VekRef {
 public:
  // D3DPRIMITIVETYPE values.
  enum Type : uint32_t {
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
  };

  // A primitive over data already in buffers (each may be null; references taken). The index
  // count is 0 and the box is the caller's to set.
  static pcVuvPrimitive* Create(Type type, uint32_t primitiveCount, uint32_t formatFlags,
                                uint32_t vertexCount, uint32_t startVertex,
                                pcVuvVertexBuffer* vertexBuffer = nullptr, uint32_t startIndex = 0,
                                pcVuvIndexBuffer* indexBuffer = nullptr);
  // A primitive with its own share of buffers (an index buffer only when indexCount is not 0);
  // the primitive count follows from the type and the index count, else the vertex count.
  static pcVuvPrimitive* Create(Type type, uint32_t formatFlags, uint32_t stride,
                                uint32_t vertexCount, uint32_t indexCount, bool isStatic);
  // Primitives of a type drawn from n indices (or vertices): point list n, line list n / 2,
  // line strip n - 1, triangle list n / 3, strip and fan n - 2 (never below 0), other types 0.
  static uint32_t PrimitiveCount(uint32_t type, uint32_t n);

  // Locks the vertex (index) count and returns the write pointer (null when the lock fails);
  // the start vertex (index) becomes where the lock placed them.
  void* BeginVertexData();
  void EndVertexData();
  uint16_t* BeginIndexData();
  void EndIndexData();

  void SetBoundingBox(const VekBox& box) { mBox = box; }
  const VekBox& GetBoundingBox() const { return mBox; }
  uint32_t GetFormatFlags() const { return mFormatFlags; }
  uint32_t GetType() const { return mType; }
  uint32_t GetPrimitiveCount() const { return mPrimitiveCount; }
  uint32_t GetVertexCount() const { return mVertexCount; }
  uint32_t GetStartVertex() const { return mStartVertex; }
  uint32_t GetStartIndex() const { return mStartIndex; }
  pcVuvVertexBuffer* GetVertexBuffer() const { return mVertexBuffer; }
  // Binds the vertex buffer as stream 0 and draws; a non-indexed primitive of count 0 draws
  // nothing.
  void Draw(bool = false) const;

 private:
  pcVuvPrimitive() { mRefState = kNewState; }
  ~pcVuvPrimitive() override;

  pcVuvIndexBuffer* mIndexBuffer = nullptr;
  pcVuvVertexBuffer* mVertexBuffer = nullptr;
  uint32_t mType = 0;
  uint32_t mStartVertex = 0;
  uint32_t mStartIndex = 0;
  uint32_t mPrimitiveCount = 0;
  uint32_t mVertexCount = 0;
  uint32_t mIndexCount = 0;
  uint32_t mFormatFlags = 0;
  VekBox mBox{gVectorZero, gVectorZero};
};
