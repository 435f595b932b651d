/*
 * Draws the sky and, after it, the far terrain and water, and reads the settings for them. The
 * dome is a far-phase renderable of which Create keeps one; its Init also builds a shared quad,
 * drawn in the transparent phase, that brings the far scene's buffer into the frame. Read fills
 * the layers, stars, terrain and far-scene settings that Render later uses, and can build a grid
 * of entities through the installed hooks. Console commands change the far fog while running.
 */
#include "world/SkyDome.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "core/VekNumberText.h"
#include "core/VekRandom.h"
#include "core/VuvCommandConsole.h"
#include "core/VuvConsoleOutput.h"
#include "port/d3d/BXIDirect3DTexture.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "render/VuvTexture.h"
#include "render/pcVuvPrimitive.h"
#include "render/pcVuvVertexFormat.h"
#include "render/shaders/pcSkyFogShader.h"
#include "world/SkyConfig.h"
#include "world/SkyStars.h"
#include "world/VuvTerrain.h"
#include "world/VuvWater.h"

namespace {

constexpr uint32_t kSkyFogShader = VekHash("SkyFog").Get();
constexpr uint32_t kFogPlaneFormat = 0x202;  // position, one texture coordinate pair
// Three position floats and two texture coordinates, 5 x 4 = 20 bytes; it has to match a row of
// kQuad.
constexpr uint32_t kFogPlaneStride = 20;
constexpr int32_t kFogPlaneOrder = 9999;
constexpr uint32_t kDrawNow = 0x200;

// The quad that brings the far scene's render target (buffer 1) into the frame.
class SkyFogRenderable : public Renderable {
 public:
  SkyFogRenderable() : Renderable(RENDERABLE_PHASE_TRANSPARENT) {}
  ~SkyFogRenderable() override { Release(); }

  void Render(uint32_t) const override {
    // A far scene drawn into the frame is already behind the near scene.
    if (SKRenderer::EndNearOverFar()) return;
    // Init activates the plane even when rendering is off and neither was made, so this test is
    // needed.
    if (mPrim == nullptr || mShader == nullptr) return;
    // The far scene's target may be made again (a device reset, a new size): follow it.
    IDirect3DTexture9* buffer = VuvRenderer::pcGetBuffer(1);
    if (buffer == nullptr) return;
    // The wrapper is kept while the device texture is the same and replaced when it changes.
    // mTexture is mutable because Render is const.
    if (mTexture == nullptr || mTexture->GetDeviceTexture() != buffer) {
      delete mTexture;
      mTexture = new VuvTexture(buffer, 0);
    }
    // The shader is held by its base type, so its type hash is checked before the cast.
    if (mShader->GetRenderTypeHash() == pcSkyFogShader::s_uiRenderTypeHash) {
      static_cast<pcSkyFogShader*>(mShader)->SetTexture(mTexture);
    }
    VuvRenderer::pcRenderPrimitive(mPrim, mShader, gMatrixIdentity, VuvColor::WHITE, kDrawNow, nullptr, 0, nullptr,
                                   false);
  }
  // Clears each pointer after letting go, so repeated calls are harmless: Init calls this before
  // building, and Cleanup and the destructor call it again. The shader and primitive are released,
  // the texture wrapper is deleted.
  void Release() {
    if (mPrim != nullptr) mPrim->Release();
    if (mShader != nullptr) mShader->Release();
    mPrim = nullptr;
    mShader = nullptr;
    delete mTexture;
    mTexture = nullptr;
  }

  pcVuvPrimitive* mPrim = nullptr;
  pcVuvShader* mShader = nullptr;
  mutable VuvTexture* mTexture = nullptr;
};

// One plane outlives the domes that use it; being local to the function, it is constructed at the
// first call.
SkyFogRenderable& FogPlaneObject() {
  static SkyFogRenderable plane;
  return plane;
}

// Gives 0 when the item's first value has no string.
uint32_t NameHash(const VekConfig& item) {
  const char* name = item.GetString(0);
  return name != nullptr ? VekHash(name).Get() : 0u;
}

float ParseFloat(const char* args) {
  float value = 0.0f;
  vek_text::SetFloat(args, value);
  return value;
}

VuvCommandConsole gSetFogNear("setfognear", &SkyDome::SetFogNearCallback);
VuvCommandConsole gSetFogFar("setfogfar", &SkyDome::SetFogFarCallback);
VuvCommandConsole gSetFogColor("setfogcolor", &SkyDome::SetFogColorCallback);

}  // namespace

