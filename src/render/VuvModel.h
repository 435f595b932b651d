#pragma once
// VuvModel: a render model, filed by name hash in the render-model table.
// Placeholder until the renderer is built: level data for it is passed over, so the table
// stays empty in the program; what the game reads of a model (vertex and segment counts,
// bounds, transparency) is plain data that the constructor sets. Drawing does nothing and a
// model has no skeleton pose to give.

#include <cstdint>
#include <string>
#include <vector>

#include "core/VekHashTable.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"

class VekFileChunk;
class VuvPose;
class VuvShadingPose;
class VuvShadingState;
class VuvSegment;
class VuvSkeleton;

class VuvModel {
 public:
  static constexpr int kTableSlots = 1024;

  // What the game reads of a model.
  struct Info {
    int32_t vertexCount = 0;
    int32_t segmentCount = 0;
    VekVector3 boxMin{0.0f, 0.0f, 0.0f};  // model space
    VekVector3 boxMax{0.0f, 0.0f, 0.0f};
    VekVector3 sphereCentre{0.0f, 0.0f, 0.0f};
    float sphereRadius = 0.0f;
    bool transparent = false;  // some segment is transparent
    bool stencilShadow = false;  // the model carries a stencil shadow volume
    // The bone table: per bone its key (VekTEMPHash of its name), its placement in model
    // space and its parent's key (0 for none).
    struct Bone {
      uint32_t key = 0;
      VekMatrix matrix;
      uint32_t parent = 0;
    };
    std::vector<Bone> bones;
  };

  VuvModel() = default;
  explicit VuvModel(const Info& info) : mInfo(info) {}

  // Reads a "modl" chunk.
  static void Read(VekFileChunk& chunk);
  // The model filed under the name hash, or null.
  static VuvModel* Find(uint32_t nameHash) { return _HashTable.FindAs<VuvModel>(nameHash); }

  // The hierarchical matrix of the bone with that key (VekTEMPHash of its name) and the key of
  // its parent bone; false when the model has no such bone (no model has bones yet).
  bool FindBone(uint32_t bone, VekMatrix* matrix, uint32_t* parent) const;
  // The bone's placement in model space; false when the model has no such bone.
  bool GetBoneMatrix(uint32_t bone, VekMatrix* matrix) const {
    return FindBone(bone, matrix, nullptr);
  }
  // Fills the pose with the model's skeleton pose (no joints yet).
  void SetupPose(VuvPose& pose) const;
  // Draws the model (nothing yet; an installed observer sees each call).
  void Render(const VekMatrix& matrix, const VuvPose* pose, VuvColor colour, uint32_t flags,
              VuvShadingPose* shading) const;
  using RenderObserver = void (*)(const VuvModel& model, const VekMatrix& matrix,
                                  VuvColor colour, uint32_t flags);
  static inline RenderObserver sRenderObserver = nullptr;

  // The model's name hash, its skeleton (null without bones) and the index of a skeleton bone
  // by name (0 when absent).
  uint32_t GetNameHash() const { return mNameHash; }
  const std::string& GetName() const { return mName; }
  // The model's name and its VekHash; the hash can also be set alone (as level data gives it).
  void SetName(const std::string& name);
  void SetNameHash(uint32_t nameHash) { mNameHash = nameHash; }
  const VuvSkeleton* GetSkeleton() const { return mSkeleton; }
  void SetSkeleton(const VuvSkeleton* skeleton) { mSkeleton = skeleton; }
  uint32_t GetBoneIndex(const char* name) const;

  // A new shading state made by the segment of that mesh name (its shader's), or null when
  // the model has no such segment or the segment makes none.
  VuvShadingState* CreateShadingState(uint32_t meshName) const;
  // The model's segments, in drawing order; the model does not own them yet.
  void AddSegment(VuvSegment* segment) { mSegments.push_back(segment); }

  int32_t GetVertexCount() const { return mInfo.vertexCount; }
  int32_t GetSegmentCount() const { return mInfo.segmentCount; }
  const VekVector3& GetBoxMin() const { return mInfo.boxMin; }
  const VekVector3& GetBoxMax() const { return mInfo.boxMax; }
  const VekVector3& GetSphereCentre() const { return mInfo.sphereCentre; }
  float GetSphereRadius() const { return mInfo.sphereRadius; }
  bool HasTransparentSegment() const { return mInfo.transparent; }
  bool HasStencilShadow() const { return mInfo.stencilShadow; }

  // The render-model table; it does not own the models.
  static VekHashTable<kTableSlots> _HashTable;

 private:
  Info mInfo;
  std::vector<VuvSegment*> mSegments;
  uint32_t mNameHash = 0;
  std::string mName;
  const VuvSkeleton* mSkeleton = nullptr;
};
