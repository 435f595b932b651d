/*
 * Chooses the light each object is drawn with, and maintains the lists and default states that
 * choice reads. Activated lights wait in s_List until UpdateAllVisibility filters them and the
 * shadow regions for one view and publishes two default states. BuildLightingState, shared by the
 * box and sphere queries, reads those filtered lists, so UpdateAllVisibility has to run for a view
 * before its objects ask. A query returns a default state unless a region, a light or a lowered
 * sun factor calls for a pool entry.
 */
#include "render/VuvLight.h"

#include <algorithm>

#include "core/VekBox.h"
#include "core/VekSphere.h"
#include "render/ReflectionRegion.h"
#include "render/VuvCamera.h"
#include "render/VuvOmniLight.h"
#include "render/VuvRenderer.h"

namespace {

constexpr VuvColor kStartGrey{128, 128, 128, 255};
constexpr float kGrey = 128.0f / 255.0f;
constexpr VuvColorValue kStartGreyValue{kGrey, kGrey, kGrey, 1.0f};
// Before InitSys the float colours are an even half grey.
constexpr VuvColorValue kHalfGrey{0.5f, 0.5f, 0.5f, 1.0f};

// The query radius around an object's position when it meets shadow regions.
constexpr float kRegionQueryRadius = 2.5f;
// Lights farther than this from the camera count less (by the squared distance ratio).
constexpr float kCameraFalloffSquared = 60.0f * 60.0f;

// The object-shaped parts of a lighting query: the point shadow regions are tested at and
// the squared distance a light is measured by.
struct BoxBounds {
  const VekBox& box;
  VekVector3 Centre() const { return (box.min + box.max) * 0.5f; }
  // Squared distance from c to the box (0 inside); the light counts while it is within R.
  bool Reach(const VekVector3& c, float radius, float& d2) const {
    d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
      // For a box with min <= max at most one of the two is positive, so out is the gap on this
      // axis. With max.x = 2 and c.x = 5 the gap is 3; if the other axes overlap, d2 is 9 and a
      // radius of 3 still reaches, since touching counts here.
      const float below = box.min[i] - c[i];
      const float above = c[i] - box.max[i];
      const float out = below > 0.0f ? below : above > 0.0f ? above : 0.0f;
      d2 += out * out;
    }
    return !(d2 > radius * radius);
  }
};

struct SphereBounds {
  const VekSphere& sphere;
  VekVector3 Centre() const { return sphere.GetCenter(); }
  // Squared distance between the centres; the spheres must overlap.
  bool Reach(const VekVector3& c, float radius, float& d2) const {
    d2 = SquaredLength(c - sphere.GetCenter());
    // d2 stays the distance between centres, so a large sphere's falloff is measured from its
    // middle. A light of radius 5 and a sphere of radius 2 with centres 6 apart overlap, as 36 <
    // 49; spheres that merely touch do not.
    const float reach = radius + sphere.w;
    return d2 < reach * reach;
  }
};

// The light colours' luminance weights.
float Luminance(const VuvColorValue& c) { return 0.3f * c.r + 0.45f * c.g + 0.25f * c.b; }

// The lights of one query, kept sorted by decreasing score.
struct KeptLights {
  int capacity = 0;
  int count = 0;
  VuvOmniLight* light[VuvLightingState::kMaxLights] = {};
  float score[VuvLightingState::kMaxLights] = {};

  // After every kept light of an equal or higher score; dropped past the capacity.
  void Offer(VuvOmniLight* candidate, float value) {
    // With capacity 2 and scores 5 and 3, offering 4 gives at = 1 and last = 1: nothing shifts, 3
    // is overwritten and count stays 2. Offering 3 gives at = 2 and is dropped, so on a tie the
    // light met first stays.
    int at = 0;
    while (at < count && !(score[at] < value)) ++at;
    if (at >= capacity) return;
    const int last = std::min(count, capacity - 1);
    for (int i = last; i > at; --i) {
      light[i] = light[i - 1];
      score[i] = score[i - 1];
    }
    light[at] = candidate;
    score[at] = value;
    if (count < capacity) ++count;
  }
};

