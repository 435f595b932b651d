#pragma once
// pcVuvPrimitive: the unit every drawing subsystem hands to the renderer: a Direct3D 9
// primitive type and count, the Vuv vertex format flags of its vertices and a bounding box
// (for compressed positions, the box they were quantised in). Render items hold primitives by
// reference. The device buffers behind a primitive come with the vertex and index buffers;
// until then a primitive carries only what sorting and shading read, and Draw issues nothing.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekRef.h"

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

  // A primitive of the type over vertexCount vertices from startVertex (reference count 1,
  // the caller's).
  static pcVuvPrimitive* Create(Type type, uint32_t primitiveCount, uint32_t formatFlags,
                                uint32_t vertexCount, uint32_t startVertex);
  // Primitives of a type drawn from n indices (or vertices): point list n, line list n / 2,
  // line strip n - 1, triangle list n / 3, strip and fan n - 2 (never below 0), other types 0.
  static uint32_t PrimitiveCount(uint32_t type, uint32_t n);

  void SetBoundingBox(const VekBox& box) { mBox = box; }
  const VekBox& GetBoundingBox() const { return mBox; }
  uint32_t GetFormatFlags() const { return mFormatFlags; }
  uint32_t GetType() const { return mType; }
  uint32_t GetPrimitiveCount() const { return mPrimitiveCount; }
  uint32_t GetVertexCount() const { return mVertexCount; }
  uint32_t GetStartVertex() const { return mStartVertex; }
  void Draw(bool = false) const;

 private:
  pcVuvPrimitive() { mRefState = kNewState; }
  ~pcVuvPrimitive() override = default;

  uint32_t mType = 0;
  uint32_t mStartVertex = 0;
  uint32_t mPrimitiveCount = 0;
  uint32_t mVertexCount = 0;
  uint32_t mFormatFlags = 0;
  VekBox mBox{gVectorZero, gVectorZero};
};
