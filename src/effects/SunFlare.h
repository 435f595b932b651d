#pragma once
// SunFlare: the sun of a level, and SunFlareEffect ("SunFlare"), the manager that reads sun
// flares from the effect chunk and draws them in two passes.
//
// In the sky list of the far scene (SunSkyRenderable, phase 1) each sun draws its halo and
// disc at the sun distance D in front of the camera and records what the far scene leaves of
// it. Over the finished scene (phase 6) it captures its visibility on the device: a
// depth-tested disc marks the seen part of the sun in the frame's alpha, the square round the
// sun is copied into the sun's own flare texture and into the shared 64 x 64 sample texture,
// and 4096 sample points add that up into one intensity texel. The flare-outs (quads shaped
// by the flare texture's alpha) and the sun rings (a star, a halo ring and thirteen ghost
// rings, each multiplied by the intensity texel) then draw with nothing read back.
//
// A sun flare exists only as a definition: each one read is active at once until the
// manager's Cleanup, which deletes it (no effect class is registered). Main thread only.

#include <cstdint>
#include <vector>

#include "core/VekList.h"
#include "core/VekVector3.h"
#include "core/VuvColor.h"
#include "effects/EffectManagers.h"
#include "effects/FlareVertex.h"
#include "effects/SKEffectClass.h"
#include "render/Renderable.h"

class VekConfig;
class VuvCamera;
class VuvTexture;
class pcVuvPrimitive;
class pcVuvShader;

class SunFlare : public SKEffectClass, public SKEffectObject {
 public:
  // Six vertices a flare-out: more than 16-bit vertex counts hold are held to them.
  static constexpr int32_t kMaxFlareOuts = 10922;
  // Texture coordinates of the captured square in the flare texture.
  struct Rect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  };
  // Integer pixel rectangles of one capture and the square in texture coordinates.
  struct Capture {
    int32_t source[4] = {0, 0, 0, 0};       // on the screen: left, top, right, bottom
    int32_t destination[4] = {0, 0, 0, 0};  // in the flare texture
    float clipped[4] = {0, 0, 0, 0};        // the clipped screen square (left, top, right, bottom)
    float square[4] = {0, 0, 0, 0};         // the unclipped screen square
    Rect rect;
  };

  // The default settings; inactive; makes its flare texture where there is a device.
  SunFlare();
  SunFlare(const SunFlare& other);
  SunFlare& operator=(const SunFlare&) = delete;
  ~SunFlare() override;

  SKEffectObject* BuildEffect() const override;
  bool IsEffectActive() const override { return mNode.IsLinked(); }
  void ActivateEffect() override;
  void DeactivateEffect() override;

  // The sun's world position (the camera's position + direction x D) and its disc radius at D.
  VekVector3 GetPosition() const;
  float GetSize() const;

  // The sky pass: halo and disc, and the far-scene record.
  void RenderSunAndHalo(uint32_t flags) const;
  // Over the finished scene: capture, flare-outs and rings.
  void RenderFinished() const;

  // The star, the halo ring and the ghost rings round the camera-space centre (611 vertices).
  template <class V>
  void EmitSunRings(V*& out, const VekVector3& P, float radius, float u, float v) const;
  // The halo (and the disc unless hidden) round P.
  template <class V>
  void EmitSunAndHalo(V*& out, const VekVector3& P, float s, float R) const;
  // The flare-outs: count quads growing from R to F, alphas falling with the cube of the
  // remaining fraction; none below alpha 3.
  template <class V>
  static void EmitFlareOuts(std::vector<V>& out, const VekVector3& P, float R, const Rect& rect, float F, int count,
                            uint8_t alpha);
  // Where the capture of the screen square (left, top, right, bottom; y down) copies from and
  // to within the viewport (left, top, right, bottom), for a texture of the size; sx, sy: the
  // scale of a far-scene buffer to the back buffer. False when the square lies outside the
  // viewport, a rectangle is empty, or a value is no number or beyond every pixel.
  static bool PlanCapture(const float (&square)[4], const float (&viewport)[4], float textureWidth,
                          float textureHeight, float sx, float sy, Capture& capture);
  // The screen square of radius R round the camera-space point P through the current camera.
  static void ScreenSquare(const VekVector3& P, float R, float (&square)[4]);

  // Sun distance: 0.9 of the far-scene range while there is a far scene, else 0.9 of the
  // camera's far plane; at most 2000.
  static float SunDistance();

  // Settings (the definition's keys).
  float mDiscSize = 1.0f;
  VuvColor mDiscColor{255, 255, 255, 255};
  VekVector3 mSunDirection{0.0f, 1.0f, 0.0f};
  bool mHasDirection = false;
  float mFlareOutMaxSize = 0.0f;
  int32_t mFlareOutCount = 0;
  uint8_t mFlareOutAlpha = 70;
  float mHaloRadius[3] = {0.0f, 5.0f, 40.0f};
  VuvColor mHaloColor[3] = {{255, 255, 0, 255}, {255, 255, 0, 128}, {255, 255, 0, 0}};
  VuvColor mStarColor{255, 255, 0, 128};
  float mStarSize = 0.0f;
  bool mDiscVisible = true;

  const VuvTexture* GetFlareTexture() const { return mFlareTexture; }

 private:
  friend class SunFlareEffect;
  // The flare texture (256 x 256 render target) where there is a device.
  void MakeTexture();
  template <class V>
  bool CreateTextures(const VekVector3& P, float R, Rect& rect, bool sky) const;
  template <class V>
  void DrawFinished(const VekVector3& P, float R, float F) const;
  template <class V>
  void DrawSunAndHalo(const VekVector3& P, float s, float R) const;

  VuvTexture* mFlareTexture = nullptr;
  VekList<SunFlare>::Node mNode;
};

