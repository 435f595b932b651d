/*
 * Animates and draws a projected model with its beam and lights. SetIntensity, TurnOn and TurnOff
 * record what is asked and wake the parts; Update, run by the frame task, turns the timers into
 * fade, wobble, tilt and mIntensity, and Render builds each viewport's colours and matrices from
 * them. Request, fade and dropout multiply into mIntensity, which scales light, beam and model
 * alike. ActivateAll and DeactivateAll keep the parts, the task and mActive in step, so a dark
 * hologram stops updating until another call wakes it.
 */
#include "props/EntityHologram.h"

#include <new>

#include "core/VekByte.h"
#include "core/VekRandom.h"
#include "core/VuvHeapObject.h"
#include "core/VekSphere.h"
#include "core/VuvCommandConsole.h"
#include "effects/LightBeam.h"
#include "entity/GameHooks.h"
#include "entity/LodData.h"
#include "props/EntityHologramClass.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"
#include "rules/Character.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"

uint8_t gRenderHolos = 1;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDegree = 0.017453292f;
constexpr float kBeamFarWidth = 0.8f;  // of the size
constexpr uint32_t kReflectionFlags = 0x10000100;
constexpr uint32_t kNoReflection = 0x200000;
constexpr uint32_t kKeepLighting = 0x10;

int JToggleHolos(VuvConsoleOutput*, uint32_t, const char*) {
  gRenderHolos = gRenderHolos ? 0 : 1;
  return 0;
}
VuvCommandConsole gToggleHolos("debugmenu.ToggleHolos", &JToggleHolos);

// The low byte of a value's whole part; a value an int cannot hold (class data such as an
// alpha of 1e20), or no number, gives 0 as the processor's own conversion leaves it.
uint8_t LowByte(float v) { return uint8_t(vek::WholePartOrZero(v)); }

// c with its alpha scaled by f, truncated, low byte kept.
VuvColor WithAlpha(const VuvColor& c, float f) { return VuvColor(c, LowByte(float(c.a) * f)); }

}  // namespace

EntityHologram::EntityHologram(EntityHologramClass* c, const EntityDesc& desc)
    : EntityEx(c), VuvSceneObject(&noloddata), mClass(c), mMatrix(desc.matrix) {
  // The flare belongs to the beam part, so wanting either one creates it; with neither, mBeam
  // stays null and its users must check.
  if (c->beamAlpha > 0.0f || c->flareIntensity > 0.0f) {
    mBeam = VuvNewInHeap<LightBeam>(mPartsHeap);
    mBeam->SetLength(c->height);
    // A fifth of the height, at most 1: height 3 gives 0.6, height 10 gives 1.
    mBeam->SetFadeLength(0.2f * c->height >= 1.0f ? 1.0f : 0.2f * c->height);
    const float limit = c->visibleDistance * c->visibleDistance;
    mBeam->SetBeamDistanceLimit(limit);
    mBeam->SetFlareDistanceLimit(limit);
    mBeam->SetInitialWidth(c->beamWidth);
    mBeam->SetFinalWidth(c->size * kBeamFarWidth);
    mBeam->SetInnerAlphaFactor(0.25f);
    mBeam->SetFlareIntensity(c->flareIntensity);
    mBeam->AttachEffectToMatrix(mMatrix, false);
  }
  // The class colour in every mode: "aligned" writes its beam from it before its first draw.
  mColor = VuvColor(c->color[0], c->color[1], c->color[2], c->color[3]);
  const bool lit = c->lightAlpha > 0.0f && c->lightRadius > 0.0f;
  if (lit) {
    mOmni1 = VuvNewInHeap<VuvOmniLight>(
        mPartsHeap, VekSphere(mMatrix.GetTranslation(), c->lightRadius), mColor);
  }
  if (c->displayMode == EntityHologramClass::kAligned) {
    if (lit) {
      mOmni2 = VuvNewInHeap<VuvOmniLight>(mPartsHeap, VekSphere(mMatrix.GetTranslation(), c->lightRadius),
                                VuvColor::BLACK);
      mOmni2->SetViewMask(0x1);
      mOmni1->SetColor(VuvColor::BLACK);
      mOmni1->SetViewMask(0x2);
    }
  } else {
    // mIntensity is still 0 here, so the parts hold alpha 0 until the first Update.
    const VuvColor dark = WithAlpha(mColor, mIntensity);
    if (mBeam) mBeam->SetColor(dark);
    if (mOmni1) mOmni1->SetColor(dark);
  }
  UpdateRenderBounds();
  VuvSceneObject::Activate();
  mTask.mHologram = this;
  mModel = c->model;
  mOn = true;
  // Last, because it runs ActivateAll, which puts the task on the frame list: mHologram and mOn
  // must be set by then. The fade timer is 0, so a positive fade time starts from dark.
  SetIntensity(1.0f);
}

