#pragma once
// One frame's scene for the weapon tests: a scene manager made before the shots it is to hold
// (a shot joins the scene as it is built), the level-of-detail classes the front end sets up,
// the near scene's reach of the default render options, and the renderer's camera at an eye
// looking down -Z. Draw runs one near pass, as the front end does for a view every frame; the
// shots' drawing calls go wherever the test observes them.

#include <memory>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "render/VuvCamera.h"
#include "render/VuvLodManager.h"
#include "render/VuvRenderer.h"
#include "render/VuvSceneManager.h"

class ScenePass {
 public:
  explicit ScenePass(const VekVector3& eye) : mOptions(VuvRenderer::pcGetRenderOptions()) {
    VuvRenderer::pcSetRenderOptions(RenderOptionsT{});  // the near scene reaches 120 m
    VuvLodManager::Init(4);
    VuvLodManager::SetClassMaxCost(0, 100, 10000, 0, 1000);
    VuvLodManager::SetClassMaxCost(1, 500, 100000, 22000, 22000);
    VuvLodManager::SetClassMaxCost(2, 100, 1000, 1000, 1000);
    VuvLodManager::SetClassMaxCost(3, 200, 50000, 3000, 3000);
    mCamera.SetPerspective(1.0f, 3000.0f, 1.5707964f, 1.0f);  // a quarter turn across
    VekMatrix at = gMatrixIdentity;
    at.SetTranslation(eye);
    mCamera.SetMatrix(at);
    VuvRenderer::SetCamera(&mCamera);
  }
  ~ScenePass() {
    VuvRenderer::SetCamera(nullptr);
    VuvLodManager::Cleanup();
    mScene.reset();
    VuvRenderer::pcSetRenderOptions(mOptions);
  }
  ScenePass(const ScenePass&) = delete;
  ScenePass& operator=(const ScenePass&) = delete;

  void Draw() { mScene->_Render(0, nullptr); }

 private:
  std::unique_ptr<VuvSceneManager> mScene = std::make_unique<VuvSceneManager>();
  VuvCamera mCamera;
  RenderOptionsT mOptions;
};
