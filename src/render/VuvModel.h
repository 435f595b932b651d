#pragma once
// VuvModel: a render model read from a level file's "modl" chunk: its segments (each a
// primitive with its shader, owned), bounding box and sphere, an optional transform, the
// skeleton current when it was read (shared level data, never freed here) and an optional
// stencil shadow. Read files it by the VekHash of its name in _HashTable (the first model of
// a name stays filed; a model without "NAME" is not filed); the game fetches models there.
//
// Render draws one object in one view: it picks the lighting states, builds the world and
// bone matrices in the renderer's matrix pool, lets every segment queue its item and draws
// the stencil shadow. Render flags it reads or sets are the kRender* constants below.
//
// Models live until ClearAll at the end of the game state. A model can also be made from
// plain data (Info), for code and tests that need its bounds and bones without a file; such
// a model owns the skeleton built from Info::bones and does not own segments added to it.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"
#include "core/VuvColor.h"

class VekFileChunk;
class VekMemChunk;
class VuvPose;
class VuvSegment;
class VuvShadingPose;
class VuvShadingState;
class VuvSkeleton;
class VuvStencilShadow;

class VuvModel {
 public:
  static constexpr int kTableSlots = 1024;

  // Whether the segments read next pack their vertices and indices into the shared static
  // buffers (true) or get buffers of their own, freed with them. Data that goes away before
  // the game state ends (the loading screen's) is read with it cleared.
  static inline bool pc_shareBuffers = true;

  // Render flags.
  static constexpr uint32_t kRenderDetail = 0x4;            // set when close enough for detail
  static constexpr uint32_t kRenderKeepLighting = 0x10;     // the caller set the lighting states
  static constexpr uint32_t kRenderStaticLighting = 0x80;   // dynamic (or global) state as static
  static constexpr uint32_t kRenderGlobalLit = 0x200;       // set when the global state is used
  static constexpr uint32_t kRenderStencilShadow = 0x10000;  // draw the stencil shadow
  static constexpr uint32_t kRenderFarObject = 0x20000;     // zero static, global dynamic state
  static constexpr uint32_t kRenderReflection = 0x200000;   // no stencil shadow
  static constexpr uint32_t kRenderMatrixInPool = 0x01000000;  // world matrix already pooled
  static constexpr uint32_t kRenderGlobalLighting = 0x04000000;  // global state for both
  static constexpr float kDetailDistance = 40.0f;
  static constexpr float kShadowDistance = 30.0f;

  // A model given as plain data.
  struct Info {
    int32_t vertexCount = 0;
    int32_t segmentCount = 0;
    VekVector3 boxMin{0.0f, 0.0f, 0.0f};  // model space
    VekVector3 boxMax{0.0f, 0.0f, 0.0f};
    VekVector3 sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    bool transparent = false;    // some segment is transparent
    bool stencilShadow = false;  // the model carries a stencil shadow volume
    // Bones: key (VekTEMPHash of the name), placement in model space, parent's key (0: none).
    struct Bone {
      uint32_t key = 0;
      VekMatrix matrix;
      uint32_t parent = 0;
    };
    std::vector<Bone> bones;
  };

  VuvModel();
  explicit VuvModel(const Info& info);
  virtual ~VuvModel();
  VuvModel(const VuvModel&) = delete;
  VuvModel& operator=(const VuvModel&) = delete;
  // For code-built models only: a read model's stencil shadow keeps its address.
  VuvModel(VuvModel&&) noexcept;

  // Reads a "modl" chunk: the new model, filed under its name unless the name is taken.
  static VuvModel* Read(VekFileChunk& chunk);
  static VuvModel* Read(VekMemChunk& chunk);
  // The model filed under the name hash, or null.
  static VuvModel* Find(uint32_t nameHash) { return _HashTable.FindAs<VuvModel>(nameHash); }
  // End of the level data: every model read is destroyed and the table emptied.
  static void ClearAll();

  // Draws the model: world matrix, pose (for a model with a skeleton) or null, colour (alpha
  // 0 draws only the stencil shadow), render flags, shading pose or null.
  virtual void Render(const VekMatrix& world, const VuvPose* pose, VuvColor colour,
                      uint32_t flags, VuvShadingPose* shading) const;
  using RenderObserver = void (*)(const VuvModel& model, const VekMatrix& matrix,
                                  VuvColor colour, uint32_t flags);
  // Sees every Render call before it draws (tests).
  static inline RenderObserver sRenderObserver = nullptr;
  // Sees the pose of every Render call (tests).
  using PoseObserver = void (*)(const VuvModel& model, const VuvPose* pose);
  static inline PoseObserver sPoseObserver = nullptr;

