#pragma once
// SkyDome: the level's sky, made when the sky information enables it (SkyManager). It is the
// first renderable of the far scene (phase 0, order -9999) and draws up to ten model layers that
// travel with the camera (layer 0 tinted, the others white) and the star fields, all without
// depth test, fog or the user near clip plane, then, with the far scene reaching past the
// near-scene fade, the far terrain and the far water. Its configuration (the "sky_" chunk's dome
// scope) also sets the far fog, the far terrain's textures and distance, terrain switches,
// renderer filter settings, and may scatter an entity grid over the sky.
//
// The sky fog plane, a full-screen quad of phase 5 drawn with the "SkyFog" shader over the far
// scene's render target, brings the fogged far scene into the frame; the dome makes its primitive
// and shader (none under "/norender") and releases them when it goes. Console commands
// "setfognear", "setfogfar" and "setfogcolor" change the far fog. Main thread only.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VuvColor.h"
#include "render/Renderable.h"

class VekConfig;
class VuvConsoleOutput;
class VuvModel;
class SkyStars;
class PropPatchType;

// The entity classes that a dome's grid builds, reached through the layers above; without them
// no grid is placed.
struct SkyEntityHooks {
  // True when an entity class of this name hash exists.
  bool (*hasClass)(uint32_t classHash) = nullptr;
  // Builds one entity of the class at the matrix (instance name 0, no player).
  void (*build)(uint32_t classHash, const VekMatrix& matrix) = nullptr;
  // The grass or leaf type of this name hash for scattered props; null for any other class.
  PropPatchType* (*patchType)(uint32_t classHash) = nullptr;
  static inline SkyEntityHooks* sInstalled = nullptr;
};

class SkyDome : public Renderable {
 public:
  static constexpr int kMaxLayers = 10;
  static constexpr int32_t kOrder = -9999;
  static constexpr uint32_t kLayerFlags = 0x20211;
  static constexpr uint32_t kFlagFarScene = 0x20000;
  static constexpr uint32_t kFlagReflection = 0x200000;
  static constexpr uint32_t kFlagSkyOnlyReflection = 0x400000;
  static constexpr uint32_t kDepthTestState = 7;

  // Dome scope keys.
  static constexpr uint32_t kTerrainColorDarkening = 0xD8A93A22;
  static constexpr uint32_t kTerrainEnable = 0xAE291B6D;
  static constexpr uint32_t kAmbientFilterEnable = 0xC7E16877;
  static constexpr uint32_t kAmbientFilterThreshold = 0x4939F3F8;
  static constexpr uint32_t kAmbientFilterIntensity = 0x8563E50A;
  static constexpr uint32_t kSoftnessValue = 0xFEF82E0B;
  static constexpr uint32_t kSoftnessEnable = 0x8958BCDA;
  static constexpr uint32_t kBumpSpecularTexture = 0x9010BF4A;
  static constexpr uint32_t kBumpDetailTexture = 0xEEEB3A51;
  static constexpr uint32_t kFilterInfo = 0xE1BCA028;
  static constexpr uint32_t kFarSceneInfo = 0xDDF0C29E;
  static constexpr uint32_t kSkyEntityGrid = 0x3CE6A053;
  static constexpr uint32_t kDomeLayer = 0x82681057;
  static constexpr uint32_t kStarInfo = 0x622B0026;
  // Filter scope.
  static constexpr uint32_t kFilterEnable = 0x61342FD0;
  static constexpr uint32_t kColor = 0x3D7E6258;
  // Far scene scope.
  static constexpr uint32_t kTexture = 0x3C6468F4;
  static constexpr uint32_t kFarTerrainTextureScale = 0x6D9B436E;
  static constexpr uint32_t kFarDetailTexture = 0x3F2E0EAF;
  static constexpr uint32_t kFarDetailTextureScale = 0x6021B96F;
  static constexpr uint32_t kRenderDistance = 0xE6915CF6;
  static constexpr uint32_t kFarFogStart = 0xCC60F1A1;
  static constexpr uint32_t kFarFogEnd = 0x7E28D534;
  static constexpr uint32_t kFarFogColor = 0x023B1FCE;
  // Entity grid scope.
  static constexpr uint32_t kClassName = 0xAB409A38;
  static constexpr uint32_t kHeight = 0xD5BDBB42;
  // Layer scope.
  static constexpr uint32_t kModelName = 0x2A6D8591;
  static constexpr uint32_t kOffset = 0x14C8D3CA;
  static constexpr uint32_t kLayerFollow = 0xFD58FBFA;

  struct Layer {
    const VuvModel* mModel = nullptr;  // not owned
    float mHeight = 0.0f;              // metres, when mUseHeight
    float mFollow = 1.0f;              // 1 follows the camera's height fully, 0 not at all
    bool mUseHeight = false;
  };

  // The dome of the level, or null.
  static inline SkyDome* sInstance = nullptr;
  // A second call keeps the existing dome.
  static void Create();
  static void Destroy();

  SkyDome();
  ~SkyDome() override;

  bool Build() { return true; }
  void Read(VekConfig& scope);
  void Render(uint32_t flags) const override;

  // The layer's matrix for a camera at eye.
  VekMatrix LayerMatrix(int layer, const VekVector3& eye) const;

  // The far-scene draws after the sky; tests record them. Defaults: VuvTerrain::Render and
  // VuvWater::Render.
  static void (*sRenderTerrain)(uint32_t flags);
  static void (*sRenderWater)(uint32_t flags);

  // Console commands.
  static int SetFogNearCallback(VuvConsoleOutput* console, uint32_t hash, const char* args);
  static int SetFogFarCallback(VuvConsoleOutput* console, uint32_t hash, const char* args);
  static int SetFogColorCallback(VuvConsoleOutput* console, uint32_t hash, const char* args);

  // The sky fog plane's renderable (phase 5, order 9999 while a dome exists).
  static Renderable& FogPlane();

  int32_t mNumLayers = 0;
  Layer mLayers[kMaxLayers];
  uint32_t mFarTextureHash = 0;
  float mFarMaxDistance = 2000.0f;
  float mFarTextureScale = 1.0f;
  uint32_t mFarDetailHash = 0;
  float mFarDetailScale = 1.0f;
  VuvColor mTint = VuvColor::WHITE;
  SkyStars* mStars = nullptr;  // owned

 private:
  // The platform half: the sky fog plane's primitive and shader.
  void Init();
  void Cleanup();
  void ReadFarScene(VekConfig& scope);
  void ReadLayer(VekConfig& scope);
  void ReadFilter(VekConfig& scope);
};
