/*
 * Holds the state of light beams and their source flares, reads beam definitions from config and
 * moves beams in and out of the scene. BuildClass fills a plain beam; BuildEffect copies it into a
 * managed one and activates it. The flare's active state stands for the whole beam's, while length
 * and final widths decide whether the body is in the scene as well. Base setters compare the old
 * mode with the new before storing such a value, and the managed overrides recompute the scene
 * sphere afterwards.
 */
#include "effects/LightBeam.h"

#include <algorithm>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekMath.h"
#include "effects/EffectKeys.h"
#include "effects/detail/EffectItems.h"
#include "effects/detail/EffectValues.h"

namespace {

// Scope keys of a beam definition (Position and Color are the common ones).
constexpr uint32_t kTargetPosition = 0x81932130;
constexpr uint32_t kDirection = 0xdf6dc76a;
constexpr uint32_t kLength = 0x83d03615;
constexpr uint32_t kInitialWidth = 0x1414bf95;
constexpr uint32_t kFinalWidth = 0xaa671039;
constexpr uint32_t kFadeLength = 0x20c351fb;
constexpr uint32_t kEndAlpha = 0xa939a4bc;
constexpr uint32_t kMaxVisibleDistance = 0x1612c34c;
constexpr uint32_t kFlareIntensity = 0x633ed9d4;
constexpr uint32_t kBeamIntensity = 0x75096fab;
constexpr uint32_t kFlareConeAngle = 0x5ae03a9e;

// Values each key needs at least.
uint32_t ValuesNeeded(uint32_t key) {
  switch (key) {
    case effect_keys::kPosition:
    case kTargetPosition:
    case kDirection:
    case effect_keys::kColor: return 3;
    // Keys not listed count as one-value items, so BuildClass reads value 0 only once at least one
    // value is known to be there.
    default: return 1;
  }
}

uint8_t FlareAlpha(uint8_t alpha, float intensity) {
  return effect_values::ColorByte(float(alpha) * intensity);
}

}  // namespace

// ---- LightBeam ----

LightBeam::LightBeam(const LightBeam& other)
    : SKEffectClass(),
      SKEffectObject(),
      mLensFlare(other.mLensFlare),
      mPosition(other.mPosition),
      mDirection(other.mDirection),
      mColor(other.mColor),
      mLength(other.mLength),
      mInitialHalfWidth{other.mInitialHalfWidth[0], other.mInitialHalfWidth[1]},
      mFinalHalfWidth{other.mFinalHalfWidth[0], other.mFinalHalfWidth[1]},
      mFadeLength(other.mFadeLength),
      mEndAlpha(other.mEndAlpha),
      mMaxDistanceSq(other.mMaxDistanceSq),
      mFlareIntensity(other.mFlareIntensity),
      mBeamIntensity(other.mBeamIntensity),
      mFlareConeCos(other.mFlareConeCos) {}

// Only the flare is switched off here. A derived object's part is already destroyed by now, so a
// virtual RemoveFromRenderList would reach the empty base version; ManagedLightBeam leaves the
// scene in its own destructor.
LightBeam::~LightBeam() { mLensFlare.DeactivateEffect(); }

SKEffectObject* LightBeam::BuildEffect() const {
  auto* beam = new ManagedLightBeam(*this, &largeEffectLodData);
  beam->ActivateEffect();
  return beam;
}

void LightBeam::SetFlareOnly() {
  mLensFlare.SetColor(VuvColor(mColor.r, mColor.g, mColor.b, FlareAlpha(mColor.a, mFlareIntensity)));
  mLensFlare.SetSize(0.5f * mInitialHalfWidth[0] + 0.5f * mInitialHalfWidth[1]);
}

// Call it before the new length or width is stored, with the mode before and after the change.
// Equal modes do nothing, and the flare stays active either way, so IsEffectActive keeps its
// answer.
void LightBeam::SwitchMode(bool wasBeam, bool isBeam) {
  if (wasBeam && !isBeam) {
    SetFlareOnly();
    RemoveFromRenderList();
    SKEffectObject::DeactivateEffect();
  } else if (!wasBeam && isBeam) {
    AddToRenderList();
    SKEffectObject::ActivateEffect();
  }
}

