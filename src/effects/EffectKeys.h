#pragma once
// EffectKeys: the configuration keys of the effect chunk "fx__" and of the particle emitter
// definitions, named once. A key is the 32-bit value written in the data; most of the labels
// below do not hash to their key, so the hex constant is the key and the label only names it.
// Readers in src/effects and the effect writer in tools/ both use these.

#include <cstdint>

namespace effect_keys {

// The top level of the effect chunk.
inline constexpr uint32_t kEffect = 0x6e6e8d54;  // value 0: a manager name; its scope to ReadConfig
inline constexpr uint32_t kEnable = 0xaf8bb8ce;  // common manager item: float, non-zero switches on

// Manager names (their registry keys), in creation order.
inline constexpr uint32_t kLightBeam = 0xe8651328;
inline constexpr uint32_t kLensFlare = 0xaec1b09f;
inline constexpr uint32_t kSunFlare = 0xbdf357b3;
inline constexpr uint32_t kFogCloud = 0xc211031c;
inline constexpr uint32_t kPrecipitation = 0x3f5e4cd0;
inline constexpr uint32_t kWind = 0x1414f107;
inline constexpr uint32_t kLightning = 0xe812f405;
inline constexpr uint32_t kWater = 0x49c69a10;
inline constexpr uint32_t kGodray = 0xba5b0537;
inline constexpr uint32_t kBlur = 0x6bfbd198;
inline constexpr uint32_t kColorControl = 0x952bd04d;
inline constexpr uint32_t kLightningBolt = 0x1f678786;
inline constexpr uint32_t kWorldShadowMap = 0xc39291d3;
inline constexpr uint32_t kMotionBlur = 0xf744f3b2;
inline constexpr uint32_t kScopeBlur = 0xf35cf5c6;
inline constexpr uint32_t kHeatShimmer = 0xeaaaae76;
inline constexpr uint32_t kDecal = 0xde15f6ae;
inline constexpr uint32_t kShield = 0x337519b0;
inline constexpr uint32_t kScreenFilter = 0xe32eaa23;
inline constexpr uint32_t kParticleEmitter = 0xcebb215f;  // also the definition's nested emitter

// Emitter scope of a particle emitter definition.
inline constexpr uint32_t kStartDelay = 0x826cd95e;
inline constexpr uint32_t kBurstDelay = 0x78fc3314;
inline constexpr uint32_t kBurstCount = 0x33cbb418;
inline constexpr uint32_t kMaxParticles = 0x865d5c88;
inline constexpr uint32_t kVuv = 0x40f480dc;  // colour channel 0, RGB
inline constexpr uint32_t kHue = 0xe38d6359;  // colour channel 0, HSV
inline constexpr uint32_t kGreen = 0x011decbc;
inline constexpr uint32_t kSaturation = 0xf5a2e289;
inline constexpr uint32_t kBlue = 0x82fbf5cd;
inline constexpr uint32_t kValue = 0x425ed3ca;
inline constexpr uint32_t kAlpha = 0x5d8b6dab;
inline constexpr uint32_t kSize = 0x23a0d95c;
inline constexpr uint32_t kBoundingRadius = 0xcbbfdf2b;
inline constexpr uint32_t kMinLodDist = 0x6245ae9e;
inline constexpr uint32_t kMaxLodDist = 0xb9d61dcc;
inline constexpr uint32_t kUseLatestPosition = 0xa7fc4de1;
inline constexpr uint32_t kWorldAligned = 0x33bbef79;
inline constexpr uint32_t kSoundName = 0x7a5ff18f;
inline constexpr uint32_t kSpawner = 0x4936726f;
inline constexpr uint32_t kTransformer = 0xf1773bf8;
inline constexpr uint32_t kGeometry = 0x2a6d8591;  // also the geometry type "Geometry"

// Spawner scope.
inline constexpr uint32_t kSpread = 0x494a00ce;
inline constexpr uint32_t kVortex = 0xd8760e19;
inline constexpr uint32_t kCircle = 0x28217089;
inline constexpr uint32_t kRotator = 0xc091789a;
inline constexpr uint32_t kOffset = 0x14c8d3ca;
inline constexpr uint32_t kPositionScale = 0x9ff363c0;
inline constexpr uint32_t kVelocityScale = 0x983c4168;
inline constexpr uint32_t kInheritVelocityFactor = 0xb9a4157c;
inline constexpr uint32_t kFadeInTime = 0x5083ecd9;
inline constexpr uint32_t kStartRotation = 0x3d4cef81;
inline constexpr uint32_t kRotationVelocity = 0x164b5138;
inline constexpr uint32_t kPositionX = 0x57d87d76;
inline constexpr uint32_t kPositionY = 0x58d87f09;
inline constexpr uint32_t kPositionZ = 0x55d87a50;
inline constexpr uint32_t kStartX = 0xe9b852e5;
inline constexpr uint32_t kIndexStepX = 0xf102de8a;
inline constexpr uint32_t kMoveX = 0xaa11aa04;
inline constexpr uint32_t kStartY = 0xe8b85152;
inline constexpr uint32_t kMoveY = 0xab11ab97;
inline constexpr uint32_t kIndexStepY = 0xf202e01d;
inline constexpr uint32_t kStartZ = 0xe7b84fbf;
inline constexpr uint32_t kMoveZ = 0xac11ad2a;
inline constexpr uint32_t kIndexStepZ = 0xef02db64;

// Transformer scope and key lists.
inline constexpr uint32_t kPosition = 0x934f4e0a;
inline constexpr uint32_t kRotation = 0x21ac415f;
inline constexpr uint32_t kColor = 0x3d7e6258;
inline constexpr uint32_t kLifeTime = 0x5212abee;
inline constexpr uint32_t kNext = 0x5cb68de8;
inline constexpr uint32_t kMove = 0x184b0014;
inline constexpr uint32_t kReach = 0x4cfd5078;
inline constexpr uint32_t kScale = 0x82971c71;
inline constexpr uint32_t kAccelerate = 0x9d9f16f0;

// Geometry scope.
inline constexpr uint32_t kType = 0x5127f14d;
inline constexpr uint32_t kBlendMode = 0xfa784eab;
inline constexpr uint32_t kTexture = 0x3c6468f4;
inline constexpr uint32_t kModel = 0xb08b665a;
inline constexpr uint32_t kTimePerFrame = 0x413495b0;
inline constexpr uint32_t kTotalFrames = 0x55799c97;
inline constexpr uint32_t kBlurLength = 0xfc1fd229;
inline constexpr uint32_t kBlurStepCount = 0x7971e4d6;
inline constexpr uint32_t kSparkLength = 0x530aaa4e;
// Blend mode and geometry type names (their VekHash values).
inline constexpr uint32_t kNormal = 0xe68b9c52;
inline constexpr uint32_t kAdditive = 0x06a6a0a5;
inline constexpr uint32_t kTypeParticle = 0x8a8743bf;
inline constexpr uint32_t kTypeStreak = 0x596f63f3;
inline constexpr uint32_t kTypeEmitter = 0x576b09cd;
inline constexpr uint32_t kTypeAnimated = 0x6f35dfbc;
inline constexpr uint32_t kTypeBillboard = 0xe506fa64;
inline constexpr uint32_t kTypeSpark = 0x3f2f216a;

// Decal class scope (Color, Texture, LifeTime and FadeInTime are the keys above).
inline constexpr uint32_t kBumpTexture = 0x08af6c24;
inline constexpr uint32_t kFadeOutTime = 0x798dc484;
inline constexpr uint32_t kMaxDecals = 0x0786dc43;

// Weather scopes: wind, precipitation and fog clouds (Color, Texture, Rotation and Type are the
// keys above).
inline constexpr uint32_t kVelocity = 0x32741c32;
inline constexpr uint32_t kVelocityRange = 0x5469303f;
inline constexpr uint32_t kVelocityChangeRate = 0xecec52a4;
inline constexpr uint32_t kParticleSize = 0x55e41b16;
inline constexpr uint32_t kRange = 0xfadc0cd2;
inline constexpr uint32_t kAlphaMinMax = 0x220c0c21;
inline constexpr uint32_t kParticleDensity = 0xc393fff1;
inline constexpr uint32_t kParticleDensityRange = 0x2214ef7e;
inline constexpr uint32_t kStreakLength = 0xb16a1adb;
inline constexpr uint32_t kCameraCrossVelocityScale = 0x8f369c79;
inline constexpr uint32_t kCameraAxialVelocityScale = 0x1c4564ca;
inline constexpr uint32_t kRotationRange = 0xf2617b74;
inline constexpr uint32_t kGroundEffect = 0x51689473;
inline constexpr uint32_t kGroundEffectsPerSec = 0x885ac868;
inline constexpr uint32_t kGroundEffectSpread = 0xd23d97a4;
inline constexpr uint32_t kHeight = 0xd5bdbb42;
// The precipitation type name that makes streaks (its VekHash, any letter case).
inline constexpr uint32_t kStreaks = 0x4a59a280;

}  // namespace effect_keys
