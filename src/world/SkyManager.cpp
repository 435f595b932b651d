#include "world/SkyManager.h"

#include <cmath>

#include "core/VekConfig.h"
#include "core/VekNotBuilt.h"
#include "core/VuvColor.h"
#include "render/SKRenderer.h"
#include "render/VuvLight.h"

namespace {

constexpr float kDegree = 0.017453292f;  // radians per degree, in single precision

// An item's colour: 3 or 4 numbers, each clamped to 0..255 and truncated; alpha 255 with 3.
VuvColor ColorOf(const VekConfig& item) {
  auto byte = [&](uint32_t i) {
    const float v = item.GetFloat(i);
    return uint8_t(v >= 255.0f ? 255.0f : (v > 0.0f ? v : 0.0f));  // NaN gives 0
  };
  return {byte(0), byte(1), byte(2), item.GetCount() >= 4 ? byte(3) : uint8_t(255)};
}

bool Finite(const VekConfig& item) {
  for (uint32_t i = 0; i < item.GetCount(); ++i) {
    if (!std::isfinite(item.GetFloat(i))) return false;
  }
  return true;
}

bool IsColor(const VekConfig& item) { return item.GetCount() == 3 || item.GetCount() == 4; }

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
      case kDomeInfo:
        config.ReadNextScope();  // a dome scope without a dome is skipped
        break;
      case kSkyObject:
        VEK_NOT_BUILT("SkyObjectManager::Load");
        config.ReadNextScope();
        break;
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
          // direction would follow the first angle; the water is not built yet.
          VuvLight::SetSunlightDirection(scope.GetFloat(0) * kDegree, scope.GetFloat(1) * kDegree);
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
        if (n == 1 && f(0) >= 0.0f && f(0) < 4294967296.0f && (static_cast<uint32_t>(f(0)) & 1u)) {
          VEK_NOT_BUILT("SkyDome::Create");
        }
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

void SkyManager::Activate() {}
void SkyManager::Init() {}
void SkyManager::Reset() {}
