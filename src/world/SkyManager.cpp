#include "world/SkyManager.h"

#include <cmath>

#include "core/VekConfig.h"
#include "core/VuvColor.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"
#include "world/SkyConfig.h"
#include "world/SkyDome.h"
#include "world/SkyObjectManager.h"
#include "world/VuvWater.h"

namespace {

constexpr float kDegree = 0.017453292f;  // radians per degree, in single precision

using sky_config::ColorOf;
using sky_config::IsColor;

bool Finite(const VekConfig& item) {
  for (uint32_t i = 0; i < item.GetCount(); ++i) {
    if (!std::isfinite(item.GetFloat(i))) return false;
  }
  return true;
}

VuvColorValue ValueOf(const VuvColor& c) {
  constexpr float k = 0.003921569f;
  return {c.r * k, c.g * k, c.b * k, c.a * k};
}

}  // namespace

void SkyManager::Read(VekFileChunk& chunk) {
  VekConfig config(&chunk);
  while (config.ReadNextItem()) {
    switch (config.GetKey()) {
      case kSkyName:
        break;  // the name has no effect
      case kSunInfo: {
        VekConfig scope = config.ReadNextScope();
        ReadSunInfo(scope);
        break;
      }
      case kSkyInfo: {
        VekConfig scope = config.ReadNextScope();
        ReadSkyInfo(scope);
        break;
      }
      case kDomeInfo: {
        VekConfig scope = config.ReadNextScope();  // a dome scope without a dome is skipped
        if (SkyDome::sInstance != nullptr) SkyDome::sInstance->Read(scope);
        break;
      }
      case kSkyObject: {
        VekConfig scope = config.ReadNextScope();
        SkyObjectManager::Load(scope);
        break;
      }
      default:
        config.ReadNextScope();
        break;
    }
  }
}

void SkyManager::ReadSunInfo(VekConfig& scope) {
  while (scope.ReadNextItem()) {
    switch (scope.GetKey()) {
      case kAngle:
        if (scope.GetCount() == 1 || scope.GetCount() == 2) {
          // The light system refuses angles that are not numbers. The water's specular
          // direction follows the first sun that nothing chose before.
          VuvLight::SetSunlightDirection(scope.GetFloat(0) * kDegree, scope.GetFloat(1) * kDegree);
          if (!VuvWater::m_bSetSpecularDirection) {
            VuvWater::m_vSpecularDirection = VuvLight::_vSunlightDir;
            VuvWater::m_bSetSpecularDirection = true;
          }
        }
        break;
      case kColor:
        if (IsColor(scope)) VuvLight::SetSunlightColor(ColorOf(scope));
        break;
      case kShadowColor:
        if (IsColor(scope)) VuvLight::SetShadowColor(ColorOf(scope));
        break;
      default:
        break;
    }
  }
}

void SkyManager::ReadSkyInfo(VekConfig& scope) {
  VuvColor top = VuvColor::BLACK, bottom = VuvColor::BLACK;  // remembered for this call
  while (scope.ReadNextItem()) {
    const uint32_t n = scope.GetCount();
    auto f = [&](uint32_t i) { return scope.GetFloat(i); };
    switch (scope.GetKey()) {
      case kDomeEnable:
        // Only the lowest bit of the number as an unsigned integer counts.
        if (n == 1 && (sky_config::Unsigned(f(0)) & 1u) != 0) SkyDome::Create();
        break;
      case kReflectionFogColor:
        if (IsColor(scope)) SKRenderer::SetReflectionFogColor(ColorOf(scope));
        break;
      case kNearSceneRange:
        // Ranges that are not numbers would reach the camera's planes: the item is ignored.
        if (!Finite(scope)) break;
        if (n == 3) SKRenderer::SetNearSceneRange(f(1) - 100.0f, f(1) + 100.0f, f(2) - 100.0f, f(2) + 100.0f);
        if (n == 4) SKRenderer::SetNearSceneRange(f(0), f(1), f(2), f(3));
        break;
      case kFarSceneRange:
        if (!Finite(scope)) break;
        if (n == 1) SKRenderer::SetFarSceneRange(0.5f * f(0), 1.5f * f(0));
        if (n == 2) SKRenderer::SetFarSceneRange(f(0), f(1));
        break;
      case kAmbientColor:
        if (IsColor(scope)) VuvLight::SetAmbientColor(ColorOf(scope));
        break;
      case kCharacterAmbientColor:
        if (IsColor(scope)) VuvLight::SetCharacterAmbientColor(ColorOf(scope));
        break;
      case kVehicleAmbientColor:
        if (IsColor(scope)) VuvLight::SetVehicleAmbientColor(ColorOf(scope));
        break;
      case kTopAmbientColor:
      case kBottomAmbientColor:
        if (!IsColor(scope)) break;
        (scope.GetKey() == kTopAmbientColor ? top : bottom) = ColorOf(scope);
        VuvLight::SetDirectionalAmbientColors(ValueOf(top), ValueOf(bottom));
        break;
      default:
        break;
    }
  }
}

void SkyManager::Activate() {
  if (SkyDome::sInstance != nullptr) SkyDome::sInstance->Build();
}
void SkyManager::Init() {}
void SkyManager::Reset() { SkyDome::Destroy(); }