class SunFlareEffect final : public SKEffectManager<SunFlareEffect> {
 public:
  static constexpr uint32_t kReflectionPass = 0x200000;

  SunFlareEffect();
  ~SunFlareEffect() override;

  // The shared device state and the sky renderable; Cleanup deletes every sun flare.
  void Init() override;
  void Cleanup() override;
  // Builds and activates one sun flare; no class is registered (null).
  SKEffectClass* BuildClass(VekConfig& config) const override;
  // Phase 6: every active sun flare over the finished scene (nothing in reflections).
  void Render(uint32_t flags) const override;
  // The sky list: every active sun flare's halo and disc.
  void RenderSky(uint32_t flags) const;

  VekList<SunFlare>& GetFlares() { return mFlares; }
  const VekList<SunFlare>& GetFlares() const { return mFlares; }
  const VuvTexture* GetIntensityTexture() const { return mIntensityTex; }

  // What one phase-6 drawing or sky drawing wrote (tests): the pass, the sun's camera-space
  // position, R and F, and the vertex counts of each part.
  struct Drawn {
    const SunFlare* sun = nullptr;
    bool sky = false;
    bool captured = false;
    VekVector3 P;
    float R = 0.0f, F = 0.0f;
    uint32_t haloVertices = 0, flareOutVertices = 0, ringVertices = 0;
    std::vector<uint8_t> ringAlphas;  // alpha of each ring vertex written in full (tests)
  };
  static inline void (*sDrawObserver)(const Drawn& drawn) = nullptr;

 private:
  friend class SunFlare;

  VekList<SunFlare> mFlares;
  VuvTexture* mSampleTex = nullptr;
  VuvTexture* mIntensityTex = nullptr;
  pcVuvShader* mClearShader = nullptr;
  pcVuvShader* mFlareOutShader = nullptr;
  pcVuvShader* mSampleShader = nullptr;
  pcVuvShader* mRingShader = nullptr;
  pcVuvShader* mSunAndHaloShader = nullptr;
  pcVuvPrimitive* mSamplePoints = nullptr;
  // The halo ring's size: fixed at its first drawing in each game state.
  mutable float mHaloRingFactor = 0.0f;
};

// The sky list's entry of the sun flares: draws SunFlareEffect::RenderSky while a manager exists.
class SunSkyRenderable final : public Renderable {
 public:
  SunSkyRenderable() : Renderable(RENDERABLE_PHASE_FAR_LATE) {}
  void Render(uint32_t flags) const override;
  static SunSkyRenderable s_SunSkyRenderable;
};