EntityHologram::~EntityHologram() {
  VuvSceneObject::Deactivate();
  VuvDeleteInHeap(mPartsHeap, mOmni1);
  VuvDeleteInHeap(mPartsHeap, mOmni2);
  VuvDeleteInHeap(mPartsHeap, mBeam);
  mTask.DeactivateThread();
}

void EntityHologram::ActivateAll() {
  if (mBeam) mBeam->ActivateEffect();
  if (mOmni1) mOmni1->Activate();
  if (mOmni2) mOmni2->Activate();
  if (!mTask.IsThreadActive()) mTask.ActivateThread(0, kThreadFrame);
  VuvSceneObject::Activate();
  mActive = true;
}

void EntityHologram::DeactivateAll() {
  if (mBeam) mBeam->DeactivateEffect();
  if (mOmni1) mOmni1->Deactivate();
  if (mOmni2) mOmni2->Deactivate();
  mTask.DeactivateThread();
  VuvSceneObject::Deactivate();
  mActive = false;
}

void EntityHologram::UpdateRenderBounds() {
  // Half the full extent, used as both centre height and radius: height 10 and size 2 give a
  // sphere 6 up, with 6.6 as the padded radius.
  const float h = 0.5f * mClass->height + 0.5f * mClass->size;
  const VekVector3 c = mMatrix.ApplyTransform(VekVector3{0.0f, h, 0.0f});
  VekMatrix reflection;
  if (!SKRenderer::IsReflected(c, h, &reflection, true)) {
    SetRenderPos(c);
    SetRenderRadius(h * 1.1f);
    return;
  }
  const VekVector3 mirrored = reflection.ApplyTransform(c);
  const float d = Length(c - mirrored);
  // Near its mirror image one sphere covers both: with h 6 and d 4 it sits midway with radius 8.
  // Farther off, the centre moves only h towards the image and the radius stays 2h, which still
  // holds the hologram itself. At d = 12 both branches agree.
  if (d <= 2.0f * h) {
    SetRenderPos((c + mirrored) * 0.5f);
    SetRenderRadius(d * 0.5f + h);
  } else {
    SetRenderPos(c + (mirrored - c) * (h / d));
    SetRenderRadius(2.0f * h);
  }
}

void EntityHologram::SetIntensity(float intensity) {
  if (intensity > 0.0f) {
    mIntensityRequest = intensity;
    // A hologram that is off wakes only while its fade-out is unfinished; after that the request
    // is just stored for TurnOn.
    if ((mOn || mFadeTimer < mClass->fadeTime) && !mActive) ActivateAll();
    return;
  }
  mIntensityRequest = 0.0f;
  mIntensity = 0.0f;
  if (mActive) DeactivateAll();
}

void EntityHologram::MirrorFadeTimer() {
  // With a fade time of 2, turning off 0.5 s into the fade-in (factor 0.25) sets the timer to 1.5,
  // where the fade-out factor is also 0.25. A finished fade restarts from 0.
  mFadeTimer = mFadeTimer >= mClass->fadeTime ? 0.0f : mClass->fadeTime - mFadeTimer;
}