template <class Bounds>
const VuvLightingState* BuildLightingState(const Bounds& bounds, int maxLights, bool isStatic,
                                           bool skipNotForStatic) {
  VuvLightingState* state = nullptr;

  // Shadow regions dim the sun and tint the ambient of dynamic (lit) geometry only.
  if (!isStatic) {
    const VekVector3 p = bounds.Centre();
    float sun = 2.0f;
    VuvColor ambient = VuvLight::_colorAmbientCharacter;
    VuvColorValue top = VuvLight::_colorvalueDirectionalAmbient[0];
    VuvColorValue bottom = VuvLight::_colorvalueDirectionalAmbient[1];
    bool inRegion = false;
    for (const ShadowRegion* region : ShadowRegion::s_VisibleList) {
      const float f = region->_GetIntersectionFactor(p, kRegionQueryRadius);
      if (!(f > 0.0f)) continue;
      inRegion = true;
      // Overlapping regions do not add up: the lowest factor wins. With f = 0.5 and a directional
      // value of 0.2 the result is 1 - 0.5 * 0.8 = 0.6. The tints below instead blend one after
      // another, so their result depends on the list order.
      sun = std::min(sun, 1.0f - f * (1.0f - region->GetDirectional()));
      const VuvColor& tint = region->GetColor();
      if (tint.a != 0) ambient = VuvColor::Interpolate(ambient, tint, f * tint.a / 255.0f);
      const VuvColorValue& topTint = region->GetColorTop();
      if (topTint.a > 0.0f) top = VuvColorValue::Interpolate(top, topTint, f * topTint.a);
      const VuvColorValue& bottomTint = region->GetColorBottom();
      if (bottomTint.a > 0.0f) {
        bottom = VuvColorValue::Interpolate(bottom, bottomTint, f * bottomTint.a);
      }
    }
    if (inRegion || VuvLight::_fSunlightFactor < 1.0f) {
      // The entry is cleared before it is filled, which leaves its light pointers null if no light
      // is added later.
      state = VuvRenderer::AllocLightingStateInCache();
      *state = {};
      state->m_fSunlightFactor =
          inRegion ? sun * VuvLight::_fSunlightFactor : VuvLight::_fSunlightFactor;
      state->m_colorAmbient = ambient;
      state->m_acolorvalueDirectionalAmbient[0] = top;
      state->m_acolorvalueDirectionalAmbient[1] = bottom;
    }
  }

  const VuvLightingState* fallback = VuvLight::GetLightingState(isStatic);
  KeptLights kept;
  // Keeps the kept-light arrays within bounds whatever maxLights asks for; zero or a negative
  // value skips the light search.
  kept.capacity = std::min(maxLights, VuvLightingState::kMaxLights);
  if (kept.capacity <= 0) return state ? state : fallback;

  const VuvCamera* camera = VuvRenderer::GetCamera();
  for (VuvLight* visible : VuvLight::s_VisibleList) {
    // Every light is an omni light (VuvLight's constructor is reserved for it).
    VuvOmniLight* light = static_cast<VuvOmniLight*>(visible);
    if (skipNotForStatic && (light->GetFlags() & VuvOmniLight::kNotForStaticLighting)) continue;
    const VekVector3& c = light->GetPosition();
    const float r = light->GetRadius();
    float d2;
    if (!bounds.Reach(c, r, d2)) continue;
    float weight = Luminance(light->GetColor());
    float divisor = 1.0f;
    // Beyond half the radius the light falls off with the squared distance.
    if (4.0f * d2 > r * r) {
      // Continuous at half the radius, where 4 * d2 equals r * r and the ratio is 1; at the full
      // radius it has fallen to a quarter. The divisor cannot become 0 here, because the new value
      // is greater than r * r.
      weight *= r * r;
      divisor = 4.0f * d2;
    }
    if (camera) {
      // A light 120 units from the camera gives k = 14400 / 3600 = 4 and counts a quarter; within
      // 60 units nothing changes. This affects only which lights are kept and their order, as the
      // score is not stored in the state.
      const float k = SquaredLength(c - camera->GetMatrix().GetTranslation()) / kCameraFalloffSquared;
      if (k > 1.0f) divisor *= k;
    }
    kept.Offer(light, weight / divisor);
  }
  if (kept.count == 0) return state ? state : fallback;

  // The default state is shared with other objects, so the lights go into a copy. A state already
  // made for a region or a lowered sun factor is kept and only gains lights.
  if (!state) {
    state = VuvRenderer::AllocLightingStateInCache();
    *state = *fallback;
  }
  for (int i = 0; i < VuvLightingState::kMaxLights; ++i) {
    state->m_apLights[i] = i < kept.count ? kept.light[i] : nullptr;
  }
  return state;
}

}  // namespace

