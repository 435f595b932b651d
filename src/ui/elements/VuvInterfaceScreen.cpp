#include "ui/elements/VuvInterfaceScreen.h"

#include <new>

#include <algorithm>
#include <cmath>

#include "render/InterfaceScreenArea.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "ui/elements/VuvHotSpot.h"

VuvInterfaceScreen VuvInterfaceScreen::s_screenFull;

namespace {

VuvInterfaceScreen gViewScreens[VuvInterfaceScreen::kMaxViews];

// The interface camera's frustum at the near plane 1: 60 degrees wide, 4:3.
const float kSqrt3 = std::sqrt(3.0f);
const float kFrustumWidth = kSqrt3 * 0.6666667f;
const float kFrustumHeight = kSqrt3 * 0.5f;

}  // namespace

void VuvInterfaceScreen::SetSafeZone(float w, float h, float x, float y) {
  const float right = std::clamp(x + w, 0.0f, 1.0f), bottom = std::clamp(y + h, 0.0f, 1.0f);
  mSafeX = std::clamp(x, 0.0f, 1.0f);
  mSafeY = std::clamp(y, 0.0f, 1.0f);
  mSafeW = std::max(0.0f, right - mSafeX);
  mSafeH = std::max(0.0f, bottom - mSafeY);
}

void VuvInterfaceScreen::SetSafeZone(float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  mSafeX = mSafeY = 0.5f * (1.0f - f);
  mSafeW = mSafeH = f;
}

void VuvInterfaceScreen::GetSafeZone(float& w, float& h, float& x, float& y) const {
  w = mSafeW;
  h = mSafeH;
  x = mSafeX;
  y = mSafeY;
}

bool VuvInterfaceScreen::AddElement(VuvScreenGroupElement* group) {
  return group && group->InsertByZOrder(mGroups);
}

bool VuvInterfaceScreen::RemoveElement(VuvScreenGroupElement* group) {
  if (!group || group->GetParentList() != &mGroups) return false;
  group->Unlink();
  return true;
}

VekMatrix VuvInterfaceScreen::BaseMatrix(const VuvScreenGroupElement& group, float aspect) const {
  float x = group.mScreenX, y = group.mScreenY;
  if (group.mUseSafeZone) {
    x = mSafeX + mSafeW * x;
    y = mSafeY + mSafeH * y;
  }
  const float W = float(mWidth), H = float(mHeight);
  const float yScale = W * kFrustumHeight / kFrustumWidth;
  VekMatrix m;
  m.SetXAxis(aspect * kFrustumWidth / kFrustumHeight, 0.0f, 0.0f, 0.0f);
  m.SetYAxis(0.0f, H > 0.0f ? -yScale / H : 0.0f, 0.0f, 0.0f);
  m.SetZAxis(0.0f, 0.0f, 1.0f, 0.0f);
  m.SetTranslation(W * (x - 0.5f), -yScale * (y - 0.5f), -W / kFrustumWidth, 1.0f);
  return m;
}

