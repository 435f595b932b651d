#include "render/pcVuvPrimitive.h"

#include "core/VekNotBuilt.h"

pcVuvPrimitive* pcVuvPrimitive::Create(Type type, uint32_t primitiveCount, uint32_t formatFlags,
                                       uint32_t vertexCount, uint32_t startVertex) {
  auto* made = new pcVuvPrimitive;
  made->mType = type;
  made->mPrimitiveCount = primitiveCount;
  made->mFormatFlags = formatFlags;
  made->mVertexCount = vertexCount;
  made->mStartVertex = startVertex;
  return made;
}

uint32_t pcVuvPrimitive::PrimitiveCount(uint32_t type, uint32_t n) {
  switch (type) {
    case kPointList: return n;
    case kLineList: return n / 2;
    case kLineStrip: return n >= 1 ? n - 1 : 0;
    case kTriangleList: return n / 3;
    case kTriangleStrip:
    case kTriangleFan: return n >= 2 ? n - 2 : 0;
    default: return 0;
  }
}

void pcVuvPrimitive::Draw(bool) const { VEK_NOT_BUILT("pcVuvPrimitive::Draw"); }