// Render calls through these pointers without a null test, so a replacement has to be a real
// function.
void (*SkyDome::sRenderTerrain)(uint32_t flags) = &VuvTerrain::Render;
void (*SkyDome::sRenderWater)(uint32_t flags) = &VuvWater::Render;

Renderable& SkyDome::FogPlane() { return FogPlaneObject(); }

void SkyDome::Create() {
  if (sInstance != nullptr) return;  // a level holds one dome: a second enable keeps it
  sInstance = new SkyDome;
}

void SkyDome::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

SkyDome::SkyDome() : Renderable(RENDERABLE_PHASE_FAR) {
  Activate(kOrder);
  Init();
}

// The plane is taken down before the dome itself is deactivated, the reverse of the constructor's
// order.
SkyDome::~SkyDome() {
  delete mStars;
  mStars = nullptr;
  Cleanup();
  Deactivate();
}

void SkyDome::Init() {
  SkyFogRenderable& plane = FogPlaneObject();
  // The plane is shared, so anything an earlier dome left in it goes first.
  plane.Release();
  if (!SKRenderer::sNoRender) {
    plane.mShader = pcVuvShader::Create(kSkyFogShader, kFogPlaneFormat, nullptr, 0, 0, VuvColor::WHITE, VuvColor::BLACK);
    plane.mPrim = pcVuvPrimitive::Create(pcVuvPrimitive::kTriangleStrip, kFogPlaneFormat, kFogPlaneStride, 4, 0, true);
    const VekBox box(-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f);
    plane.mPrim->SetBoundingBox(box);
    CompressedPos::SetBoundingBox(box);
    // The far scene's buffer is a texture the device drew, sampled bottom row first: v runs
    // up the screen, or the far image would land upside down (the sky below the horizon).
    static constexpr float kQuad[4][5] = {
        {-1.0f, -1.0f, 1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 1.0f, 1.0f, 0.0f},
        {-1.0f, 1.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f}};
    // Four rows of 20 bytes fill exactly the four vertices asked for above. A null pointer skips
    // both the copy and the matching end call.
    if (void* at = plane.mPrim->BeginVertexData()) {
      std::memcpy(at, kQuad, sizeof kQuad);
      plane.mPrim->EndVertexData();
    }
  }
  plane.Activate(kFogPlaneOrder);
}

void SkyDome::Cleanup() {
  SkyFogRenderable& plane = FogPlaneObject();
  // Deactivated before its shader and primitive are released, so the plane is no longer up for
  // drawing when they go.
  plane.Deactivate();
  plane.Release();
}

// Keeps a layer centred on the eye in x and z, so moving sideways never brings it closer. Without
// a height the layer rides with the eye in y too.
VekMatrix SkyDome::LayerMatrix(int layer, const VekVector3& eye) const {
  const Layer& l = mLayers[layer];
  VekVector3 at = eye;
  // Follow 0 holds the layer at its height and 1 puts it at the eye. Height 100, eye 20 and follow
  // 0.25 give 100 - 80 x 0.25 = 80.
  if (l.mUseHeight) at.y = l.mHeight - (l.mHeight - eye.y) * l.mFollow;
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(at);
  return m;
}

