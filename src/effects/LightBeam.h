#pragma once
// LightBeam: a soft additive shaft of light from a source point along an axis, widening or
// narrowing to its far end with a rounded fading tip, or, with no length, a round glow round
// the source (the omni halo); every beam carries a lens flare at its source. ManagedLightBeam
// is a beam that is its own scene object, culled by its bounding sphere and drawn when seen;
// a plain LightBeam never enters the scene, so only its flare shows unless its owner draws it.
// LightBeamEffect ("LightBeam") reads beam definitions and draws one beam for the current view
// (pcLightBeamEffect.cpp), setting the source flare's colour and size from the viewing angle.
//
// Shape: beam mode while the length is above 0 or both final half widths are (a zero-length
// beam with a final width is the halo); flare-only mode otherwise. Setters keep an active
// beam's mode consistent. Ownership: definitions belong to the class registry, built beams to
// whoever built them; the manager owns only its shader. Main thread only.

#include <cmath>
#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectLodData.h"
#include "effects/EffectManagers.h"
#include "effects/LensFlare.h"
#include "effects/SKEffectClass.h"
#include "render/VuvSceneObject.h"

class VekConfig;
class pcVuvShader;

class LightBeam : public SKEffectClass, public SKEffectObject {
 public:
  LightBeam() = default;
  // The definition's beam fields and flare settings; inactive, not attached, shown everywhere.
  LightBeam(const LightBeam& other);
  LightBeam& operator=(const LightBeam&) = delete;
  ~LightBeam() override;

  // A managed copy, active at once.
  SKEffectObject* BuildEffect() const override;
  bool IsEffectActive() const override { return mLensFlare.IsEffectActive(); }
  void ActivateEffect() override;
  void DeactivateEffect() override;
  void UpdatedWorldMatrix() override;

  virtual void SetPosition(const VekVector3& p);
  virtual void SetDirection(const VekVector3& d);
  // Negative lengths store 0; may switch an active beam's mode.
  virtual void SetLength(float length);
  // From one point to another: the length is their distance and the direction unit length
  // ((0, 0, 1) for equal points).
  virtual void SetPosition(const VekVector3& from, const VekVector3& to);
  virtual void SetPositionOmni(const VekVector3& p);
  // Full widths at the source (also the flare's size) and at the far end; a final width not
  // above 0 zeroes the far half widths and may switch an active beam's mode.
  virtual void SetInitialWidth(float width);
  virtual void SetInitialWidth(float width, float height);
  virtual void SetFinalWidth(float width);
  virtual void SetFinalWidth(float width, float height);
  virtual void SetFadeLength(float length);
  virtual void Unhide();
  virtual void HideInView(int view, bool hide);
  virtual bool IsHiddenInView(int view) const;
  virtual void AddToRenderList() {}
  virtual void RemoveFromRenderList() {}

  // Centre (along the axis from the source, local) and radius of a sphere round the body.
  void GetLocalBoundingSphere(VekVector3& centre, float& radius) const;
  bool IsBeamMode() const { return mLength > 0.0f || (mFinalHalfWidth[0] > 0.0f && mFinalHalfWidth[1] > 0.0f); }

  void SetColor(const VuvColor& color) { mColor = color; }
  const VuvColor& GetColor() const { return mColor; }
  // The source flare's colour (its alpha is the flare's strength before the view sets it).
  void SetFlareColor(const VuvColor& color) { mLensFlare.SetColor(color); }
  const VuvColor& GetFlareColor() const { return mLensFlare.GetColor(); }
  void SetFlareIntensity(float intensity) { mFlareIntensity = intensity; }
  float GetFlareIntensity() const { return mFlareIntensity; }
  void SetBeamIntensity(float intensity) { mBeamIntensity = intensity; }
  float GetBeamIntensity() const { return mBeamIntensity; }
  // Alpha of the far end (and of the halo's rim) relative to the source end.
  void SetEndAlpha(float alpha) { mEndAlpha = alpha; }
  float GetEndAlpha() const { return mEndAlpha; }
  // Placed lights speak of the end alpha as the inner alpha factor and of the beam intensity
  // as the halo intensity.
  void SetInnerAlphaFactor(float factor) { mEndAlpha = factor; }
  void SetHaloIntensity(float intensity) { mBeamIntensity = intensity; }
  // Beyond these distances (world units; 0: no limit) the beam, the flare is not drawn.
  void SetBeamDistanceLimit(float limit) { mMaxDistanceSq = limit * limit; }
  void SetFlareDistanceLimit(float limit) { mLensFlare.SetMaxDistanceSq(limit * limit); }
  float GetBeamDistanceLimit() const { return std::sqrt(mMaxDistanceSq); }
  float GetMaxDistanceSq() const { return mMaxDistanceSq; }
  void SetMaxDistanceSq(float d2) { mMaxDistanceSq = d2; }
  float GetFlareConeCos() const { return mFlareConeCos; }
  void SetFlareConeCos(float c) { mFlareConeCos = c; }

