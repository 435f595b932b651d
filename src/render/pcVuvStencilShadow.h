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
class VuvCamera;
class VuvModel;
class VuvPose;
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
  // The piece that "INFO" announced and the chunk did not hold ("SHDV", "SHDI"), null when
  // none is missing; such a mesh is kept with zero positions or edges.
  const char* GetMissingPiece() const { return mMissingPiece; }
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
  friend class ShadowRenderable;
  template <class Chunk>
  bool ReadData(Chunk& chunk);
  bool BuildFaces();
  void Append(uint16_t vertex, uint8_t loopStart);
  // The plane of a face from a position array: the largest corner normal scaled (or the
  // first corner's, unscaled) and w through the face's second-to-last vertex.
  VekVector4 FacePlane(uint32_t first, const VekVector3* positions, bool largest,
                       float scale) const;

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
  // Whether mSkinned holds a pose's positions: a skin drawn without a palette (a segment
  // without a bone map) casts from the bind positions.
  bool mSkinGenerated = false;
  uint32_t mSilhouetteCapacity = 0;
  std::vector<ShadowSilhouetteVertex> mSilhouette;
  uint32_t mNumLoops = 0;
  const char* mMissingPiece = nullptr;
};

// The CPU form's volume builder; it owns the mesh. From the silhouette seen along the light it
// builds the lit cap (near the object), the unlit cap (pushed away along the light) and the side
// walls between them, in model space, and rebuilds them only when the light or the skin changes.
class ShadowRenderable {
 public:
  // World-space offsets of every volume's near and far end, set per draw.
  static inline VekVector3 s_vProjectionLit{0.0f, 0.0f, 0.0f};
  static inline VekVector3 s_vProjectionUnlit{0.0f, -1.0f, 0.0f};

  explicit ShadowRenderable(std::unique_ptr<ShadowData> data);
  ShadowData* GetData() const { return mData.get(); }

  // Skins (with a palette), rebuilds what changed and submits caps and walls to the shader.
  void Render(pcVuvShader* shader, const VekMatrix& world, const VekMatrix* palette,
              int paletteSize, uint32_t limit);
  void SetWorldMatrix(const VekMatrix& world);
  void CreateSilhouette();
  void ProjectEdges();

  int32_t GetNumSideVertices() const { return mNumSideVertices; }
  int32_t GetNumFrontCapIndices() const { return mNumFrontCapIndices; }
  int32_t GetNumBackCapIndices() const { return mNumBackCapIndices; }
  const std::vector<VekVector3>& GetSideVertices() const { return mSideVertices; }
  bool IsSilhouetteDirty() const { return mSilhouetteDirty; }
  bool IsProjectionDirty() const { return mProjectionDirty; }

 private:
  const VekVector3* Positions() const;

  std::unique_ptr<ShadowData> mData;
  VekMatrix mWorld{};
  VekVector3 mProjectionUnlit{0.0f, -1.0f, 0.0f};
  VekVector3 mProjectionLit{0.0f, 0.0f, 0.0f};
  bool mSilhouetteDirty = true;
  bool mProjectionDirty = true;
  int32_t mNumSideVertices = 0;
  std::vector<VekVector3> mSideVertices;  // its size is the capacity
  int32_t mNumFrontCapIndices = 0;
  int32_t mNumBackCapIndices = 0;
  std::vector<uint16_t> mCapIndices;  // lit cap from the start, unlit cap from the end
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

  static inline bool s_bShadowsEnabled = true;
  static inline float s_fShadowVolumeOffset = 0.1f;
  static inline VekVector3 s_vProjection{0.0f, -1.0f, 0.0f};
  static inline float s_fNearPlaneRadius = 0.0f;
  static inline VekVector3 s_vNearPlaneCenter{0.0f, 0.0f, 0.0f};
  static inline VekVector4 s_aTestPlane[5] = {};
  static inline int32_t s_iNumTestPlanes = 0;

  VuvStencilShadow() = default;
  virtual ~VuvStencilShadow() = default;

  // Shadows on, and the shadow level of the render options at 2.
  static bool GetShadowEnable();
  // The culling planes of one view: the planes through the frustum's silhouette edges seen
  // along the sun.
  static void SetVisibilityTestCamera(const VuvCamera* camera);
  // 0: the volume of the sphere (centre, radius) swept along the sun by length is not seen;
  // 1: seen, z-pass will do; 2: the near plane may lie inside it, use z-fail.
  static int ShadowVolumeVisibilityTest(const VekVector3& centre, float radius, float length);
  // Draws every segment: world matrix, optional per-bone matrices, optional pose.
  void Render(const VekMatrix* world, const VekMatrix** boneMatrices, const VuvPose* pose,
              bool = false) const;

  // Stores the model; on levels 4 and 11 building models ("bldg_" in the name) cast shadows
  // only where the level wants them.
  void SetModel(const VuvModel* model);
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
