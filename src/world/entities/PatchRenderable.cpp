/*
 * Keeps the buffers, shaders and primitives of one patch type and refills its vertices each time
 * Fill runs. Fill calls Begin to make the vertex buffer and both primitives, WriteSorted to write
 * the quads far to near, and End to unlock. The index buffers are built once: since quad 0 is the
 * farthest after each fill, counting quads up or down gives either drawing order from the same
 * vertices. Derived classes supply the record positions and the corners.
 */
#include "world/entities/PatchRenderable.h"

#include <cstring>

#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexBuffer.h"
#include "render/shaders/pcVuvShader.h"

namespace {

// Past any depth a record of a type can have: the heap's sentinel.
constexpr float kHeapSentinel = 1000000.0f;

// Takes the pointer by reference and nulls it, so a second release does nothing and later null
// checks hold.
void ReleaseRef(auto*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

}  // namespace

// Each quad becomes the triangles 0-1-2 and 0-2-3 of its four vertices. With count 3 and
// descending, the first quad is 2 and gives 8, 9, 10, 8, 10, 11. Indices are 16 bits wide, which
// limits a set to 16384 quads.
void PatchRenderable::WriteQuadIndices(uint16_t* out, int32_t count, bool descending) {
  for (int32_t k = 0; k < count; ++k) {
    const int32_t q = descending ? count - 1 - k : k;
    const uint16_t base = static_cast<uint16_t>(4 * q);
    const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2),
                              base, uint16_t(base + 2), uint16_t(base + 3)};
    std::memcpy(out + 6 * k, quad, sizeof quad);
  }
}

// When sDraw is set it replaces the renderer call completely.
void PatchRenderable::Draw(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                           const VuvColor& color, uint32_t flags) {
  if (sDraw != nullptr) {
    sDraw(prim, shader, world, color, flags);
    return;
  }
  VuvRenderer::pcRenderPrimitive(prim, shader, world, color, flags, nullptr, 0, nullptr, false);
}

// Layout 0 alternates a texture and its mirror image, layout 1 cuts a 2 x 2 atlas, layout 2
// has four narrow standing cells in one half and two wide bent cells in the other.
const PatchRenderable::Corner PatchRenderable::s_TexCoords[3][6][4] = {
    {{{0, 1}, {1, 1}, {0, 0}, {1, 0}},
     {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
     {{0, 1}, {1, 1}, {0, 0}, {1, 0}},
     {{1, 1}, {0, 1}, {1, 0}, {0, 0}},
     {},
     {}},
    {{{0, 1}, {0.5f, 1}, {0, 0.5f}, {0.5f, 0.5f}},
     {{0.5f, 1}, {1, 1}, {0.5f, 0.5f}, {1, 0.5f}},
     {{0, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0.5f, 0}},
     {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 0}, {1, 0}},
     {},
     {}},
    {{{0, 0.5f}, {0.25f, 0.5f}, {0, 0}, {0.25f, 0}},
     {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0}, {0.5f, 0}},
     {{0.5f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0}, {0.75f, 0}},
     {{0.75f, 0.5f}, {1, 0.5f}, {0.75f, 0}, {1, 0}},
     {{0, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0.5f, 1}},
     {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}, {1, 1}}},
};

// The same cells as s_TexCoords with 2047 for 1, so the two tables must change together. Where
// cells meet, each keeps its own step: 0.5 is 1023 for the cell that ends there and 1024 for the
// one that begins.
const PatchRenderable::CompressedCorner PatchRenderable::s_CompressedTexCoords[3][6][4] = {
    {{{0, 2047}, {2047, 2047}, {0, 0}, {2047, 0}},
     {{2047, 2047}, {0, 2047}, {2047, 0}, {0, 0}},
     {{0, 2047}, {2047, 2047}, {0, 0}, {2047, 0}},
     {{2047, 2047}, {0, 2047}, {2047, 0}, {0, 0}},
     {},
     {}},
    {{{0, 2047}, {1023, 2047}, {0, 1024}, {1023, 1024}},
     {{1024, 2047}, {2047, 2047}, {1024, 1024}, {2047, 1024}},
     {{0, 1023}, {1023, 1023}, {0, 0}, {1023, 0}},
     {{1024, 1023}, {2047, 1023}, {1024, 0}, {2047, 0}},
     {},
     {}},
    {{{0, 1023}, {511, 1023}, {0, 0}, {511, 0}},
     {{512, 1023}, {1023, 1023}, {512, 0}, {1023, 0}},
     {{1024, 1023}, {1535, 1023}, {1024, 0}, {1535, 0}},
     {{1536, 1023}, {2047, 1023}, {1536, 0}, {2047, 0}},
     {{0, 1024}, {1023, 1024}, {0, 2047}, {1023, 2047}},
     {{1024, 1024}, {2047, 1024}, {1024, 2047}, {2047, 2047}}},
};

