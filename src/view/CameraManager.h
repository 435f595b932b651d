#pragma once
// CameraManager: the views of the game. Placeholder until cameras are built.

class CameraManager {
 public:
  static CameraManager& Instance();
  // A state's camera views, numCameras of them (1 for one player).
  static void Create(int numCameras);
  void EnableScene(bool enable);
  bool IsSceneEnabled() const { return mSceneEnabled; }

 private:
  bool mSceneEnabled = false;
};