  // Bind-pose matrices for the bones the pose lacks; nothing without a skeleton.
  void SetupPose(VuvPose& pose) const;
  bool HasTransparentSegment() const;
  // A new shading state made by the first segment of that material name hash, or null.
  VuvShadingState* CreateShadingState(uint32_t materialName) const;

  // Bone queries by VekTEMPHash of the bone name; without the bone (or a skeleton) they give
  // their "not found" value: index 0, false, parent 0.
  uint32_t GetBoneIndex(uint32_t bone) const;
  uint32_t GetBoneIndex(const char* name) const;
  bool GetBoneMatrix(uint32_t bone, VekMatrix& matrix) const;
  bool GetHierarchicalBoneMatrix(uint32_t bone, VekMatrix& matrix) const;
  uint32_t GetParentBone(uint32_t bone) const;
  uint32_t GetParentBoneAndOffset(uint32_t bone, VekVector3& offset) const;
  uint32_t GetParentBoneAndOffsetMatrix(uint32_t bone, VekMatrix& matrix) const;
  // The hierarchical matrix and the parent's key of a bone; false without it.
  bool FindBone(uint32_t bone, VekMatrix* matrix, uint32_t* parent) const;

  uint32_t GetNameHash() const { return mNameHash; }
  const std::string& GetName() const { return mName; }
  void SetName(const std::string& name);
  // The key alone, as level data may give it without the text.
  void SetNameHash(uint32_t nameHash) { mNameHash = nameHash; }
  const VuvSkeleton* GetSkeleton() const { return mSkeleton; }
  void SetSkeleton(const VuvSkeleton* skeleton) { mSkeleton = skeleton; }
  // Appends a segment the model does not own (code-built models); the lighting flags follow
  // it as for a segment read.
  void AddSegment(VuvSegment* segment);
  // The segments read (at most the count "INFO" announced).
  const std::vector<VuvSegment*>& GetSegments() const { return mSegments; }
  const VuvStencilShadow* GetStencilShadow() const { return mStencilShadow.get(); }

  int32_t GetVertexCount() const { return int32_t(mVertexCount); }
  int32_t GetSegmentCount() const { return mSegmentCount; }
  const VekVector3& GetBoxMin() const { return mTotalBox[0]; }
  const VekVector3& GetBoxMax() const { return mTotalBox[1]; }
  const VekVector3& GetFirstBoxMin() const { return mFirstBox[0]; }
  const VekVector3& GetFirstBoxMax() const { return mFirstBox[1]; }
  const VekVector4& GetBoundingSphere() const { return mSphere; }
  const VekVector3& GetSphereCentre() const { return mSphere; }
  float GetSphereRadius() const { return mSphere.w; }
  bool HasStencilShadow() const { return mStencilShadow != nullptr || mInfoStencilShadow; }
  bool IsHardSkinned() const { return mHardSkinned; }
  uint32_t GetLightingFlags() const { return mLightingFlags; }
  bool HasTransform() const { return mHasTransform; }
  const VekMatrix& GetTransform() const { return mTransform; }
  uint32_t GetSecondCount() const { return mSecondCount; }

  // The render-model table; it does not own the models.
  static VekHashTable<kTableSlots> _HashTable;

 private:
  template <class Chunk>
  static VuvModel* ReadModel(Chunk& chunk);
  template <class Chunk>
  void _Read(Chunk& chunk);
  void LightingStates(const VekMatrix& world, uint32_t& flags, bool& shadowAllowed) const;

  std::string mName;
  VekMatrix mTransform;
  bool mHasTransform = false;
  uint32_t mNameHash = 0;
  uint32_t mLightingFlags = 0;  // 1: a vertex-lit segment; 2: a lit, not vertex-lit one
  VekVector3 mFirstBox[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  VekVector4 mSphere{0.0f, 0.0f, 0.0f, 0.0f};
  VekVector3 mTotalBox[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  std::vector<VuvSegment*> mSegments;
  std::vector<std::unique_ptr<VuvSegment>> mOwnedSegments;  // the segments read
  int32_t mSegmentCount = 0;  // announced by "INFO"
  uint32_t mVertexCount = 0;
  bool mHardSkinned = false;
  const VuvSkeleton* mSkeleton = nullptr;
  uint32_t mSecondCount = 0;
  std::unique_ptr<VuvStencilShadow> mStencilShadow;
  bool mInfoStencilShadow = false;
  bool mInfoTransparent = false;
  std::unique_ptr<VuvSkeleton> mOwnSkeleton;  // built from Info::bones
};
