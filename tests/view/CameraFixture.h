#pragma once
// A camera test's world: one view (or two), local players 0 and 1 on views 0 and 1, no
// collision unless a test puts a wall in, and targets whose bodies are their own matrices.

#include <gtest/gtest.h>

#include <cmath>

#include "core/VekMatrix.h"
#include "render/SKRenderer.h"
#include "view/CameraHooks.h"
#include "view/CameraManager.h"
#include "view/CameraTrackSetting.h"
#include "view/FirstPerson.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

// A followable object: a body at a matrix, facing -Z, with a chase-camera setting and a
// first-person mode; it counts the first-person switches it is told of.
struct Target : Trackable {
  VekMatrix matrix = gMatrixIdentity;
  CameraTrackSetting setting;
  int mode = 0;
  int switchedOn = 0, switchedOff = 0;

  void SetupCameraTrackMatrix(VekMatrix& camera, float t) const override {
    setting.SetupCameraTrackMatrix(camera, t, matrix, -matrix.GetZAxis(), 1.0f, 1.0f, nullptr);
  }
  // The test's bodies are the targets themselves; the hooks below read them back.
  GameObject* GetGameObject() override { return reinterpret_cast<GameObject*>(this); }
  const GameObject* GetGameObject() const override {
    return reinterpret_cast<const GameObject*>(this);
  }
  int GetFirstPersonMode() const override { return mode; }
  const CameraTrackSetting* GetCameraTrackSettings() const override { return &setting; }
  void SetFirstPersonView(int player, bool on) override {
    ++(on ? switchedOn : switchedOff);
    Trackable::SetFirstPersonView(player, on);
  }
  void MoveTo(const VekVector3& p) { matrix.SetTranslation(p); }
};

class CameraTest : public ::testing::Test {
 protected:
  // The fraction every collision ray returns (1.0: open air).
  static inline float sWall = 1.0f;
  // The fraction of the rays that count every body of the walls, not only those that ordnance
  // may hit (1.0: nothing more than sWall).
  static inline float sFullWall = 1.0f;

  void SetUp() override {
    CameraHooks::Reset();
    CameraHooks::joystickIndex = [](int player) { return player >= 0 && player < 2 ? player : -1; };
    CameraHooks::rayHit = [](const VekVector3&, const VekVector3&, const GameObject*,
                             bool ordnanceOnly) {
      return ordnanceOnly ? sWall : std::fmin(sWall, sFullWall);
    };
    CameraHooks::objectMatrix = [](const GameObject* o) {
      return reinterpret_cast<const Target*>(o)->matrix;
    };
    sWall = 1.0f;
    sFullWall = 1.0f;
    Tracker::Cleanup();
    Tracker::LeaveClient();
    FirstPerson::PreInit();
    CameraManager::Instance().SetNumCameras(0);
    CameraManager::Create(1);
  }
  void TearDown() override {
    Tracker::Cleanup();
    Tracker::LeaveClient();
    CameraManager::Instance().SetNumCameras(0);  // the renderer's view slots are freed
    CameraManager::Create(0);
    FirstPerson::PreInit();
    CameraHooks::Reset();
    DeathCamera::sKillerEyePoint = nullptr;
    DeathCamera::sOwnCharacter = nullptr;
    SKRenderer::SetCurrentViewport(0);
  }
  static CameraManager& Manager() { return CameraManager::Instance(); }
  // Camera tensions so high that the camera takes its wanted place every update.
  static void Rigid(Target& target) {
    for (float& t : target.setting.tension) t = 1e30f;
  }
};
