#pragma once
// Vuv3DModelElement: a level model drawn inside the interface, turned, scaled and pushed back
// in depth, lit by the interface lighting; the shell's rotating models and the previews use it.
// A model element can carry a second one hanging at a bone of its pose: the child draws with
// the matrices its parent left at its last drawing, so it must come after the parent in
// drawing order. The pose is built per drawing on the renderer's scratch stack; when the stack
// is full the drawing is skipped. With an animation set (the VekTEMPHash of its clip's name,
// the key the banks file clips by), the first of the element's banks that holds the clip poses
// the model at the renderer's frame number; a clip found in no bank leaves the bind pose.
// VuvShadowBlob is the shell's blob slot, which stays empty. Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekVector3.h"
#include "ui/elements/VuvInterfaceElement.h"

class VuvModel;

class Vuv3DModelElement : public VuvInterfaceElement {
 public:
  static constexpr uint32_t kRenderFlags = 0x4000290, kRenderFlagsLit = 0x4000280;

  explicit Vuv3DModelElement(const char* name) : VuvInterfaceElement(name) {}
  Vuv3DModelElement() = default;

  bool IsModel() const override { return true; }
  void RenderUsingContext(const VekMatrix& matrix, const VuvColor& colour) override;
  // The model of that name hash (null until one is loaded under it).
  void SetModel(uint32_t nameHash);

  uint32_t mModelHash = 0;
  static constexpr int kBankCount = 5;
  // Nothing in the script sets an element's banks, so they start as the soldier rig's five,
  // which the shell's models are posed by.
  uint32_t mBanks[kBankCount] = {VekHash("human_animation_0"), VekHash("human_animation_1"),
                                 VekHash("human_animation_2"), VekHash("human_animation_3"),
                                 VekHash("human_animation_4")};
  uint32_t mAnimation = 0;  // VekTEMPHash of the clip's name; 0: the bind pose
  float mScale = 1.0f;
  float mDepth = 1.0f;
  float mSpinRate = 0.0f;   // degrees added at every drawing
  float mSpinAngle = 0.0f;  // degrees about the model's Y axis
  VekQuaternion mRotation;
  VekVector3 mTranslation{0.0f, 0.0f, 0.0f};
  VekMatrix mBoneMatrix = kIdentity;    // attached: the bone it hangs from, in the parent's space
  VekMatrix mParentMatrix = kIdentity;  // attached: the parent's final matrix
  const VuvModel* mModel = nullptr;
  bool mAttached = false;
  bool mAttachmentReady = false;
  bool mLit = false;
  uint32_t mAttachBone = 0;
  Vuv3DModelElement* mChild = nullptr;
};

class VuvShadowBlob {
 public:
  // Makes nothing: the shell has no blob.
  static VuvShadowBlob* Create() { return nullptr; }
  static bool Destroy() {
    const bool had = sInstance != nullptr;
    delete sInstance;
    sInstance = nullptr;
    return had;
  }
  void Update() {}
  static inline VuvShadowBlob* sInstance = nullptr;
};