  // Full widths (twice the half widths) at the source and the far end.
  float GetInitialWidth() const { return 2.0f * mInitialHalfWidth[0]; }
  float GetInitialHeight() const { return 2.0f * mInitialHalfWidth[1]; }
  float GetFinalWidth() const { return 2.0f * mFinalHalfWidth[0]; }
  float GetFinalHeight() const { return 2.0f * mFinalHalfWidth[1]; }
  const float* GetInitialHalfWidth() const { return mInitialHalfWidth; }
  const float* GetFinalHalfWidth() const { return mFinalHalfWidth; }
  float GetLength() const { return mLength; }
  float GetFadeLength() const { return mFadeLength; }
  const VekVector3& GetPosition() const { return mPosition; }
  const VekVector3& GetDirection() const { return mDirection; }
  const LensFlare& GetLensFlare() const { return mLensFlare; }
  LensFlare& GetLensFlare() { return mLensFlare; }

  // Keeps the other overloads of the effect object's attach in view beside the by-value one.
  using SKEffectObject::AttachEffectToMatrix;

 protected:
  // The flare as flare-only mode shows it: the beam colour with alpha x flare intensity, the
  // mean initial half width as its size.
  void SetFlareOnly();
  // Leaves or enters the scene as the mode changes from wasBeam to isBeam.
  void SwitchMode(bool wasBeam, bool isBeam);

 private:
  friend class LightBeamEffect;

  // The view's drawing sets the flare's colour and size, also through a const beam.
  mutable LensFlare mLensFlare;
  VekVector3 mPosition{0.0f, 0.0f, 0.0f};
  VekVector3 mDirection{0.0f, 1.0f, 0.0f};
  VuvColor mColor{255, 255, 255, 255};
  float mLength = 10.0f;
  float mInitialHalfWidth[2] = {1.0f, 1.0f};
  float mFinalHalfWidth[2] = {1.0f, 1.0f};
  float mFadeLength = 1.0f;
  float mEndAlpha = 0.2f;
  float mMaxDistanceSq = 0.0f;
  float mFlareIntensity = 1.0f;
  float mBeamIntensity = 1.0f;
  float mFlareConeCos = 0.5f;
};

// A beam that is a scene object of its own: the scene manager culls it by its bounding sphere
// and draws it through LightBeamEffect::RenderLightBeam.
class ManagedLightBeam : public VuvSceneObject, public LightBeam {
 public:
  explicit ManagedLightBeam(const VuvLodData* lodData = &largeEffectLodData) : VuvSceneObject(lodData) {}
  ManagedLightBeam(const LightBeam& definition, const VuvLodData* lodData);
  ~ManagedLightBeam() override;

  using SKEffectObject::Render;
  void Render(uint8_t level, float fade, uint32_t flags) override;

  void SetPosition(const VekVector3& p) override;
  void SetDirection(const VekVector3& d) override;
  void SetLength(float length) override;
  void SetPosition(const VekVector3& from, const VekVector3& to) override;
  void SetPositionOmni(const VekVector3& p) override;
  void SetInitialWidth(float width) override;
  void SetInitialWidth(float width, float height) override;
  void SetFinalWidth(float width) override;
  void SetFinalWidth(float width, float height) override;
  void SetFadeLength(float length) override;
  void Unhide() override;
  void HideInView(int view, bool hide) override;
  bool IsHiddenInView(int view) const override;
  void UpdatedWorldMatrix() override;
  void AddToRenderList() override;
  void RemoveFromRenderList() override;

 private:
  // The scene sphere from the local bounding sphere under the world matrix.
  void RefreshBounds();
  void RefreshIfActive() {
    if (IsSceneActive()) RefreshBounds();
  }

  uint32_t mHiddenViews = 0;
};

class LightBeamEffect final : public SKEffectManager<LightBeamEffect> {
 public:
  LightBeamEffect();
  ~LightBeamEffect() override;

  void Init() override { PlatformInit(); }
  void Cleanup() override { PlatformCleanup(); }
  // Beams draw themselves as scene objects: the manager's own pass draws nothing.
  void Render(uint32_t) const override {}
  SKEffectClass* BuildClass(VekConfig& config) const override;

  void PlatformInit();
  void PlatformCleanup();

  // What one RenderLightBeam call decided (tests): rejected, the body or the halo with its
  // vertex count, and the flare as it left it.
  enum class Drawn { kRejected, kNothing, kBody, kHalo };
  struct Outcome {
    Drawn drawn = Drawn::kRejected;
    uint32_t vertexCount = 0;
    uint32_t format = 0;
    const uint8_t* vertices = nullptr;  // valid during the observer call
    VekMatrix matrix;
  };
  // Sees every RenderLightBeam call with what it decided.
  static inline void (*sRenderObserver)(const LightBeam& beam, uint32_t flags) = nullptr;
  static inline void (*sOutcomeObserver)(const LightBeam& beam, const Outcome& outcome) = nullptr;
  // Draws one beam for the current camera and view and sets its source flare.
  static void RenderLightBeam(const LightBeam& beam, uint32_t flags);

 private:
  pcVuvShader* mShader = nullptr;
};
