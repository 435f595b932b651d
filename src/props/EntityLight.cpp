/*
 * Runs a light made of an omni light and a beam with its flare, which are shown, hidden and
 * coloured together. Setters and the frame task change the stored state (on, intensity, blink
 * phase, colour), and UpdateColor then carries it to the parts. The beam's shape takes a second
 * path, from the light's own length, widths and fade fraction through RefreshBeam. Code that
 * writes those fields directly must call the matching function afterwards, or the parts keep their
 * old look.
 */
#include "props/EntityLight.h"

#include <algorithm>
#include <cmath>

#include "core/VekRandom.h"
#include "entity/LodData.h"
#include "props/EntityLightClass.h"

namespace {

// The colour blended from black (0, 0, 0, 255) toward c by k, each channel rounded.
VuvColor BlendFromBlack(const VuvColor& c, float k) {
  // Adding 0.5 before the cut to an integer rounds to nearest. Alpha starts from 255, so an opaque
  // colour stays opaque while it darkens: at k = 0.5 a channel of 200 gives 100 and an alpha of
  // 255 stays 255.
  auto channel = [k](float black, uint8_t v) {
    return uint8_t(int32_t(black * (1.0f - k) + float(v) * k + 0.5f));
  };
  return {channel(0.0f, c.r), channel(0.0f, c.g), channel(0.0f, c.b), channel(255.0f, c.a)};
}

}  // namespace

EntityLight* EntityLight::New() {
  MemoryPool& pool = EntityLightClass::GetPool();
  // A default light can be asked for before any light class has set the pool's block type.
  if (!pool.IsBuilt()) pool.SetBlockType<EntityLight>();
  return pool.New<EntityLight>();
}

void EntityLight::operator delete(void* block) { EntityLightClass::GetPool().Free(block); }

EntityLight::EntityLight() : mBeam(&largeEffectLodData) {
  mTask.mLight = this;
  ResetToDefault();
}

EntityLight::EntityLight(const EntityLightClass* c, const EntityDesc& desc)
    : mBeam(&largeEffectLodData) {
  mMatrix.Reset();
  mBeam.SetBeamDistanceLimit(kDistanceLimit);
  mBeam.SetFlareDistanceLimit(kDistanceLimit);
  SetFlareIntensity(c->flareIntensity);
  mBeam.SetHaloIntensity(c->haloIntensity);

  mBeam.SetPosition(VekVector3{0.0f, 0.0f, 0.0f});
  mBeam.SetInitialWidth(std::fabs(c->beamInitialWidth[0]), std::fabs(c->beamInitialWidth[1]));
  mBeam.SetInnerAlphaFactor(c->innerAlphaFactor);
  mBeamLength = c->beamLength > 0.0f ? c->beamLength : 0.0f;
  mBeamFinalWidth[0] = std::fabs(c->beamFinalWidth[0]);
  // Without a length the beam is a halo and the first width serves for both: widths 3 and 5 become
  // 3 and 3.
  mBeamFinalWidth[1] = std::fabs(c->beamLength > 0.0f ? c->beamFinalWidth[1]
                                                      : c->beamFinalWidth[0]);
  mFadeFraction = c->fadeFraction;
  RefreshBeam();

  mColor = VuvColor(c->color[0], c->color[1], c->color[2], c->color[3]);
  mAnimation = c->animation;
  mAnimationPeriod = c->animationPeriod;
  mOmniLight.SetRadius(std::max(0.0f, c->omniRadius));
  mOmniLight.SetViewMask((c->flags & EntityLightClass::kStatic) ? 1u : 0u);

  mTimer = 0.0f;
  mIntensity = 1.0f;
  mTask.mLight = this;
  ActivateTask();
  SetStoredMatrix(desc.matrix);
  // Comes last because it pushes colour and flare to the parts, which need the radius, colour and
  // intensity set above.
  TurnOn();
}

EntityLight::~EntityLight() {
  if (mOn) {
    mOn = false;
    UpdateColor();
  }
  mTask.DeactivateThread();
  mBeam.DeactivateEffect();
  mOmniLight.Deactivate();
}

// Leaves the on state and the parts' activation alone; Init switches those off itself.
void EntityLight::ResetToDefault() {
  mMatrix.Reset();
  mOmniLight.SetRadius(10.0f);
  mColor = VuvColor(255, 255, 255, 255);
  mBeam.SetBeamDistanceLimit(kDistanceLimit);
  mBeam.SetFlareDistanceLimit(kDistanceLimit);
  mBeam.SetFlareIntensity(0.0f);
  mBeam.SetInitialWidth(0.0f, 0.0f);
  mBeam.SetInnerAlphaFactor(1.0f);
  mBeam.SetHaloIntensity(1.0f);
  mBeamLength = 0.0f;
  mBeamFinalWidth[0] = mBeamFinalWidth[1] = 0.0f;
  mFadeFraction = 0.0f;
  mAnimation = 0;
  mAnimationPeriod = 0.0f;
  mTimer = 0.0f;
  mIntensity = 1.0f;
  mBlinkDark = false;
  RefreshBeam();
}

void EntityLight::ActivateTask() {
  if (!mTask.IsThreadActive()) mTask.ActivateThread(0, kThreadFrame);
}

void EntityLight::Init() {
  ResetToDefault();
  if (mOn) {
    mOn = false;
    UpdateColor();
  }
  ActivateTask();
}

void EntityLight::RefreshBeam() {
  mBeam.SetFinalWidth(mBeamFinalWidth[0], mBeamFinalWidth[1]);
  // The fade is cut out of the length, not added to it: length 10 with fraction 0.2 gives 8 plus a
  // fade of 2.
  mBeam.SetLength(mBeamLength * (1.0f - mFadeFraction));
  mBeam.SetFadeLength(mBeamLength * mFadeFraction);
}