// A half box of 50 gives 32767.5 / 50 = 655.35 steps per unit, which spreads the box over the
// 16-bit range. Without rendering no shaders or index buffers are made, but the heap is, so
// WriteSorted can still fill a caller's buffer.
PatchRenderable::PatchRenderable(int32_t count, float halfBox, int32_t layout,
                                 uint32_t textureHash)
    : Renderable(RENDERABLE_PHASE_PRE_NEAR),
      mLayout(layout),
      mCount(count),
      mScaleCompressed(32767.5f / halfBox),
      mBox(-halfBox, -halfBox, -halfBox, halfBox, halfBox, halfBox) {
  const bool compressed = VuvRenderer::pcGetGeometryMode() == 1;
  const uint32_t format = compressed ? kCompressedFormat : kFloatFormat;
  if (!SKRenderer::sNoRender) {
    mShaderBlend = pcVuvShader::Create(kFoliageShader, format, &textureHash, 1, 0x10006,
                                       VuvColor::WHITE, VuvColor::BLACK);
    mShaderOpaque = pcVuvShader::Create(kFoliageShader, format, &textureHash, 1, 0x10002,
                                        VuvColor::WHITE, VuvColor::BLACK);
  }
  if (mCount > 0 && !SKRenderer::sNoRender) {
    const uint32_t indexCount = 6u * uint32_t(mCount);
    mIndicesFrontToBack = pcVuvIndexBuffer::Create(indexCount, true, true);
    mIndicesBackToFront = pcVuvIndexBuffer::Create(indexCount, true, true);
    if (mIndicesFrontToBack != nullptr) {
      uint16_t* out = mIndicesFrontToBack->Lock(indexCount, mFrontToBackStart);
      // Vertices lie far to near, so front to back means counting the quads down.
      if (out != nullptr) WriteQuadIndices(out, mCount, true);
      mIndicesFrontToBack->Unlock();
    }
    if (mIndicesBackToFront != nullptr) {
      uint16_t* out = mIndicesBackToFront->Lock(indexCount, mBackToFrontStart);
      if (out != nullptr) WriteQuadIndices(out, mCount, false);
      mIndicesBackToFront->Unlock();
    }
  }
  if (mCount > 0) mHeap = new VekHeap<int32_t, float>(mCount, kHeapSentinel);
  Activate(0);
}

PatchRenderable::~PatchRenderable() {
  // Leaves the render phase before the objects it would use are released.
  Deactivate();
  ReleaseRef(mPrimBackToFront);
  ReleaseRef(mPrimFrontToBack);
  ReleaseRef(mVertexBuffer);
  ReleaseRef(mIndicesFrontToBack);
  ReleaseRef(mIndicesBackToFront);
  ReleaseRef(mShaderBlend);
  ReleaseRef(mShaderOpaque);
  delete mHeap;
}

void PatchRenderable::Fill(uint32_t flags) {
  // Stored even when there is no camera. RenderMaxDist compares it with its own pass before it
  // uses the primitives.
  mReflectionPass = (flags & kReflectionPass) != 0;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (camera == nullptr) return;
  Begin();
  if (mWritePointer != nullptr) WriteSorted(camera->GetMatrix(), mCompressed, mWritePointer);
  End();
}

