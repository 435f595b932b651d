#pragma once
// VuvSegment: one material of a model, drawn by its own kind (device buffers, or skinned on
// the processor). The base keeps the mesh name, the bone it hangs from and the bone map that
// turns palette slots into skeleton bones; it owns the bone map.

#include <cstdint>
#include <vector>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"

class VuvShadingState;

class VuvSegment {
 public:
  VuvSegment() = default;
  VuvSegment(const VuvSegment&) = delete;
  VuvSegment& operator=(const VuvSegment&) = delete;
  virtual ~VuvSegment() = default;

  // Submits the segment: world matrix, skin palette of paletteSize matrices (one per bone map
  // entry), render flags, item colour and the instance's shading state.
  virtual void Render(const VekMatrix* world, const VekMatrix* palette, int paletteSize,
                      uint32_t flags, const VuvColor& colour, VuvShadingState* state) const = 0;
  virtual uint32_t GetRenderTypeHash() const = 0;
  virtual void Free() {}
  // A new state of the segment's shader with one reference, or null.
  virtual VuvShadingState* CreateShadingState() const { return nullptr; }
  virtual void SetData(float, float) {}
  virtual void SetSpecularData(int, int) {}
  virtual void SetDetailData(float, float) {}
  virtual void SetScrollRate(float, float) {}
  virtual bool IsTransparent() const { return false; }
  virtual bool IsLit() const { return true; }
  virtual bool IsVertexLit() const { return false; }

  uint32_t GetMeshName() const { return mMeshName; }
  void SetMeshName(uint32_t nameHash) { mMeshName = nameHash; }
  uint32_t GetBoneIndex() const { return mBoneIndex; }
  void SetBoneIndex(uint32_t bone) { mBoneIndex = bone; }
  uint32_t GetBoneMapCount() const { return static_cast<uint32_t>(mBoneMap.size()); }
  const uint8_t* GetBoneMap() const { return mBoneMap.data(); }
  void SetBoneMap(std::vector<uint8_t> map) { mBoneMap = std::move(map); }

 private:
  uint32_t mMeshName = 0;   // VekHash of the mesh name; 0 when absent
  uint32_t mBoneIndex = 0;  // skeleton bone the segment hangs from
  std::vector<uint8_t> mBoneMap;
};