void EntityLight::UpdateColor() {
  if (!mOn || mIntensity <= 0.0f || mBlinkDark) {
    if (mBeam.IsEffectActive()) mBeam.DeactivateEffect();
    if (mOmniLight.IsActive()) mOmniLight.Deactivate();
    return;
  }
  // The beam's state tells whether the light is already showing, so the parts are activated just
  // on the change from dark to lit. A radius of 0 leaves the omni light out.
  if (!mBeam.IsEffectActive()) {
    mBeam.ActivateEffect();
    if (mOmniLight.GetRadius() > 0.0f) mOmniLight.Activate();
  }
  const VuvColor shown = mIntensity >= 1.0f ? mColor : BlendFromBlack(mColor, mIntensity);
  mOmniLight.SetColor(shown);
  mBeam.SetColor(shown);
  mBeam.SetFlareColor(VuvColor(shown, uint8_t(float(shown.a) * mBeam.GetFlareIntensity())));
}

bool EntityLight::Update(float dt) {
  // The timer stands still while the light is off, and TurnOn does not reset it.
  if (mAnimation == 0 || !mOn) return true;
  const float period = mAnimationPeriod;
  switch (mAnimation) {
    case EntityLightClass::kBlink:
    case EntityLightClass::kRandomBlink:
      // Here the timer counts down, unlike in the other modes. It starts at 0, so a new light goes
      // dark on its first step; a full dark and lit cycle of a plain blink takes two periods.
      mTimer -= dt;
      if (mTimer <= 0.0f) {
        mTimer = mAnimation == EntityLightClass::kBlink ? period
                                                        : period * VekRandom::GetGlobalFloat();
        mBlinkDark = !mBlinkDark;
        UpdateColor();
      }
      break;
    case EntityLightClass::kFlashFade:
      mTimer += dt;
      if (period <= 0.0f) {
        mIntensity = 1.0f;  // no period: no fade to divide out
      } else if (mTimer > period) {
        mTimer = std::fmod(mTimer, period);
        mIntensity = 1.0f;
      } else {
        // The fade takes 2 seconds whatever the period. With period 3 the light is dark from 2 to
        // 3 and then flashes again; with period 1 it drops to half and jumps back to full.
        mIntensity = mTimer >= 2.0f ? 0.0f : (2.0f - mTimer) * 0.5f;
      }
      UpdateColor();
      break;
    case EntityLightClass::kPulse: {
      mTimer += dt;
      if (period <= 0.0f) {
        mIntensity = 1.0f;
      } else {
        if (mTimer > period) mTimer = std::fmod(mTimer, period);
        const float half = period * 0.5f;
        // A triangle wave: with period 2 the intensity is 0.5 at 0.5 seconds, 1 at 1 second and
        // 0.5 again at 1.5.
        mIntensity = mTimer <= half ? mTimer / half : (period - mTimer) / half;
      }
      UpdateColor();
      break;
    }
    case EntityLightClass::kFlicker: {
      mTimer += dt;
      const float r = (1.0f - kFlickerMinimum) * VekRandom::GetGlobalFloat() + kFlickerMinimum;
      // Taking this branch first also keeps a period of 0 away from the division below.
      if (mTimer >= period) {
        mIntensity = r;
        mTimer = 0.0f;
      } else {
        const float k = mTimer * kFlickerRate / period;
        // Moves part of the way to the random level, with a weight growing to 0.4 over the period.
        // Halfway through, k is 0.2, so intensity 1 and r = 0.5 give 0.9.
        mIntensity = k * r + (1.0f - k) * mIntensity;
      }
      UpdateColor();
      break;
    }
    default: break;
  }
  return true;
}

void EntityLight::TurnOn() {
  if (mOn) return;
  mOn = true;
  mBlinkDark = false;
  UpdateColor();
}

void EntityLight::Eliminate() {
  if (mOn) {
    mOn = false;
    UpdateColor();
  }
  mBlinkDark = false;
  // TurnOn does not start the task again, so a light turned back on holds its last intensity.
  mTask.DeactivateThread();
}

void EntityLight::SetColor(const VuvColor& color) {
  mColor = color;
  UpdateColor();
}

void EntityLight::SetOmniLightRadius(float radius) {
  mOmniLight.SetRadius(radius);
  UpdateColor();
}

void EntityLight::SetHaloRadius(float radius) {
  mBeamLength = 0.0f;
  mBeamFinalWidth[0] = mBeamFinalWidth[1] = radius;
  RefreshBeam();
}

void EntityLight::SetFlareIntensity(float intensity) {
  mBeam.SetFlareIntensity(intensity);
  // The beam's colour already carries the dimming by intensity, so the flare matches what
  // UpdateColor would give.
  const VuvColor beam = mBeam.GetColor();
  mBeam.SetFlareColor(VuvColor(beam, uint8_t(float(beam.a) * intensity)));
}

void EntityLight::SetPosition(const VekVector3& position) {
  // Replaces the translation alone, so the beam keeps its direction.
  mMatrix.SetTranslation(position);
  mOmniLight.SetPosition(position);
  RefreshBeam();
  mBeam.AttachEffectToMatrix(mMatrix, false);
}

void EntityLight::SetStoredMatrix(const VekMatrix& matrix) {
  mMatrix = matrix;
  mOmniLight.SetPosition(matrix.GetTranslation());
  RefreshBeam();
  mBeam.AttachEffectToMatrix(mMatrix, false);
}