VekVector3 VuvLight::_vSunlightDir{0.0f, -1.0f, 0.0f};
VuvColor VuvLight::_colorSunlight = kStartGrey;
VuvColorValue VuvLight::_colorvalueSunlight = kHalfGrey;
D3DLIGHT9 VuvLight::_d3dSunLight = {};
VuvColor VuvLight::_colorAmbient = kStartGrey;
VuvColor VuvLight::_colorAmbientCharacter = kStartGrey;
bool VuvLight::_bColorAmbientCharacterSet = false;
VuvColor VuvLight::_colorAmbientVehicle = kStartGrey;
bool VuvLight::_bColorAmbientVehicleSet = false;
VuvColorValue VuvLight::_colorvalueDirectionalAmbient[2] = {kHalfGrey, kHalfGrey};
bool VuvLight::_bColorDirectionalAmbientSet = false;
VuvColorValue VuvLight::_colorvalueShadow = kHalfGrey;
bool VuvLight::_bColorShadowSet = false;
float VuvLight::_fSunlightFactor = 1.0f;
bool VuvLight::_bShadowMapEnable = false;
uint32_t VuvLight::_uiShadowMapHash = 0;
const VuvTexture* VuvLight::_pShadowMapTexture = nullptr;
float VuvLight::_fShadowMapScale = 1.0f;
float VuvLight::_fShadowMapOffsetX = 0.0f;
float VuvLight::_fShadowMapOffsetZ = 0.0f;
VekVector4 VuvLight::_vShadowMapTransformU{1.0f, 0.0f, 0.0f, 0.0f};
VekVector4 VuvLight::_vShadowMapTransformV{0.0f, 0.0f, 1.0f, 0.0f};
VekVector4 VuvLight::_vShadowMapTransformW{0.0f, 0.0f, 0.0f, 1.0f};
uint32_t VuvLight::_uiShadowMapWrapMode = 1;
VuvRegionFactory* VuvLight::s_pShadowRegionFactory = nullptr;

// The list nodes are members of the light, so it must leave both lists before its memory goes.
// Inside this destructor the call reaches this class's Deactivate, not an override.
VuvLight::~VuvLight() { Deactivate(); }

void VuvLight::Activate() {
  if (m_bActive) return;
  s_List.Add(&m_allNode, this);
  m_bActive = true;
}

void VuvLight::Deactivate() {
  if (!m_bActive) return;
  s_List.Remove(&m_allNode);
  // Done at once rather than at the next visibility update, so later queries for the same view
  // cannot pick this light. It also runs for a light that is not visible at the moment.
  s_VisibleList.Remove(&m_visibleNode);
  m_bActive = false;
}

void VuvLight::InitSys() {
  _d3dSunLight = {};
  _d3dSunLight.Type = D3DLIGHT_DIRECTIONAL;

  _uiShadowMapHash = 0;
  _fShadowMapScale = 1.0f;
  _fShadowMapOffsetX = 0.0f;
  _fShadowMapOffsetZ = 0.0f;
  _vShadowMapTransformU = VekVector4(1.0f, 0.0f, 0.0f, 0.0f);
  _vShadowMapTransformV = VekVector4(0.0f, 0.0f, 1.0f, 0.0f);
  _vShadowMapTransformW = VekVector4(0.0f, 0.0f, 0.0f, 1.0f);
  _bShadowMapEnable = false;
  _uiShadowMapWrapMode = 1;

  _bColorAmbientCharacterSet = false;
  _bColorAmbientVehicleSet = false;
  _bColorDirectionalAmbientSet = false;
  _bColorShadowSet = false;
  _fSunlightFactor = 1.0f;

  _colorAmbient = kStartGrey;
  _colorAmbientCharacter = kStartGrey;
  _colorAmbientVehicle = kStartGrey;
  _colorSunlight = kStartGrey;
  _colorvalueDirectionalAmbient[0] = kStartGreyValue;
  _colorvalueDirectionalAmbient[1] = kStartGreyValue;
  _colorvalueSunlight = kStartGreyValue;
  _d3dSunLight.Diffuse = {kGrey, kGrey, kGrey, 1.0f};
  _d3dSunLight.Specular = _d3dSunLight.Diffuse;
  _colorvalueShadow = _colorvalueSunlight;

  // No shadow map is selected yet, so the projection rows stay as set above.
  SetSunlightDirection(VekVector3(0.0f, -1.0f, 0.0f));

  // The lists are emptied and an earlier factory is deleted before the new one is registered, so
  // one InitSys can follow another without DeinitSys between them; deleting null does nothing.
  DeinitSysLists();
  delete s_pShadowRegionFactory;
  auto* factory = new ShadowRegionFactory();
  factory->Register();
  s_pShadowRegionFactory = factory;
}