void PatchRenderable::WriteSorted(const VekMatrix& camera, bool compressed, uint8_t* out) {
  mCompressed = compressed;
  mWritePointer = out;
  const VekVector3 z = camera.GetZAxis();
  SetCameraVectors(camera.GetXAxis(), camera.GetYAxis(), z, Scale());
  if (mHeap == nullptr) return;
  // z points from the scene toward the camera, so the negated product grows with distance:
  // products of 3 and -2 give keys -3 and 2, and the second, farther record comes out first. The
  // camera position is left out because it would shift all keys by the same amount.
  for (int32_t i = 0; i < mCount; ++i) mHeap->Push(i, -DotProduct(RecordPosition(i), z));
  while (!mHeap->IsEmpty()) {
    WriteRecord(mHeap->Get(0));
    mHeap->Pop();
  }
  mWritePointer = nullptr;
}

void PatchRenderable::Begin() {
  mCompressed = VuvRenderer::pcGetGeometryMode() == 1;
  const uint32_t stride = mCompressed ? kCompressedStride : kFloatStride;
  const uint32_t format = mCompressed ? kCompressedFormat : kFloatFormat;
  // The old primitives go first, so the early returns below leave none behind and the patches of
  // this type are not drawn.
  ReleaseRef(mPrimBackToFront);
  ReleaseRef(mPrimFrontToBack);
  if (mCount <= 0 || SKRenderer::sNoRender || mIndicesBackToFront == nullptr ||
      mIndicesFrontToBack == nullptr) {
    return;
  }
  const uint32_t vertices = 4u * uint32_t(mCount);
  mVertexBuffer = pcVuvVertexBuffer::Create(vertices, stride, false, true);
  if (mVertexBuffer == nullptr) return;
  uint32_t startVertex = 0;
  // The lock must precede the primitives, since it sets the startVertex they are created with.
  mWritePointer = static_cast<uint8_t*>(mVertexBuffer->Lock(vertices, startVertex));
  const uint32_t triangles = 2u * uint32_t(mCount);
  mPrimBackToFront = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, triangles, format,
                                            vertices, startVertex, mVertexBuffer,
                                            mBackToFrontStart, mIndicesBackToFront);
  mPrimFrontToBack = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleList, triangles, format,
                                            vertices, startVertex, mVertexBuffer,
                                            mFrontToBackStart, mIndicesFrontToBack);
  if (mPrimBackToFront != nullptr) mPrimBackToFront->SetBoundingBox(mBox);
  if (mPrimFrontToBack != nullptr) mPrimFrontToBack->SetBoundingBox(mBox);
}

void PatchRenderable::End() {
  if (mVertexBuffer != nullptr) {
    mWritePointer = nullptr;
    mVertexBuffer->Unlock();
    // Drops only this object's reference; the primitives still need the buffer when they are drawn
    // later.
    ReleaseRef(mVertexBuffer);
  }
  mWritePointer = nullptr;
}

void PatchRenderable::WriteVertex(const VekVector3& p, const VuvColor& color, float u, float v,
                                  int16_t cu, int16_t cv) {
  const uint8_t bgra[4] = {color.b, color.g, color.r, color.a};
  if (mCompressed) {
    // Positions arrive already multiplied by Scale(), so they are only cut to 16 bits here. A
    // compressed vertex takes 8 + 4 + 4 = 16 bytes, a float one 12 + 4 + 8 = 24; these offsets
    // must match the vertex formats and strides.
    const int16_t pos[4] = {LowBits16(p.x), LowBits16(p.y), LowBits16(p.z), 0};
    const int16_t uv[2] = {cu, cv};
    std::memcpy(mWritePointer, pos, 8);
    std::memcpy(mWritePointer + 8, bgra, 4);
    std::memcpy(mWritePointer + 12, uv, 4);
    mWritePointer += kCompressedStride;
  } else {
    const float pos[3] = {p.x, p.y, p.z};
    const float uv[2] = {u, v};
    std::memcpy(mWritePointer, pos, 12);
    std::memcpy(mWritePointer + 12, bgra, 4);
    std::memcpy(mWritePointer + 16, uv, 8);
    mWritePointer += kFloatStride;
  }
}
