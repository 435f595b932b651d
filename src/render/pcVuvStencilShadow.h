#pragma once
// Stencil shadow data of models: "shdw" chunks read into the segments of a model's
// VuvStencilShadow, in one of two forms chosen by the capability record: a ready-made volume
// mesh for the stencil-shadow shader's vertex program (GPU form, rigid only), or a half-edge
// mesh (ShadowData) from which the processor finds silhouette loops (CPU form). Every index of
// the half-edge mesh is checked when it is read and every face walk is bounded, so a broken
// mesh is refused with a warning rather than walked for ever.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

class VekFileChunk;
class VekMemChunk;
class VuvModel;
class pcVuvPrimitive;
class pcVuvShader;

struct ShadowEdge {
  uint16_t vertex;  // start vertex
  uint16_t next;    // next half-edge of the face
  uint16_t twin;    // opposite half-edge of the neighbouring face
  uint8_t mark;     // work flags: 1 visited, 0x80 plane done
  uint8_t lit;      // 1 when the face faces the light
};

struct ShadowSilhouetteVertex {
  uint16_t vertex;
  uint8_t loopStart;  // 1 on a loop's first entry
};

// The CPU form's half-edge mesh.
class ShadowData {
 public:
  static constexpr uint32_t kMaxPaletteSlots = 128;

  // Reads a "DATA" chunk ("INFO", "SHDV", "SHDI", "SKIN"); false, with a warning, for data
  // before its "INFO", counts that do not fit, indices out of range or a broken face cycle.
  bool Read(VekFileChunk& chunk);
  bool Read(VekMemChunk& chunk);
  // Skinned positions and face planes from a palette (at least the highest slot + 1
  // matrices) and an influence limit.
  void GenerateSkin(const VekMatrix* palette, int paletteSize, uint32_t limit);
  // The silhouette loops for a world matrix and a light vector; returns the entry count.
  uint16_t GenerateSilhouette(const VekMatrix& world, const VekVector3& light);

  uint32_t GetNumVertices() const { return uint32_t(mVertices.size()); }
  uint32_t GetNumEdges() const { return uint32_t(mEdges.size()); }
  uint32_t GetNumFaces() const { return uint32_t(mFaceEdge.size()); }
  uint32_t GetNumTriangles() const { return mNumTriangles; }
  uint32_t GetNumInfluences() const { return mNumInfluences; }
  uint32_t GetHighestSlot() const { return mHighestSlot; }
  bool HasSkin() const { return !mSkin.empty(); }
  const VekVector4& GetFacePlane(uint32_t face) const { return mFacePlanes[face]; }
  const VekVector3& GetSkinned(uint32_t vertex) const { return mSkinned[vertex]; }
  uint32_t GetNumLoops() const { return mNumLoops; }
  const std::vector<ShadowSilhouetteVertex>& GetSilhouette() const { return mSilhouette; }
  uint32_t GetSilhouetteCapacity() const { return mSilhouetteCapacity; }

  // Bytes and entries of all silhouette lists.
  static inline int64_t _iShadowMem = 0;
  static inline int64_t _iShadowSilhouetteVertexCount = 0;

  ShadowData() = default;
  ~ShadowData();
  ShadowData(const ShadowData&) = delete;
  ShadowData& operator=(const ShadowData&) = delete;

 private:
  template <class Chunk>
  bool ReadData(Chunk& chunk);
  bool BuildFaces();
  void Append(uint16_t vertex, uint8_t loopStart);
  // The plane of a face from a position array: the largest corner normal scaled (or the
  // first corner's, unscaled) and w through the face's second-to-last vertex.
  VekVector4 FacePlane(uint32_t first, const VekVector3* positions, bool largest, float scale) const;

  std::vector<VekVector3> mVertices;
  std::vector<ShadowEdge> mEdges;
  std::vector<uint8_t> mSkin;
  uint32_t mNumInfluences = 0;
  uint32_t mHighestSlot = 0;
  uint32_t mNumTriangles = 0;
  std::vector<uint16_t> mFaceEdge;
  float mNormalScale = 0.0f;
  std::vector<VekVector4> mFacePlanes;
  std::vector<VekVector3> mSkinned;
  uint32_t mSilhouetteCapacity = 0;
  std::vector<ShadowSilhouetteVertex> mSilhouette;
  uint32_t mNumLoops = 0;
};

// The CPU form's volume builder; it owns the mesh. Drawing the volume is not built yet.
class ShadowRenderable {
 public:
  explicit ShadowRenderable(std::unique_ptr<ShadowData> data) : mData(std::move(data)) {}
  ShadowData* GetData() const { return mData.get(); }

 private:
  std::unique_ptr<ShadowData> mData;
};

class VuvStencilShadow {
 public:
  struct ShadowSegment {
    ShadowSegment() = default;
    ~ShadowSegment();
    ShadowSegment(const ShadowSegment&) = delete;
    ShadowSegment& operator=(const ShadowSegment&) = delete;

    pcVuvPrimitive* m_pPrimitive = nullptr;
    std::vector<uint8_t> m_pBoneMap;
    std::unique_ptr<ShadowRenderable> m_pShadowRenderable;
    pcVuvShader* m_pShader = nullptr;
    pcVuvShader* m_pCPUShader = nullptr;
    int32_t m_iBone = 0;
    uint32_t m_uiNumBones = 0;
    bool m_bHardSkinned = false;
  };

  VuvStencilShadow() = default;
  virtual ~VuvStencilShadow() = default;

  void SetModel(const VuvModel* model) { mModel = model; }
  // Reads one "shdw" chunk into a new segment, appended when it holds a usable form.
  void Read(VekFileChunk& chunk);
  void Read(VekMemChunk& chunk);

  const std::vector<std::unique_ptr<ShadowSegment>>& GetSegments() const { return mSegments; }
  bool IsEnabled() const { return mEnabled; }

 private:
  template <class Chunk>
  void ReadSegment(Chunk& chunk);
  template <class Chunk>
  bool ReadGPUShadowData(Chunk& chunk, ShadowSegment& segment);
  template <class Chunk>
  bool ReadCPUShadowData(Chunk& chunk, ShadowSegment& segment);

  const VuvModel* mModel = nullptr;
  std::vector<std::unique_ptr<ShadowSegment>> mSegments;
  bool mEnabled = true;
};