void LightBeam::ActivateEffect() {
  if (IsEffectActive()) return;
  mLensFlare.ActivateEffect();
  // In flare-only mode neither the render list nor the base effect object is activated; SwitchMode
  // does that later if a setter brings the body back.
  if (IsBeamMode()) {
    AddToRenderList();
    SKEffectObject::ActivateEffect();
  } else {
    SetFlareOnly();
  }
}

void LightBeam::DeactivateEffect() {
  if (!IsEffectActive()) return;
  mLensFlare.DeactivateEffect();
  if (IsBeamMode()) {
    RemoveFromRenderList();
    SKEffectObject::DeactivateEffect();
  }
}

// The flare holds a world position, so it is recomputed from the local source point when the
// matrix changes.
void LightBeam::UpdatedWorldMatrix() { mLensFlare.SetWorldPosition(GetWorldMatrix().ApplyTransform(mPosition)); }

void LightBeam::SetPosition(const VekVector3& p) {
  mPosition = p;
  mLensFlare.SetWorldPosition(GetWorldMatrix().ApplyTransform(p));
}

// Stored as given, not normalised; the bounding sphere multiplies it by a distance along the axis,
// so its length counts.
void LightBeam::SetDirection(const VekVector3& d) { mDirection = d; }

void LightBeam::SetLength(float length) {
  // With both final half widths above 0 the beam is in beam mode whatever its length, so only
  // otherwise can the length change the mode.
  const bool bothFinal = mFinalHalfWidth[0] > 0.0f && mFinalHalfWidth[1] > 0.0f;
  if (IsEffectActive() && !bothFinal) SwitchMode(mLength > 0.0f, length > 0.0f);
  mLength = length > 0.0f ? length : 0.0f;
}

void LightBeam::SetFinalWidth(float width) { SetFinalWidth(width, width); }

void LightBeam::SetFinalWidth(float width, float height) {
  // Both sizes must be above 0 or both are dropped: (2, 3) stores 1 and 1.5, while (2, 0) stores 0
  // and 0.
  const bool n = width > 0.0f && height > 0.0f;
  if (IsEffectActive() && !(mLength > 0.0f)) {
    SwitchMode(mFinalHalfWidth[0] > 0.0f && mFinalHalfWidth[1] > 0.0f, n);
  }
  mFinalHalfWidth[0] = n ? 0.5f * width : 0.0f;
  mFinalHalfWidth[1] = n ? 0.5f * height : 0.0f;
}

void LightBeam::SetInitialWidth(float width) {
  mInitialHalfWidth[0] = mInitialHalfWidth[1] = 0.5f * width;
  mLensFlare.SetSize(width);
}

void LightBeam::SetInitialWidth(float width, float height) {
  mInitialHalfWidth[0] = 0.5f * width;
  mInitialHalfWidth[1] = 0.5f * height;
  mLensFlare.SetSize(0.5f * width + 0.5f * height);
}

void LightBeam::SetFadeLength(float length) { mFadeLength = length; }

void LightBeam::SetPosition(const VekVector3& from, const VekVector3& to) {
  const VekVector3 v = to - from;
  SetPosition(from);
  SetLength(Length(v));
  // SetLength has to run first, since mLength is the divisor here: from (0, 0, 0) to (0, 3, 4) it
  // is 5 and the direction becomes (0, 0.6, 0.8).
  SetDirection(mLength > 0.0f ? v * (1.0f / mLength) : VekVector3(0.0f, 0.0f, 1.0f));
}

void LightBeam::SetPositionOmni(const VekVector3& p) {
  SetPosition(p);
  SetLength(0.0f);
  SetDirection(VekVector3(0.0f, 1.0f, 0.0f));
}

void LightBeam::Unhide() { mLensFlare.SetHiddenViews(0); }

void LightBeam::HideInView(int view, bool hide) {
  // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such views are
  // ignored.
  if (view < 0 || view >= 32) return;
  const uint32_t bit = 1u << view;
  const uint32_t mask = mLensFlare.GetHiddenViews();
  mLensFlare.SetHiddenViews(hide ? mask | bit : mask & ~bit);
}

bool LightBeam::IsHiddenInView(int view) const {
  return view >= 0 && view < 32 && (mLensFlare.GetHiddenViews() >> view & 1u) != 0;
}