void VuvInterfaceScreen::Render() const {
  const bool device = !SKRenderer::sNoRender && VuvRenderer::pcGetDevice() != nullptr;
  // Saved across the pass: the world's lighting, camera and near-scene distances.
  const VekVector3 sunDir = VuvLight::_vSunlightDir;
  const VuvColor sun = VuvLight::_colorSunlight, ambient = VuvLight::_colorAmbient;
  const VuvColor character = VuvLight::_colorAmbientCharacter;
  const VuvColorValue directional[2] = {VuvLight::_colorvalueDirectionalAmbient[0],
                                        VuvLight::_colorvalueDirectionalAmbient[1]};
  const bool shadowMap = VuvLight::_bShadowMapEnable;
  const VuvCamera* keptCamera = VuvRenderer::GetCamera();
  const float keptStart = VuvRenderer::pcGetNearSceneStart();
  const float keptEnd = VuvRenderer::pcGetNearSceneEnd();

  static VuvCamera* camera = [] {
    auto* c = new VuvCamera();
    c->SetMatrix(VuvInterfaceElement::kIdentity);
    c->SetFrustum(1.0f, 10000.0f, kFrustumWidth, kFrustumHeight);
    return c;
  }();
  if (device) {
    VuvLight::_bShadowMapEnable = false;
    const float a = 1.0f / 255.0f;
    const VuvColorValue amb{s_lightingAmbientColor.r * a, s_lightingAmbientColor.g * a,
                            s_lightingAmbientColor.b * a, s_lightingAmbientColor.a * a};
    VuvLight::SetAmbientColor(s_lightingAmbientColor);
    VuvLight::SetSunlightColor(s_lightingSunColor);
    VuvLight::SetSunlightDirection(s_lightingSunDirection);
    VuvLight::SetCharacterAmbientColor(s_lightingAmbientColor);
    VuvLight::SetDirectionalAmbientColors(amb, amb);
    VuvRenderer::SetCamera(camera);
    VuvRenderer::pcSetNearSceneStart(0.0f);
    VuvRenderer::pcSetNearSceneEnd(0.0f);
    VuvRenderer::BeginScene();
    VuvLight::UpdateAllVisibility(camera, 0);
  }
  VuvHotSpot::s_fCotHalfFOVx = 2.0f / kFrustumWidth;
  VuvHotSpot::s_fCotHalfFOVy = 2.0f / kFrustumHeight;

  const float aspect = VuvRenderer::GetScreenAspectRatio();
  for (VuvInterfaceElement::List::Itor it = mGroups.Begin(); it != mGroups.End(); ++it) {
    VuvInterfaceElement* group = it;
    if (!group) continue;
    VuvGroupElement::RenderChild(
        *group, BaseMatrix(static_cast<const VuvScreenGroupElement&>(*group), aspect),
        VuvColor::WHITE);
  }

  if (device) {
    VuvRenderer::EndScene();
    VuvRenderer::SetCamera(keptCamera);
    VuvRenderer::pcSetNearSceneStart(keptStart);
    VuvRenderer::pcSetNearSceneEnd(keptEnd);
    VuvLight::SetSunlightDirection(sunDir);
    VuvLight::SetSunlightColor(sun);
    VuvLight::SetAmbientColor(ambient);
    VuvLight::SetCharacterAmbientColor(character);
    VuvLight::SetDirectionalAmbientColors(directional[0], directional[1]);
    VuvLight::_bShadowMapEnable = shadowMap;
  }
}

VuvInterfaceScreen* VuvInterfaceScreen::ForView(uint32_t view) {
  return view < kMaxViews ? &gViewScreens[view] : nullptr;
}

void VuvInterfaceScreen::ForgetViewScreens() {
  // A fresh screen over each old one; the old list's nodes are not walked.
  for (VuvInterfaceScreen& screen : gViewScreens) new (&screen) VuvInterfaceScreen();
}

bool VuvInterfaceScreen::AddInterfaceElement(int view, VuvScreenGroupElement* group, float x,
                                             float y, bool useSafeZone) {
  VuvInterfaceScreen* screen = view == -1 ? &s_screenFull : ForView(uint32_t(view));
  if (!screen || !group) return false;
  group->mScreenX = x;
  group->mScreenY = y;
  group->mUseSafeZone = useSafeZone;
  return screen->AddElement(group);
}

bool VuvInterfaceScreen::RemoveInterfaceElement(int view, VuvScreenGroupElement* group) {
  VuvInterfaceScreen* screen = view == -1 ? &s_screenFull : ForView(uint32_t(view));
  return screen && screen->RemoveElement(group);
}

namespace {

void RenderScreenHook(uint32_t view, const InterfaceScreenArea& area) {
  VuvInterfaceScreen* screen = view == RenderInterfaceHooks::kFullScreen
                                   ? &VuvInterfaceScreen::s_screenFull
                                   : VuvInterfaceScreen::ForView(view);
  if (!screen) return;
  screen->SetDimensions(area.GetWidth(), area.GetHeight());
  screen->SetSafeZone(area.GetSafeZoneWidth(), area.GetSafeZoneHeight(), area.GetSafeZoneLeft(),
                      area.GetSafeZoneTop());
  screen->Render();
}

}  // namespace

void VuvInterfaceScreen::InstallRenderHooks() {
  static const RenderInterfaceHooks hooks = [] {
    RenderInterfaceHooks h;
    h.renderScreen = &RenderScreenHook;
    return h;
  }();
  RenderInterfaceHooks::Install(&hooks);
  // The full screen takes the front end's size now, so hit tests before the first frame (or in
  // a run that never draws) map the same pixels.
  const InterfaceScreenArea& full = InterfaceScreenArea::sFull;
  s_screenFull.SetDimensions(full.GetWidth(), full.GetHeight());
  s_screenFull.SetSafeZone(full.GetSafeZoneWidth(), full.GetSafeZoneHeight(),
                           full.GetSafeZoneLeft(), full.GetSafeZoneTop());
}