// With the depth test and fog off, what is drawn later covers what came before, so the order of
// the layers matters. The far terrain and water come last, after both settings are back.
void SkyDome::Render(uint32_t flags) const {
  const bool fog = VuvRenderer::GetFogEnable();
  VuvRenderer::SetFogEnable(false);
  VuvRenderer::pcSetRenderState(kDepthTestState, 0);
  const VuvCamera* camera = VuvRenderer::GetCamera();
  const VekVector3 eye = camera != nullptr ? camera->GetMatrix().GetTranslation() : VekVector3(0.0f, 0.0f, 0.0f);
  // Shared by the early return and the normal path. Fog returns to its saved state, while the
  // depth test is simply switched on.
  auto restore = [&] {
    VuvRenderer::pcSetRenderState(kDepthTestState, 1);
    VuvRenderer::SetFogEnable(fog);
  };
  if (mNumLayers > 0) {
    const bool clip = VuvRenderer::pcGetUserNearClipPlaneEnable();
    VuvRenderer::pcSetUserNearClipPlaneEnable(false);
    for (int i = 0; i < mNumLayers && i < kMaxLayers; ++i) {
      if (mLayers[i].mModel == nullptr) continue;
      const VekMatrix m = LayerMatrix(i, eye);
      if (i == 0) {
        // Only this first layer takes mTint; the others are drawn white.
        mLayers[0].mModel->Render(m, nullptr, mTint, kLayerFlags, nullptr);
        // Drawn straight after the first layer, so later layers can cover the stars.
        if (mStars != nullptr) mStars->Render(kLayerFlags);
        if ((flags & kFlagSkyOnlyReflection) != 0) {
          // A reflection of the sky alone: the switches go back as on the full path.
          VuvRenderer::pcSetUserNearClipPlaneEnable(clip);
          VuvRenderer::Flush();
          restore();
          return;
        }
      } else {
        mLayers[i].mModel->Render(m, nullptr, VuvColor::WHITE, kLayerFlags, nullptr);
      }
    }
    VuvRenderer::pcSetUserNearClipPlaneEnable(clip);
    // Flushed before restore, so queued sky drawing goes out without fog or depth test.
    VuvRenderer::Flush();
  } else if (mStars != nullptr) {
    // Stars without any layer still need the near clip plane off and the same flush.
    const bool clip = VuvRenderer::pcGetUserNearClipPlaneEnable();
    VuvRenderer::pcSetUserNearClipPlaneEnable(false);
    mStars->Render(kLayerFlags);
    VuvRenderer::pcSetUserNearClipPlaneEnable(clip);
    VuvRenderer::Flush();
  }
  restore();
  // The far scene is drawn only if it reaches past the point where the near scene begins to fade:
  // with a fade start of 600, a range of 800 draws it and one of 500 does not.
  if (SKRenderer::GetFarSceneRange() > SKRenderer::GetNearSceneFadeStart()) {
    sRenderTerrain(flags | kFlagFarScene);
    VuvRenderer::pcFlush(1);
    // Passes flagged as reflections get the far terrain but not the water.
    if ((flags & kFlagReflection) == 0) sRenderWater(flags | kFlagFarScene);
  }
}