void EntityHologram::TurnOn() {
  if (mOn) return;
  MirrorFadeTimer();
  if (mIntensityRequest > 0.0f && !mActive) ActivateAll();
  mOn = true;
}

// Nothing stops here: Update plays the fade-out and calls DeactivateAll when it ends.
void EntityHologram::TurnOff() {
  if (!mOn) return;
  MirrorFadeTimer();
  mOn = false;
}

void EntityHologram::TurnOffNow() {
  TurnOff();
  // Set even when TurnOff returned early, so a fade-out already under way is cut short too.
  mFadeTimer = mClass->fadeTime;
}

void EntityHologram::Eliminate() { SetIntensity(0.0f); }

void EntityHologram::Init() {
  mColor = VuvColor(255, 255, 255, 255);
  mModel = nullptr;
  mFadeTimer = mDropoutTimer = mGlitchTimer = mSpinTime = 0.0f;
  mWobble = 1.0f;
  mSkew = 0.0f;
  mIntensity = mIntensityRequest = 0.0f;
  SetIntensity(0.0f);
}

void EntityHologram::SetStoredMatrix(const VekMatrix& matrix) {
  mMatrix = matrix;
  if (mBeam) mBeam->AttachEffectToMatrix(mMatrix, false);
  if (mOmni1) mOmni1->SetPosition(mMatrix.GetTranslation());
  if (mOmni2) mOmni2->SetPosition(mMatrix.GetTranslation());
  // The bounds depend on the placement and on any reflecting surface near it, so each move must
  // recompute them.
  UpdateRenderBounds();
}

VuvColor EntityHologram::LightColor(const VuvColor& c) const {
  // Lights dim through their colour, not their alpha: at k = 0.5 a channel of 200 becomes 100,
  // while an alpha of 255 stays 255. The 0.5 added before truncation rounds.
  const float k = mIntensity * mClass->lightAlpha;
  auto channel = [k](float black, uint8_t v) {
    return LowByte(black * (1.0f - k) + float(v) * k + 0.5f);
  };
  return {channel(0.0f, c.r), channel(0.0f, c.g), channel(0.0f, c.b), channel(255.0f, c.a)};
}

VuvColor EntityHologram::TeamColorFor(int localView) const {
  const Character* viewer = localView >= 0 ? GameHooks::LocalCharacter(localView) : nullptr;
  const Team* team = viewer ? viewer->GetTeam() : nullptr;
  if (!team) {
    SpawnManager* spawn = SpawnManager::Instance();
    team = spawn ? spawn->GetTeamPtr(1) : nullptr;
  }
  return team ? team->GetColor(mTeam) : mColor;
}

