/*
 * Gathers the static Create and Destroy functions of nineteen manager classes into one table, so
 * that they can be called in turn without naming the types.
 */
#include "effects/EffectManagers.h"

#include "effects/BlurEffect.h"
#include "effects/ColorControl.h"
#include "effects/DecalManager.h"
#include "effects/GodrayManager.h"
#include "effects/HeatShimmerEffect.h"
#include "effects/LensFlare.h"
#include "effects/LightningBoltEffect.h"
#include "effects/LightningEffect.h"
#include "effects/LightBeam.h"
#include "effects/MotionBlurEffect.h"
#include "effects/ScopeBlurEffect.h"
#include "effects/ScreenFilterEffect.h"
#include "effects/ShieldEffect.h"
#include "effects/SunFlare.h"
#include "effects/WaterEffect.h"
#include "effects/WeatherEffect.h"
#include "effects/WorldShadowMapEffect.h"

namespace {

template <class M>
constexpr EffectManagerLife Life() {
  return {&M::Create, &M::Destroy};
}

}  // namespace

// Entry i must belong to row i of kManagerRows: DecalManager is entry 16, as kManagerDecal is 16.
// The compiler checks neither the order nor a short list; a forgotten entry would leave null
// pointers at the end.
const EffectManagerLife kEffectManagerLives[kManagerCount - 1] = {
    Life<LightBeamEffect>(),     Life<LensFlareEffect>(),      Life<SunFlareEffect>(),
    Life<FogCloudEffect>(),      Life<PrecipitationEffect>(),  Life<WindEffect>(),
    Life<LightningEffect>(),     Life<WaterEffect>(),          Life<GodrayManager>(),
    Life<BlurEffect>(),          Life<ColorControl>(),         Life<LightningBoltEffect>(),
    Life<WorldShadowMapEffect>(), Life<MotionBlurEffect>(),    Life<ScopeBlurEffect>(),
    Life<HeatShimmerEffect>(),   Life<DecalManager>(),         Life<ShieldEffectManager>(),
    Life<ScreenFilterEffect>(),
};
