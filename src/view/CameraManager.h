#pragma once
// CameraManager: the views of the game. Placeholder until cameras are built.

class CameraManager {
 public:
  static CameraManager& Instance();
  void EnableScene(bool enable);
  bool IsSceneEnabled() const { return mSceneEnabled; }
  // Views are 0 and 1. Free look and chase mode are remembered per view.
  void ClearShake();
  void Update(float seconds);
  void FreeLook(int view);
  void ChaseMode(int view);
  bool IsFreeLook(int view) const;
  void SetChaseCameraShot(int view, int shot);
  void SetChaseCameraRandomShot(int view);
  void QuickSetupCameras();

 private:
  bool mSceneEnabled = false;
  bool mFreeLook[2] = {false, false};
};