void SkyDome::Read(VekConfig& scope) {
  // These are static and outlive the dome, so they are set to their defaults here; otherwise a
  // missing item would leave the previous level's choice.
  VuvTerrain::mTerrainColorDarkeningFlag = false;
  VuvTerrain::_bEnable = true;
  uint32_t gridClass = 0;
  bool haveGrid = false;
  float gridHeight = 0.0f;
  while (scope.ReadNextItem()) {
    const uint32_t n = scope.GetCount();
    if (!sky_config::FiniteOrWarn(scope, "dome")) continue;
    switch (scope.GetKey()) {
      case kTerrainColorDarkening:
        VuvTerrain::mTerrainColorDarkeningFlag = true;
        break;
      case kTerrainEnable:
        // The value is truncated first, so 0.5 and negative numbers switch the terrain off just as
        // 0 does.
        if (n >= 1) VuvTerrain::_bEnable = sky_config::Unsigned(scope.GetFloat(0)) != 0;
        break;
      case kAmbientFilterEnable:
      case kAmbientFilterThreshold:
      case kAmbientFilterIntensity:
      case kSoftnessValue:
      case kSoftnessEnable:
        break;  // the renderer's ambient filter and softness have no effect on this platform
      case kBumpSpecularTexture:
        if (n >= 2) VuvTerrain::SetBumpSpecularTexture(NameHash(scope), scope.GetFloat(1));
        break;
      case kBumpDetailTexture:
        if (n >= 3) VuvTerrain::SetBumpDetailTexture(NameHash(scope), scope.GetFloat(1), scope.GetFloat(2));
        // Without a third value 0.5 is used; a single value changes nothing.
        if (n == 2) VuvTerrain::SetBumpDetailTexture(NameHash(scope), scope.GetFloat(1), 0.5f);
        break;
      case kFilterInfo: {
        VekConfig body = scope.ReadNextScope();
        ReadFilter(body);
        break;
      }
      case kFarSceneInfo: {
        VekConfig body = scope.ReadNextScope();
        ReadFarScene(body);
        break;
      }
      case kSkyEntityGrid: {
        VekConfig body = scope.ReadNextScope();
        while (body.ReadNextItem()) {
          if (!sky_config::FiniteOrWarn(body, "entity grid")) continue;
          if (body.GetKey() == kClassName && body.GetCount() >= 1) {
            const uint32_t hash = NameHash(body);
            const SkyEntityHooks* hooks = SkyEntityHooks::sInstalled;
            // A class the hooks do not know cancels the grid, and the last class name read
            // decides. Building waits until the end of Read, because the height may come after the
            // name.
            haveGrid = hooks != nullptr && hooks->hasClass != nullptr && hooks->hasClass(hash);
            gridClass = haveGrid ? hash : 0;
          } else if (body.GetKey() == kHeight && body.GetCount() >= 1) {
            gridHeight = body.GetFloat(0);
          }
        }
        break;
      }
      case kDomeLayer: {
        VekConfig body = scope.ReadNextScope();
        ReadLayer(body);
        break;
      }
      case kStarInfo: {
        VekConfig body = scope.ReadNextScope();
        // A second star block replaces the first; deleting null is harmless.
        delete mStars;
        mStars = new SkyStars;
        mStars->Read(body);
        break;
      }
      default:
        break;
    }
  }
  if (!haveGrid) return;
  const SkyEntityHooks* hooks = SkyEntityHooks::sInstalled;
  if (hooks == nullptr || hooks->build == nullptr) return;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      // Three separate statements fix which draw goes to which axis; reordering them would move
      // the entities for the same seed.
      const float a1 = VekRandom::GetGlobalFloat();
      const float a2 = VekRandom::GetGlobalFloat();
      const float a3 = VekRandom::GetGlobalFloat();
      VekMatrix m = gMatrixIdentity;
      // Sixty-four cells of 250 m are centred on the origin. The offset spans at most 200 m of a
      // cell, which leaves a gap of 50 m to the next: for i = 0 x starts at -1000, and for i = 7
      // it stays within 950. The height lies up to 35 m above the grid's.
      m.SetTranslation(VekVector3(250.0f * (0.8f * a3 + float(i) - 4.0f), 35.0f * a2 + gridHeight,
                                  250.0f * (0.8f * a1 + float(j) - 4.0f)));
      hooks->build(gridClass, m);
    }
  }
}

void SkyDome::ReadFilter(VekConfig& scope) {
  // The colour filter has no effect on this platform; its items are read and passed over.
  while (scope.ReadNextItem()) {
  }
}