void LightBeam::GetLocalBoundingSphere(VekVector3& centre, float& radius) const {
  const float L = mLength;
  if (!(L > 0.0f)) {
    centre = VekVector3(0.0f, 0.0f, 0.0f);
    radius = mFinalHalfWidth[0] + mFadeLength;
    return;
  }
  const float lt = L + mFadeLength;
  const float a = std::max(mInitialHalfWidth[0], mInitialHalfWidth[1]);
  const float b = std::max(mFinalHalfWidth[0], mFinalHalfWidth[1]);
  // Two spheres centred on the axis are worked out, one from the length with the fade added, one
  // from the length alone, and the larger radius wins. With length 10, fade 1 and all half widths
  // 1, r1 is about 5.51 and r2 about 5.02, so the first is used.
  const float c1 = 0.5f * lt - a * a / (8.0f * lt);
  const float r1 = lt - c1;
  const float d = 0.5f * L + (b * b - a * a) / (8.0f * L);
  const float r2 = std::sqrt(d * d + 0.25f * a * a);
  if (r1 * r1 > r2 * r2) {
    centre = mDirection * c1;
    radius = r1;
  } else {
    centre = mDirection * d;
    radius = r2;
  }
}

// ---- ManagedLightBeam ----

ManagedLightBeam::ManagedLightBeam(const LightBeam& definition, const VuvLodData* lodData)
    : VuvSceneObject(lodData), LightBeam(definition) {}

ManagedLightBeam::~ManagedLightBeam() {
  // Done while the object is still a ManagedLightBeam, so the RemoveFromRenderList call inside
  // reaches the scene object.
  LightBeam::DeactivateEffect();
  Deactivate();
}

void ManagedLightBeam::Render(uint8_t, float, uint32_t flags) { LightBeamEffect::RenderLightBeam(*this, flags); }

void ManagedLightBeam::RefreshBounds() {
  VekVector3 centre;
  float radius;
  GetLocalBoundingSphere(centre, radius);
  SetRenderRadius(radius);
  SetRenderPos(GetWorldMatrix().ApplyTransform(centre));
}

void ManagedLightBeam::AddToRenderList() {
  if (IsSceneActive()) return;
  RefreshBounds();
  Activate();
}

void ManagedLightBeam::RemoveFromRenderList() { Deactivate(); }

// Each override runs the base setter by qualified name, so it does not call itself, then refreshes
// the sphere. This matters after a mode switch: the base setter calls AddToRenderList before
// storing the new value, so going from length 0 to 5 first gives a sphere for length 0.
#define KORVALEN_MANAGED_SETTER(Signature, Call) \
  void ManagedLightBeam::Signature {             \
    LightBeam::Call;                             \
    RefreshIfActive();                           \
  }
KORVALEN_MANAGED_SETTER(SetPosition(const VekVector3& p), SetPosition(p))
KORVALEN_MANAGED_SETTER(SetDirection(const VekVector3& d), SetDirection(d))
KORVALEN_MANAGED_SETTER(SetLength(float length), SetLength(length))
KORVALEN_MANAGED_SETTER(SetPosition(const VekVector3& from, const VekVector3& to), SetPosition(from, to))
KORVALEN_MANAGED_SETTER(SetPositionOmni(const VekVector3& p), SetPositionOmni(p))
KORVALEN_MANAGED_SETTER(SetInitialWidth(float width), SetInitialWidth(width))
KORVALEN_MANAGED_SETTER(SetInitialWidth(float width, float height), SetInitialWidth(width, height))
KORVALEN_MANAGED_SETTER(SetFinalWidth(float width), SetFinalWidth(width))
KORVALEN_MANAGED_SETTER(SetFinalWidth(float width, float height), SetFinalWidth(width, height))
KORVALEN_MANAGED_SETTER(SetFadeLength(float length), SetFadeLength(length))
KORVALEN_MANAGED_SETTER(UpdatedWorldMatrix(), UpdatedWorldMatrix())
#undef KORVALEN_MANAGED_SETTER

void ManagedLightBeam::Unhide() {
  mHiddenViews = 0;
  LightBeam::Unhide();
}

