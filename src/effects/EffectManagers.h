#pragma once
// The twenty effect managers: their fixed rows (creation order, name key, phase, enabled
// after creation, drawn in reflections). Each manager has a header of its own.

#include "effects/EffectKeys.h"
#include "effects/SKEffect.h"

// Creation order; the rows below are in this order.
enum EffectManagerOrder : int {
  kManagerLightBeam,
  kManagerLensFlare,
  kManagerSunFlare,
  kManagerFogCloud,
  kManagerPrecipitation,
  kManagerWind,
  kManagerLightning,
  kManagerWater,
  kManagerGodray,
  kManagerBlur,
  kManagerColorControl,
  kManagerLightningBolt,
  kManagerWorldShadowMap,
  kManagerMotionBlur,
  kManagerScopeBlur,
  kManagerHeatShimmer,
  kManagerDecal,
  kManagerShield,
  kManagerScreenFilter,
  kManagerParticleEmitter,
  kManagerCount
};

inline constexpr SKEffect::ManagerRow kManagerRows[kManagerCount] = {
    {"LightBeam", effect_keys::kLightBeam, RENDERABLE_PHASE_NEAR, true, true},
    {"LensFlare", effect_keys::kLensFlare, RENDERABLE_PHASE_POST_TRANSPARENT, true, true},
    {"SunFlare", effect_keys::kSunFlare, RENDERABLE_PHASE_POST_TRANSPARENT, true, true},
    {"FogCloud", effect_keys::kFogCloud, RENDERABLE_PHASE_NEAR, false, true},
    {"Precipitation", effect_keys::kPrecipitation, RENDERABLE_PHASE_NEAR, false, true},
    {"Wind", effect_keys::kWind, RENDERABLE_PHASE_NEAR, false, true},
    {"Lightning", effect_keys::kLightning, RENDERABLE_PHASE_NEAR, false, false},
    {"Water", effect_keys::kWater, RENDERABLE_PHASE_NEAR, true, false},
    {"Godray", effect_keys::kGodray, RENDERABLE_PHASE_NEAR, false, true},
    {"Blur", effect_keys::kBlur, RENDERABLE_PHASE_OVERLAY, true, false},
    {"ColorControl", effect_keys::kColorControl, RENDERABLE_PHASE_SCREEN, true, false},
    {"LightningBolt", effect_keys::kLightningBolt, RENDERABLE_PHASE_POST_TRANSPARENT, true, true},
    {"WorldShadowMap", effect_keys::kWorldShadowMap, RENDERABLE_PHASE_NEAR, true, false},
    {"MotionBlur", effect_keys::kMotionBlur, RENDERABLE_PHASE_SCREEN, true, false},
    {"ScopeBlur", effect_keys::kScopeBlur, RENDERABLE_PHASE_SCREEN, true, false},
    {"HeatShimmer", effect_keys::kHeatShimmer, RENDERABLE_PHASE_TRANSPARENT, false, false},
    {"Decal", effect_keys::kDecal, RENDERABLE_PHASE_TRANSPARENT, true, true},
    {"Shield", effect_keys::kShield, RENDERABLE_PHASE_NEAR, true, true},
    {"ScreenFilter", effect_keys::kScreenFilter, RENDERABLE_PHASE_SCREEN, true, false},
    {"ParticleEmitter", effect_keys::kParticleEmitter, RENDERABLE_PHASE_NEAR, true, true},
};

// The Create and Destroy of the nineteen managers InitAll makes first, in creation order
// (the particle emitter manager, last, is made apart).
struct EffectManagerLife {
  void (*create)();
  void (*destroy)();
};
extern const EffectManagerLife kEffectManagerLives[kManagerCount - 1];
