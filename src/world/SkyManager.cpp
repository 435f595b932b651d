#include "world/SkyManager.h"

#include "core/VekConfig.h"
#include "core/VekError.h"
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

using sky_config::Finite;

// The names of the sun and sky information items, for warnings.
struct ItemName {
  uint32_t key;
  const char* name;
};
constexpr ItemName kItemNames[] = {
    {SkyManager::kAngle, "Angle"},
    {SkyManager::kColor, "color"},
    {SkyManager::kShadowColor, "ShadowColor"},
    {SkyManager::kDomeEnable, "DomeEnable"},
    {SkyManager::kReflectionFogColor, "ReflectionFogColor"},
    {SkyManager::kNearSceneRange, "NearSceneRange"},
    {SkyManager::kFarSceneRange, "FarSceneRange"},
    {SkyManager::kAmbientColor, "AmbientColor"},
    {SkyManager::kCharacterAmbientColor, "CharacterAmbientColor"},
    {SkyManager::kVehicleAmbientColor, "VehicleAmbientColor"},
    {SkyManager::kTopAmbientColor, "TopAmbientColor"},
    {SkyManager::kBottomAmbientColor, "BottomAmbientColor"},
};

// An item whose values the sky cannot use is ignored, and said so: a damaged sky would
// otherwise leave the renderer's defaults in place without a word.
void WarnIgnored(const VekConfig& item, const char* why) {
  const char* name = "?";
  for (const ItemName& row : kItemNames) {
    if (row.key == item.GetKey()) name = row.name;
  }
  VEK_WARN("the sky item \"%s\" %s (%u values); it is ignored", name, why,
           unsigned(item.GetCount()));
}

// The item is a colour, or is warned about.
bool ColorItem(const VekConfig& item) {
  if (IsColor(item)) return true;
  WarnIgnored(item, "is not a colour");
  return false;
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
        } else {
          WarnIgnored(scope, "needs 1 or 2 angles");
        }
        break;
      case kColor:
        if (ColorItem(scope)) VuvLight::SetSunlightColor(ColorOf(scope));
        break;
      case kShadowColor:
        if (ColorItem(scope)) VuvLight::SetShadowColor(ColorOf(scope));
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
        if (n != 1) {
          WarnIgnored(scope, "needs 1 number");
        } else if ((sky_config::Unsigned(f(0)) & 1u) != 0) {
          SkyDome::Create();
        }
        break;
      case kReflectionFogColor:
        if (ColorItem(scope)) SKRenderer::SetReflectionFogColor(ColorOf(scope));
        break;
      case kNearSceneRange:
        // Ranges that are not numbers would reach the camera's planes: the item is ignored.
        if (n != 3 && n != 4) {
          WarnIgnored(scope, "needs 3 or 4 numbers");
        } else if (!Finite(scope)) {
          WarnIgnored(scope, "holds a value that is not a number");
        } else if (n == 3) {
          SKRenderer::SetNearSceneRange(f(1) - 100.0f, f(1) + 100.0f, f(2) - 100.0f, f(2) + 100.0f);
        } else {
          SKRenderer::SetNearSceneRange(f(0), f(1), f(2), f(3));
        }
        break;
      case kFarSceneRange:
        if (n != 1 && n != 2) {
          WarnIgnored(scope, "needs 1 or 2 numbers");
        } else if (!Finite(scope)) {
          WarnIgnored(scope, "holds a value that is not a number");
        } else if (n == 1) {
          SKRenderer::SetFarSceneRange(0.5f * f(0), 1.5f * f(0));
        } else {
          SKRenderer::SetFarSceneRange(f(0), f(1));
        }
        break;
      case kAmbientColor:
        if (ColorItem(scope)) VuvLight::SetAmbientColor(ColorOf(scope));
        break;
      case kCharacterAmbientColor:
        if (ColorItem(scope)) VuvLight::SetCharacterAmbientColor(ColorOf(scope));
        break;
      case kVehicleAmbientColor:
        if (ColorItem(scope)) VuvLight::SetVehicleAmbientColor(ColorOf(scope));
        break;
      case kTopAmbientColor:
      case kBottomAmbientColor:
        if (!ColorItem(scope)) break;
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