void ManagedLightBeam::HideInView(int view, bool hide) {
  if (view < 0 || view >= 32) return;
  const uint32_t bit = 1u << view;
  // The body has a mask of its own beside the flare's; both get the same bit, and IsHiddenInView
  // answers from this one.
  mHiddenViews = hide ? mHiddenViews | bit : mHiddenViews & ~bit;
  LightBeam::HideInView(view, hide);
}

bool ManagedLightBeam::IsHiddenInView(int view) const {
  return view >= 0 && view < 32 && (mHiddenViews >> view & 1u) != 0;
}

// ---- LightBeamEffect ----

LightBeamEffect::LightBeamEffect() : SKEffectManager(kManagerRows[kManagerLightBeam]) {}

LightBeamEffect::~LightBeamEffect() { PlatformCleanup(); }

// Position and target are kept aside and joined only after the loop, so their order in the config
// does not matter.
SKEffectClass* LightBeamEffect::BuildClass(VekConfig& config) const {
  auto* beam = new LightBeam();
  VekVector3 position(0.0f, 0.0f, 0.0f), target(0.0f, 0.0f, 0.0f);
  // omni stays true until a target, a direction or a length above 0 appears; widths alone do not
  // clear it.
  bool hasTarget = false, omni = true;
  while (effect_items::NextFiniteItem(config, "light beam")) {
    const uint32_t key = config.GetKey();
    const uint32_t n = config.GetCount();
    if (n < ValuesNeeded(key)) {
      VEK_WARN("light beam: item 0x%08x with %u values (needs %u) skipped", key, n, ValuesNeeded(key));
      continue;
    }
    auto vec = [&] { return VekVector3(config.GetFloat(0), config.GetFloat(1), config.GetFloat(2)); };
    const float f = config.GetFloat(0);
    switch (key) {
      case effect_keys::kPosition:
        position = vec();
        beam->SetPosition(position);
        break;
      case kTargetPosition:
        target = vec();
        hasTarget = true;
        omni = false;
        break;
      case kDirection:
        beam->SetDirection(vec());
        omni = false;
        break;
      case kLength:
        beam->SetLength(f);
        if (f > 0.0f) omni = false;
        break;
      case kInitialWidth:
        if (n >= 2) {
          beam->SetInitialWidth(f, config.GetFloat(1));
        } else {
          beam->SetInitialWidth(f);
        }
        break;
      case kFinalWidth:
        if (n >= 2) {
          beam->SetFinalWidth(f, config.GetFloat(1));
        } else {
          beam->SetFinalWidth(f);
        }
        break;
      case kFadeLength: beam->SetFadeLength(f); break;
      case kEndAlpha: beam->mEndAlpha = f; break;
      case kMaxVisibleDistance:
        beam->mMaxDistanceSq = f * f;
        beam->mLensFlare.SetMaxDistanceSq(f * f);
        break;
      case effect_keys::kColor: {
        using effect_values::ColorByte;
        beam->mColor = VuvColor(ColorByte(f), ColorByte(config.GetFloat(1)), ColorByte(config.GetFloat(2)),
                                n >= 4 ? ColorByte(config.GetFloat(3)) : 255);
        // Colour and flare intensity may come in either order, so each case recomputes the flare
        // colour from the values known so far.
        beam->mLensFlare.SetColor(VuvColor(beam->mColor.r, beam->mColor.g, beam->mColor.b,
                                           FlareAlpha(beam->mColor.a, beam->mFlareIntensity)));
        break;
      }
      case kFlareIntensity:
        beam->mFlareIntensity = f;
        beam->mLensFlare.SetColor(
            VuvColor(beam->mColor.r, beam->mColor.g, beam->mColor.b, FlareAlpha(beam->mColor.a, f)));
        break;
      case kBeamIntensity: beam->mBeamIntensity = f; break;
      // Degrees to radians, then the cosine: 60 gives 0.5, the field's default.
      case kFlareConeAngle: beam->mFlareConeCos = VekMath::Cos(f * 0.017453292f); break;
      default: break;
    }
  }
  // A target overrides direction and length items, since the two-point SetPosition writes both.
  // Without a target, a definition with no direction and no positive length gets length 0 and, if
  // its final widths are above 0, becomes a halo rather than a shaft of the default length 10.
  if (hasTarget) {
    beam->SetPosition(position, target);
  } else if (omni) {
    beam->SetPositionOmni(position);
  }
  return beam;
}