bool EntityHologram::Update(float dt) {
  const EntityHologramClass& c = *mClass;
  mSpinTime += dt;
  mGlitchTimer += dt;
  mDropoutTimer += dt;
  mFadeTimer += dt;
  // The wobble closes this share of its gap to 1: at dt 0.05 a wobble of 2 drops to 1.9. The cap
  // keeps a long frame from overshooting.
  const float relax = 2.0f * dt < 0.8f ? 2.0f * dt : 0.8f;
  mWobble += (1.0f - mWobble) * relax;

  // The chance grows with the time since the last glitch: at rate 0.03, ten seconds give 0.15 for
  // this frame.
  if (VekRandom::GetGlobalFloat() < mGlitchTimer * c.glitchRate * 0.5f) {
    const float r2 = VekRandom::GetGlobalFloat();
    // The two ranges overlap: a draw between 0.7 and 0.8 changes wobble and tilt together.
    if (r2 < 0.8f) {
      const float r3 = VekRandom::GetGlobalFloat();
      // Draws from 0.5 up widen the model (0.75 gives 1.5), lower ones narrow it (0.2 gives 0.7).
      // The result stays well above zero, which Render needs when it divides by the wobble.
      mWobble = r3 >= 0.5f ? 2.0f * r3 : 0.5f + r3;
    }
    if (r2 > 0.7f) {
      const float r4 = VekRandom::GetGlobalFloat();
      // Squaring favours small tilts: a draw of 0.5 gives 7.5 of the 30 degrees. The tilt is not
      // eased back and holds until the next such glitch.
      mSkew = r4 * r4 * kDegree * 30.0f;
      // Drawn even when there is no spin, so the order of random draws does not depend on the
      // class.
      const float r5 = VekRandom::GetGlobalFloat();
      // Without a spin there is no angle to jump to.
      if (c.spin != 0.0f) mSpinTime = r5 * kTwoPi / c.spin;
    }
    mGlitchTimer = 0.0f;
  }
  // A zero timer marks a dropout for this frame only; the next positive dt ends it.
  if (VekRandom::GetGlobalFloat() < mDropoutTimer * c.dropoutRate * 0.5f) mDropoutTimer = 0.0f;

  mFadeFactor = 1.0f;
  // A fade time of 0 skips this branch, so there is no division by zero and the change is
  // immediate.
  if (mFadeTimer < c.fadeTime) {
    mFadeFactor = mOn ? mFadeTimer / c.fadeTime : 1.0f - mFadeTimer / c.fadeTime;
  } else if (!mOn) {
    mFadeFactor = 0.0f;
    if (mActive) DeactivateAll();
  }
  // The toggle only zeroes the result; timers and task run on, so the hologram returns in its
  // current state.
  mIntensity = gRenderHolos ? mIntensityRequest * mFadeFactor : 0.0f;
  if (mDropoutTimer <= 0.0f) {
    mIntensity *= c.dropoutMin + (c.dropoutMax - c.dropoutMin) * VekRandom::GetGlobalFloat();
  }

  switch (c.displayMode) {
    case EntityHologramClass::kBuild:
      // Only views drawn by a reported camera are touched, and the model shows where flag bit 0 is
      // set. The range check also protects the shift and the per-view calls from the default view
      // of -1.
      for (int camera = 0; camera < 2; ++camera) {
        ViewCamera view;
        if (!sCameraQuery || !sCameraQuery(camera, view)) continue;
        const int v = view.renderView;
        if (v < 0 || v >= 4) continue;
        const uint8_t bit = uint8_t(1u << v);
        mHiddenViews = (view.flags & 1u) ? uint8_t(mHiddenViews & ~bit) : uint8_t(mHiddenViews | bit);
        if (mBeam) mBeam->HideInView(v, true);
        if (mOmni1) mOmni1->SetViewMask(uint8_t(mOmni1->GetViewMask() | bit));
      }
      if (mOmni1) mOmni1->SetColor(LightColor(mColor));
      break;
    case EntityHologramClass::kAligned: {
      mHiddenViews = 0;
      VuvOmniLight* lights[2] = {mOmni1, mOmni2};
      for (int i = 0; i < 2; ++i) {
        if (lights[i]) lights[i]->SetColor(LightColor(TeamColorFor(i)));
      }
      break;
    }
    default:
      mHiddenViews = 0;
      if (mOmni1) mOmni1->SetColor(LightColor(mColor));
      break;
  }
  if (mBeam) {
    const VuvColor beam = WithAlpha(mColor, mIntensity * c.beamAlpha);
    mBeam->SetColor(beam);
    // The flare scales the beam's already reduced alpha: 200 at half intensity gives a beam of
    // 100, and flare intensity 0.5 then gives 50.
    mBeam->SetFlareColor(WithAlpha(beam, mBeam->GetFlareIntensity()));
    mBeam->SetFinalWidth(mWobble * mFadeFactor * c.size * kBeamFarWidth);
  }
  return true;
}

