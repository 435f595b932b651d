/*
 * Ties a range of vertices and, optionally, 16-bit indices to a primitive type and count, and
 * issues the Direct3D 9 draw for it. One factory wraps data already in buffers; the other makes
 * buffers that are filled through the Begin and End pairs. Those locks rewrite the start offsets
 * that Draw passes to the device, so filling must come before drawing.
 */
#include "render/pcVuvPrimitive.h"

#include "port/d3d/BXIDirect3DDevice.h"
#include "port/d3d/BXIDirect3DVertexBuffer.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexBuffer.h"

pcVuvPrimitive::~pcVuvPrimitive() {
  if (mVertexBuffer) mVertexBuffer->Release();
  if (mIndexBuffer) mIndexBuffer->Release();
}

pcVuvPrimitive* pcVuvPrimitive::Create(Type type, uint32_t primitiveCount, uint32_t formatFlags,
                                       uint32_t vertexCount, uint32_t startVertex,
                                       pcVuvVertexBuffer* vertexBuffer, uint32_t startIndex,
                                       pcVuvIndexBuffer* indexBuffer) {
  auto* made = new pcVuvPrimitive;
  made->mType = type;
  made->mPrimitiveCount = primitiveCount;
  made->mFormatFlags = formatFlags;
  made->mVertexCount = vertexCount;
  made->mStartVertex = startVertex;
  made->mStartIndex = startIndex;
  made->mVertexBuffer = vertexBuffer;
  // The primitive takes its own reference, so the caller still has to release the one it holds.
  if (vertexBuffer) vertexBuffer->AddRef();
  made->mIndexBuffer = indexBuffer;
  if (indexBuffer) indexBuffer->AddRef();
  return made;
}

pcVuvPrimitive* pcVuvPrimitive::Create(Type type, uint32_t formatFlags, uint32_t stride,
                                       uint32_t vertexCount, uint32_t indexCount, bool isStatic) {
  auto* made = new pcVuvPrimitive;
  made->mType = type;
  made->mFormatFlags = formatFlags;
  made->mVertexCount = vertexCount;
  made->mIndexCount = indexCount;
  made->mVertexBuffer = pcVuvVertexBuffer::Create(vertexCount, stride, isStatic, true);
  if (indexCount != 0) made->mIndexBuffer = pcVuvIndexBuffer::Create(indexCount, isStatic, true);
  // Indices decide the count when there are any: a triangle list of 4 vertices and 6 indices gives
  // 6 / 3 = 2 primitives.
  made->mPrimitiveCount = PrimitiveCount(type, indexCount != 0 ? indexCount : vertexCount);
  return made;
}

uint32_t pcVuvPrimitive::PrimitiveCount(uint32_t type, uint32_t n) {
  switch (type) {
    case kPointList: return n;
    case kLineList: return n / 2;
    // The guard keeps the unsigned subtraction from wrapping: n = 0 gives 0, not 4294967295.
    case kLineStrip: return n >= 1 ? n - 1 : 0;
    case kTriangleList: return n / 3;
    case kTriangleStrip:
    case kTriangleFan: return n >= 2 ? n - 2 : 0;
    default: return 0;
  }
}

void* pcVuvPrimitive::BeginVertexData() {
  return mVertexBuffer ? mVertexBuffer->Lock(mVertexCount, mStartVertex) : nullptr;
}

void pcVuvPrimitive::EndVertexData() {
  if (mVertexBuffer) mVertexBuffer->Unlock();
}

uint16_t* pcVuvPrimitive::BeginIndexData() {
  return mIndexBuffer ? mIndexBuffer->Lock(mIndexCount, mStartIndex) : nullptr;
}

void pcVuvPrimitive::EndIndexData() {
  if (mIndexBuffer) mIndexBuffer->Unlock();
}

void pcVuvPrimitive::Draw(bool) const {
  VuvRenderer::pcSetStreamSource(0, mVertexBuffer);
  IDirect3DDevice9* device = VuvRenderer::pcGetDevice();
  if (!device) return;
  if (mIndexBuffer) {
    device->SetIndices(mIndexBuffer->GetDeviceBuffer());
    // mStartVertex is the base vertex added to each index, so indices numbered from 0 stay valid
    // wherever the lock placed the vertices.
    device->DrawIndexedPrimitive(mType, static_cast<int32_t>(mStartVertex), 0, mVertexCount,
                                 mStartIndex, mPrimitiveCount);
  } else if (mPrimitiveCount != 0) {
    device->DrawPrimitive(mType, mStartVertex, mPrimitiveCount);
  }
}
