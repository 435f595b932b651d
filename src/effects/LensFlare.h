#pragma once
// LensFlare: a star-and-ring glint drawn over the finished scene where a light source is
// seen, and LensFlareEffect ("LensFlare"), the manager that keeps every active flare in one
// list and draws the list once per view, each flare dimmed by how much of its square is seen.
//
// A flare is an effect class and an effect object in one: a definition read from the effect
// chunk is at once a live flare at its world position; BuildEffect makes copies that follow
// what they are attached to; every light beam carries one as its source flare. Active means
// linked in the manager's list. The list owns nothing: definitions belong to the class
// registry, copies to whoever built them, source flares to their beams.
//
// Visibility is measured on the device with nothing read back (pcLensFlareEffect.cpp): per
// batch of up to 64 flares the frame's alpha is cleared round each flare's square, the square
// is painted depth-tested into the alpha, the squares are copied into 16 x 16 cells of a
// sample texture, 256 sample points add each cell into one texel of a 64 x 64 intensity
// texture, and the flare geometry is drawn multiplied by its texel. Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekList.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "effects/FlareVertex.h"
#include "effects/SKEffectClass.h"

class VekConfig;
class VuvCamera;
class VuvTexture;
class pcVuvPrimitive;
class pcVuvShader;

class LensFlare : public SKEffectClass, public SKEffectObject {
 public:
  // A white flare of size 1 at the origin, no distance limit, a random star rotation.
  LensFlare();
  // Position, size, colour and distance limit of the other; unlinked, not attached, shown in
  // every view, a fresh star rotation.
  LensFlare(const LensFlare& other);
  LensFlare& operator=(const LensFlare&) = delete;
  ~LensFlare() override;

  // A copy, active at once.
  SKEffectObject* BuildEffect() const override;
  // Active: linked in the manager's list (while there is a manager to link into).
  bool IsEffectActive() const override { return mActive; }
  // Links the flare at the tail of the manager's list; nothing when active.
  void ActivateEffect() override;
  void DeactivateEffect() override;
  void UpdatedWorldMatrix() override;

  // Where the flare is drawn (world); its definition offset in the attached frame.
  const VekVector3& GetPosition() const { return mWorldPosition; }
  const VekVector3& GetLocalPosition() const { return mPosition; }
  void SetLocalPosition(const VekVector3& p) { mPosition = p; }
  void SetWorldPosition(const VekVector3& p) { mWorldPosition = p; }
  // Half the side of the visibility square, world units.
  float GetSize() const { return mSize; }
  void SetSize(float size) { mSize = size; }
  const VuvColor& GetColor() const { return mColor; }
  void SetColor(const VuvColor& color) { mColor = color; }
  // Squared distance beyond which the flare is skipped; 0 or less: no limit.
  float GetMaxDistanceSq() const { return mMaxDistanceSq; }
  void SetMaxDistanceSq(float d2) { mMaxDistanceSq = d2; }
  uint32_t GetHiddenViews() const { return mHiddenViews; }
  void SetHiddenViews(uint32_t mask) { mHiddenViews = mask; }
  float GetRotation() const { return mRotation; }
  void SetRotation(float radians) { mRotation = radians; }

  // Vertices one flare writes: two stars (14) and a ring of 12 segments (4 x 12 + 7).
  static constexpr int kVerticesPerFlare = 69;
  static constexpr int kRingSegments = 12;

  // Writes the flare's geometry round the camera-space point P with the texture coordinate
  // of its intensity texel and the distance fade; advances out.
  template <class V>
  void Emit(V*& out, const VekVector3& P, float u, float v, float fade) const;
  // A ring of n segments as two strip bands (4 n + 7 vertices): radii r0 < r1 < r2 with the
  // colours c0, c1, c2 from the start angle a0.
  template <class V>
  static void EmitRing(V*& out, const VekVector3& centre, float a0, float r0, float r1, float r2,
                       const VuvColor& c0, const VuvColor& c1, const VuvColor& c2, int n, float u, float v);

 private:
  friend class LensFlareEffect;

  VekVector3 mPosition{0.0f, 0.0f, 0.0f};
  VekVector3 mWorldPosition{0.0f, 0.0f, 0.0f};
  float mSize = 1.0f;
  VuvColor mColor{255, 255, 255, 255};
  float mMaxDistanceSq = 0.0f;
  uint32_t mHiddenViews = 0;
  float mRotation = 0.0f;
  bool mActive = false;
  VekList<LensFlare>::Node mListNode;
};

class LensFlareEffect final : public SKEffectManager<LensFlareEffect> {
 public:
  // Flares per batch: cells of the sample texture and texels of the intensity texture.
  static constexpr int kBatchSize = 64;
  static constexpr uint32_t kReflectionPass = 0x200000;

  LensFlareEffect();
  ~LensFlareEffect() override;

  void Init() override { PlatformInit(); }
  // Releases the device state and unlinks every flare still listed (they are not deleted).
  void Cleanup() override;
  // A definition, active at once; the registry then owns it.
  SKEffectClass* BuildClass(VekConfig& config) const override;
  // Every visible flare of the list for the current camera and view (nothing in reflections).
  void Render(uint32_t flags) const override;

  void PlatformInit();
  void PlatformCleanup();

  VekList<LensFlare>& GetList() { return mList; }
  const VekList<LensFlare>& GetList() const { return mList; }

  // One flare that passed the visibility test, as a batch places it.
  struct Placed {
    const LensFlare* flare;
    VekVector3 camera;   // camera-space position
    float fade;          // distance fade
    int32_t source[4];   // left, top, right, bottom of its square on the screen (pixels)
    int32_t cell[4];     // its 16 x 16 cell in the sample texture
    float u, v;          // its texel in the intensity texture
  };
  // One batch as drawn (tests): its flares, the vertices written per pass and the format.
  struct Batch {
    std::vector<Placed> flares;
    uint32_t format = 0;
    uint32_t flareVertices = 0;
  };
  static inline void (*sBatchObserver)(const Batch& batch) = nullptr;

  // The camera-space position of a flare that passes the visibility test in the view, with its
  // squared distance (0 without a limit); false when it is skipped.
  static bool IsVisible(const LensFlare& flare, const VuvCamera& camera, uint32_t view, VekVector3& P,
                        float& d2);

  const VuvTexture* GetIntensityTexture() const { return mIntensityTex; }
  const VuvTexture* GetSampleTexture() const { return mSampleTex; }

 private:
  template <class V>
  void RenderList(uint32_t flags) const;
  template <class V>
  void RenderBatch(const Batch& batch, const std::vector<V>& geometry, const std::vector<V>& fills,
                   const std::vector<float>& clears) const;

  VekList<LensFlare> mList;
  VuvTexture* mSampleTex = nullptr;
  VuvTexture* mIntensityTex = nullptr;
  pcVuvShader* mClearShader = nullptr;
  pcVuvShader* mFlareShader = nullptr;
  pcVuvShader* mFillShader = nullptr;
  pcVuvShader* mSampleShader = nullptr;
  pcVuvPrimitive* mSamplePoints = nullptr;
};
