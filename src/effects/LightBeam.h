#pragma once
// LightBeam: a beam of light from a point (or, with length 0, a halo) with its lens flare, and
// ManagedLightBeam, the same as a scene object of its own. Placeholder until the light-beam
// effect is built: it keeps every value its owner sets (colours, widths, lengths, limits,
// placement, per-view hiding, whether the effect is active) and draws nothing; tests read the
// values back. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekNotBuilt.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"

class LightBeam {
 public:
  LightBeam() { mMatrix.Reset(); }
  virtual ~LightBeam() = default;
  LightBeam(const LightBeam&) = delete;
  LightBeam& operator=(const LightBeam&) = delete;

  void SetColor(const VuvColor& color) { mColor = color; }
  const VuvColor& GetColor() const { return mColor; }
  void SetFlareColor(const VuvColor& color) { mFlareColor = color; }
  const VuvColor& GetFlareColor() const { return mFlareColor; }
  void SetFlareIntensity(float intensity) { mFlareIntensity = intensity; }
  float GetFlareIntensity() const { return mFlareIntensity; }
  void SetInnerAlphaFactor(float factor) { mInnerAlphaFactor = factor; }
  float GetInnerAlphaFactor() const { return mInnerAlphaFactor; }
  void SetHaloIntensity(float intensity) { mHaloIntensity = intensity; }
  float GetHaloIntensity() const { return mHaloIntensity; }
  // Beyond these distances (world units) the beam and the flare are not drawn.
  void SetBeamDistanceLimit(float limit) { mBeamLimit = limit; }
  void SetFlareDistanceLimit(float limit) { mFlareLimit = limit; }
  float GetBeamDistanceLimit() const { return mBeamLimit; }
  float GetFlareDistanceLimit() const { return mFlareLimit; }

  // Width and height at the source and at the far end.
  void SetInitialWidth(float width, float height) {
    mInitialWidth = width;
    mInitialHeight = height;
  }
  void SetFinalWidth(float width, float height) {
    mFinalWidth = width;
    mFinalHeight = height;
  }
  void SetFinalWidth(float width) { SetFinalWidth(width, width); }
  void SetInitialWidth(float width) { SetInitialWidth(width, width); }
  float GetInitialWidth() const { return mInitialWidth; }
  float GetInitialHeight() const { return mInitialHeight; }
  float GetFinalWidth() const { return mFinalWidth; }
  float GetFinalHeight() const { return mFinalHeight; }
  // Length of the full-strength part and of the fade beyond it.
  void SetLength(float length) { mLength = length; }
  void SetFadeLength(float length) { mFadeLength = length; }
  float GetLength() const { return mLength; }
  float GetFadeLength() const { return mFadeLength; }
  // Offset of the source from the matrix the beam is attached to.
  void SetPosition(const VekVector3& position) { mPosition = position; }
  const VekVector3& GetPosition() const { return mPosition; }

  // Places the beam at a copy of the matrix; follow: keep reading the matrix every frame.
  void AttachEffectToMatrix(const VekMatrix& matrix, bool follow) {
    mMatrix = matrix;
    mFollow = follow;
    ++mAttachCount;
  }
  const VekMatrix& GetMatrix() const { return mMatrix; }
  int GetAttachCount() const { return mAttachCount; }

  void ActivateEffect() {
    VEK_NOT_BUILT("LightBeam drawing");
    mActive = true;
  }
  void DeactivateEffect() { mActive = false; }
  bool IsEffectActive() const { return mActive; }

  // Views 0..7 in which the beam and flare are not drawn.
  void HideInView(int view, bool hide) {
    if (view < 0 || view >= 8) return;
    const uint8_t bit = uint8_t(1u << view);
    mHiddenViews = hide ? uint8_t(mHiddenViews | bit) : uint8_t(mHiddenViews & ~bit);
  }
  bool IsHiddenInView(int view) const {
    return view >= 0 && view < 8 && (mHiddenViews >> view & 1u) != 0;
  }

 private:
  VuvColor mColor{255, 255, 255, 255};
  VuvColor mFlareColor{255, 255, 255, 255};
  float mFlareIntensity = 0.0f;
  float mInnerAlphaFactor = 1.0f;
  float mHaloIntensity = 1.0f;
  float mBeamLimit = 0.0f;
  float mFlareLimit = 0.0f;
  float mInitialWidth = 0.0f;
  float mInitialHeight = 0.0f;
  float mFinalWidth = 0.0f;
  float mFinalHeight = 0.0f;
  float mLength = 0.0f;
  float mFadeLength = 0.0f;
  VekVector3 mPosition{0.0f, 0.0f, 0.0f};
  VekMatrix mMatrix;
  bool mFollow = false;
  int mAttachCount = 0;
  bool mActive = false;
  uint8_t mHiddenViews = 0;
};

// A light beam that is its own scene object, budgeted by the level-of-detail record it is
// given (not owned).
class ManagedLightBeam : public LightBeam {
 public:
  explicit ManagedLightBeam(const void* lodData = nullptr) : mLodData(lodData) {}
  const void* GetLodData() const { return mLodData; }

 private:
  const void* mLodData;
};

// The effect manager "LightBeam" and the light beams' drawing entry.
class LightBeamEffect final : public SKEffectManager<LightBeamEffect> {
 public:
  LightBeamEffect() : SKEffectManager(kManagerRows[kManagerLightBeam]) {}

  // Sees every RenderLightBeam call (tests).
  static inline void (*sRenderObserver)(const LightBeam& beam, uint32_t flags) = nullptr;
  // Draws one beam with its flare in the current view.
  static void RenderLightBeam(const LightBeam& beam, uint32_t flags) {
    if (sRenderObserver) sRenderObserver(beam, flags);
    VEK_NOT_BUILT("LightBeamEffect::RenderLightBeam");
  }
};