// Fog start and end go to the renderer as they are read, and the end may be set again after the
// loop, when the colour's alpha is known whatever the item order. Texture and distance values live
// in members, so an item missing here keeps its present value.
void SkyDome::ReadFarScene(VekConfig& scope) {
  float start = 0.0f, end = 0.0f;
  bool haveEnd = false;
  uint8_t alpha = 0;
  while (scope.ReadNextItem()) {
    const uint32_t n = scope.GetCount();
    if (!sky_config::FiniteOrWarn(scope, "far scene")) continue;
    switch (scope.GetKey()) {
      case kTexture:
        if (n >= 1) mFarTextureHash = NameHash(scope);
        break;
      case kFarTerrainTextureScale:
        if (n >= 1) mFarTextureScale = scope.GetFloat(0);
        break;
      case kFarDetailTexture:
        if (n >= 1) mFarDetailHash = NameHash(scope);
        break;
      case kFarDetailTextureScale:
        if (n >= 1) mFarDetailScale = scope.GetFloat(0);
        break;
      case kRenderDistance:
        if (n >= 1) mFarMaxDistance = scope.GetFloat(0);
        break;
      case kFarFogStart:
        if (n >= 1) {
          start = scope.GetFloat(0);
          SKRenderer::SetFarSceneFogStart(start);
        }
        break;
      case kFarFogEnd:
        if (n >= 1) {
          end = scope.GetFloat(0);
          haveEnd = true;
          SKRenderer::SetFarSceneFogEnd(end);
        }
        break;
      case kFarFogColor:
        if (sky_config::IsColor(scope)) {
          const VuvColor c = sky_config::ColorOf(scope);
          // Alpha is kept aside as the fog's strength, and the colour itself goes out opaque.
          // Start 100, end 600 and alpha 51 move the end to 100 + 500 x 255 / 51 = 2600, so at 600
          // the fog has built up to 500 / 2500 = 0.2, which is 51 / 255.
          alpha = c.a;
          SKRenderer::SetFarSceneFogColor(VuvColor{c.r, c.g, c.b, 255});
        }
        break;
      default:
        break;
    }
  }
  // A thin fog builds up over a longer distance, reaching alpha / 255 at the given end; only an
  // end given in this scope is stretched.
  if (haveEnd && alpha > 0 && alpha < 255) SKRenderer::SetFarSceneFogEnd(start + (end - start) * 255.0f / float(alpha));
  VuvTerrain::SetFarTerrainTexture(mFarTextureHash, mFarTextureScale, mFarDetailHash, mFarDetailScale);
  VuvTerrain::SetFarTerrainMaxDistance(mFarMaxDistance);
  if (const char* missing = VuvTerrain::MissingFarTerrain()) {
    VEK_WARN("sky: the far terrain is drawn to %g m, but the terrain has no %s",
             double(mFarMaxDistance), missing);
  }
}

void SkyDome::ReadLayer(VekConfig& scope) {
  if (mNumLayers >= kMaxLayers) {
    VEK_WARN("sky: more than %d dome layers; layer refused", kMaxLayers);
    // The refused layer's items are still read through to the end of its scope.
    while (scope.ReadNextItem()) {
    }
    return;
  }
  Layer& layer = mLayers[mNumLayers];
  while (scope.ReadNextItem()) {
    const uint32_t n = scope.GetCount();
    if (!sky_config::FiniteOrWarn(scope, "dome layer")) continue;
    switch (scope.GetKey()) {
      case kModelName:
        // Render skips a layer whose model is null.
        if (n >= 1) layer.mModel = VuvModel::Find(NameHash(scope));
        break;
      case kOffset:
        if (n >= 1) {
          layer.mHeight = scope.GetFloat(0);
          // Either an offset or a follow value turns the height formula of LayerMatrix on.
          layer.mUseHeight = true;
        }
        break;
      case kLayerFollow:
        if (n >= 1) {
          layer.mFollow = scope.GetFloat(0);
          layer.mUseHeight = true;
        }
        break;
      default:
        break;
    }
  }
  // Counted even without a model, so indices follow the order of the blocks and the first block
  // keeps the role of layer 0.
  ++mNumLayers;
}

int SkyDome::SetFogNearCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  const float value = ParseFloat(args);
  if (args != nullptr) SKRenderer::SetFarSceneFogStart(value);
  if (console != nullptr) console->Printf("FogNear: %f", double(value));
  return 0;
}

int SkyDome::SetFogFarCallback(VuvConsoleOutput* console, uint32_t, const char* args) {
  const float value = ParseFloat(args);
  // Sets the end exactly as typed, without the stretch by alpha that ReadFarScene applies.
  if (args != nullptr) SKRenderer::SetFarSceneFogEnd(value);
  if (console != nullptr) console->Printf("FogFar: %f", double(value));
  return 0;
}

int SkyDome::SetFogColorCallback(VuvConsoleOutput*, uint32_t, const char* args) {
  if (args == nullptr) return 0;
  // Components the text does not give keep their last value.
  const VuvColor kept = SKRenderer::GetFarSceneFogColor();
  int v[4] = {kept.r, kept.g, kept.b, kept.a};
  const int got = vek_text::ReadInts(args, v, 4);
  // Text without a readable number leaves the colour alone.
  if (got <= 0) return 0;
  // Alpha goes through as given here, whereas ReadFarScene always passes 255.
  SKRenderer::SetFarSceneFogColor(VuvColor{uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])});
  return 0;
}
