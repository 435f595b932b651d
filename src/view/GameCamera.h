#pragma once
// GameCamera: the base of a view's three game cameras (chase, free, death), of which the camera
// manager keeps one active per view. Every update the active camera moves (Update) and then sets
// up the view's renderer camera (SetupCamera) and the view's icon flags.

#include "core/VekVector3.h"

class CameraManager;
class Trackable;
class VuvCamera;

class GameCamera {
 public:
  GameCamera(CameraManager* manager, int view) : mManager(manager), mView(view) {}
  GameCamera(const GameCamera&) = delete;
  GameCamera& operator=(const GameCamera&) = delete;
  virtual ~GameCamera() = default;

  virtual void Update(float) {}
  virtual void SetupCamera(VuvCamera*, float) {}
  virtual void SetupInterpolatedCamera(VuvCamera*) {}
  virtual void SetupIconVisibility(int) {}
  virtual VekVector3 GetVelocity() const { return {0.0f, 0.0f, 0.0f}; }

  Trackable* GetFollowed() const { return mFollowed; }
  int GetView() const { return mView; }

 protected:
  CameraManager* mManager;
  int mView;
  Trackable* mFollowed = nullptr;
};
