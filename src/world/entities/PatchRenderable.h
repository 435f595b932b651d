#pragma once
// PatchRenderable: the per-type render data shared by grass and leaf types. Once per render
// pass (phase 2) it sorts the type's records by depth, far first, and writes one camera-facing
// quad per record into a fresh dynamic vertex buffer; two primitives over that buffer draw
// the quads back to front and front to back, and the placed patches of the type pick one
// with a shader and draw it at their own matrices from the transparent list.
//
// Two vertex modes, chosen per call by the renderer's geometry mode: float vertices (0x282,
// 24 bytes) and compressed ones (0x9282, 16 bytes, positions scaled by a fixed factor and
// truncated). Colours are written in the device's byte order B, G, R, A. Index buffers hold
// quads N-1..0 and 0..N-1 and are built once. Under "/norender" no shader or buffer is made.
// Main thread only.

#include <cstdint>

#include "core/VekBox.h"
#include "core/VekByte.h"
#include "core/VekHash.h"
#include "core/VekHeap.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"

class pcVuvIndexBuffer;
class pcVuvPrimitive;
class pcVuvShader;
class pcVuvVertexBuffer;

class PatchRenderable : public Renderable {
 public:
  static constexpr uint32_t kFloatFormat = 0x282;
  static constexpr uint32_t kCompressedFormat = 0x9282;
  static constexpr uint32_t kFloatStride = 24;
  static constexpr uint32_t kCompressedStride = 16;
  static constexpr uint32_t kReflectionPass = 0x200000;
  static constexpr uint32_t kFoliageShader = VekHash("Foliage").Get();
  static constexpr uint32_t kParticleShader = VekHash("Particle").Get();
  // One corner's texture coordinates in both tables.
  struct Corner {
    float u, v;
  };
  struct CompressedCorner {
    int16_t u, v;
  };

  ~PatchRenderable() override;

  // Texture corners c0..c3 (bottom left, bottom right, top left, top right) by layout and
  // variant; leaves use layouts 0 and 1, variants 0..3.
  static const Corner s_TexCoords[3][6][4];
  static const CompressedCorner s_CompressedTexCoords[3][6][4];

  // The quads of every record for a camera matrix, sorted far to near, written at out (4 x count
  // vertices of the mode's stride); Render's fill writes them into the pass's vertex buffer.
  void WriteSorted(const VekMatrix& camera, bool compressed, uint8_t* out);
  // The six indices per quad of count quads (4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3), descending
  // from the last quad or ascending from the first.
  static void WriteQuadIndices(uint16_t* out, int32_t count, bool descending);
  // Every draw of a patch goes through here; tests install a recorder (null: the renderer).
  using DrawFn = void (*)(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                          const VuvColor& color, uint32_t flags);
  static inline DrawFn sDraw = nullptr;
  static void Draw(pcVuvPrimitive* prim, pcVuvShader* shader, const VekMatrix& world,
                   const VuvColor& color, uint32_t flags);
  // The low 8 or 16 bits of a value's whole part, as a colour byte or a compressed coordinate.
  // Class data can make a value that no int holds (a brightness or an alpha of 1e30, a patch
  // thousands of kilometres wide): it gives 0, as no number does, and never an undefined
  // conversion.
  static uint8_t LowByte(float value) { return uint8_t(vek::WholePartOrZero(value)); }
  static int16_t LowBits16(float value) { return int16_t(uint16_t(vek::WholePartOrZero(value))); }

  bool IsReflectionPass() const { return mReflectionPass; }
  pcVuvPrimitive* GetBackToFront() const { return mPrimBackToFront; }
  pcVuvPrimitive* GetFrontToBack() const { return mPrimFrontToBack; }
  pcVuvShader* GetShaderBlend() const { return mShaderBlend; }
  pcVuvShader* GetShaderOpaque() const { return mShaderOpaque; }
  int32_t GetLayout() const { return mLayout; }
  const VekVector3& GetUp() const { return mUp; }
  const VekVector3& GetSide(int i) const { return mSides[i]; }
  const VekVector3& GetTowardCamera() const { return mTowardCamera; }

 protected:
  // count records; halfBox the half size of the compressed box (100 grass, 50 leaves).
  PatchRenderable(int32_t count, float halfBox, int32_t layout, uint32_t textureHash);

  // One fill: the pass kind, the records sorted far to near by -dot(position, camera Z) and
  // written with WriteRecord(i); nothing without a camera.
  void Fill(uint32_t flags);
  virtual VekVector3 RecordPosition(int32_t i) const = 0;
  virtual void WriteRecord(int32_t i) = 0;
  // The camera vectors of the pass (s: the position scale of the vertex mode).
  virtual void SetCameraVectors(const VekVector3& x, const VekVector3& y, const VekVector3& z,
                                float s) = 0;

  // One vertex at the write pointer: position (already scaled), colour, corner.
  void WriteVertex(const VekVector3& p, const VuvColor& color, float u, float v, int16_t cu,
                   int16_t cv);
  float Scale() const { return mCompressed ? mScaleCompressed : 1.0f; }
  bool IsCompressed() const { return mCompressed; }

  pcVuvShader* mShaderBlend = nullptr;
  pcVuvShader* mShaderOpaque = nullptr;
  int32_t mLayout = 0;
  VekVector3 mUp{0.0f, 0.0f, 0.0f};
  VekVector3 mSides[10] = {};
  VekVector3 mTowardCamera{0.0f, 0.0f, 0.0f};

 private:
  void Begin();
  void End();

  int32_t mCount;
  float mScaleCompressed;
  VekBox mBox;
  pcVuvPrimitive* mPrimBackToFront = nullptr;
  pcVuvPrimitive* mPrimFrontToBack = nullptr;
  pcVuvIndexBuffer* mIndicesFrontToBack = nullptr;
  pcVuvIndexBuffer* mIndicesBackToFront = nullptr;
  VekHeap<int32_t, float>* mHeap = nullptr;
  pcVuvVertexBuffer* mVertexBuffer = nullptr;
  uint32_t mBackToFrontStart = 0;
  uint32_t mFrontToBackStart = 0;
  uint8_t* mWritePointer = nullptr;
  bool mCompressed = false;
  bool mReflectionPass = false;
};
