#pragma once
// VuvShadingState: per-instance shader parameters by name hash. A shader makes one for itself
// (its render type hash is kept) and adds its own parameters; 31 slots of a kind word and a
// value word, a texture transform spanning four of them. VuvShadingPose holds the states of
// one model instance, one per segment name. States are reference counted: render items hold
// one reference each while they are queued.

#include <cstddef>
#include <cstdint>

#include "core/VekHashTable.h"
#include "core/VekRef.h"

class VuvModel;

// A texture-coordinate transform: flag 0 means identity whatever the floats hold;
// u' = a u + c v + e, v' = b u + d v + f.
struct VuvTextureTransform {
  uint32_t flag;
  float a, b, c, d, e, f;
};
static_assert(sizeof(VuvTextureTransform) == 28);

// The parameters the material shaders read: a texture name hash replacing the shader's own
// texture, and a texture transform.
inline constexpr uint32_t SHADINGPARAM_TEXTURE = 0x891891E9u;
inline constexpr uint32_t SHADINGPARAM_TEXTURETRANSFORM = 0x3F0D728Au;

class VuvShadingState : public VekRef {
 public:
  static constexpr uint32_t kSlots = 31;
  static constexpr uint32_t kKindInt = 1;
  static constexpr uint32_t kKindTextureTransform = 5;

  // A new state with one reference, no slots and an empty table.
  explicit VuvShadingState(uint32_t renderTypeHash = 0);
  ~VuvShadingState() override = default;

  // Add a parameter under a unique non-zero key and return its storage (an integer starting
  // at 0; a transform without effect). Null, with a warning, for key 0, a key already present
  // or a state without room.
  uint32_t* AddIntParam(uint32_t key);
  VuvTextureTransform* AddTextureTransformParam(uint32_t key);
  // The storage of the parameter of that key and kind; null when the state has none.
  uint32_t* GetIntParam(uint32_t key);
  VuvTextureTransform* GetTextureTransformParam(uint32_t key);

  uint32_t GetRenderTypeHash() const { return mRenderTypeHash; }
  uint32_t GetUsedSlots() const { return mUsedSlots; }

 private:
  static constexpr size_t kSlotBytes = 8;
  // Reserves n slots of a kind under the key; the first slot's value address, or null.
  void* AddParam(uint32_t key, uint32_t kind, uint32_t n);
  void* GetParam(uint32_t key, uint32_t kind);
  uint32_t KindOf(uint32_t slot) const;

  uint32_t mRenderTypeHash = 0;
  uint32_t mUsedSlots = 0;
  alignas(8) std::byte mSlotBytes[kSlots * kSlotBytes] = {};
  VekHashTable<32> mTable;  // key -> slot index + 1
};

// The shading states of one model instance, one per segment name hash, made on demand
// through the bound model. Owns one reference to each state.
class VuvShadingPose {
 public:
  VuvShadingPose() = default;
  ~VuvShadingPose() { Reset(); }
  VuvShadingPose(const VuvShadingPose&) = delete;
  VuvShadingPose& operator=(const VuvShadingPose&) = delete;

  // Releases every state and binds the pose to a model.
  void BindToModel(const VuvModel* model);
  // The state of a segment name: a non-zero key already held returns its state; otherwise the
  // model makes one (null when it has no such segment or the segment makes no state), and it
  // is appended. Key 0 always makes a new entry.
  VuvShadingState* CreateShadingState(uint32_t segmentName);
  // The state of a segment name; null for 0 or when absent.
  VuvShadingState* Find(uint32_t segmentName) const;
  // The state of the first unnamed entry of that render type, looking only at the unnamed
  // entries ahead of every named one.
  VuvShadingState* FindDefault(uint32_t renderTypeHash) const;
  // Releases every state and empties the list.
  void Reset();

  const VuvModel* GetModel() const { return mModel; }

 private:
  struct Entry {
    uint32_t segmentName;
    VuvShadingState* state;
    Entry* next;
  };
  Entry* mHead = nullptr;
  const VuvModel* mModel = nullptr;
};
