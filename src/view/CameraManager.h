#pragma once
// CameraManager: the views of the game. Placeholder until cameras are built.

class CameraManager {
 public:
  static CameraManager& Instance();
  void EnableScene(bool enable);
  bool IsSceneEnabled() const { return mSceneEnabled; }

 private:
  bool mSceneEnabled = false;
};