void VuvLight::DeinitSys() {
  DeinitSysLists();
  // The factory's destructor takes it out of the factory list.
  delete s_pShadowRegionFactory;
  s_pShadowRegionFactory = nullptr;
}

void VuvLight::DeinitSysLists() {
  // A light unlinked here is no longer in the system: it must be free to activate again.
  while (VuvLight* light = s_List.First()) {
    // Removing the node is what advances First; without it the loop would not end.
    s_List.Remove(&light->m_allNode);
    light->m_bActive = false;
  }
  s_VisibleList.Clear();
  ShadowRegion::s_VisibleList.clear();
  ShadowRegion::s_List.clear();
}

void VuvLight::UpdateAllVisibility(const VuvCamera* camera, unsigned int viewIndex) {
  // Cleared before the camera test so that nothing of the previous view remains when there is no
  // camera.
  s_VisibleList.Clear();
  ShadowRegion::s_VisibleList.clear();
  if (!camera) return;

  for (ShadowRegion* region : ShadowRegion::s_List) {
    if (region->_IsVisible(camera)) ShadowRegion::s_VisibleList.push_back(region);
  }
  for (VuvLight* entry : s_List) {
    VuvOmniLight* light = static_cast<VuvOmniLight*>(entry);
    // A set mask bit hides the light from that view: mask 2 hides it from view 1 only. Indices of
    // 8 and up ignore the mask.
    if (viewIndex < 8 && (light->GetViewMask() >> viewIndex) & 1u) continue;
    // The tested sphere is 10 units larger than the light's radius, so lights slightly outside the
    // view are kept.
    if (camera->ClassifySphere(light->GetPosition(), light->GetRadius() + 10.0f, -1.0f) == -1) {
      continue;
    }
    s_VisibleList.Add(&light->m_visibleNode, light);
  }

  // The defaults are snapshots, while states built for a region read the colour statics directly:
  // a colour changed after this point reaches the defaults only at the next update.
  VuvLightingState dynamic = {};
  dynamic.m_colorAmbient = _colorAmbientCharacter;
  dynamic.m_acolorvalueDirectionalAmbient[0] = _colorvalueDirectionalAmbient[0];
  dynamic.m_acolorvalueDirectionalAmbient[1] = _colorvalueDirectionalAmbient[1];
  dynamic.m_fSunlightFactor = _fSunlightFactor;
  VuvRenderer::SetDefaultDynamicLightingState(dynamic);

  VuvLightingState still = {};
  still.m_colorAmbient = _colorAmbient;
  const VuvColorValue ambient = {_colorAmbient.r / 255.0f, _colorAmbient.g / 255.0f,
                                 _colorAmbient.b / 255.0f, _colorAmbient.a / 255.0f};
  // Static states carry the world ambient in both directions, so the top and bottom colours do not
  // affect them.
  still.m_acolorvalueDirectionalAmbient[0] = ambient;
  still.m_acolorvalueDirectionalAmbient[1] = ambient;
  still.m_fSunlightFactor = _fSunlightFactor;
  VuvRenderer::SetDefaultStaticLightingState(still);
}

const VuvLightingState* VuvLight::GetLightingState(bool isStatic) {
  return isStatic ? VuvRenderer::GetDefaultStaticLightingState()
                  : VuvRenderer::GetDefaultDynamicLightingState();
}

const VuvLightingState* VuvLight::GetLightingState(const VekBox& bounds, int maxLights,
                                                   bool isStatic, bool skipNotForStatic) {
  return BuildLightingState(BoxBounds{bounds}, maxLights, isStatic, skipNotForStatic);
}

const VuvLightingState* VuvLight::GetLightingState(const VekSphere& bounds, int maxLights,
                                                   bool isStatic, bool skipNotForStatic) {
  return BuildLightingState(SphereBounds{bounds}, maxLights, isStatic, skipNotForStatic);
}

bool VuvLight::IsShadowMapEnabled() {
  return _bShadowMapEnable && VuvRenderer::pcGetRenderOptions().values[5] == 2;
}

void VuvLight::GetDirectionalAmbientColors(VuvColorValue& top, VuvColorValue& bottom) {
  top = _colorvalueDirectionalAmbient[0];
  bottom = _colorvalueDirectionalAmbient[1];
}