void EntityHologram::Render(uint8_t, float, uint32_t flags) {
  const uint32_t v = SKRenderer::GetCurrentViewport();
  // mHiddenViews has eight bits, so the viewport is checked before the shift.
  if ((v < 8 && (mHiddenViews >> v & 1u)) || !gRenderHolos) return;
  const EntityHologramClass& c = *mClass;
  VekMatrix reflection;
  reflection.Reset();
  const bool reflected = !(flags & kNoReflection) &&
                         SKRenderer::IsReflected(GetRenderPos(), GetRenderRadius(), &reflection,
                                                 false);
  VuvColor shown = mColor;
  if (c.displayMode == EntityHologramClass::kAligned) {
    const int slot = sCameraIdForView ? sCameraIdForView(v) : -1;
    shown = TeamColorFor(slot);
  }

  if (mBeam) {
    // Update's beam colour is replaced here because in aligned mode it depends on the viewport
    // being drawn.
    const VuvColor beam = WithAlpha(shown, mIntensity * c.beamAlpha);
    mBeam->SetColor(beam);
    mBeam->SetFlareColor(WithAlpha(beam, mBeam->GetFlareIntensity()));
    LightBeamEffect::RenderLightBeam(*mBeam, flags);
    if (reflected) {
      mBeam->AttachEffectToMatrix(mMatrix * reflection, false);
      LightBeamEffect::RenderLightBeam(*mBeam, flags | kReflectionFlags);
      // Puts the beam back on its real placement; otherwise it would stay at the mirrored one
      // after this call.
      mBeam->AttachEffectToMatrix(mMatrix, false);
    }
  }

  if (!mModel || mIntensity * c.modelAlpha <= 0.0f) return;
  const VuvCamera* camera = VuvRenderer::GetCamera();
  if (!camera) return;
  const VekVector3& eye = camera->GetMatrix().GetTranslation();
  const float d2 = SquaredLength(mMatrix.GetTranslation() - eye);
  const float l2 = c.visibleDistance * c.visibleDistance;
  if (d2 >= l2) return;
  // Fades over the last tenth of the distance (0.81 is 0.9 squared), and 5.263 is 1/0.19, so the
  // ramp starts at 1. At 190 of 200 units it gives about 0.51.
  float f = d2 > l2 * 0.81f ? (1.0f - d2 / l2) * 5.2631564f : 1.0f;

  const float s = c.size * mFadeFactor;
  VekMatrix m;
  m.Reset();
  m.RotateX(mSkew);
  m.RotateY(mSpinTime * c.spin);
  m.Translate(VekVector3{0.0f, c.height, 0.0f});
  // Scaling the axes after the translation leaves the hover height alone. Wobble trades width for
  // height: with s 2 and wobble 2 the factors are 4 across and 1 up.
  m.SetXAxis(m.GetXAxis() * (mWobble * s));
  m.SetYAxis(m.GetYAxis() * (s / mWobble));
  m.SetZAxis(m.GetZAxis() * (mWobble * s));
  m = m * mMatrix;

  float nearDist = 0.0f, farDist = 0.0f, width = 0.0f, height = 0.0f;
  camera->GetFrustum(nearDist, farDist, width, height);
  // How far the model's centre lies beyond the near plane, the camera looking along its negative Z
  // axis.
  const float g = -nearDist - DotProduct(m.GetTranslation() - eye, camera->GetMatrix().GetZAxis());
  if (g <= 0.0f) return;
  // Fades the model as the camera closes in, instead of cutting it at the near plane: g 1 with s 2
  // halves the alpha.
  if (g < s) f *= g / s;

  const VuvColor model = WithAlpha(shown, f * c.modelAlpha * mIntensity);
  mModel->Render(m, nullptr, model, flags | kKeepLighting, nullptr);
  if (reflected) {
    mModel->Render(m * reflection, nullptr, model, (flags & ~0x10000u) | 0x10000110u, nullptr);
  }
}
